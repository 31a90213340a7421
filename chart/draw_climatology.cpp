// The "Climatologia" view: month × hour of the day, each cell coloured by
// its share of reports below VFR, with the scale beside it.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "chart/draw.h"
#include "chart/paint.h"
#include "chart/time.h"

namespace solmara::chart {

ClimatologyLayout climatologyLayout(double width, double height, const Theme& t) {
    const double line = paint::lineHeight(t);
    const double left = t.fontSize * 3.5, right = t.fontSize * 7;
    const double top = t.fontSize * 0.6 + 2 * line, bottom = line + t.fontSize * 0.6;
    ClimatologyLayout l;
    l.grid = {left, top, std::max(width - left - right, 24.0),
              std::max(height - top - bottom, 12.0)};
    l.scale = {l.grid.x + l.grid.width + t.fontSize * 1.5, top, t.fontSize * 1.2, l.grid.height};
    return l;
}

std::optional<std::pair<int, int>> cellAt(const ClimatologyLayout& l, double x, double y) {
    const Rect& g = l.grid;
    if (x < g.x || y < g.y || x >= g.x + g.width || y >= g.y + g.height) return std::nullopt;
    const int hour = std::min(23, static_cast<int>((x - g.x) / g.width * 24));
    const int month = std::min(11, static_cast<int>((y - g.y) / g.height * 12));
    return std::pair{month + 1, hour};
}

namespace paint {

namespace {

// A cell of few reports: its colour mixed halfway into the background, under
// thin translucent stripes of the text colour (seen on the palest share too),
// so that its share reads as the weak estimate it is.
void fewReportsCell(const Cairo::RefPtr<Cairo::Context>& cr, const Rect& r, const Rgb& c,
                    const Theme& t) {
    const auto mix = [](double a, double b) { return a * 0.45 + b * 0.55; };
    fill(cr, r, {mix(c.r, t.background.r), mix(c.g, t.background.g), mix(c.b, t.background.b)});
    cr->save();
    cr->rectangle(r.x, r.y, r.width, r.height);
    cr->clip();
    cr->set_source_rgba(t.foreground.r, t.foreground.g, t.foreground.b, 0.3);
    cr->set_line_width(1.5);
    constexpr double kPitch = 5;
    for (double x = r.x - r.height; x < r.x + r.width + kPitch; x += kPitch) {
        cr->move_to(x, r.y + r.height);
        cr->line_to(x + r.height, r.y);
    }
    cr->stroke();
    cr->restore();
}

// The months by the hours, each cell coloured by its share below VFR, and
// their labels.
void drawGrid(const Cairo::RefPtr<Cairo::Context>& cr, const Rect& g, const Climatology& grid,
              const Theme& t) {
    const double cw = g.width / 24, ch = g.height / 12;
    const bool numbers = cw >= t.fontSize * 2.6 && ch >= t.fontSize * 1.3;
    for (int m = 0; m < 12; ++m) {
        for (int h = 0; h < 24; ++h) {
            const ClimatologyCell& c =
                grid.cells[static_cast<std::size_t>(m)][static_cast<std::size_t>(h)];
            const Rect cell{g.x + h * cw, g.y + m * ch, cw, ch};
            if (c.reports == 0) {
                frame(cr, cell, t.grid);  // empty: no colour, not 0 %
                continue;
            }
            const double share = static_cast<double>(c.belowVfr) / c.reports;
            if (c.reports < kFewCellReports) {
                fewReportsCell(cr, cell, shareColour(share), t);
            } else {
                fill(cr, cell, shareColour(share));
            }
            if (numbers) {
                colour(cr, share > 0.55 ? Rgb{1, 1, 1} : Rgb{0, 0, 0});
                char pct[8];
                std::snprintf(pct, sizeof pct, "%.0f", share * 100);
                text(cr, pct, cell.x + cw / 2, cell.y + ch / 2 + t.fontSize / 3, 0.5);
            }
        }
    }
    colour(cr, t.foreground);
    for (int m = 0; m < 12; ++m)
        text(cr, monthAbbreviation(m + 1), g.x - t.fontSize * 0.5,
             g.y + (m + 0.5) * ch + t.fontSize / 3, 1);
    const int every = cw >= t.fontSize * 1.8 ? 1 : cw >= t.fontSize * 0.9 ? 2 : 3;
    for (int h = 0; h < 24; h += every) {
        char label[4];
        std::snprintf(label, sizeof label, "%02d", h);
        text(cr, label, g.x + (h + 0.5) * cw, g.y + g.height + t.fontSize * 1.3, 0.5);
    }
}

// The scale: 0 % at the bottom, 100 % at the top.
void drawScale(const Cairo::RefPtr<Cairo::Context>& cr, const Rect& sc, const Theme& t) {
    for (int i = 0; i < 100; ++i) {
        const double share = (i + 0.5) / 100;
        fill(cr, {sc.x, sc.y + sc.height * (1 - (i + 1) / 100.0), sc.width, sc.height / 100 + 0.5},
             shareColour(share));
    }
    frame(cr, sc, t.grid);
    colour(cr, t.foreground);
    for (const int pct : {0, 25, 50, 75, 100}) {
        text(cr, std::to_string(pct) + " %", sc.x + sc.width + t.fontSize * 0.4,
             sc.y + sc.height * (1 - pct / 100.0) + t.fontSize / 3);
    }
}

}  // namespace

void drawClimatology(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height,
                     const Scene& scene, const Theme& t) {
    const ClimatologyLayout l = climatologyLayout(width, height, t);
    const HourlySeries& s = scene.series;
    const double line = lineHeight(t);
    font(cr, t, true);
    colour(cr, t.foreground);
    text(cr, scene.locality + " · informes abaixo de VFR (MVFR, IFR ou LIFR) por mês e hora UTC",
         t.fontSize, t.fontSize * 1.6);
    font(cr, t);
    text(cr,
         hourText(s.period.first) + " a " + hourText(s.period.first + s.period.hours - 1) +
             " UTC · " + std::to_string(scene.grid.reports) +
             " informes com categoria · célula vazia: sem informe · riscada: menos de " +
             std::to_string(kFewCellReports),
         t.fontSize, t.fontSize * 1.6 + line);
    drawGrid(cr, l.grid, scene.grid, t);
    drawScale(cr, l.scale, t);
}

}  // namespace paint

}  // namespace solmara::chart
