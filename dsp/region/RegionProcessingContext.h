#pragma once

#include "dsp/primitives/MultichannelBufferView.h"
#include "dsp/region/RegionContext.h"

#include "kvbase/util/String.h"

#include <cstdint>
#include <memory>

namespace DSP {

class Region;

// Everything offline region processing asks of its caller besides the block
// information of DSP::RegionContext: what to process (the selection and the
// time-frequency region), the source audio, the destination, progress,
// status and cancellation. The caller implements it; DSP::RegionProcessor
// uses it.
//
// Threads: every operation is called on the thread that runs the region
// processing, inside the element's processing lock. IsCancelled is the one
// a caller normally answers from a flag another thread sets.
class RegionProcessingContext : public RegionContext {
public:
    // Whether there is anything to process at all; nothing is done when the
    // selection is not valid. The value identifies the selection to the caller.
    virtual void GetSelection(std::uint64_t* value, bool* valid) = 0;
    // The region to render; nothing is rendered when it is null or empty.
    virtual std::shared_ptr<Region> GetRegion() = 0;
    // Frames of source audio per channel.
    virtual std::uint64_t GetSourceLength() = 0;
    // frames frames of every channel from position into buffers (one per
    // channel). False when they cannot be read.
    virtual bool ReadSource(std::uint64_t position, unsigned frames, float* const* buffers) = 0;
    // frames processed frames of every channel, to be stored at position.
    // False when they cannot be written.
    virtual bool WriteOutput(std::uint64_t position, unsigned frames, const float* const* buffers) = 0;
    // Asked before every block; true ends the work with a failure.
    virtual bool IsCancelled() = 0;
    // From 0.0 to 1.0 over the whole region.
    virtual void SetProgress(double fraction) = 0;
    virtual void SetStatus(const String& text) = 0;
    // Whether the element should be shown each source block before it is
    // processed (through GetSourceView).
    virtual bool WantsSourceViews() { return false; }
    // A view of frames frames of the source from position; buffer holds the
    // block as it was read.
    virtual MultichannelBufferView<float> GetSourceView(const MultichannelBufferView<float>& buffer,
                                                        std::uint64_t position, unsigned frames) {
        (void)position;
        (void)frames;
        return buffer;
    }
};

} // namespace DSP
