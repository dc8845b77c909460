#pragma once

#include "Canvas/UI/Native/png/PngWriter.h"

#include <array>
#include <cstdint>
#include <vector>

namespace UI {

// One encoding of the size search, made in memory.
class PngTrialEncoder {
public:
    virtual ~PngTrialEncoder() = default;
    virtual PngWriteResult encode(Bmp::Bitmap& picture, bool sixteenBitSamples, const PngWriteOptions& options,
                                  std::vector<std::uint8_t>& png) = 0;
};

// encodePng: the encoder of the real search.
class PngMemoryEncoder final : public PngTrialEncoder {
public:
    PngWriteResult encode(Bmp::Bitmap& picture, bool sixteenBitSamples, const PngWriteOptions& options,
                          std::vector<std::uint8_t>& png) override;
};

// The fixed candidates of the search.
inline constexpr std::array<std::int32_t, 7> kPngDistanceLimits = {4096,  5783,  8192, 11585,
                                                                   16384, 23170, 32767};
inline constexpr std::int32_t kPngTuneGoodLength = 1032;
inline constexpr std::int32_t kPngTuneMaxLazy = 458;
inline constexpr std::int32_t kPngTuneNiceLength = 458;
inline constexpr std::int32_t kPngTuneMaxChain = 8596;

// Encodes the picture in memory again and again with other settings and
// keeps what made it smallest (a tie keeps the earlier settings), then
// encodes it once more with those and writes that alone into the file
// (writePngBytes), so the file never holds a trial:
// the 18 filter and strategy pairs, palette off, a pair of filters, the
// palette order flipped, seven distance limits, memory levels 1 to 9 and one
// tuning. Before most trials the callback gets step x 100 / 37 and may stop
// the search (result 3; the file is then left as it was). A failed trial
// counts as the largest; the final encoding's or write's result is the
// result (1 when the file cannot be written).
//
// Runs on the calling thread and blocks it for about 38 encodings.
PngWriteResult searchPngSize(const String& fileName, Bmp::Bitmap& picture, bool sixteenBitSamples,
                             const PngWriteOptions& options, const PngProgressCallback& progress,
                             void* context, PngTrialEncoder& encoder);

} // namespace UI
