/*
 * Looks for the write settings that make a picture's PNG smallest, one group of settings at a time
 * rather than in every combination. A trial starts from the best settings so far, changes one
 * group, encodes into a shared buffer and is kept only when it beats m_best.size. The order
 * matters: pairing the filters reads the sizes the first grid left behind, and later steps build
 * on earlier winners. The file is touched only after the final encoding has succeeded.
 */
#include "Canvas/UI/Native/png/PngSizeSearch.h"

#include <algorithm>

namespace UI {

namespace {

// Serves both as the starting best and as the size of a failed trial, so a failure can at most tie
// and is turned down by wins().
constexpr std::int64_t kNoSize = 1000000000;
constexpr int kSteps = 37;

// The best settings so far and their file size.
struct Best {
    std::int64_t size = kNoSize;
    std::int32_t filter = 5;
    std::int32_t strategy = 0;
    std::int32_t distanceLimit;
    std::int32_t memLevel;
    bool tuned = false;
    bool keepPalette = true;
    bool sortPalette;
};

int singleFilterMask(std::int32_t choice) {
    static constexpr int kMasks[6] = {0x08, 0x10, 0x20, 0x40, 0x80, 0xF8};
    return kMasks[choice];
}

class Search {
public:
    Search(const String& fileName, Bmp::Bitmap& picture, bool sixteenBit, const PngWriteOptions& caller,
           const PngProgressCallback& progress, void* context, PngTrialEncoder& encoder)
        : m_fileName(fileName)
        , m_picture(picture)
        , m_sixteenBit(sixteenBit)
        , m_caller(caller)
        , m_progress(progress)
        , m_context(context)
        , m_encoder(encoder) {
        m_best.distanceLimit = caller.lazyMatchDistanceLimit;
        m_best.memLevel = caller.memLevel;
        m_best.sortPalette = caller.sortPaletteByLuminance;
    }

    PngWriteResult run() {
        // Filter and strategy grid.
        std::int64_t sizes[3][6];
        // k packs both settings: k = 13 is strategy 2 with filter 1. The sizes are kept so that
        // the pairing step can find the runner-up.
        for (int k = 0; k < 18; ++k) {
            if (!report(k))
                return PngCancelled;
            PngWriteOptions o = m_caller;
            o.filterChoice = k % 6;
            o.strategyIndex = k / 6;
            sizes[k / 6][k % 6] = trial(o);
            if (wins(sizes[k / 6][k % 6])) {
                m_best.filter = o.filterChoice;
                m_best.strategy = o.strategyIndex;
            }
        }

        // Palette off: kept off only when that is strictly smaller.
        if (!report(18))
            return PngCancelled;
        {
            PngWriteOptions o = bestSoFar();
            o.allowPalette = false;
            const std::int64_t size = trial(o);
            // The flag is judged against the old best size, so it must be set before the next line
            // lowers that size.
            m_best.keepPalette = size >= m_best.size;
            m_best.size = std::min(m_best.size, size);
        }

        // A pair of filters, when a single one of sub, up, average and Paeth won.
        if (!report(19))
            return PngCancelled;
        // None (0) and all filters (5) have nothing to pair. The row sizes[m_best.strategy] is
        // still the winner's here, because the strategy changes again only in the distance step
        // below.
        if (m_best.filter >= 1 && m_best.filter <= 4) {
            std::int32_t second = 5;
            std::int64_t secondSize = kNoSize;
            for (std::int32_t f = 1; f <= 4; ++f)
                if (f != m_best.filter && sizes[m_best.strategy][f] < secondSize) {
                    second = f;
                    secondSize = sizes[m_best.strategy][f];
                }
            PngWriteOptions o = bestSoFar();
            // With Paeth (4) the winner and sub (1) second, 0x80 | 0x10 gives 0x90. After a win
            // m_best.filter holds such a mask, which filterMask in the writer passes through but
            // which can no longer index sizes.
            o.filterChoice = singleFilterMask(second) | singleFilterMask(m_best.filter);
            if (wins(trial(o)))
                m_best.filter = o.filterChoice;
        }

        // The palette's order flipped.
        {
            PngWriteOptions o = bestSoFar();
            o.sortPaletteByLuminance = !m_caller.sortPaletteByLuminance;
            if (wins(trial(o)))
                m_best.sortPalette = o.sortPaletteByLuminance;
        }

        // Distance limits, with the default strategy where filtered had won.
        const std::int32_t strategy = m_best.strategy == 1 ? 0 : m_best.strategy;
        // The strategy is recorded only with a win, so a filtered result that no candidate here
        // beats stays filtered in the steps that follow.
        for (std::size_t i = 0; i < kPngDistanceLimits.size(); ++i) {
            if (!report(20 + int(i)))
                return PngCancelled;
            PngWriteOptions o = bestSoFar();
            o.strategyIndex = strategy;
            o.sortPaletteByLuminance = m_caller.sortPaletteByLuminance;
            o.lazyMatchDistanceLimit = kPngDistanceLimits[i];
            if (wins(trial(o))) {
                m_best.distanceLimit = o.lazyMatchDistanceLimit;
                m_best.strategy = strategy;
            }
        }

        // Memory levels other than the caller's own.
        for (std::int32_t m = 1; m <= 9; ++m) {
            if (!report(m + 26))
                return PngCancelled;
            if (m == m_caller.memLevel)
                continue;
            PngWriteOptions o = bestSoFar();
            o.memLevel = m;
            if (wins(trial(o)))
                m_best.memLevel = m;
        }

        // The tuning candidate.
        if (!report(35))
            return PngCancelled;
        {
            PngWriteOptions o = bestSoFar();
            setTuning(o, true);
            if (wins(trial(o)))
                m_best.tuned = true;
        }

        // The last chance to stop: past this point the file is written unless the encoding fails.
        // The step is 35 again, so the callback sees at most 35 x 100 / 37, about 94.6.
        if (!report(35))
            return PngCancelled;
        PngWriteOptions final = bestSoFar();
        setTuning(final, m_best.tuned);
        if (const PngWriteResult encoded = m_encoder.encode(m_picture, m_sixteenBit, final, m_png);
            encoded != PngWritten)
            return encoded;
        return writePngBytes(m_fileName, m_png);
    }

private:
    bool report(int step) const {
        return !m_progress || m_progress(m_context, float(step) * 100.0f / float(kSteps));
    }

    // The caller's options with the best settings so far; the tuning stays
    // the caller's until the tuning step.
    PngWriteOptions bestSoFar() const {
        PngWriteOptions o = m_caller;
        o.filterChoice = m_best.filter;
        o.strategyIndex = m_best.strategy;
        o.allowPalette = m_best.keepPalette;
        o.sortPaletteByLuminance = m_best.sortPalette;
        o.lazyMatchDistanceLimit = m_best.distanceLimit;
        o.memLevel = m_best.memLevel;
        return o;
    }

    // Sets the four values together: deflateAll tunes zlib only when none of them is negative, so
    // -1 leaves the compression level's own values in force.
    static void setTuning(PngWriteOptions& o, bool tuned) {
        o.tuneGoodLength = tuned ? kPngTuneGoodLength : -1;
        o.tuneMaxLazy = tuned ? kPngTuneMaxLazy : -1;
        o.tuneNiceLength = tuned ? kPngTuneNiceLength : -1;
        o.tuneMaxChain = tuned ? kPngTuneMaxChain : -1;
    }

    // The size of the trial's encoding; a failed trial never wins.
    std::int64_t trial(const PngWriteOptions& o) {
        if (m_encoder.encode(m_picture, m_sixteenBit, o, m_png) != PngWritten)
            return kNoSize;
        return std::int64_t(m_png.size());
    }

    // Lowers the best size as a side effect, so a caller that gets true must record the setting it
    // tried; otherwise m_best would pair a size with settings that did not produce it.
    bool wins(std::int64_t size) {
        if (size >= m_best.size)
            return false;
        m_best.size = size;
        return true;
    }

    const String& m_fileName;
    Bmp::Bitmap& m_picture;
    bool m_sixteenBit;
    const PngWriteOptions& m_caller;
    const PngProgressCallback& m_progress;
    void* m_context;
    PngTrialEncoder& m_encoder;
    Best m_best;
    // The latest encoding; one buffer for all, as only sizes are compared.
    std::vector<std::uint8_t> m_png;
};

} // namespace

// encodePng may recolour fully transparent pixels in the picture itself; a repeated trial finds
// them already recoloured.
PngWriteResult PngMemoryEncoder::encode(Bmp::Bitmap& picture, bool sixteenBitSamples, const PngWriteOptions& options,
                                        std::vector<std::uint8_t>& png) {
    return encodePng(picture, sixteenBitSamples, options, png);
}

PngWriteResult searchPngSize(const String& fileName, Bmp::Bitmap& picture, bool sixteenBitSamples,
                             const PngWriteOptions& options, const PngProgressCallback& progress,
                             void* context, PngTrialEncoder& encoder) {
    return Search(fileName, picture, sixteenBitSamples, options, progress, context, encoder).run();
}

} // namespace UI
