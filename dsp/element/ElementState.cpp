/*
 * Builds the state one element's processing path works on. The constructor derives the channel
 * count from the configuration, and that count then sizes the crossfader and, with the aux bus
 * counts, the pointer arrays. After a layout change the counts must be updated before
 * SizePointerArrays runs again.
 */
#include "dsp/element/ElementState.h"

#include "dsp/element/ChannelConfig.h"
#include "dsp/element/ElementImpl.h"
#include "dsp/primitives/RoundToInt.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace DSP {

ElementState::ElementState(ElementHost* elementHost, String elementName, float rate, unsigned config,
                           unsigned auxInputs, unsigned auxOutputs, unsigned instances)
    : host(elementHost)
    , name(std::move(elementName))
    , sampleRate(rate)
    , channelConfig(config)
    , channelCount(DSP::channelCount(config))
    , auxInputBuses(auxInputs)
    , auxOutputBuses(auxOutputs)
    , instanceCount(instances)
    , processFifo(String("%1 Process FIFO").arg(name), CommandFifo::kInitialSlots, true)
    , uiFifo(String("%1 UI FIFO").arg(name), CommandFifo::kInitialSlots, false)
    , bypassDelayLines(instances)
    , bypassCrossfader(std::make_unique<BypassCrossfader>(channelCount, BypassRampFrames(rate, true))) {
    SizePointerArrays();
}

unsigned ElementState::BypassRampFrames(float rate, bool rounded) noexcept {
    const float frames = ElementImpl::kBypassFadeSeconds * rate;
    // Beyond any real rate; keeps the conversion to int defined.
    constexpr float kLargest = 1.0e7f;
    // Written as a negated comparison so that a NaN is caught here as well.
    if (!(frames > 0.0f) || !std::isfinite(frames)) {
        return 0;
    }
    const float limited = std::min(frames, kLargest);
    // 220.7 frames give 221 when rounded and 220 when cut.
    return rounded ? unsigned(roundToInt(limited)) : unsigned(limited);
}

void ElementState::SizePointerArrays() {
    // One aux input bus on a stereo element gives (1 + 1) * 2 = 4 slots, all null.
    blockInputs.assign(InputPointerCount(), nullptr);
    blockOutputs.assign(OutputPointerCount(), nullptr);
    mergedInputs.assign(InputPointerCount(), nullptr);
    mergedOutputs.assign(OutputPointerCount(), nullptr);
}

} // namespace DSP
