// The "Série" view: temperature and dew point, QNH, wind and gusts over the
// period, the wind's direction, and the strip of flight categories, on one
// time axis.
#include <algorithm>
#include <array>
#include <cmath>

#include "chart/draw.h"
#include "chart/paint.h"
#include "chart/ticks.h"
#include "chart/time.h"

namespace solmara::chart {

namespace {

using Ctx = Cairo::RefPtr<Cairo::Context>;

std::string hoursAndShare(std::size_t hours, std::size_t whole) {
    return std::to_string(hours) + " h (" + percentText(hours, whole) + ")";
}

// The legend: the series, then the categories with their hours and shares
// of the hours fetched, and the hours not fetched yet when a run has them.
std::vector<paint::LegendItem> legendItems(const Scene& scene, const Theme& t) {
    using paint::Swatch;
    const HourlySeries& s = scene.series;
    std::vector<paint::LegendItem> items = {
        {Swatch::Box, kTemperatureColour, "Temperatura"},
        {Swatch::Box, kDewPointColour, "Ponto de orvalho"},
        {Swatch::Box, kQnhColour, "QNH"},
        {Swatch::Box, kWindColour, "Vento"},
        {Swatch::Marker, kGustColour, "Rajada"},
        {Swatch::Barb, t.foreground,
         "Direção: a haste aponta de onde o vento sopra (meia barba 5 kt, "
         "barba 10 kt, flâmula 50 kt)"},
        {Swatch::Text, t.foreground, "VRB: variável"},
        {Swatch::Circle, t.foreground, "calmo"},
    };
    if (s.tafHours > 0)
        items.push_back({Swatch::Striped, categoryColour(Category::IFR),
                         "TAF: listras onde uma alternativa permite categoria pior"});
    bool first = true;
    for (const Category c : kShareOrder) {
        const std::size_t hours = s.hoursOf[static_cast<std::size_t>(c)];
        if (c == Category::Pending && hours == 0) continue;
        std::string text = std::string(categoryName(c)) + ": " +
                           (c == Category::Pending ? std::to_string(hours) + " h"
                                                   : hoursAndShare(hours, s.fetchedHours()));
        const Swatch swatch = c == Category::Missing ? Swatch::Hatch : Swatch::Box;
        items.push_back({swatch, categoryColour(c), std::move(text), first});
        first = false;
    }
    return items;
}

struct Line {
    std::vector<TimedValue> values;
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

// The lowest and highest value of `lines` and `markers`; none when they
// hold no value.
std::optional<std::pair<float, float>> valueRange(const std::vector<Line>& lines,
                                                  const Line* markers) {
    std::optional<std::pair<float, float>> range;
    const auto widen = [&range](const Line& l) {
        for (const TimedValue& v : l.values) {
            range =
                range ? std::pair{std::min(range->first, v.value), std::max(range->second, v.value)}
                      : std::pair{v.value, v.value};
        }
    };
    for (const Line& l : lines) widen(l);
    if (markers) widen(*markers);
    return range;
}

// A plot's value axis: from `low` at the bottom of `r` to `high` at its top.
struct ValueAxis {
    Rect r;
    double low;
    double high;
    double y(double v) const { return r.y + r.height - (v - low) / (high - low) * r.height; }
};

// The value axis fitted to `range`, its marks and their grid lines drawn.
ValueAxis drawValueAxis(const Ctx& cr, const Rect& r, std::pair<float, float> range,
                        const Theme& t) {
    const int most = std::max(2, static_cast<int>(r.height / (t.fontSize * 1.8)));
    const std::vector<double> marks = valueTicks(range.first, range.second, std::min(most, 8));
    const ValueAxis axis{r, marks.front(), marks.back()};
    for (const double m : marks) {
        const double at = std::floor(axis.y(m)) + 0.5;
        paint::colour(cr, t.grid);
        cr->move_to(r.x, at);
        cr->line_to(r.x + r.width, at);
        cr->stroke();
        paint::colour(cr, t.foreground);
        paint::text(cr, decimalText(m), r.x - t.fontSize * 0.4, at + t.fontSize / 3, 1);
    }
    return axis;
}

// Each of `lines`, one path a series; each run of reports is a sub-path of
// its own, so nothing joins across an hour without a value.
void drawLines(const Ctx& cr, const ValueAxis& axis, const std::vector<Line>& lines,
               const Period& p) {
    const Rect& r = axis.r;
    const bool columns = columnsHoldHours(p, r.width);
    const double perHour = r.width / static_cast<double>(p.hours);
    cr->set_line_width(perHour >= 2 ? 2.0 : 1.0);
    cr->set_line_cap(Cairo::LINE_CAP_ROUND);
    cr->set_line_join(Cairo::LINE_JOIN_ROUND);
    // Narrower hours give a few vertical strokes per pixel column, at its
    // middle: drawn without antialiasing they look the same and cost a
    // quarter.
    if (columns) cr->set_antialias(Cairo::ANTIALIAS_NONE);
    for (const Line& l : lines) {
        for (const auto& [begin, end] : valueRuns(l.values)) {
            const auto points = linePoints(l.values, begin, end, p, r.width);
            for (std::size_t i = 0; i < points.size(); ++i) {
                const double x = r.x + points[i].x, v = axis.y(points[i].value);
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
    cr->set_antialias(Cairo::ANTIALIAS_DEFAULT);
}

// One marker per pixel it lands on: a year's gusts in one column at one
// height would only paint over each other.
void drawMarkers(const Ctx& cr, const ValueAxis& axis, const Line& markers, const Period& p,
                 const Theme& t) {
    const Rect& r = axis.r;
    std::vector<std::pair<long, long>> at;
    at.reserve(markers.values.size());
    for (const TimedValue& v : markers.values)
        at.emplace_back(std::lround(r.x + minuteX(p, r.width, v.minute)),
                        std::lround(axis.y(v.value)));
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end()), at.end());
    paint::markers(cr, at, std::max(7.0, std::round(t.fontSize * 0.6)));
}

// A plot of `lines` (drawn in their order, the last on top) and of the
// `markers` in `r` under `caption`, its value axis fitted to them all.
void plot(const Ctx& cr, const Rect& r, const std::string& caption, const std::vector<Line>& lines,
          const Line* markers, const std::vector<TimeTick>& ticks, const Period& p,
          const Theme& t) {
    paint::font(cr, t);
    paint::colour(cr, t.foreground);
    paint::text(cr, caption, r.x, r.y - t.fontSize * 0.45);
    verticalGrid(cr, r, ticks, p.hours, t);
    const auto range = valueRange(lines, markers);
    if (!range) {
        paint::frame(cr, r, t.grid);
        paint::colour(cr, t.foreground);
        paint::text(cr, "sem dados", r.x + r.width / 2, r.y + r.height / 2 + t.fontSize / 3, 0.5);
        return;
    }
    const ValueAxis axis = drawValueAxis(cr, r, *range, t);
    paint::frame(cr, r, t.grid);

    cr->save();
    cr->rectangle(r.x, r.y, r.width, r.height);
    cr->clip();
    drawLines(cr, axis, lines, p);
    if (markers) drawMarkers(cr, axis, *markers, p, t);
    cr->restore();
}

// The wind's direction along the wind's plot: a barb for a direction, "VRB"
// for a variable wind, a small circle for a calm.
void barbs(const Ctx& cr, const Rect& r, const HourlySeries& s, const std::vector<TimeTick>& ticks,
           const Theme& t) {
    paint::font(cr, t);
    paint::colour(cr, t.foreground);
    paint::text(cr, "Direção do vento", r.x, r.y - t.fontSize * 0.45);
    verticalGrid(cr, r, ticks, s.period.hours, t);
    paint::frame(cr, r, t.grid);
    const double length = std::min(r.height * 0.8, t.fontSize * 2.6);
    cr->save();
    cr->rectangle(r.x, r.y, r.width, r.height);
    cr->clip();
    paint::colour(cr, t.foreground);
    const double middle = r.y + r.height / 2;
    for (const std::size_t i : windMarks(s.points, s.period, r.width, length * 1.1)) {
        const Report& w = s.points[i];
        const double x = r.x + minuteX(s.period, r.width, w.minute);
        if (w.variable) {
            paint::font(cr, t);
            paint::text(cr, "VRB", x, middle + t.fontSize / 3, 0.5);
        } else if (w.wind == 0) {
            cr->set_line_width(1.5);
            cr->arc(x, middle, std::max(2.5, t.fontSize * 0.25), 0, 2 * M_PI);
            cr->stroke();
        } else if (!std::isnan(w.direction)) {
            // At the report's time, raised or lowered so that the staff's
            // height is centred on the row.
            const double a = w.direction * M_PI / 180;
            paint::barb(cr, x, middle + std::cos(a) * length / 2, w.direction,
                        std::isnan(w.wind) ? 0 : w.wind, length);
        }
    }
    cr->restore();
}

// The cells of `hours` in `r`, each category's share filled in its colour
// (Missing hatched, or left blank with `stripes`); then `stripes` over them,
// where neither Pending nor Missing, in their categories' colours.
void categoryCells(const Ctx& cr, const Rect& r, const std::vector<Category>& hours,
                   const std::vector<Category>* stripes) {
    cr->save();
    cr->set_antialias(Cairo::ANTIALIAS_NONE);
    // One path per colour, filled once: a year's shares are thousands of
    // small rectangles.
    std::array<std::vector<Rect>, kCategoryCount> cells;
    for (const StripCell& c : stripCells(hours, r.width)) {
        // Shares on whole pixels, each column's adding up to the strip.
        const double top = std::round(r.y + c.top * r.height);
        const double bottom = std::round(r.y + c.bottom * r.height);
        if (bottom > top)
            cells[static_cast<std::size_t>(c.category)].push_back(
                {r.x + c.x0, top, c.x1 - c.x0, bottom - top});
    }
    for (std::size_t k = 0; k < kCategoryCount; ++k) {
        const auto category = static_cast<Category>(k);
        if (category == Category::Missing) {
            if (!stripes)
                for (const Rect& cell : cells[k]) paint::hatch(cr, cell);
            continue;
        }
        if (cells[k].empty()) continue;
        for (const Rect& cell : cells[k]) cr->rectangle(cell.x, cell.y, cell.width, cell.height);
        paint::colour(cr, categoryColour(category));
        cr->fill();
    }
    cr->set_antialias(Cairo::ANTIALIAS_DEFAULT);
    if (stripes) {
        for (const StripCell& c : stripCells(*stripes, r.width)) {
            if (c.category == Category::Pending || c.category == Category::Missing) continue;
            const double top = std::round(r.y + c.top * r.height);
            const double bottom = std::round(r.y + c.bottom * r.height);
            if (bottom > top)
                paint::stripes(cr, {r.x + c.x0, top, c.x1 - c.x0, bottom - top},
                               categoryColour(c.category));
        }
    }
    cr->restore();
}

void strip(const Ctx& cr, const Rect& r, const HourlySeries& s, const Theme& t) {
    paint::font(cr, t);
    paint::colour(cr, t.foreground);
    paint::text(
        cr,
        columnsHoldHours(s.period, r.width)
            ? "Categoria de voo (a pior de cada hora; cada coluna em parcelas das suas horas)"
            : "Categoria de voo (a pior da hora)",
        r.x, r.y - t.fontSize * 0.45);
    categoryCells(cr, r, s.category, nullptr);
}

// The TAF's range above the observed strip: the prevailing category of the
// latest TAF issued before each hour, striped in the worse category where
// an alternative allows one; blank where no TAF covers the hour.
void tafStrip(const Ctx& cr, const Rect& r, const HourlySeries& s, const Theme& t) {
    paint::font(cr, t);
    paint::colour(cr, t.foreground);
    paint::text(
        cr, "TAF: categoria prevalecente do último TAF antes da hora; listras: alternativa pior",
        r.x, r.y - t.fontSize * 0.45);
    categoryCells(cr, r, s.tafPrevailing, &s.tafWorse);
    paint::frame(cr, r, t.grid);
}

std::vector<PlacedLabel> placeLabels(const Ctx& cr, const Rect& strip,
                                     const std::vector<TimeTick>& ticks, std::int64_t hours,
                                     double width, const Theme& t) {
    paint::font(cr, t);
    std::vector<PlacedLabel> labels;
    double freeFrom = 0;
    for (const TimeTick& tick : ticks) {
        const double x = hourX(strip, hours, static_cast<double>(tick.at));
        const double w = paint::textWidth(cr, tick.label);
        const double x0 = std::clamp(x - w / 2, 0.0, std::max(width - w, 0.0));
        if (x0 < freeFrom) continue;
        labels.push_back({tick.label, x0, x0 + w, x});
        freeFrom = x0 + w + t.fontSize * 0.5;
    }
    return labels;
}

void timeAxis(const Ctx& cr, const Rect& strip, const std::vector<PlacedLabel>& labels,
              const Theme& t) {
    paint::font(cr, t);
    paint::colour(cr, t.foreground);
    const double baseline = strip.y + strip.height + t.fontSize * 1.3;
    cr->set_line_width(1);
    for (const PlacedLabel& l : labels) {
        paint::text(cr, l.text, l.x0, baseline);
        cr->move_to(std::floor(l.tick) + 0.5, strip.y + strip.height);
        cr->line_to(std::floor(l.tick) + 0.5, strip.y + strip.height + t.fontSize * 0.3);
        cr->stroke();
    }
}

void legend(const Ctx& cr, double width, const Scene& scene, const Theme& t) {
    const HourlySeries& s = scene.series;
    const double line = paint::lineHeight(t);
    const double y = t.fontSize * 0.6 + t.fontSize;
    paint::font(cr, t, true);
    paint::colour(cr, t.foreground);
    paint::text(cr,
                scene.locality + " · " + hourText(s.period.first) + " a " +
                    hourText(s.period.first + s.period.hours - 1) + " UTC",
                t.fontSize, y);
    paint::font(cr, t);
    const auto items = legendItems(scene, t);
    const auto places = paint::flowLegend(cr, t, items, t.fontSize, width - t.fontSize);
    for (std::size_t i = 0; i < items.size(); ++i)
        paint::legendItem(cr, t, places[i].x, y + line * static_cast<double>(places[i].row + 1),
                          items[i]);
}

}  // namespace

namespace {

// seriesLayout, measuring the legend's text on `cr`.
SeriesLayout layOut(const Ctx& cr, double width, double height, const Theme& t,
                    const Scene& scene) {
    const double line = paint::lineHeight(t);
    const double left = std::round(t.fontSize * 5), right = std::round(t.fontSize * 1.5);
    SeriesLayout l;
    const auto places =
        paint::flowLegend(cr, t, legendItems(scene, t), t.fontSize, width - t.fontSize);
    l.legendRows = places.empty() ? 0 : places.back().row + 1;
    // A title and the legend's rows above; the time labels below.
    const double top = t.fontSize * 0.6 + (1 + static_cast<double>(l.legendRows)) * line;
    const double bottom = line + t.fontSize * 0.6;
    const double plotWidth = std::max(std::floor(width - left - right), 1.0);
    // Each part has a caption row above it.
    const double stripHeight = std::round(std::clamp(height * 0.04, t.fontSize, t.fontSize * 2.5));
    const double barbHeight = std::round(t.fontSize * 3.2);
    const bool taf = scene.series.tafHours > 0;
    const double tafHeight = taf ? std::round(stripHeight * 0.8) : 0;
    const double free = std::max(
        height - top - bottom - (taf ? 6 : 5) * line - stripHeight - tafHeight - barbHeight, 4.0);
    double y = top + line;
    l.temperature = {left, y, plotWidth, free * 0.45};
    y += l.temperature.height + line;
    l.qnh = {left, y, plotWidth, free * 0.25};
    y += l.qnh.height + line;
    l.wind = {left, y, plotWidth, free * 0.30};
    y += l.wind.height + line;
    l.barbs = {left, std::round(y), plotWidth, barbHeight};
    y = l.barbs.y + barbHeight + line;
    l.taf = {left, std::round(y), plotWidth, tafHeight};
    if (taf) y = l.taf.y + tafHeight + line;
    l.strip = {left, std::round(y), plotWidth, stripHeight};
    return l;
}

}  // namespace

SeriesLayout seriesLayout(double width, double height, const Theme& t, const Scene& scene) {
    return layOut(paint::measuring(t), width, height, t, scene);
}

std::vector<PlacedLabel> timeAxisLabels(double width, double height, const Theme& t,
                                        const Scene& scene) {
    const SeriesLayout l = seriesLayout(width, height, t, scene);
    const auto ticks = timeTicks(scene.series.period, l.strip.width, t.fontSize * 4.5);
    return placeLabels(paint::measuring(t), l.strip, ticks, scene.series.period.hours, width, t);
}

namespace paint {

void drawSeries(const Ctx& cr, double width, double height, const Scene& scene, const Theme& t) {
    const HourlySeries& s = scene.series;
    const SeriesLayout l = layOut(cr, width, height, t, scene);
    const auto ticks = timeTicks(s.period, l.strip.width, t.fontSize * 4.5);
    cr->set_line_width(1);
    // The dew point first, so the temperature above it is never hidden.
    plot(cr, l.temperature, "Temperatura e ponto de orvalho (°C)",
         {{timedValues(s.points, &Report::dewPoint), kDewPointColour},
          {timedValues(s.points, &Report::temperature), kTemperatureColour}},
         nullptr, ticks, s.period, t);
    plot(cr, l.qnh, "QNH (hPa)", {{timedValues(s.points, &Report::qnh), kQnhColour}}, nullptr,
         ticks, s.period, t);
    const Line gusts{timedValues(s.points, &Report::gust), kGustColour};
    plot(cr, l.wind, "Vento e rajada (kt)", {{timedValues(s.points, &Report::wind), kWindColour}},
         &gusts, ticks, s.period, t);
    barbs(cr, l.barbs, s, ticks, t);
    if (s.tafHours > 0) tafStrip(cr, l.taf, s, t);
    strip(cr, l.strip, s, t);
    timeAxis(cr, l.strip, placeLabels(cr, l.strip, ticks, s.period.hours, width, t), t);
    legend(cr, width, scene, t);
}

}  // namespace paint

}  // namespace solmara::chart
