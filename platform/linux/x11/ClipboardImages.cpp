/*
 * Turns a clipboard bitmap into a BMP file or a PNG, and a BMP file back into a bitmap. The three
 * conversions rest on dibLayout, which checks the header against the data and works out where the
 * pixels start; no conversion goes on without a layout. A layout says nothing about whether the
 * rows are complete, so pngFromDib, which reads pixels, checks that itself. Its output gathers in
 * a local vector that libpng fills through a write callback.
 */
#include "platform/linux/x11/ClipboardImages.h"

#include "platform/BitmapInfoHeader.h"
#include "platform/PngLibrary.h"

#include <cstdlib>
#include <cstring>

namespace Platform::X11 {

std::optional<DibLayout> dibLayout(const std::vector<std::uint8_t>& dib) {
    BitmapInfoHeader header;
    if (!BitmapInfoHeader::read(dib, header) || header.size < sizeof(BitmapInfoHeader) ||
        header.size > dib.size())
        return std::nullopt;
    // INT32_MIN has no positive counterpart in 32 bits, so the std::abs below would overflow on
    // it.
    if (header.width < 0 || header.height == INT32_MIN || header.bitCount == 0 || header.bitCount > 32)
        return std::nullopt;
    // Kept in 64 bits: a colour count near the 32-bit limit times four would wrap a 32-bit sum and
    // could pass the size check.
    std::uint64_t offset = header.size;
    // Bit-field masks follow a 40-byte header; palettes follow small pixels.
    if (header.compression == BitmapInfoHeader::kBitFields && header.size == sizeof(BitmapInfoHeader))
        offset += 12;
    // A zero count means the full table for 8 bits or fewer: an 8-bit DIB with a 40-byte header
    // has 256 entries of 4 bytes, so its pixels start at 40 + 1024 = 1064. Deeper pixels have a
    // table only when the header counts one.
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
    // The DIB's offset counts from its own start, the file's from the file header: 40 becomes 54.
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
    auto* out = static_cast<std::vector<std::uint8_t>*>(PngLibrary::loaded().getIoPtr(png));
    out->insert(out->end(), data, data + length);
}

// A vector needs no flushing, but a null callback would select libpng's default, which takes the
// io pointer for a FILE*.
void flushNothing(png_structp) {}

} // namespace

std::vector<std::uint8_t> pngFromDib(const std::vector<std::uint8_t>& dib) {
    const auto layout = dibLayout(dib);
    if (!layout || layout->bitCount != 32 || layout->compression != BitmapInfoHeader::kUncompressed ||
        layout->width == 0 || layout->height == 0)
        return {};
    const std::uint64_t stride = std::uint64_t(layout->width) * 4;
    // Counts whole rows: at width 2 the stride is 8, so 15 bytes of pixels hold one row and a
    // height of 2 is refused. Four-byte pixels need no row padding.
    if ((dib.size() - layout->pixelOffset) / stride < std::uint64_t(layout->height))
        return {};

    // libpng is loaded at the first picture, not with the library; without
    // it the selection offers no PNG form.
    const PngLibrary* lib = PngLibrary::get();
    if (!lib)
        return {};
    std::vector<std::uint8_t> out;
    png_structp png = lib->createWriteStruct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return {};
    png_infop info = lib->createInfoStruct(png);
    // Declared before setjmp so that a longjmp back leaves nothing to unwind.
    std::vector<std::uint8_t> row(std::size_t(layout->width) * 3);
    // With no error handler given, libpng reports a failure in any later call by jumping back
    // here; the partial output is then dropped.
    if (!info || setjmp(lib->jumpBuffer(png))) {
        lib->destroyWriteStruct(&png, info ? &info : nullptr);
        return {};
    }
    lib->setWriteFn(png, &out, &appendPngBytes, &flushNothing);
    lib->setIHDR(png, info, png_uint_32(layout->width), png_uint_32(layout->height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    lib->writeInfo(png, info);
    for (std::int32_t y = 0; y < layout->height; ++y) {
        // A bottom-up DIB stores its last row first: with 3 rows, PNG row 0 is stored row 2.
        const std::int32_t stored = layout->bottomUp ? layout->height - 1 - y : y;
        const std::uint8_t* from = dib.data() + layout->pixelOffset + std::uint64_t(stored) * stride;
        for (std::int32_t x = 0; x < layout->width; ++x) {
            // Stored pixels are blue, green, red, unused; PNG wants red first.
            row[std::size_t(x) * 3] = from[x * 4 + 2];
            row[std::size_t(x) * 3 + 1] = from[x * 4 + 1];
            row[std::size_t(x) * 3 + 2] = from[x * 4];
        }
        lib->writeRow(png, row.data());
    }
    lib->writeEnd(png, nullptr);
    lib->destroyWriteStruct(&png, &info);
    return out;
}

} // namespace Platform::X11
