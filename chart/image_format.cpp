// The image formats by name, apart from the drawing: the command line checks
// its options with them without loading cairo.
#include <algorithm>
#include <cctype>

#include "chart/image.h"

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

}  // namespace solmara::chart
