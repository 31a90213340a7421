// The "Rosa dos ventos" view: 16 sectors, each a stack of its speed classes
// outward from the calm circle, the rings in shares of the reports on the
// rose.
#include <algorithm>
#include <cmath>

#include "chart/draw.h"
#include "chart/paint.h"

namespace solmara::chart {

namespace {

// The rings' step for a rose reaching `share`: at most five rings.
double ringStep(double share) {
    for (const double step : {0.01, 0.02, 0.05, 0.10, 0.20, 0.25})
        if (share / step <= 5) return step;
    return 0.25;
}

// Screen angle (cairo's: from +x, clockwise with y down) of a compass
// bearing in degrees.
double screenAngle(double bearing) {
    return (bearing - 90) * M_PI / 180;
}

}  // namespace

RoseLayout roseLayout(double width, double height, const Theme& t) {
    const double line = paint::lineHeight(t);
    const double top = t.fontSize * 0.6 + 2 * line, legendWidth = t.fontSize * 12;
    const double margin = t.fontSize * 1.8;
    RoseLayout l;
    const double w = std::max(width - legendWidth - t.fontSize, 2.0);
    const double h = std::max(height - top, 2.0);
    l.radius = std::max(std::min(w, h) / 2 - margin, 1.0);
    l.cx = w / 2;
    l.cy = top + h / 2;
    l.calmRadius = l.radius * 0.12;
    l.legend = {w + t.fontSize * 0.5, top + t.fontSize, legendWidth,
                line * static_cast<double>(kSpeedClasses + 1)};
    return l;
}

double roseScale(const WindRose& rose) {
    const std::size_t counted = rose.counted();
    if (counted == 0) return 0.10;
    std::size_t most = 0;
    for (std::size_t s = 0; s < kSectors; ++s) most = std::max(most, rose.inSector(s));
    const double share = static_cast<double>(most) / static_cast<double>(counted);
    const double step = ringStep(share);
    return std::max(step, std::ceil(share / step - 1e-9) * step);
}

namespace paint {

namespace {

// Where the rose's shares lie: the layout, and a share's radius on a scale
// whose rings lie `step` apart.
struct RoseGeometry {
    RoseLayout l;
    double scale;
    double step;
    double radiusOf(double share) const {
        return l.calmRadius + (l.radius - l.calmRadius) * std::min(share / scale, 1.0);
    }
};

// The rings and the spokes behind the wedges.
void drawGrid(const Cairo::RefPtr<Cairo::Context>& cr, const RoseGeometry& g, const Theme& t) {
    const RoseLayout& l = g.l;
    colour(cr, t.grid);
    cr->set_line_width(1);
    for (double share = g.step; share <= g.scale + 1e-9; share += g.step) {
        cr->arc(l.cx, l.cy, g.radiusOf(share), 0, 2 * M_PI);
        cr->begin_new_sub_path();
    }
    cr->arc(l.cx, l.cy, l.calmRadius, 0, 2 * M_PI);
    cr->stroke();
    for (int s = 0; s < 8; ++s) {
        const double a = screenAngle(s * 45.0);
        cr->move_to(l.cx + std::cos(a) * l.calmRadius, l.cy + std::sin(a) * l.calmRadius);
        cr->line_to(l.cx + std::cos(a) * l.radius, l.cy + std::sin(a) * l.radius);
    }
    cr->stroke();
}

// Each sector's wedges, its speed classes stacked outwards.
void drawWedges(const Cairo::RefPtr<Cairo::Context>& cr, const RoseGeometry& g,
                const WindRose& rose, const Theme& t) {
    const RoseLayout& l = g.l;
    const double counted = static_cast<double>(std::max<std::size_t>(rose.counted(), 1));
    for (std::size_t s = 0; s < kSectors; ++s) {
        const double bearing = static_cast<double>(s) * 22.5;
        const double a0 = screenAngle(bearing - 9.5), a1 = screenAngle(bearing + 9.5);
        std::size_t below = 0;
        for (std::size_t c = 0; c < kSpeedClasses; ++c) {
            const std::size_t n = rose.counts[s][c];
            if (n == 0) continue;
            const double r0 = g.radiusOf(static_cast<double>(below) / counted);
            const double r1 = g.radiusOf(static_cast<double>(below + n) / counted);
            below += n;
            cr->arc(l.cx, l.cy, r1, a0, a1);
            cr->arc_negative(l.cx, l.cy, r0, a1, a0);
            cr->close_path();
            colour(cr, speedClassColour(c));
            cr->fill_preserve();
            colour(cr, t.background);
            cr->set_line_width(0.5);
            cr->stroke();
        }
    }
}

// The rings' shares, between two sectors, the compass points and the
// calms' share in the centre.
void drawRoseLabels(const Cairo::RefPtr<Cairo::Context>& cr, const RoseGeometry& g,
                    const WindRose& rose, const Theme& t) {
    const RoseLayout& l = g.l;
    colour(cr, t.foreground);
    font(cr, t);
    for (double share = g.step; share <= g.scale + 1e-9; share += g.step) {
        const double r = g.radiusOf(share), a = screenAngle(168.75);
        text(cr, percentText(static_cast<std::size_t>(std::lround(share * 1000)), 1000),
             l.cx + std::cos(a) * r + 2, l.cy + std::sin(a) * r + t.fontSize / 3);
    }
    const char* points[] = {"N", "NE", "L", "SE", "S", "SO", "O", "NO"};
    for (int p = 0; p < 8; ++p) {
        const double a = screenAngle(p * 45.0), r = l.radius + t.fontSize * 0.9;
        text(cr, points[p], l.cx + std::cos(a) * r, l.cy + std::sin(a) * r + t.fontSize / 3, 0.5);
    }
    const std::string centre = rose.counted() == 0 ? "nenhum informe"
                               : rose.filter == RoseFilter::Gusts
                                   ? "—"
                                   : percentText(rose.calms, rose.counted());
    text(cr, centre, l.cx, l.cy + t.fontSize / 3, 0.5);
    if (rose.counted() > 0 && rose.filter != RoseFilter::Gusts && l.calmRadius > t.fontSize * 1.5)
        text(cr, "calmo", l.cx, l.cy - t.fontSize * 0.8, 0.5);
}

// The classes, the first at the top, then the calms.
void drawRoseLegend(const Cairo::RefPtr<Cairo::Context>& cr, const RoseLayout& l,
                    const WindRose& rose, const Theme& t) {
    const double line = lineHeight(t);
    font(cr, t, true);
    text(cr, rose.filter == RoseFilter::Gusts ? "Rajada" : "Velocidade", l.legend.x, l.legend.y);
    font(cr, t);
    for (std::size_t c = 0; c < kSpeedClasses; ++c) {
        std::size_t n = 0;
        for (std::size_t s = 0; s < kSectors; ++s) n += rose.counts[s][c];
        legendItem(cr, t, l.legend.x, l.legend.y + line * static_cast<double>(c + 1),
                   {Swatch::Box, speedClassColour(c),
                    std::string(speedClassText(c)) + ": " + percentText(n, rose.counted())});
    }
    if (rose.filter != RoseFilter::Gusts)
        legendItem(
            cr, t, l.legend.x, l.legend.y + line * static_cast<double>(kSpeedClasses + 1),
            {Swatch::Circle, t.foreground, "calmo: " + percentText(rose.calms, rose.counted())});
}

}  // namespace

void drawRose(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height,
              const Scene& scene, const Theme& t) {
    const WindRose& rose = scene.rose;
    const double line = lineHeight(t);
    font(cr, t, true);
    colour(cr, t.foreground);
    text(cr,
         scene.locality + " · rosa dos ventos (" + std::string(roseFilterText(rose.filter)) + ")",
         t.fontSize, t.fontSize * 1.6);
    font(cr, t);
    text(cr, roseCaption(scene), t.fontSize, t.fontSize * 1.6 + line);

    const double scale = roseScale(rose);
    const RoseGeometry g{roseLayout(width, height, t), scale, ringStep(scale)};
    drawGrid(cr, g, t);
    drawWedges(cr, g, rose, t);
    drawRoseLabels(cr, g, rose, t);
    drawRoseLegend(cr, g.l, rose, t);
}

}  // namespace paint

}  // namespace solmara::chart
