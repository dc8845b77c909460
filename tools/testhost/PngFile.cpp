/*
 * Writes and reads PNG images as vectors of 32-bit pixels through libpng. Writing encodes row by
 * row into a string, and only a complete image goes to the file. Reading decodes into a vector of
 * its own, and the caller's outputs change only once the whole image is there.
 */
#include "PngFile.h"

#include "platform/ReplaceFile.h"

#include <png.h>

#include <csetjmp>
#include <string>
#include <utility>

namespace TestHost {

namespace {

// libpng's write hook; the pointer registered with png_set_write_fn is the string that collects
// the encoded file.
void appendToBytes(png_structp png, png_bytep data, png_size_t size) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), size);
}

// Given because a null flush hook makes libpng use its default one, which takes the pointer for a
// FILE*.
void flushNothing(png_structp) {}

} // namespace

bool writeRgbPng(const std::string& path, const std::vector<std::uint32_t>& pixels, std::int32_t width,
                 std::int32_t height) {
    // Multiplied as size_t, so that large sides do not overflow an int. A 4 by 2 image must bring
    // exactly 8 pixels, which keeps the index below in range.
    if (width <= 0 || height <= 0 ||
        pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    // Encoded in memory and then replacing the file whole, so that a link at
    // the name is replaced rather than written through.
    std::string bytes;
    std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
    // libpng reports an error by jumping back here. The string and the row buffer are made above
    // this point, so the return still destroys them.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &bytes, &appendToBytes, &flushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint32_t pixel = pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                               static_cast<std::size_t>(x)];
            // Each cast keeps the low 8 bits: 0xFF102030 gives the bytes 0x10, 0x20 and 0x30.
            row[static_cast<std::size_t>(x) * 3] = static_cast<png_byte>(pixel >> 16);
            row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<png_byte>(pixel >> 8);
            row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<png_byte>(pixel);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return Platform::replaceFile(path, bytes, Platform::FileMode::AsChosen);
}

bool readArgbPng(const std::string& path, std::vector<std::uint32_t>& pixels, std::int32_t& width,
                 std::int32_t& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_BGRA;
    // One word for each pixel; the row stride of 0 passed below means rows without gaps, which is
    // this layout.
    std::vector<std::uint32_t> read(static_cast<std::size_t>(image.width) * image.height);
    // BGRA bytes in memory are 0xAARRGGBB words on this little-endian host.
    if (!png_image_finish_read(&image, nullptr, read.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    width = static_cast<std::int32_t>(image.width);
    height = static_cast<std::int32_t>(image.height);
    pixels = std::move(read);
    return true;
}

} // namespace TestHost
