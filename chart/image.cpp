#include "chart/image.h"

#include <cairomm/surface.h>

namespace solmara::chart {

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
