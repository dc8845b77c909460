#pragma once

#include "dsp/commands/CommandFifo.h"
#include "dsp/element/BlockRebuffer.h"
#include "dsp/element/BypassCrossfader.h"
#include "dsp/element/BypassDelayLine.h"

#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace DSP {

class ElementHost;
class ElementImpl;

// Everything the real-time path of one DSP::ElementImpl needs, owned by it.
// The pointer arrays are sized for the channel layout on the control side
// and only written through on the processing side, so a block never
// allocates.
//
// Threads: the processing side touches it inside the processing lock; the
// control side through the FIFOs, inside the same lock, or while the host
// keeps processing away (construction, Reconfigure, destruction).
struct ElementState {
    // Transport of offline region processing; the position advances by every
    // processed sub-block while in use and valid.
    struct RegionTransport {
        checked_value<std::uint32_t> state;
        checked_value<std::uint64_t> samplePosition;
        checked_value<float> tempo;
        bool inUse = false;
    };

    ElementState(ElementHost* host, String name, float sampleRate, unsigned channelConfig,
                 unsigned auxInputBuses, unsigned auxOutputBuses, unsigned instanceCount);

    // The crossfade length for a rate: ElementImpl::kBypassFadeSeconds of
    // frames, rounded (or cut toward zero when only the ramp of an existing
    // crossfader changes). A rate that is not a finite positive number gives
    // 0.
    static unsigned BypassRampFrames(float rate, bool rounded) noexcept;

    unsigned InputPointerCount() const noexcept { return (auxInputBuses + 1) * channelCount; }
    unsigned OutputPointerCount() const noexcept { return (auxOutputBuses + 1) * channelCount; }
    void SizePointerArrays();

    ElementHost* host;
    String name;
    checked_value<String> displayName;
    float sampleRate;
    std::uint32_t channelConfig;
    std::uint32_t channelCount;
    std::uint32_t auxInputBuses;
    std::uint32_t auxOutputBuses;
    std::uint32_t instanceCount;
    std::vector<std::unique_ptr<BlockRebuffer>> rebuffers;
    std::vector<float*> blockInputs;
    std::vector<float*> blockOutputs;
    std::vector<float*> mergedInputs;
    std::vector<float*> mergedOutputs;
    float** currentOutputs = nullptr;
    std::uint32_t framesDoneInBlock = 0;
    std::int32_t updateDepth = 0;
    bool cleanSinceReset = false;
    std::uint32_t tag = 0;
    checked_value<std::uint32_t> startMarker;
    checked_value<std::uint32_t> endMarker;
    checked_value<std::uint32_t> blockStartMarker;
    checked_value<std::uint32_t> blockEndMarker;
    RegionTransport regionTransport;
    std::vector<ElementImpl*> children;
    CommandFifo processFifo;
    CommandFifo uiFifo;
    bool softBypassEnabled = false;
    std::vector<std::vector<std::unique_ptr<BypassDelayLine>>> bypassDelayLines;
    std::unique_ptr<BypassCrossfader> bypassCrossfader;
    bool active = true;
};

} // namespace DSP
