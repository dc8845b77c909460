#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace Platform::X11 {

// The picture forms of the clipboard: a device-independent bitmap (the
// clipboard's own form: a 40-byte or larger info header, an optional colour
// table, then the rows), the same behind a 14-byte BMP file header
// ("image/bmp"), and a PNG ("image/png"). Plain functions of bytes; nothing
// here trusts a size field it has not checked against the data.

// Where the parts of a DIB lie; none when the header does not fit the data.
struct DibLayout {
    std::int32_t width = 0;
    std::int32_t height = 0; // rows; the header's sign says their order
    bool bottomUp = true;
    std::uint16_t bitCount = 0;
    std::uint32_t compression = 0;
    std::uint32_t pixelOffset = 0; // from the start of the DIB
};
std::optional<DibLayout> dibLayout(const std::vector<std::uint8_t>& dib);

// "BM", the file size, two reserved words, the pixel offset, then the DIB;
// empty when the DIB's header does not fit it.
std::vector<std::uint8_t> bmpFileFromDib(const std::vector<std::uint8_t>& dib);
// The DIB inside a BMP file; none when it does not start with "BM" or is too
// short for its header.
std::optional<std::vector<std::uint8_t>> dibFromBmpFile(const std::vector<std::uint8_t>& file);
// A 24-bit RGB PNG of a 32-bit uncompressed DIB (the fourth byte of each
// pixel is not alpha there, so it is left out); empty for any other DIB or
// when its rows do not fit the data.
std::vector<std::uint8_t> pngFromDib(const std::vector<std::uint8_t>& dib);

} // namespace Platform::X11
