#pragma once

#include "dsp/region/Region.h"

#include "kvbase/util/String.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace DSP {

class RegionProcessingContext;
class RegionProcessingHooks;

// Renders a time-frequency region of stored audio through an element's own
// processing, offline: the region is split into pieces far enough apart in
// time, and each piece is read block by block from the context, run through
// the element, blended back into the untouched audio and written out.
//
// The frequency shape decides how the processed audio is blended in: a
// full-band rectangle replaces the audio (with raised-cosine fades at its
// time edges); a rectangle limited in frequency replaces only the band
// between its edges (three-band crossovers split the dry and the processed
// audio); any other shape replaces each frequency bin as far as the region
// covers it (two oversampled filter banks and a smoothed time-frequency mask).
// The frequency path's latency and the element's are skipped, so the written
// audio lines up with the source.
//
// A failed read or write, or cancellation, ends the work with false; the
// status text and progress go to the context.
//
// Threads: runs on the caller's thread inside the element's processing lock
// (the element's ProcessRegion takes it), so real-time processing of the
// element waits until the region is done. It allocates freely: it never runs
// on the audio thread.
class RegionProcessor {
public:
    using FrameRange = Region::SampleRange;
    using ProgressShare = std::pair<double, double>;

    enum class FrequencyMode { FullBand, Band, Spectral };

    explicit RegionProcessor(RegionProcessingHooks& element);

    // True when there is no valid selection; false when the region is missing
    // or empty, or a piece fails or is cancelled.
    bool ProcessRegionImpl(RegionProcessingContext& context);
    bool ProcessRegionPiece(RegionProcessingContext& context, const Region& piece, ProgressShare progress,
                            const String& label);
    std::vector<FrameRange> GetRegionPieces(const Region& region, std::uint64_t sourceLength);
    FrameRange GetRegionFrameRange(const Region& piece, std::uint64_t sourceLength);

    // The blend a piece gets when the element writes its output.
    FrequencyMode GetFrequencyMode(const Region& piece);

private:
    RegionProcessingHooks& m_element;
};

} // namespace DSP
