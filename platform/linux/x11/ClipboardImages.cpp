#include "platform/linux/x11/ClipboardImages.h"

#include "platform/BitmapInfoHeader.h"

#include <png.h>

#include <cstdlib>
#include <cstring>

namespace Platform::X11 {

std::optional<DibLayout> dibLayout(const std::vector<std::uint8_t>& dib) {
    BitmapInfoHeader header;
    if (!BitmapInfoHeader::read(dib, header) || header.size < sizeof(BitmapInfoHeader) ||
        header.size > dib.size())
        return std::nullopt;
    if (header.width < 0 || header.height == INT32_MIN || header.bitCount == 0 || header.bitCount > 32)
        return std::nullopt;
    std::uint64_t offset = header.size;
    // Bit-field masks follow a 40-byte header; palettes follow small pixels.
    if (header.compression == BitmapInfoHeader::kBitFields && header.size == sizeof(BitmapInfoHeader))
        offset += 12;
    const std::uint64_t colours =
        header.clrUsed ? header.clrUsed : (header.bitCount <= 8 ? std::uint64_t(1) << header.bitCount : 0);
    offset += colours * 4;
    if (offset > dib.size())
        return std::nullopt;
    DibLayout layout;
    layout.width = header.width;
    layout.height = std::abs(header.height);
    layout.bottomUp = header.height > 0;
    layout.bitCount = header.bitCount;
    layout.compression = header.compression;
    layout.pixelOffset = static_cast<std::uint32_t>(offset);
    return layout;
}

std::vector<std::uint8_t> bmpFileFromDib(const std::vector<std::uint8_t>& dib) {
    const auto layout = dibLayout(dib);
    if (!layout || dib.size() > UINT32_MAX - sizeof(BitmapFileHeader))
        return {};
    BitmapFileHeader header;
    header.fileSize = static_cast<std::uint32_t>(sizeof header + dib.size());
    header.pixelOffset = static_cast<std::uint32_t>(sizeof header + layout->pixelOffset);
    std::vector<std::uint8_t> file(sizeof header);
    std::memcpy(file.data(), &header, sizeof header);
    file.insert(file.end(), dib.begin(), dib.end());
    return file;
}

std::optional<std::vector<std::uint8_t>> dibFromBmpFile(const std::vector<std::uint8_t>& file) {
    BitmapFileHeader header;
    if (file.size() < sizeof header + sizeof(BitmapInfoHeader))
        return std::nullopt;
    std::memcpy(&header, file.data(), sizeof header);
    if (header.type != BitmapFileHeader{}.type)
        return std::nullopt;
    std::vector<std::uint8_t> dib(file.begin() + sizeof header, file.end());
    if (!dibLayout(dib))
        return std::nullopt;
    return dib;
}

namespace {

void appendPngBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void flushNothing(png_structp) {}

} // namespace

std::vector<std::uint8_t> pngFromDib(const std::vector<std::uint8_t>& dib) {
    const auto layout = dibLayout(dib);
    if (!layout || layout->bitCount != 32 || layout->compression != BitmapInfoHeader::kUncompressed ||
        layout->width == 0 || layout->height == 0)
        return {};
    const std::uint64_t stride = std::uint64_t(layout->width) * 4;
    if ((dib.size() - layout->pixelOffset) / stride < std::uint64_t(layout->height))
        return {};

    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return {};
    png_infop info = png_create_info_struct(png);
    // Declared before setjmp so that a longjmp back leaves nothing to unwind.
    std::vector<std::uint8_t> row(std::size_t(layout->width) * 3);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return {};
    }
    png_set_write_fn(png, &out, &appendPngBytes, &flushNothing);
    png_set_IHDR(png, info, png_uint_32(layout->width), png_uint_32(layout->height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (std::int32_t y = 0; y < layout->height; ++y) {
        const std::int32_t stored = layout->bottomUp ? layout->height - 1 - y : y;
        const std::uint8_t* from = dib.data() + layout->pixelOffset + std::uint64_t(stored) * stride;
        for (std::int32_t x = 0; x < layout->width; ++x) {
            row[std::size_t(x) * 3] = from[x * 4 + 2];
            row[std::size_t(x) * 3 + 1] = from[x * 4 + 1];
            row[std::size_t(x) * 3 + 2] = from[x * 4];
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

} // namespace Platform::X11
