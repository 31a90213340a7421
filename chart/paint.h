#pragma once
// What the drawings of the two views share: colours, text and frames.

#include <cairomm/context.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "chart/draw.h"

namespace solmara::chart::paint {

void colour(const Cairo::RefPtr<Cairo::Context>& cr, const Rgb& c);
void font(const Cairo::RefPtr<Cairo::Context>& cr, const Theme& t, bool bold = false);
double textWidth(const Cairo::RefPtr<Cairo::Context>& cr, const std::string& text);
// Text with its baseline at y: starting at x (align 0), centred on it (0.5)
// or ending at it (1).
void text(const Cairo::RefPtr<Cairo::Context>& cr, const std::string& text, double x, double y,
          double align = 0);
void fill(const Cairo::RefPtr<Cairo::Context>& cr, const Rect& r, const Rgb& c);
// A one-pixel frame inside `r`, on whole pixels.
void frame(const Cairo::RefPtr<Cairo::Context>& cr, const Rect& r, const Rgb& c);
// The "Sem METAR" hatching over `r`.
void hatch(const Cairo::RefPtr<Cairo::Context>& cr, const Rect& r);
// Stripes of `c` over `r`, 45° the other way from the "Sem METAR" hatching,
// over what is drawn there.
void stripes(const Cairo::RefPtr<Cairo::Context>& cr, const Rect& r, const Rgb& c);
// A legend entry: a swatch (its colour, or the hatching) and its text;
// returns the x after it.
double legendEntry(const Cairo::RefPtr<Cairo::Context>& cr, const Theme& t, double x,
                   double baseline, const Rgb* swatch, const std::string& text);

// A legend's entry of any kind: a box of its colour, the "Sem METAR"
// hatching, the gusts' marker, a wind barb, the calm circle or the "VRB"
// text, and its words; `newRow` starts a row of its own.
enum class Swatch { Box, Hatch, Marker, Barb, Circle, Text, Striped };
struct LegendItem {
    Swatch swatch = Swatch::Box;
    Rgb colour;
    std::string text;
    bool newRow = false;
};
// Where each item goes when the items flow left to right from `left`,
// wrapping before `right`: its x and its row from 0.
struct LegendPlace {
    double x = 0;
    std::size_t row = 0;
};
std::vector<LegendPlace> flowLegend(const Cairo::RefPtr<Cairo::Context>& cr, const Theme& t,
                                    const std::vector<LegendItem>& items, double left,
                                    double right);
void legendItem(const Cairo::RefPtr<Cairo::Context>& cr, const Theme& t, double x, double baseline,
                const LegendItem& item);

// A context for measuring text in the theme's font, drawing nowhere.
Cairo::RefPtr<Cairo::Context> measuring(const Theme& t);

// The gusts' markers: squares `size` pixels wide and high (at least 5) in
// the gusts' colour, outlined by a pixel of a darker one, centred on each
// pixel of `at`.
void markers(const Cairo::RefPtr<Cairo::Context>& cr, const std::vector<std::pair<long, long>>& at,
             double size);
// A wind barb at (x, y): its staff `length` pixels towards where the wind
// blows from (true degrees, north up), at its end a pennant for each 50 kt,
// a full barb for each 10 and a half barb for 5, the speed rounded to 5 kt,
// on the staff's clockwise side (the northern hemisphere's way).
void barb(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double direction,
          double knots, double length);

// The line height for the theme's font.
inline double lineHeight(const Theme& t) {
    return t.fontSize * 1.5;
}

void drawSeries(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height,
                const Scene& scene, const Theme& theme);
void drawRose(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height,
              const Scene& scene, const Theme& theme);
void drawClimatology(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height,
                     const Scene& scene, const Theme& theme);

}  // namespace solmara::chart::paint
