/*
 * Checks the conversions between a DIB, a BMP file and a PNG, in both directions for BMP. The
 * pictures come from dibOf, where each pixel carries its own coordinates as colours, so a decoded
 * pixel tells where it came from. PNG output is read back through libpng rather than compared byte
 * by byte. Malformed or unsupported input must give an empty or false result.
 */
#include "platform/linux/x11/ClipboardImages.h"

#include "platform/BitmapInfoHeader.h"

#include <gtest/gtest.h>

#include <png.h>

#include <cstring>

namespace {

using Platform::BitmapInfoHeader;
using Bytes = std::vector<std::uint8_t>;

// A 32-bit bottom-up DIB whose pixel (x, y) from the top is 0x00RRGGBB with
// red x, green y and blue 7.
Bytes dibOf(std::int32_t width, std::int32_t height) {
    BitmapInfoHeader header;
    header.width = width;
    header.height = height;
    header.sizeImage = std::uint32_t(width * height * 4);
    Bytes dib;
    header.appendTo(dib);
    for (std::int32_t row = 0; row < height; ++row) {
        // Rows are stored from the bottom: with a height of 2, the first row written has y = 1.
        const std::int32_t y = height - 1 - row;
        // The lowest byte comes first, so a pixel is blue, green, red, zero: (2, 1) becomes 7, 1,
        // 2, 0.
        for (std::int32_t x = 0; x < width; ++x)
            dib.insert(dib.end(), {7, std::uint8_t(y), std::uint8_t(x), 0});
    }
    return dib;
}

TEST(ClipboardImages, ABmpFileIsTheDibBehindAFileHeaderAndBack) {
    const Bytes dib = dibOf(3, 2);
    const Bytes file = Platform::X11::bmpFileFromDib(dib);
    ASSERT_EQ(file.size(), 14 + dib.size());
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    // Copied out with memcpy because offsets 2 and 10 are not aligned for a 32-bit read.
    std::uint32_t size = 0, offset = 0;
    std::memcpy(&size, &file[2], 4);
    std::memcpy(&offset, &file[10], 4);
    EXPECT_EQ(size, file.size());
    // 14 bytes of file header and 40 of bitmap header come before the pixels.
    EXPECT_EQ(offset, 54u);
    EXPECT_EQ(Platform::X11::dibFromBmpFile(file), dib);
}

TEST(ClipboardImages, MalformedInputGivesNothing) {
    Bytes dib = dibOf(2, 2);
    // One byte less than the 40-byte header.
    EXPECT_TRUE(Platform::X11::bmpFileFromDib(Bytes(dib.begin(), dib.begin() + 39)).empty());
    Bytes file = Platform::X11::bmpFileFromDib(dib);
    file[0] = 'X';
    EXPECT_FALSE(Platform::X11::dibFromBmpFile(file));
    // The right signature, but too short for the 14-byte file header.
    EXPECT_FALSE(Platform::X11::dibFromBmpFile(Bytes{'B', 'M', 0, 0}));
    // A header claiming more rows than the data holds makes no PNG.
    Bytes tall = dib;
    // Byte 8 holds the height. 1000 rows of 8 bytes would need 8000 bytes, and 16 are there.
    const std::int32_t rows = 1000;
    std::memcpy(&tall[8], &rows, 4);
    EXPECT_TRUE(Platform::X11::pngFromDib(tall).empty());
    // A header size past the data.
    Bytes huge = dib;
    // Close enough to the top of 32 bits that a sum wraps: adding 40 gives 24, which would look
    // like a fitting size.
    const std::uint32_t headerSize = 0xFFFFFFF0u;
    std::memcpy(&huge[0], &headerSize, 4);
    EXPECT_FALSE(Platform::X11::dibLayout(huge));
}

struct DecodedPng {
    png_uint_32 width = 0, height = 0;
    Bytes rgb;
};

// Width and height are set only after the whole picture is read, so a failed decode shows as 0 by
// 0.
DecodedPng decode(const Bytes& png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    DecodedPng out;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
        return out;
    // The format must be chosen between the two read calls: PNG_IMAGE_SIZE depends on it, here
    // three bytes a pixel.
    image.format = PNG_FORMAT_RGB;
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr))
        return out;
    out.width = image.width;
    out.height = image.height;
    return out;
}

TEST(ClipboardImages, APngHasTheDibsSizeAndItsRowsTopFirst) {
    for (const std::int32_t height : {5, -5}) {
        Bytes dib = dibOf(4, 5);
        if (height < 0) {
            // The same picture stored top-down.
            Bytes flipped(dib.begin(), dib.begin() + 40);
            // Copies the 16-byte rows last to first, which puts the top row first; the negative
            // height then marks that order.
            for (int row = 4; row >= 0; --row)
                flipped.insert(flipped.end(), dib.begin() + 40 + row * 16, dib.begin() + 40 + row * 16 + 16);
            std::memcpy(&flipped[8], &height, 4);
            dib = flipped;
        }
        const DecodedPng decoded = decode(Platform::X11::pngFromDib(dib));
        ASSERT_EQ(decoded.width, 4u) << height;
        ASSERT_EQ(decoded.height, 5u);
        const std::uint8_t* pixel = &decoded.rgb[(2 * 4 + 3) * 3]; // (3, 2)
        EXPECT_EQ(pixel[0], 3);
        EXPECT_EQ(pixel[1], 2);
        EXPECT_EQ(pixel[2], 7);
    }
    Bytes paletted = dibOf(2, 2);
    // Byte 14 is the low byte of the bits per pixel, so the picture now claims 8 instead of 32.
    paletted[14] = 8;
    EXPECT_TRUE(Platform::X11::pngFromDib(paletted).empty()) << "only 32-bit pictures";
}

} // namespace
