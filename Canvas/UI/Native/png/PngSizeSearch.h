#pragma once

#include "Canvas/UI/Native/png/PngWriter.h"

#include <array>
#include <cstdint>

namespace UI {

// One encoding of the size search into the target file.
class PngTrialEncoder {
public:
    virtual ~PngTrialEncoder() = default;
    virtual PngWriteResult encode(const String& fileName, Bmp::Bitmap& picture, bool sixteenBitSamples,
                                  const PngWriteOptions& options) = 0;
};

// writePngFile without search: the encoder of the real search.
class PngFileEncoder final : public PngTrialEncoder {
public:
    PngWriteResult encode(const String& fileName, Bmp::Bitmap& picture, bool sixteenBitSamples,
                          const PngWriteOptions& options) override;
};

// The fixed candidates of the search.
inline constexpr std::array<std::int32_t, 7> kPngDistanceLimits = {4096,  5783,  8192, 11585,
                                                                   16384, 23170, 32767};
inline constexpr std::int32_t kPngTuneGoodLength = 1032;
inline constexpr std::int32_t kPngTuneMaxLazy = 458;
inline constexpr std::int32_t kPngTuneNiceLength = 458;
inline constexpr std::int32_t kPngTuneMaxChain = 8596;

// Writes the picture into the file again and again with other settings,
// reads each result's size from the disk and keeps what made it smallest
// (a tie keeps the earlier settings), then writes it once more with those:
// the 18 filter and strategy pairs, palette off, a pair of filters, the
// palette order flipped, seven distance limits, memory levels 1 to 9 and one
// tuning. Before most trials the callback gets step x 100 / 37 and may stop
// the search (result 3; the file then holds the last trial's output). A
// file that cannot be created gives result 1 and no trial; otherwise the
// final write's result is the result.
//
// Runs on the calling thread and blocks it for about 38 encodings.
PngWriteResult searchPngSize(const String& fileName, Bmp::Bitmap& picture, bool sixteenBitSamples,
                             const PngWriteOptions& options, const PngProgressCallback& progress,
                             void* context, PngTrialEncoder& encoder);

} // namespace UI
