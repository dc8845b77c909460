#pragma once

#include <cstdint>
#include <memory>

namespace Platform {
class PngLibrary;
}

namespace UI {

class DIBits;

// PNG files from memory into 32-bit bitmaps (0xAARRGGBB, straight alpha,
// scale 1.0): palettes, low-bit grey and transparency chunks expanded,
// 16-bit samples cut to 8. has-alpha is set when some pixel's alpha is below
// 255. A file whose header declares more than kMaxPngSide pixels a side or
// kMaxPngPixels in all is refused before any memory is spent on its picture.
// A file that is not a PNG, is truncated or corrupt gives an empty pointer;
// nothing is leaked and nothing is thrown, except std::bad_alloc when the
// bitmap's memory is not there.
//
// gammaCorrection (-100 .. 100, 0 for none) recolours red, green and blue
// through the exponent 1.4 - ((value + 100) / 200) x 0.8.
//
// Plain functions; any thread.
//
// The toolkit draws a picture over at most one window, and a window covers
// at most the desktop: an 8K screen (7680 x 4320) or four 4K screens side by
// side (15360 x 2160) are 33.2 million device pixels, whatever the display
// scale. 16384 a side and 2^25 pixels in all (128 MiB decoded) hold any
// picture it draws; the archive's largest is 615 x 340. A larger
// declaration is a decompression bomb, not a picture: a megabyte of
// compressed zeros may declare 16384 x 16384 pixels, a gigabyte twice over
// (libpng's rows and the bitmap).
constexpr std::uint32_t kMaxPngSide = 16384;
constexpr std::uint64_t kMaxPngPixels = std::uint64_t(1) << 25;

// The largest PNG file the decoder could accept, so that a larger one is
// refused before it is read: the most pixels it decodes at the format's
// most bytes a pixel (16-bit RGBA, 8 bytes: 256 MiB), stored without any
// compression, plus 8 MiB for the rest of such a file: one filter byte a row
// (under 32 KiB, interlaced or not), deflate's stored-block headers (5 bytes
// in 65,535: 20 KiB), the chunk headers (12 bytes a chunk: 6 MiB even for
// chunks of 512 bytes, a 32nd of libpng's own) and the header and colour
// chunks. 264 MiB in all.
constexpr std::uint64_t kMaxPngFileBytes = kMaxPngPixels * 8 + (std::uint64_t(8) << 20);

std::shared_ptr<DIBits> decodePngBitmap(std::uint32_t size, const std::uint8_t* data, float gammaCorrection);
// The same through the table png, which is the process's own
// (Platform::PngLibrary::get()) or null: without libpng nothing is decoded.
std::shared_ptr<DIBits> decodePngBitmapWith(const Platform::PngLibrary* png, std::uint32_t size,
                                            const std::uint8_t* data, float gammaCorrection);
// The same, for callers outside the image cache.
std::shared_ptr<DIBits> loadPngFromMemory(std::uint32_t size, const std::uint8_t* data,
                                          float gammaCorrection);

// Rows of 8-bit samples after expansion (colour type 0 grey, 2 RGB, 4 grey
// and alpha, 6 RGBA) into pixel words; answers whether some alpha is below
// 255. Other depths or colour types write nothing and answer false.
bool convertPngRowsToArgb(int colorType, const std::uint8_t* const* rows, std::uint32_t* destination,
                          int stride, int width, int height, int bitDepth);

// The correction applied by decodePngBitmap.
void applyPngGammaCorrection(DIBits& bitmap, float gammaCorrection);

} // namespace UI
