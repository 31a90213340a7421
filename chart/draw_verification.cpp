#include "chart/draw_verification.h"

#include <algorithm>
#include <cmath>

#include "chart/paint.h"
#include "chart/ticks.h"
#include "chart/time.h"

namespace solmara::chart {

namespace {

using Ctx = Cairo::RefPtr<Cairo::Context>;

// The x range of hour `i` of `n` over `r`: at least a pixel wide, so a
// year's busts stay visible.
std::pair<double, double> column(const Rect& r, std::size_t n, std::size_t i) {
    const double x0 = std::floor(r.x + r.width * static_cast<double>(i) / static_cast<double>(n));
    const double x1 =
        std::floor(r.x + r.width * static_cast<double>(i + 1) / static_cast<double>(n));
    return {x0, std::max(x1, x0 + 1)};
}

Category worse(Category a, Category b) {
    return a > b ? a : b;
}

// The caption's lines: each summary line cut after its shares (at its first
// "; "), so that a line fits a chart's width.
std::vector<std::string> captionLines(const std::vector<std::string>& caption) {
    std::vector<std::string> lines;
    for (const std::string& line : caption) {
        const std::size_t cut = line.find("; ");
        lines.push_back(line.substr(0, cut));
        if (cut != std::string::npos) lines.push_back("    " + line.substr(cut + 2));
    }
    return lines;
}

constexpr int kCaptionLines = 4;

}  // namespace

VerificationChart verificationChart(std::span<const verify::HourResult> results,
                                    const std::string& locality, const verify::Period& period,
                                    bool hasReports, std::vector<std::string> caption,
                                    std::optional<bool> anyTaf) {
    VerificationChart c;
    c.locality = locality;
    c.period.first = hourNumber(period.first);
    c.period.hours = std::max<std::int64_t>(1, hourNumber(period.last) - c.period.first + 1);
    c.caption = std::move(caption);
    if (!anyTaf) anyTaf = !results.empty();
    const bool hasTaf =
        std::any_of(results.begin(), results.end(),
                    [&](const verify::HourResult& r) { return r.localidade == locality; });
    if (!*anyTaf)
        c.sentence = "O resultado não tem TAF para verificar.";
    else if (!hasTaf)
        c.sentence = locality + " não tem TAF no período.";
    else if (!hasReports)
        c.sentence = locality + " não tem METAR nem SPECI no período.";
    else
        c.hours = verify::verificationStrip(results, locality, period);
    return c;
}

VerificationLayout verificationLayout(double width, double height, const Theme& t) {
    const double line = paint::lineHeight(t);
    const double left = t.fontSize * 7, right = t.fontSize * 1.5;
    const double top = t.fontSize * 0.6 + (2 + kCaptionLines) * line;
    const double bottom = 3 * line;
    const double free = std::max(height - top - bottom, 12.0);
    const double strip = std::clamp(free * 0.3, t.fontSize, t.fontSize * 10);
    const double gap = std::clamp(free * 0.12, t.fontSize * 0.8, t.fontSize * 2);
    const double w = std::max(width - left - right, 24.0);
    VerificationLayout l;
    l.forecast = {left, top, w, strip};
    l.busts = {left, top + strip, w, gap};
    l.observed = {left, top + strip + gap, w, strip};
    return l;
}

namespace {

// The title, the period and the caption; false when the chart is only its
// sentence (nothing to verify), which is then drawn in the middle.
bool drawHeading(const Ctx& cr, double width, double height, const VerificationChart& c,
                 const Theme& t) {
    const double line = paint::lineHeight(t);
    paint::font(cr, t, true);
    paint::colour(cr, t.foreground);
    const std::string title =
        c.locality.empty() ? "Verificação de TAF" : "Verificação de TAF de " + c.locality;
    paint::text(cr, title, t.fontSize, t.fontSize * 1.6);
    const double titleEnd = t.fontSize * 2 + paint::textWidth(cr, title);
    paint::font(cr, t);
    if (!c.sentence.empty()) {
        paint::text(cr, c.sentence, width / 2, height / 2, 0.5);
        return false;
    }
    paint::text(
        cr,
        hourText(c.period.first) + " a " + hourText(c.period.first + c.period.hours - 1) + " UTC",
        titleEnd, t.fontSize * 1.6);
    const std::vector<std::string> caption = captionLines(c.caption);
    for (std::size_t i = 0; i < caption.size() && i < kCaptionLines; ++i)
        paint::text(cr, caption[i], t.fontSize,
                    t.fontSize * 1.6 + static_cast<double>(1 + i) * line);
    return true;
}

// The TAF's strip, the observed one and the wedges of the busts between
// them, framed and labelled: how many hours were busts.
std::size_t drawStrips(const Ctx& cr, const VerificationLayout& l, const VerificationChart& c,
                       const Theme& t) {
    const std::size_t n = c.hours.size();
    std::size_t busts = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const verify::StripHour& h = c.hours[i];
        const auto [x0, x1] = column(l.forecast, n, i);
        if (!h.prevailing.empty()) {
            const Rect cell{x0, l.forecast.y, x1 - x0, l.forecast.height};
            paint::fill(cr, cell, categoryColour(categoryOf(h.prevailing)));
            const Category allowed = categoryOf(h.worstAllowed);
            if (worse(allowed, categoryOf(h.prevailing)) != categoryOf(h.prevailing))
                paint::stripes(cr, cell, categoryColour(allowed));
        }
        const Rect seen{x0, l.observed.y, x1 - x0, l.observed.height};
        if (h.observed.empty())
            paint::hatch(cr, seen);
        else
            paint::fill(cr, seen, categoryColour(categoryOf(h.observed)));
        if (h.bust) {
            ++busts;
            // A downward wedge between the strips, at least 5 px wide.
            const double mid = (x0 + x1) / 2, half = std::max((x1 - x0) / 2, 2.5);
            paint::colour(cr, t.foreground);
            cr->move_to(mid - half, l.busts.y + 2);
            cr->line_to(mid + half, l.busts.y + 2);
            cr->line_to(mid, l.busts.y + l.busts.height - 2);
            cr->close_path();
            cr->fill();
        }
    }
    paint::frame(cr, l.forecast, t.grid);
    paint::frame(cr, l.observed, t.grid);
    paint::colour(cr, t.foreground);
    const auto label = [&](const Rect& r, const std::string& s) {
        paint::text(cr, s, r.x - t.fontSize * 0.5, r.y + r.height / 2 + t.fontSize / 3, 1);
    };
    label(l.forecast, "TAF");
    label(l.observed, "pior da hora");
    return busts;
}

// The time axis under the observed strip: the baseline of its labels.
double drawTimeAxis(const Ctx& cr, double width, const VerificationLayout& l,
                    const VerificationChart& c, const Theme& t) {
    const auto ticks = timeTicks(c.period, l.observed.width, t.fontSize * 4.5);
    const double baseline = l.observed.y + l.observed.height + t.fontSize * 1.3;
    for (const TimeTick& tick : ticks) {
        const double x = hourX(l.observed, c.period.hours, static_cast<double>(tick.at));
        cr->move_to(std::floor(x) + 0.5, l.observed.y + l.observed.height);
        cr->line_to(std::floor(x) + 0.5, l.observed.y + l.observed.height + t.fontSize * 0.3);
        cr->set_line_width(1);
        cr->stroke();
        const double w = paint::textWidth(cr, tick.label);
        const double centre = std::clamp(x, l.observed.x + w / 2, width - w / 2 - 2);
        paint::text(cr, tick.label, centre, baseline, 0.5);
    }
    return baseline;
}

// The legend from (x, y): the categories, the stripes of a worse one
// allowed, the hatching of an hour without a report, and the wedge of a
// bust with the count of them.
void drawLegend(const Ctx& cr, double x, double y, std::size_t busts, const Theme& t) {
    for (const char* name : {"VFR", "MVFR", "IFR", "LIFR"}) {
        const Rgb swatch = categoryColour(categoryOf(name));
        x = paint::legendEntry(cr, t, x, y, &swatch, name);
    }
    const double size = std::round(t.fontSize * 0.9);
    const Rect box{x, y - size + 1, size * 1.4, size};
    paint::fill(cr, box, categoryColour(Category::VFR));
    paint::stripes(cr, box, categoryColour(Category::IFR));
    paint::colour(cr, t.foreground);
    const std::string allowedText = "TEMPO/PROB permite pior";
    paint::text(cr, allowedText, box.x + box.width + t.fontSize * 0.4, y);
    x = box.x + box.width + t.fontSize * 1.6 + paint::textWidth(cr, allowedText);
    x = paint::legendEntry(cr, t, x, y, nullptr, "Sem METAR");
    paint::colour(cr, t.foreground);
    cr->move_to(x, y - size + 1);
    cr->line_to(x + size, y - size + 1);
    cr->line_to(x + size / 2, y);
    cr->close_path();
    cr->fill();
    paint::text(cr, "pior que o previsto (" + std::to_string(busts) + " h)",
                x + size + t.fontSize * 0.4, y);
}

}  // namespace

void drawVerification(const Ctx& cr, double width, double height, const VerificationChart& c,
                      const Theme& t) {
    paint::fill(cr, {0, 0, width, height}, t.background);
    if (!drawHeading(cr, width, height, c, t)) return;
    const VerificationLayout l = verificationLayout(width, height, t);
    const std::size_t busts = drawStrips(cr, l, c, t);
    const double baseline = drawTimeAxis(cr, width, l, c, t);
    drawLegend(cr, l.observed.x, baseline + paint::lineHeight(t), busts, t);
}

std::string verificationDescription(const VerificationChart& c) {
    if (!c.sentence.empty()) return c.sentence;
    std::size_t forecast = 0, observed = 0, busts = 0;
    for (const verify::StripHour& h : c.hours) {
        forecast += !h.prevailing.empty();
        observed += !h.observed.empty();
        busts += h.bust;
    }
    std::string s = "Verificação de TAF de " + c.locality + ", " + hourText(c.period.first) +
                    " a " + hourText(c.period.first + c.period.hours - 1) +
                    " UTC: " + std::to_string(forecast) + " de " + std::to_string(c.hours.size()) +
                    " horas com TAF, " + std::to_string(observed) + " com informe, " +
                    std::to_string(busts) + " pior que o previsto.";
    for (const std::string& line : c.caption) s += " " + line;
    return s;
}

}  // namespace solmara::chart
