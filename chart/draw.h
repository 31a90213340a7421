#pragma once
// Drawing a scene onto any cairo surface: the window's, an image, a PNG or
// an SVG file all get the same drawing. Nothing here knows GTK.

#include <cairomm/context.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "chart/scene.h"

namespace solmara::chart {

struct Rgb {
    double r = 0, g = 0, b = 0;
};

// What the surroundings decide: the text and frame colours (the window's
// from its theme) and the label font's size in pixels.
struct Theme {
    Rgb foreground{0.13, 0.13, 0.13};
    Rgb background{1, 1, 1};
    Rgb grid{0.84, 0.84, 0.84};
    double fontSize = 12;
    std::string fontFamily = "Sans";
};

// The series' line colours; each series is one path stroked in its colour.
inline constexpr Rgb kTemperatureColour{0.84, 0.15, 0.16};
inline constexpr Rgb kDewPointColour{0.09, 0.60, 0.58};
inline constexpr Rgb kQnhColour{0.50, 0.30, 0.70};
inline constexpr Rgb kWindColour{0.12, 0.40, 0.70};
inline constexpr Rgb kGustColour{0.95, 0.50, 0.05};
inline constexpr Rgb kGustOutline{0.45, 0.22, 0.0};
// NOAA's flight category colours; Unknown (a report without a category) is
// a plain grey, Pending (not fetched yet) a pale one. Missing has no colour:
// it is the "Sem METAR" hatching.
Rgb categoryColour(Category c);
// The strip's and the legend's name of a category: "VFR", ..., "Sem
// categoria", "Sem METAR", "Ainda não obtidas".
const char* categoryName(Category c);
// The wind rose's speed classes, light to dark.
Rgb speedClassColour(std::size_t speedClass);
// The hatching's two colours: light stripes and dark ones, 45° apart.
inline constexpr Rgb kMissingLight{1, 1, 1};
inline constexpr Rgb kMissingDark{0.35, 0.35, 0.35};

struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
};

// Where the "Série" view of `scene` puts its parts in a width × height
// drawing: the three plots, the row of wind directions under the wind's
// plot and the category strip share the same left edge and width. The
// legend above takes as many rows as its entries need at that width.
struct SeriesLayout {
    Rect temperature, qnh, wind, barbs, strip;
    // The TAF's strip above the category strip; empty (height 0) when the
    // scene has no TAF hour.
    Rect taf;
    std::size_t legendRows = 0;
};
SeriesLayout seriesLayout(double width, double height, const Theme& theme, const Scene& scene);
// A label of the time axis as drawn: its text's left and right ends and
// the x of its tick. Every label lies within the drawing's width, moved in
// from an end when centring it on its tick would cut it; a label that would
// overlap the one before is left out.
struct PlacedLabel {
    std::string text;
    double x0 = 0, x1 = 0, tick = 0;
};
std::vector<PlacedLabel> timeAxisLabels(double width, double height, const Theme& theme,
                                        const Scene& scene);
// The x of the start of hour `hour` (from the period's first, fractions
// allowed) in a plot over `hours` hours; a value is drawn at its hour's
// middle, hourX(plot, hours, h + 0.5).
double hourX(const Rect& plot, std::int64_t hours, double hour);

// Where the "Climatologia" view puts its grid (12 rows of months, 24
// columns of hours) and its colour scale.
struct ClimatologyLayout {
    Rect grid, scale;
};
ClimatologyLayout climatologyLayout(double width, double height, const Theme& theme);
// The cell under (x, y): (month 1 to 12, hour 0 to 23), or nullopt outside
// the grid.
std::optional<std::pair<int, int>> cellAt(const ClimatologyLayout& layout, double x, double y);
// The colour of a share below VFR, 0 to 1, on the grid's scale.
Rgb shareColour(double share);

// Where the "Rosa dos ventos" view puts its rose: the centre and the outer
// radius of its largest ring, and the radius of the calm circle inside.
struct RoseLayout {
    double cx = 0, cy = 0, radius = 1, calmRadius = 0;
    Rect legend;
};
RoseLayout roseLayout(double width, double height, const Theme& theme);
// The outer radius of the rose's largest ring in share of the reports on
// it: the largest sector's share rounded up to the rings' step.
double roseScale(const WindRose& rose);

// Draws `scene` over (0, 0, width, height) of `cr`, its background first:
// the chart of its view, or its sentence centred.
void draw(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height, const Scene& scene,
          const Theme& theme);

}  // namespace solmara::chart
