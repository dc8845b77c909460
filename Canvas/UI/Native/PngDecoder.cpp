/*
 * Turns a PNG held in memory into a 32-bit bitmap in three steps: libpng reads and expands the
 * whole file, the rows are packed into pixel words, and an optional gamma table recolours them.
 * libpng reports errors by jumping, so the reading step is a function of its own that holds only
 * plain data. Once it succeeds, a holder owns the libpng structures until the pixels are copied,
 * since the rows belong to those structures.
 */
#include "Canvas/UI/Native/PngDecoder.h"

#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/PixelGeometry.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>

namespace UI {

namespace {

// The bytes libpng reads from.
struct MemorySource {
    const png_byte* data;
    png_size_t size;
    png_size_t position;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t count) {
    auto* source = static_cast<MemorySource*>(png_get_io_ptr(png));
    // The position never passes the size, so the subtraction cannot wrap, whereas adding count to
    // the position might. png_error does not return: it reaches endRead, which jumps back into
    // readPng, so a short file never gets to the copy.
    if (source->size - source->position < count)
        png_error(png, "pngReadFunction: Too many bytes requested");
    std::memcpy(out, source->data + source->position, count);
    source->position += count;
}

// Warnings change nothing about the picture; errors end the read quietly
// (libpng's default handler would print to the host's standard error).
void ignoreReadWarning(png_structp, png_const_charp) {}

void endRead(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

// A decoded file as libpng holds it: read and info structures, the rows and
// the header after expansion. Plain data only.
struct PngImage {
    png_structp png;
    png_infop info;
    png_bytepp rows;
    png_uint_32 width;
    png_uint_32 height;
    int colorType;
    int bitDepth;
};

// Reads the whole file. libpng leaves this frame by longjmp on any error, so
// it holds nothing that needs destroying: only plain data, and the
// structures, which the error path destroys. On success the caller destroys
// them with releasePng.
bool readPng(const png_byte* data, png_size_t size, PngImage* image, MemorySource* source) {
    source->data = data;
    source->size = size;
    source->position = 0;
    image->info = nullptr;
    image->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, endRead, ignoreReadWarning);
    if (!image->png)
        return false;
    image->info = png_create_info_struct(image->png);
    if (!image->info) {
        png_destroy_read_struct(&image->png, nullptr, nullptr);
        return false;
    }
    // A libpng error in any call below comes back here with a nonzero value. The structures are
    // reached through the image pointer, not through locals, so their values are still good after
    // the jump.
    if (setjmp(png_jmpbuf(image->png))) {
        png_destroy_read_struct(&image->png, &image->info, nullptr);
        return false;
    }
    // Has to be set before the read, so that an oversized header is refused before memory for its
    // rows is allocated.
    png_set_user_limits(image->png, kMaxPngSide, kMaxPngSide);
    png_set_read_fn(image->png, source, readFromMemory);
    // Expansion turns palettes into RGB, low-bit grey into 8 bits and transparency chunks into
    // alpha; stripping cuts 16-bit samples to 8. The info is updated too, so the type and depth
    // fetched below describe the expanded rows.
    png_read_png(image->png, image->info, PNG_TRANSFORM_EXPAND | PNG_TRANSFORM_STRIP_16, nullptr);
    image->rows = png_get_rows(image->png, image->info);
    image->width = png_get_image_width(image->png, image->info);
    image->height = png_get_image_height(image->png, image->info);
    image->colorType = png_get_color_type(image->png, image->info);
    image->bitDepth = png_get_bit_depth(image->png, image->info);
    if (!image->rows || image->width == 0 || image->height == 0) {
        png_destroy_read_struct(&image->png, &image->info, nullptr);
        return false;
    }
    return true;
}

void releasePng(PngImage* image) {
    png_destroy_read_struct(&image->png, &image->info, nullptr);
}

// Destroys the libpng structures on every way out of the conversion.
class PngImageHolder {
public:
    explicit PngImageHolder(PngImage& image)
        : m_image(image) {}
    ~PngImageHolder() { releasePng(&m_image); }
    PngImageHolder(const PngImageHolder&) = delete;
    PngImageHolder& operator=(const PngImageHolder&) = delete;

private:
    PngImage& m_image;
};

} // namespace

bool convertPngRowsToArgb(int colorType, const std::uint8_t* const* rows, std::uint32_t* destination,
                          int stride, int width, int height, int bitDepth) {
    // Rows from readPng are 8 bits deep and pass. The false given here reads the same as the
    // answer for an opaque picture.
    if (bitDepth != 8 || !rows || !destination)
        return false;
    bool translucent = false;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* s = rows[y];
        // The stride counts pixel words, not bytes, and the product is taken in 64 bits so that a
        // tall bitmap cannot overflow it.
        std::uint32_t* d = destination + std::int64_t(y) * stride;
        switch (colorType) {
        case PNG_COLOR_TYPE_GRAY:
            // Multiplying by 0x010101 copies the grey into all three colours: 0x80 gives
            // 0xFF808080.
            for (int x = 0; x < width; ++x)
                d[x] = 0xFF000000u | std::uint32_t(s[x]) * 0x010101u;
            break;
        case PNG_COLOR_TYPE_RGB:
            for (int x = 0; x < width; ++x, s += 3)
                d[x] = 0xFF000000u | std::uint32_t(s[0]) << 16 | std::uint32_t(s[1]) << 8 | s[2];
            break;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            for (int x = 0; x < width; ++x, s += 2) {
                d[x] = std::uint32_t(s[1]) << 24 | std::uint32_t(s[0]) * 0x010101u;
                translucent |= s[1] != 255;
            }
            break;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            for (int x = 0; x < width; ++x, s += 4) {
                d[x] =
                    std::uint32_t(s[3]) << 24 | std::uint32_t(s[0]) << 16 | std::uint32_t(s[1]) << 8 | s[2];
                translucent |= s[3] != 255;
            }
            break;
        default:
            return false;
        }
    }
    return translucent;
}

void applyPngGammaCorrection(DIBits& bitmap, float gammaCorrection) {
    // The exponent runs from 1.4 at -100 through 1.0 at 0 to 0.6 at 100, so positive values
    // brighten: at 100, a sample of 128 becomes 169, while 0 and 255 stay put.
    const float exponent = 1.4f - ((gammaCorrection + 100.0f) / 200.0f) * 0.8f;
    std::uint32_t table[256];
    for (int i = 0; i < 256; ++i)
        table[i] =
            std::uint32_t(std::clamp(roundHalfAway(255.0f * std::pow(float(i) / 255.0f, exponent)), 0, 255));
    for (int y = 0; y < bitmap.height(); ++y) {
        std::uint32_t* p = bitmap.row(y);
        for (int x = 0; x < bitmap.width(); ++x) {
            const std::uint32_t v = p[x];
            // Alpha passes through untouched; only the three colours go through the table.
            p[x] = (v & 0xFF000000u) | table[(v >> 16) & 0xFFu] << 16 | table[(v >> 8) & 0xFFu] << 8 |
                   table[v & 0xFFu];
        }
    }
}

std::shared_ptr<DIBits> decodePngBitmap(std::uint32_t size, const std::uint8_t* data, float gammaCorrection) {
    if (!data || size == 0)
        return nullptr;
    PngImage image{};
    MemorySource source{};
    if (!readPng(data, size, &image, &source))
        return nullptr;
    // Made only after readPng succeeds, as that function destroys the structures itself when it
    // fails. From here each return, and an exception from the bitmap's creation, releases them.
    PngImageHolder holder(image);
    // The limits keep both sides far below the int range; the word count is
    // 64 bits all the same.
    if (image.width > kMaxPngSide || image.height > kMaxPngSide ||
        pixelWordCount(int(image.width), int(image.height)) == 0)
        return nullptr;
    auto bitmap = DIBits::create(Size{int(image.width), int(image.height)});
    bitmap->setHasAlpha(convertPngRowsToArgb(image.colorType, image.rows, bitmap->pixels(), bitmap->stride(),
                                             bitmap->width(), bitmap->height(), image.bitDepth));
    if (gammaCorrection != 0.0f)
        applyPngGammaCorrection(*bitmap, gammaCorrection);
    return bitmap;
}

std::shared_ptr<DIBits> loadPngFromMemory(std::uint32_t size, const std::uint8_t* data,
                                          float gammaCorrection) {
    return decodePngBitmap(size, data, gammaCorrection);
}

} // namespace UI
