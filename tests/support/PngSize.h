#pragma once

#include <png.h>

#include <optional>
#include <string>
#include <utility>

namespace TestSupport {

// The width and height a PNG in memory decodes to; none when it is no PNG.
inline std::optional<std::pair<unsigned, unsigned>> pngSize(const std::string& bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return std::nullopt;
    const std::pair<unsigned, unsigned> size{image.width, image.height};
    png_image_free(&image);
    return size;
}

} // namespace TestSupport
