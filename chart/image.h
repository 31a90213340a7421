#pragma once
// A scene as the bytes of a PNG or an SVG file.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "chart/draw.h"

namespace solmara::chart {

enum class ImageFormat { Png, Svg };

// By the end of `path`, in any case: ".png" or ".svg"; nullopt otherwise.
std::optional<ImageFormat> imageFormatOf(std::string_view path);
// The refusal of any other: "A imagem só pode ser gravada como PNG (.png)
// ou SVG (.svg): \"<path>\"."
std::string unknownImageFormat(std::string_view path);

// The file's bytes of `scene` drawn at width × height pixels (SVG: points
// of the same number). Precondition: width, height >= 1.
std::string renderImage(ImageFormat format, int width, int height, const Scene& scene,
                        const Theme& theme = {});
// The same of any drawing: `paint` draws over (0, 0, width, height).
std::string renderImage(
    ImageFormat format, int width, int height,
    const std::function<void(const Cairo::RefPtr<Cairo::Context>&, double, double)>& paint);

}  // namespace solmara::chart
