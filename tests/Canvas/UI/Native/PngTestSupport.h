#pragma once

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Tiny PNG files made with libpng in the tests, and files read back with
// libpng's simplified reader.
namespace PngTest {

struct Spec {
    Spec(std::uint32_t width = 1, std::uint32_t height = 1, int colorType = PNG_COLOR_TYPE_GRAY,
         int bitDepth = 8, std::vector<std::uint8_t> rows = {}, std::vector<png_color> palette = {},
         std::vector<std::uint8_t> transparency = {})
        : width(width)
        , height(height)
        , colorType(colorType)
        , bitDepth(bitDepth)
        , rows(std::move(rows))
        , palette(std::move(palette))
        , transparency(std::move(transparency)) {}

    std::uint32_t width = 1;
    std::uint32_t height = 1;
    int colorType = PNG_COLOR_TYPE_GRAY;
    int bitDepth = 8;
    // Row after row, packed as the file holds them (libpng does not pack).
    std::vector<std::uint8_t> rows;
    std::vector<png_color> palette;
    std::vector<std::uint8_t> transparency;
};

namespace detail {

struct Sink {
    unsigned char* data;
    std::size_t size;
};

inline void write(png_structp png, png_bytep bytes, png_size_t count) {
    auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
    auto* grown = static_cast<unsigned char*>(std::realloc(sink->data, sink->size + count));
    if (!grown)
        png_error(png, "out of memory");
    sink->data = grown;
    std::memcpy(sink->data + sink->size, bytes, count);
    sink->size += count;
}

inline void flush(png_structp) {}

// Plain data only: libpng leaves by longjmp on an error.
inline bool encode(const Spec* spec, png_bytepp rows, Sink* sink) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, sink, write, flush);
    png_set_IHDR(png, info, spec->width, spec->height, spec->bitDepth, spec->colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    if (!spec->palette.empty())
        png_set_PLTE(png, info, spec->palette.data(), int(spec->palette.size()));
    if (!spec->transparency.empty())
        png_set_tRNS(png, info, spec->transparency.data(), int(spec->transparency.size()), nullptr);
    png_set_rows(png, info, rows);
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace detail

inline std::vector<std::uint8_t> make(const Spec& spec) {
    const std::size_t rowBytes = spec.rows.size() / spec.height;
    std::vector<png_bytep> rows;
    for (std::uint32_t y = 0; y < spec.height; ++y)
        rows.push_back(const_cast<png_bytep>(spec.rows.data() + y * rowBytes));
    detail::Sink sink{nullptr, 0};
    std::vector<std::uint8_t> bytes;
    if (detail::encode(&spec, rows.data(), &sink))
        bytes.assign(sink.data, sink.data + sink.size);
    std::free(sink.data);
    return bytes;
}

namespace detail {

inline void appendBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(value >> shift));
}

inline void appendChunk(std::vector<std::uint8_t>& out, const char* type,
                        const std::vector<std::uint8_t>& data) {
    appendBigEndian(out, std::uint32_t(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    appendBigEndian(out, std::uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

// count zero bytes compressed with a full flush after each piece. Data after
// a full flush never refers back past it and starts on a byte, so one full
// piece's output stands for every later full piece: a gigabyte costs the
// compression of two mebibytes.
inline std::vector<std::uint8_t> zeroStream(std::uint64_t count) {
    constexpr std::size_t kPiece = std::size_t(1) << 20;
    const std::vector<std::uint8_t> zeros(kPiece, 0);
    z_stream z{};
    deflateInit(&z, 9);
    const auto compress = [&](std::size_t bytes) {
        std::vector<std::uint8_t> out;
        std::uint8_t buffer[16384];
        z.next_in = const_cast<Bytef*>(zeros.data());
        z.avail_in = uInt(bytes);
        do {
            z.next_out = buffer;
            z.avail_out = sizeof buffer;
            deflate(&z, Z_FULL_FLUSH);
            out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
        } while (z.avail_out == 0);
        return out;
    };
    std::vector<std::uint8_t> stream;
    std::uint64_t left = count;
    const auto append = [&](const std::vector<std::uint8_t>& piece, std::size_t bytes) {
        stream.insert(stream.end(), piece.begin(), piece.end());
        left -= bytes;
    };
    const std::size_t first = std::size_t(std::min<std::uint64_t>(left, kPiece));
    append(compress(first), first);
    if (left >= kPiece) {
        const std::vector<std::uint8_t> repeated = compress(kPiece);
        while (left >= kPiece)
            append(repeated, kPiece);
    }
    if (left > 0)
        append(compress(std::size_t(left)), std::size_t(left));
    deflateEnd(&z);
    // A final empty block with fixed codes, then the Adler-32 of the zeros:
    // its first sum stays 1, its second counts the bytes.
    stream.insert(stream.end(), {0x03, 0x00});
    appendBigEndian(stream, std::uint32_t(count % 65521) << 16 | 1u);
    return stream;
}

} // namespace detail

// A valid RGBA file of width x height transparent black pixels, made the way
// a decompression bomb is: about a kilobyte per mebibyte of picture.
inline std::vector<std::uint8_t> zeroPixels(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> file{137, 80, 78, 71, 13, 10, 26, 10};
    std::vector<std::uint8_t> header;
    detail::appendBigEndian(header, width);
    detail::appendBigEndian(header, height);
    header.insert(header.end(), {8, PNG_COLOR_TYPE_RGB_ALPHA, 0, 0, 0});
    detail::appendChunk(file, "IHDR", header);
    // Each row is a filter byte and four bytes a pixel.
    detail::appendChunk(file, "IDAT",
                        detail::zeroStream(std::uint64_t(height) * (1 + std::uint64_t(width) * 4)));
    detail::appendChunk(file, "IEND", {});
    return file;
}

// A file decoded to 8-bit RGBA by libpng, with its header values.
struct Decoded {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int colorType = -1;
    int bitDepth = 0;
    int paletteEntries = 0;
    bool transparency = false;
    std::vector<std::uint8_t> rgba;
};

inline std::vector<std::uint8_t> readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline std::uint32_t bigEndian(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

inline std::optional<Decoded> read(const std::filesystem::path& path) {
    const std::vector<std::uint8_t> bytes = readBytes(path);
    if (bytes.size() < 33)
        return std::nullopt;
    Decoded d;
    // The header and chunk list straight from the bytes.
    d.bitDepth = bytes[24];
    d.colorType = bytes[25];
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        const std::uint32_t length = bigEndian(&bytes[at]);
        const std::string type(reinterpret_cast<const char*>(&bytes[at + 4]), 4);
        if (type == "PLTE")
            d.paletteEntries = int(length / 3);
        if (type == "tRNS")
            d.transparency = true;
        at += 12 + std::size_t(length);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return std::nullopt;
    image.format = PNG_FORMAT_RGBA;
    d.width = image.width;
    d.height = image.height;
    d.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, d.rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return d;
}

} // namespace PngTest
