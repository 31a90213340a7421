#include "chart/draw.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

#include "chart/paint.h"

namespace solmara::chart {

namespace paint {

void colour(const Cairo::RefPtr<Cairo::Context>& cr, const Rgb& c) {
    cr->set_source_rgb(c.r, c.g, c.b);
}

void font(const Cairo::RefPtr<Cairo::Context>& cr, const Theme& t, bool bold) {
    cr->select_font_face(t.fontFamily, Cairo::FONT_SLANT_NORMAL,
                         bold ? Cairo::FONT_WEIGHT_BOLD : Cairo::FONT_WEIGHT_NORMAL);
    cr->set_font_size(t.fontSize);
}

double textWidth(const Cairo::RefPtr<Cairo::Context>& cr, const std::string& s) {
    Cairo::TextExtents e;
    cr->get_text_extents(s, e);
    return e.x_advance;
}

void text(const Cairo::RefPtr<Cairo::Context>& cr, const std::string& s, double x, double y,
          double align) {
    cr->move_to(x - align * textWidth(cr, s), y);
    cr->show_text(s);
    cr->begin_new_path();
}

void fill(const Cairo::RefPtr<Cairo::Context>& cr, const Rect& r, const Rgb& c) {
    colour(cr, c);
    cr->rectangle(r.x, r.y, r.width, r.height);
    cr->fill();
}

void frame(const Cairo::RefPtr<Cairo::Context>& cr, const Rect& r, const Rgb& c) {
    colour(cr, c);
    cr->set_line_width(1);
    cr->rectangle(std::floor(r.x) + 0.5, std::floor(r.y) + 0.5, std::round(r.width) - 1,
                  std::round(r.height) - 1);
    cr->stroke();
}

void hatch(const Cairo::RefPtr<Cairo::Context>& cr, const Rect& r) {
    // Stripes 45° apart, anchored to the drawing rather than the stretch, so
    // neighbouring stretches join seamlessly; dark stripes 2 px of every 6.
    cr->save();
    cr->rectangle(r.x, r.y, r.width, r.height);
    cr->clip();
    colour(cr, kMissingLight);
    cr->paint();
    colour(cr, kMissingDark);
    cr->set_line_width(2);
    constexpr double kPitch = 6;
    const double start = std::floor((r.x - r.height) / kPitch) * kPitch;
    for (double x = start; x < r.x + r.width + kPitch; x += kPitch) {
        cr->move_to(x, r.y + r.height);
        cr->line_to(x + r.height, r.y);
    }
    cr->stroke();
    cr->restore();
}

double legendEntry(const Cairo::RefPtr<Cairo::Context>& cr, const Theme& t, double x,
                   double baseline, const Rgb* swatch, const std::string& s) {
    const double size = std::round(t.fontSize * 0.9);
    const Rect box{x, baseline - size + 1, size * 1.4, size};
    if (swatch) {
        fill(cr, box, *swatch);
    } else {
        hatch(cr, box);
        frame(cr, box, kMissingDark);
    }
    colour(cr, t.foreground);
    text(cr, s, box.x + box.width + t.fontSize * 0.4, baseline);
    return box.x + box.width + t.fontSize * 0.4 + textWidth(cr, s) + t.fontSize * 1.2;
}

}  // namespace paint

namespace {

// The words of `s` in lines of at most `width` pixels (a longer word alone).
std::vector<std::string> wrapped(const Cairo::RefPtr<Cairo::Context>& cr, const std::string& s,
                                 double width) {
    std::vector<std::string> lines;
    std::istringstream words(s);
    std::string word, line;
    while (words >> word) {
        const std::string longer = line.empty() ? word : line + " " + word;
        if (!line.empty() && paint::textWidth(cr, longer) > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = longer;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

void drawSentence(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height,
                  const std::string& sentence, const Theme& t) {
    paint::font(cr, t);
    paint::colour(cr, t.foreground);
    const auto lines = wrapped(cr, sentence, std::max(width - 4 * t.fontSize, t.fontSize));
    const double step = paint::lineHeight(t);
    double y = height / 2 - step * (static_cast<double>(lines.size()) - 1) / 2 + t.fontSize / 3;
    for (const std::string& line : lines) {
        paint::text(cr, line, width / 2, y, 0.5);
        y += step;
    }
}

}  // namespace

Rgb categoryColour(Category c) {
    switch (c) {
        case Category::VFR:
            return {0.0, 0.62, 0.0};
        case Category::MVFR:
            return {0.0, 0.0, 1.0};
        case Category::IFR:
            return {1.0, 0.0, 0.0};
        case Category::LIFR:
            return {1.0, 0.0, 1.0};
        default:
            return {0.72, 0.72, 0.72};
    }
}

Rgb shareColour(double share) {
    // Light yellow through orange to a dark purple-red.
    constexpr Rgb stops[] = {{1.0, 0.98, 0.78}, {0.99, 0.55, 0.24}, {0.50, 0.0, 0.30}};
    const double s = std::clamp(share, 0.0, 1.0) * 2;
    const int i = std::min(static_cast<int>(s), 1);
    const double f = s - i;
    const Rgb& a = stops[i];
    const Rgb& b = stops[i + 1];
    return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f};
}

double hourX(const Rect& plot, std::int64_t hours, double hour) {
    return plot.x + hour * plot.width / static_cast<double>(std::max<std::int64_t>(hours, 1));
}

void draw(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height, const Scene& scene,
          const Theme& theme) {
    cr->save();
    paint::colour(cr, theme.background);
    cr->rectangle(0, 0, width, height);
    cr->fill();
    if (!scene.sentence.empty()) {
        drawSentence(cr, width, height, scene.sentence, theme);
    } else if (scene.view == View::Series) {
        paint::drawSeries(cr, width, height, scene, theme);
    } else {
        paint::drawClimatology(cr, width, height, scene, theme);
    }
    cr->restore();
}

}  // namespace solmara::chart
