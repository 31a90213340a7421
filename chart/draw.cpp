#include "chart/draw.h"

#include <cairomm/surface.h>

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

void stripes(const Cairo::RefPtr<Cairo::Context>& cr, const Rect& r, const Rgb& c) {
    cr->save();
    cr->rectangle(r.x, r.y, r.width, r.height);
    cr->clip();
    colour(cr, c);
    cr->set_line_width(2.5);
    constexpr double kPitch = 6;
    const double start = std::floor(r.x / kPitch) * kPitch;
    for (double x = start; x < r.x + r.width + r.height + kPitch; x += kPitch) {
        cr->move_to(x, r.y + r.height);
        cr->line_to(x - r.height, r.y);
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

double itemWidth(const Cairo::RefPtr<Cairo::Context>& cr, const Theme& t, const LegendItem& item) {
    const double size = std::round(t.fontSize * 0.9);
    const double swatch = item.swatch == Swatch::Barb   ? size * 2.2
                          : item.swatch == Swatch::Text ? 0
                                                        : size * 1.4;
    return swatch + (swatch > 0 ? t.fontSize * 0.4 : 0) + textWidth(cr, item.text) +
           t.fontSize * 1.2;
}

std::vector<LegendPlace> flowLegend(const Cairo::RefPtr<Cairo::Context>& cr, const Theme& t,
                                    const std::vector<LegendItem>& items, double left,
                                    double right) {
    font(cr, t);
    std::vector<LegendPlace> places;
    double x = left;
    std::size_t row = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const double w = itemWidth(cr, t, items[i]);
        if (i > 0 && (items[i].newRow || x + w - t.fontSize * 1.2 > right)) {
            ++row;
            x = left;
        }
        places.push_back({x, row});
        x += w;
    }
    return places;
}

void legendItem(const Cairo::RefPtr<Cairo::Context>& cr, const Theme& t, double x, double baseline,
                const LegendItem& item) {
    const double size = std::round(t.fontSize * 0.9);
    const double middle = baseline - size / 2 + 1;
    double after = x;
    switch (item.swatch) {
        case Swatch::Box:
        case Swatch::Striped:
        case Swatch::Hatch: {
            const Rect box{x, baseline - size + 1, size * 1.4, size};
            if (item.swatch == Swatch::Box) {
                fill(cr, box, item.colour);
            } else if (item.swatch == Swatch::Striped) {
                fill(cr, box, categoryColour(Category::VFR));
                stripes(cr, box, item.colour);
            } else {
                hatch(cr, box);
                frame(cr, box, kMissingDark);
            }
            after = x + box.width + t.fontSize * 0.4;
            break;
        }
        case Swatch::Marker:
            markers(cr, {{std::lround(x + size * 0.7), std::lround(middle)}}, size * 0.6);
            after = x + size * 1.4 + t.fontSize * 0.4;
            break;
        case Swatch::Barb:
            colour(cr, item.colour);
            // A west wind's: the staff leftwards from the station at the right.
            barb(cr, x + size * 2, middle + size * 0.3, 270, 15, size * 1.9);
            after = x + size * 2.2 + t.fontSize * 0.4;
            break;
        case Swatch::Circle:
            colour(cr, item.colour);
            cr->set_line_width(1.5);
            cr->arc(x + size * 0.7, middle, size * 0.3, 0, 2 * M_PI);
            cr->stroke();
            after = x + size * 1.4 + t.fontSize * 0.4;
            break;
        case Swatch::Text:
            break;
    }
    colour(cr, t.foreground);
    text(cr, item.text, after, baseline);
}

Cairo::RefPtr<Cairo::Context> measuring(const Theme& t) {
    static thread_local const auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, 1, 1);
    const auto cr = Cairo::Context::create(surface);
    font(cr, t);
    return cr;
}

void markers(const Cairo::RefPtr<Cairo::Context>& cr, const std::vector<std::pair<long, long>>& at,
             double size) {
    // Squares on whole pixels: boxes are filled without tessellation, so a
    // year's gusts cost next to nothing.
    const double inner = std::max(5.0, std::round(size)), h = std::floor(inner / 2);
    for (const double grow : {1.0, 0.0}) {
        for (const auto& [x, y] : at)
            cr->rectangle(static_cast<double>(x) - h - grow, static_cast<double>(y) - h - grow,
                          inner + 2 * grow, inner + 2 * grow);
        colour(cr, grow > 0 ? kGustOutline : kGustColour);
        cr->fill();
    }
}

void barb(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double direction,
          double knots, double length) {
    const double a = direction * M_PI / 180;
    // Towards where the wind comes from, y down; the feathers on its
    // clockwise side, leaning back towards the tip.
    const double dx = std::sin(a), dy = -std::cos(a);
    const double fx = -dy, fy = dx;
    const double tipX = x + dx * length, tipY = y + dy * length;
    const double feather = length * 0.4, gap = length * 0.15;
    cr->set_line_width(1.2);
    cr->set_line_cap(Cairo::LINE_CAP_ROUND);
    cr->move_to(x, y);
    cr->line_to(tipX, tipY);
    int rest = static_cast<int>(std::lround(knots / 5)) * 5;
    double at = 0;  // from the tip along the staff towards the station
    const auto along = [&](double d) { return std::pair{tipX - dx * d, tipY - dy * d}; };
    while (rest >= 50) {
        const auto [ax, ay] = along(at);
        const auto [bx, by] = along(at + gap * 1.6);
        cr->stroke();
        cr->move_to(ax, ay);
        cr->line_to(ax + fx * feather + dx * feather * 0.25,
                    ay + fy * feather + dy * feather * 0.25);
        cr->line_to(bx, by);
        cr->close_path();
        cr->fill();
        at += gap * 2.2;
        rest -= 50;
    }
    while (rest >= 10) {
        const auto [ax, ay] = along(at);
        cr->move_to(ax, ay);
        cr->line_to(ax + fx * feather + dx * feather * 0.3, ay + fy * feather + dy * feather * 0.3);
        at += gap;
        rest -= 10;
    }
    if (rest >= 5) {
        if (at == 0) at = gap;  // a half barb alone stands off the tip
        const auto [ax, ay] = along(at);
        cr->move_to(ax, ay);
        cr->line_to(ax + fx * feather * 0.5 + dx * feather * 0.15,
                    ay + fy * feather * 0.5 + dy * feather * 0.15);
    }
    cr->stroke();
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
        case Category::Pending:
            return {0.93, 0.93, 0.90};
        default:
            return {0.72, 0.72, 0.72};
    }
}

const char* categoryName(Category c) {
    switch (c) {
        case Category::Pending:
            return "Ainda não obtidas";
        case Category::Missing:
            return "Sem METAR";
        case Category::Unknown:
            return "Sem categoria";
        case Category::VFR:
            return "VFR";
        case Category::MVFR:
            return "MVFR";
        case Category::IFR:
            return "IFR";
        case Category::LIFR:
            return "LIFR";
    }
    return "";
}

Rgb speedClassColour(std::size_t c) {
    // Pale blue to dark purple, each class clearly apart from the next.
    constexpr Rgb classes[kSpeedClasses] = {{0.78, 0.89, 0.97}, {0.48, 0.74, 0.90},
                                            {0.20, 0.55, 0.80}, {0.16, 0.32, 0.66},
                                            {0.38, 0.16, 0.56}, {0.62, 0.05, 0.40}};
    return classes[std::min(c, kSpeedClasses - 1)];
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
    } else if (scene.view == View::Rose) {
        paint::drawRose(cr, width, height, scene, theme);
    } else {
        paint::drawClimatology(cr, width, height, scene, theme);
    }
    cr->restore();
}

}  // namespace solmara::chart
