#include "chart/image.h"

#include <cairomm/surface.h>

#include <algorithm>
#include <cctype>

namespace solmara::chart {

namespace {

bool endsWith(std::string_view path, std::string_view ending) {
    if (path.size() <= ending.size()) return false;
    const std::string_view tail = path.substr(path.size() - ending.size());
    return std::equal(tail.begin(), tail.end(), ending.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
}

}  // namespace

std::optional<ImageFormat> imageFormatOf(std::string_view path) {
    if (endsWith(path, ".png")) return ImageFormat::Png;
    if (endsWith(path, ".svg")) return ImageFormat::Svg;
    return std::nullopt;
}

std::string unknownImageFormat(std::string_view path) {
    return "A imagem só pode ser gravada como PNG (.png) ou SVG (.svg): \"" + std::string(path) +
           "\".";
}

std::string renderImage(ImageFormat format, int width, int height, const Scene& scene,
                        const Theme& theme) {
    return renderImage(format, width, height,
                       [&](const Cairo::RefPtr<Cairo::Context>& cr, double w, double h) {
                           draw(cr, w, h, scene, theme);
                       });
}

std::string renderImage(
    ImageFormat format, int width, int height,
    const std::function<void(const Cairo::RefPtr<Cairo::Context>&, double, double)>& paint) {
    std::string bytes;
    const auto append = [&bytes](const unsigned char* data, unsigned int length) {
        bytes.append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
    };
    if (format == ImageFormat::Png) {
        const auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, width, height);
        paint(Cairo::Context::create(surface), width, height);
        surface->write_to_png_stream(append);
    } else {
        const auto surface = Cairo::SvgSurface::create_for_stream(append, width, height);
        paint(Cairo::Context::create(surface), width, height);
        surface->finish();
    }
    return bytes;
}

}  // namespace solmara::chart
