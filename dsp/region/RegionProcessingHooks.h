#pragma once

#include "dsp/primitives/MultichannelBufferView.h"

#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

#include <cstdint>

namespace DSP {

// What offline region processing needs of the element it renders with: its
// format, latency and block size, its hooks for region work, its real-time
// entry and the region markers and transport that entry reads. An element
// answers these from its own state (DSP::ElementImpl's protected hooks), so
// DSP::RegionProcessor can render any element without being part of it.
//
// Threads: called on the thread that runs the region processing, while it
// holds the element's processing lock.
class RegionProcessingHooks {
public:
    virtual ~RegionProcessingHooks() = default;

    virtual float GetSampleRate() = 0;
    virtual unsigned GetChannelCount() = 0;
    // The element's processing latency (its GetLatency(0)).
    virtual unsigned GetLatency() = 0;
    // The host's largest block; region blocks are this long.
    virtual unsigned GetHostBlockSize() = 0;
    // Frames between polygons that still go into one piece.
    virtual unsigned GetRegionPadding() = 0;
    // The display name when the element has one, else its name.
    virtual String GetRunningName() = 0;

    virtual bool WritesOutput() = 0;
    virtual bool ResetsBetweenRegions() = 0;
    virtual void Reset() = 0;
    virtual void ClearBuffers() = 0;
    virtual bool WantsFullBlocks(const checked_value<unsigned>& endMarker, unsigned frames) = 0;
    virtual void OnSourceView(MultichannelBufferView<float> view) = 0;

    // The markers the next Process call hands its blocks (start and end of the
    // data within the call).
    virtual void SetRegionMarkers(checked_value<std::uint32_t> start, checked_value<std::uint32_t> end) = 0;
    // The region transport for the next Process call: state 1, the given
    // sample position, no tempo, in use.
    virtual void SetRegionTransport(std::uint64_t samplePosition) = 0;
    // The element's real-time entry for instance 0, in place.
    virtual void Process(unsigned frames, float** buffers) = 0;
};

} // namespace DSP
