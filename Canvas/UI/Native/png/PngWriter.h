#pragma once

#include "kvbase/util/String.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace UI::Bmp {
class Bitmap;
}

namespace UI {

// How one PNG encoding is made.
struct PngWriteOptions {
    // 0 none, 1 sub, 2 up, 3 average, 4 Paeth, 5 all five (the encoder picks
    // per row); 6 and above are a filter bit mask as it stands (none 0x08,
    // sub 0x10, up 0x20, average 0x40, Paeth 0x80).
    std::int32_t filterChoice = 5;
    // 0 default, 1 filtered, 2 run-length.
    std::int32_t strategyIndex = 0;
    // Accepted for the size search; the deflate under this writer always
    // drops a 3-byte match farther than 4096 bytes (zlib fixes that limit
    // when it is built), so other values behave as 4096.
    std::int32_t lazyMatchDistanceLimit = 4096;
    std::int32_t memLevel = 9;
    // deflateTune's values; -1 is unset and the tuning applies only when all
    // four are set.
    std::int32_t tuneGoodLength = -1;
    std::int32_t tuneMaxLazy = -1;
    std::int32_t tuneNiceLength = -1;
    std::int32_t tuneMaxChain = -1;
    bool allowPalette = true;
    bool sortPaletteByLuminance = true;

    bool operator==(const PngWriteOptions&) const = default;
};

enum PngWriteResult : int {
    PngWritten = 0,
    PngCannotOpenFile = 1,
    PngEncoderFailed = 2,
    PngCancelled = 3,
};

// Progress of the size search in percent; false stops it.
using PngProgressCallback = std::function<bool(void* context, float percent)>;

// A palette entry.
struct PngPaletteEntry {
    std::uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const PngPaletteEntry&) const = default;
};

// Writes the picture as a PNG file, replaced whole by the one way files are
// written (Platform::replaceFile): the encoding is made in memory first, so
// that a failure or a cancel leaves the file as it was, a new name that fails
// leaves nothing, and a crash during the save leaves the old file or the new
// one. Without search,
// one encoding with the options: few colours become an indexed file (with a
// transparent key entry when the alpha is only ever 0 or 255, in which case
// the picture's fully transparent pixels take the first visible pixel's
// colour), else RGB or RGBA; sixteen-bit samples give 16-bit RGB. With
// search, the encodings of the size search are tried and the smallest kept
// (PngSizeSearch.h). Samples are rounded to nearest, halves to even, and
// clamped to 0 .. 255.
//
// PngCannotOpenFile when the file cannot be written, PngEncoderFailed when
// the picture cannot be encoded.
//
// Runs on the calling thread and blocks it; the picture must not change
// meanwhile.
PngWriteResult writePngFile(const String& fileName, Bmp::Bitmap& picture, bool sixteenBitSamples, bool search,
                            const PngWriteOptions& options, const PngProgressCallback& progress = {},
                            void* context = nullptr);

// One encoding of the picture (writePngFile without search) into png, which
// is left empty when it fails.
PngWriteResult encodePng(Bmp::Bitmap& picture, bool sixteenBitSamples, const PngWriteOptions& options,
                         std::vector<std::uint8_t>& png);

// The bytes of an encoding as the file's whole new content: PngWritten or
// PngCannotOpenFile.
PngWriteResult writePngBytes(const String& fileName, const std::vector<std::uint8_t>& png);

// True when a is darker than b: 0.299 R + 0.587 G + 0.114 B, in single
// precision.
bool pngLuminanceLess(const PngPaletteEntry& a, const PngPaletteEntry& b);

} // namespace UI
