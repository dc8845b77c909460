#pragma once

#include <cstdint>
#include <memory>

namespace UI {

class DIBits;

// PNG files from memory into 32-bit bitmaps (0xAARRGGBB, straight alpha,
// scale 1.0): palettes, low-bit grey and transparency chunks expanded,
// 16-bit samples cut to 8. has-alpha is set when some pixel's alpha is below
// 255. Files wider or higher than kMaxPngSide pixels are refused. A file that
// is not a PNG, is truncated or corrupt gives an empty pointer; nothing is
// leaked and nothing is thrown, except std::bad_alloc when the bitmap's
// memory is not there.
//
// gammaCorrection (-100 .. 100, 0 for none) recolours red, green and blue
// through the exponent 1.4 - ((value + 100) / 200) x 0.8.
//
// Plain functions; any thread.
constexpr std::uint32_t kMaxPngSide = 16384;

std::shared_ptr<DIBits> decodePngBitmap(std::uint32_t size, const std::uint8_t* data, float gammaCorrection);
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
