#pragma once
// What the drawings of the two views share: colours, text and frames.

#include <cairomm/context.h>

#include <string>
#include <string_view>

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
// A legend entry: a swatch (its colour, or the hatching) and its text;
// returns the x after it.
double legendEntry(const Cairo::RefPtr<Cairo::Context>& cr, const Theme& t, double x,
                   double baseline, const Rgb* swatch, const std::string& text);

// The line height for the theme's font.
inline double lineHeight(const Theme& t) {
    return t.fontSize * 1.5;
}

void drawSeries(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height,
                const Scene& scene, const Theme& theme);
void drawClimatology(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height,
                     const Scene& scene, const Theme& theme);

}  // namespace solmara::chart::paint
