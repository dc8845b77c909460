#include "Canvas/UI/Native/png/PngDecoder.h"

#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/PixelGeometry.h"
#include "platform/PngLibrary.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <memory>

namespace UI {

namespace {

using Platform::PngLibrary;

// The bytes libpng reads from.
struct MemorySource {
    const png_byte* data;
    png_size_t size;
    png_size_t position;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t count) {
    auto* source = static_cast<MemorySource*>(PngLibrary::loaded().getIoPtr(png));
    if (source->size - source->position < count)
        PngLibrary::loaded().error(png, "pngReadFunction: Too many bytes requested");
    std::memcpy(out, source->data + source->position, count);
    source->position += count;
}

// Warnings change nothing about the picture; errors end the read quietly
// (libpng's default handler would print to the host's standard error).
void ignoreReadWarning(png_structp, png_const_charp) {}

void endRead(png_structp png, png_const_charp) {
    PngLibrary::loaded().longJump(png, 1);
}

// A file as libpng reads it: read and info structures, the header, and
// after preparePngRows the layout of its rows after expansion. Plain data
// only.
struct PngImage {
    const PngLibrary* lib;
    png_structp png;
    png_infop info;
    png_uint_32 width;
    png_uint_32 height;
    int colorType;
    int bitDepth;
    png_size_t rowBytes;
};

// libpng leaves the three readers below by longjmp on any error, so they
// hold nothing that needs destroying, only plain data.

// Reads up to the image data: nothing is allocated for the picture yet.
// libpng itself refuses a side longer than kMaxPngSide. On success the
// caller destroys the structures with releasePng; on failure they are gone.
bool readPngHeader(const png_byte* data, png_size_t size, PngImage* image, MemorySource* source) {
    source->data = data;
    source->size = size;
    source->position = 0;
    image->info = nullptr;
    const PngLibrary& lib = *image->lib;
    image->png = lib.createReadStruct(PNG_LIBPNG_VER_STRING, nullptr, endRead, ignoreReadWarning);
    if (!image->png)
        return false;
    image->info = lib.createInfoStruct(image->png);
    if (!image->info) {
        lib.destroyReadStruct(&image->png, nullptr, nullptr);
        return false;
    }
    if (setjmp(lib.jumpBuffer(image->png))) {
        lib.destroyReadStruct(&image->png, &image->info, nullptr);
        return false;
    }
    lib.setUserLimits(image->png, kMaxPngSide, kMaxPngSide);
    lib.setReadFn(image->png, source, readFromMemory);
    lib.readInfo(image->png, image->info);
    image->width = lib.getImageWidth(image->png, image->info);
    image->height = lib.getImageHeight(image->png, image->info);
    return true;
}

// Palettes, low-bit grey and transparency chunks expanded, 16-bit samples cut
// to 8, interlaced passes combined; the rows' layout after that.
bool preparePngRows(PngImage* image) {
    const PngLibrary& lib = *image->lib;
    if (setjmp(lib.jumpBuffer(image->png)))
        return false;
    lib.setExpand(image->png);
    lib.setStrip16(image->png);
    lib.setInterlaceHandling(image->png);
    lib.readUpdateInfo(image->png, image->info);
    image->rowBytes = lib.getRowbytes(image->png, image->info);
    image->colorType = lib.getColorType(image->png, image->info);
    image->bitDepth = lib.getBitDepth(image->png, image->info);
    return image->rowBytes > 0;
}

// Every row, and the file's end with its checks.
bool readPngRows(PngImage* image, png_bytepp rows) {
    const PngLibrary& lib = *image->lib;
    if (setjmp(lib.jumpBuffer(image->png)))
        return false;
    lib.readImage(image->png, rows);
    lib.readEnd(image->png, image->info);
    return true;
}

void releasePng(PngImage* image) {
    image->lib->destroyReadStruct(&image->png, &image->info, nullptr);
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
    if (bitDepth != 8 || !rows || !destination)
        return false;
    bool translucent = false;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* s = rows[y];
        std::uint32_t* d = destination + std::int64_t(y) * stride;
        switch (colorType) {
        case PNG_COLOR_TYPE_GRAY:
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
    const float exponent = 1.4f - ((gammaCorrection + 100.0f) / 200.0f) * 0.8f;
    std::uint32_t table[256];
    for (int i = 0; i < 256; ++i)
        table[i] =
            std::uint32_t(std::clamp(roundHalfAway(255.0f * std::pow(float(i) / 255.0f, exponent)), 0, 255));
    for (int y = 0; y < bitmap.height(); ++y) {
        std::uint32_t* p = bitmap.row(y);
        for (int x = 0; x < bitmap.width(); ++x) {
            const std::uint32_t v = p[x];
            p[x] = (v & 0xFF000000u) | table[(v >> 16) & 0xFFu] << 16 | table[(v >> 8) & 0xFFu] << 8 |
                   table[v & 0xFFu];
        }
    }
}

namespace {

bool isDrawablePngSize(std::uint32_t width, std::uint32_t height) {
    return width > 0 && height > 0 && width <= kMaxPngSide && height <= kMaxPngSide &&
           std::uint64_t(width) * height <= kMaxPngPixels;
}

} // namespace

std::shared_ptr<DIBits> decodePngBitmap(std::uint32_t size, const std::uint8_t* data, float gammaCorrection) {
    if (!data || size == 0)
        return nullptr;
    // libpng is loaded at the first picture, not with the library.
    return decodePngBitmapWith(PngLibrary::get(), size, data, gammaCorrection);
}

std::shared_ptr<DIBits> decodePngBitmapWith(const Platform::PngLibrary* png, std::uint32_t size,
                                            const std::uint8_t* data, float gammaCorrection) {
    if (!png || !data || size == 0)
        return nullptr;
    PngImage image{};
    image.lib = png;
    MemorySource source{};
    if (!readPngHeader(data, size, &image, &source))
        return nullptr;
    PngImageHolder holder(image);
    // Judged by the header alone: a small file may declare a picture of
    // gigabytes, and nothing is spent on it before this.
    if (!isDrawablePngSize(image.width, image.height) || !preparePngRows(&image))
        return nullptr;
    const std::size_t height = image.height;
    if (image.rowBytes > std::size_t(PTRDIFF_MAX) / height)
        return nullptr;
    const auto samples = std::make_unique_for_overwrite<png_byte[]>(image.rowBytes * height);
    const auto rows = std::make_unique_for_overwrite<png_bytep[]>(height);
    for (std::size_t y = 0; y < height; ++y)
        rows[y] = samples.get() + y * image.rowBytes;
    if (!readPngRows(&image, rows.get()))
        return nullptr;
    auto bitmap = DIBits::create(Size{int(image.width), int(image.height)});
    bitmap->setHasAlpha(convertPngRowsToArgb(image.colorType, rows.get(), bitmap->pixels(), bitmap->stride(),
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
