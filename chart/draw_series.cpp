// The "Série" view: temperature and dew point, QNH, wind and gusts over the
// period, and the strip of flight categories, on one time axis.
#include <algorithm>
#include <cmath>

#include "chart/draw.h"
#include "chart/paint.h"
#include "chart/ticks.h"
#include "chart/time.h"

namespace solmara::chart {

SeriesLayout seriesLayout(double width, double height, const Theme& t) {
    const double line = paint::lineHeight(t);
    const double left = std::round(t.fontSize * 5), right = std::round(t.fontSize * 1.5);
    // A title and two legend rows above; the time labels below.
    const double top = t.fontSize * 0.6 + 3 * line;
    const double bottom = line + t.fontSize * 0.6;
    const double plotWidth = std::max(std::floor(width - left - right), 1.0);
    // Each part has a caption row above it.
    const double stripHeight = std::clamp(height * 0.04, t.fontSize, t.fontSize * 2.5);
    const double free = std::max(height - top - bottom - 4 * line - stripHeight, 4.0);
    SeriesLayout l;
    double y = top + line;
    l.temperature = {left, y, plotWidth, free * 0.45};
    y += l.temperature.height + line;
    l.qnh = {left, y, plotWidth, free * 0.25};
    y += l.qnh.height + line;
    l.wind = {left, y, plotWidth, free * 0.30};
    y += l.wind.height + line;
    l.strip = {left, y, plotWidth, stripHeight};
    return l;
}

namespace {

using Ctx = Cairo::RefPtr<Cairo::Context>;

struct Line {
    const Values* values;
    Rgb colour;
};

void verticalGrid(const Ctx& cr, const Rect& r, const std::vector<TimeTick>& ticks,
                  std::int64_t hours, const Theme& t) {
    paint::colour(cr, t.grid);
    cr->set_line_width(1);
    for (const TimeTick& tick : ticks) {
        const double x = std::floor(hourX(r, hours, static_cast<double>(tick.at))) + 0.5;
        cr->move_to(x, r.y);
        cr->line_to(x, r.y + r.height);
    }
    cr->stroke();
}

// A plot of `lines` in `r` under `caption`, its value axis fitted to them.
void plot(const Ctx& cr, const Rect& r, const std::string& caption,
          std::initializer_list<Line> lines, const std::vector<TimeTick>& ticks, std::int64_t hours,
          const Theme& t) {
    paint::font(cr, t);
    paint::colour(cr, t.foreground);
    paint::text(cr, caption, r.x, r.y - t.fontSize * 0.45);
    verticalGrid(cr, r, ticks, hours, t);

    std::optional<std::pair<float, float>> range;
    for (const Line& l : lines) {
        if (const auto lr = valueRange({l.values})) {
            range = range ? std::pair{std::min(range->first, lr->first),
                                      std::max(range->second, lr->second)}
                          : *lr;
        }
    }
    if (!range) {
        paint::frame(cr, r, t.grid);
        paint::colour(cr, t.foreground);
        paint::text(cr, "sem dados", r.x + r.width / 2, r.y + r.height / 2 + t.fontSize / 3, 0.5);
        return;
    }
    const int most = std::max(2, static_cast<int>(r.height / (t.fontSize * 1.8)));
    const std::vector<double> marks = valueTicks(range->first, range->second, std::min(most, 8));
    const double low = marks.front(), high = marks.back();
    const auto y = [&](double v) { return r.y + r.height - (v - low) / (high - low) * r.height; };
    for (const double m : marks) {
        const double at = std::floor(y(m)) + 0.5;
        paint::colour(cr, t.grid);
        cr->move_to(r.x, at);
        cr->line_to(r.x + r.width, at);
        cr->stroke();
        paint::colour(cr, t.foreground);
        paint::text(cr, decimalText(m), r.x - t.fontSize * 0.4, at + t.fontSize / 3, 1);
    }
    paint::frame(cr, r, t.grid);

    cr->save();
    cr->rectangle(r.x, r.y, r.width, r.height);
    cr->clip();
    const double perHour = r.width / static_cast<double>(hours);
    cr->set_line_width(perHour >= 2 ? 2.0 : 1.0);
    cr->set_line_cap(Cairo::LINE_CAP_ROUND);
    cr->set_line_join(Cairo::LINE_JOIN_ROUND);
    // Narrower hours give a few vertical strokes per pixel column, at its
    // middle: drawn without antialiasing they look the same and cost a
    // quarter.
    if (perHour < 1) cr->set_antialias(Cairo::ANTIALIAS_NONE);
    for (const Line& l : lines) {
        // One path per series; each run of hours with a value is a sub-path
        // of its own, so nothing joins across a missing hour.
        for (const auto& [begin, end] : valueRuns(*l.values)) {
            const auto points = linePoints(*l.values, begin, end, r.width);
            for (std::size_t i = 0; i < points.size(); ++i) {
                const double x = r.x + points[i].x, v = y(points[i].value);
                if (i == 0) {
                    cr->move_to(x, v);
                } else {
                    cr->line_to(x, v);
                }
            }
            if (points.size() == 1) cr->rel_line_to(0, 0);  // a dot, by the round cap
        }
        paint::colour(cr, l.colour);
        cr->stroke();
    }
    cr->restore();
}

void strip(const Ctx& cr, const Rect& r, const HourlySeries& s, const Theme& t) {
    paint::font(cr, t);
    paint::colour(cr, t.foreground);
    paint::text(cr, "Categoria de voo (a pior da hora)", r.x, r.y - t.fontSize * 0.45);
    for (const StripCell& c : stripCells(s.category, r.width)) {
        const Rect cell{r.x + c.x0, r.y, c.x1 - c.x0, r.height};
        if (c.category == Category::Missing) {
            paint::hatch(cr, cell);
        } else {
            paint::fill(cr, cell, categoryColour(c.category));
        }
    }
}

void timeAxis(const Ctx& cr, const Rect& strip, const std::vector<TimeTick>& ticks,
              std::int64_t hours, const Theme& t) {
    paint::font(cr, t);
    paint::colour(cr, t.foreground);
    const double baseline = strip.y + strip.height + t.fontSize * 1.3;
    double freeFrom = -1e9;
    for (const TimeTick& tick : ticks) {
        const double x = hourX(strip, hours, static_cast<double>(tick.at));
        const double w = paint::textWidth(cr, tick.label);
        if (x - w / 2 < freeFrom) continue;
        paint::text(cr, tick.label, x, baseline, 0.5);
        freeFrom = x + w / 2 + t.fontSize * 0.5;
        cr->move_to(std::floor(x) + 0.5, strip.y + strip.height);
        cr->line_to(std::floor(x) + 0.5, strip.y + strip.height + t.fontSize * 0.3);
        cr->set_line_width(1);
        cr->stroke();
    }
}

void legend(const Ctx& cr, double width, const Scene& scene, const Theme& t) {
    const HourlySeries& s = scene.series;
    const double line = paint::lineHeight(t);
    double y = t.fontSize * 0.6 + t.fontSize;
    paint::font(cr, t, true);
    paint::colour(cr, t.foreground);
    paint::text(cr,
                scene.locality + " · " + hourText(s.period.first) + " a " +
                    hourText(s.period.first + s.period.hours - 1) + " UTC",
                t.fontSize, y);
    paint::font(cr, t);
    y += line;
    double x = t.fontSize;
    const std::pair<Rgb, const char*> series[] = {{kTemperatureColour, "Temperatura"},
                                                  {kDewPointColour, "Ponto de orvalho"},
                                                  {kQnhColour, "QNH"},
                                                  {kWindColour, "Vento"},
                                                  {kGustColour, "Rajada"}};
    for (const auto& [c, name] : series) x = paint::legendEntry(cr, t, x, y, &c, name);
    y += line;
    x = t.fontSize;
    for (const Category c : {Category::VFR, Category::MVFR, Category::IFR, Category::LIFR}) {
        const Rgb colour = categoryColour(c);
        const char* names[] = {"", "", "VFR", "MVFR", "IFR", "LIFR"};
        x = paint::legendEntry(cr, t, x, y, &colour, names[static_cast<int>(c)]);
    }
    const Rgb unknown = categoryColour(Category::Unknown);
    x = paint::legendEntry(cr, t, x, y, &unknown, "Sem categoria");
    const std::string missing = "Sem METAR: " + std::to_string(s.missingHours) + " de " +
                                std::to_string(s.period.hours) + " h (" +
                                percentText(s.missingHours, s.category.size()) + ")";
    // On a drawing too narrow for the row it goes after the series instead.
    (void)width;
    paint::legendEntry(cr, t, x, y, nullptr, missing);
}

}  // namespace

namespace paint {

void drawSeries(const Ctx& cr, double width, double height, const Scene& scene, const Theme& t) {
    const HourlySeries& s = scene.series;
    const SeriesLayout l = seriesLayout(width, height, t);
    const std::int64_t hours = s.period.hours;
    const auto ticks = timeTicks(s.period, l.strip.width, t.fontSize * 4.5);
    cr->set_line_width(1);
    plot(cr, l.temperature, "Temperatura e ponto de orvalho (°C)",
         {{&s.temperature, kTemperatureColour}, {&s.dewPoint, kDewPointColour}}, ticks, hours, t);
    plot(cr, l.qnh, "QNH (hPa)", {{&s.qnh, kQnhColour}}, ticks, hours, t);
    plot(cr, l.wind, "Vento e rajada (kt)", {{&s.wind, kWindColour}, {&s.gust, kGustColour}}, ticks,
         hours, t);
    strip(cr, l.strip, s, t);
    timeAxis(cr, l.strip, ticks, hours, t);
    legend(cr, width, scene, t);
}

}  // namespace paint

}  // namespace solmara::chart
