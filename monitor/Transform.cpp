/*
 * Passes each host block to the DSP set's current element, or silences the buffers when there is
 * none. The element is looked up on every call and never kept here, since a set-up may replace it.
 */
#include "monitor/Transform.h"

#include "monitor/MonitorDSPSet.h"
#include "monitor/MonitorElement.h"
#include "plugincore/ParamSetImpl.h"

#include "dsp/element/ChannelConfig.h"

#include <algorithm>

namespace DSP {

Transform::Transform(PluginCore* owner, ElementHost* host, float sampleRate,
                     std::int32_t channelConfiguration)
    : TransformBase(owner)
    , m_dspSet(std::make_unique<MonitorDSPSet>(host))
    , m_paramSet(std::make_unique<ParamSetImpl>()) {
    // Left to the constructor's body because setupSet dereferences m_dspSet, which must exist by
    // then.
    setup(sampleRate, channelConfiguration);
}

Transform::~Transform() = default;

DSPSetBase& Transform::dspSet(std::int32_t) {
    return *m_dspSet;
}

ParamSetBase& Transform::paramSet(std::int32_t) {
    return *m_paramSet;
}

void Transform::setupSet(float sampleRate, std::int32_t channelConfiguration) {
    const auto code = static_cast<std::uint32_t>(channelConfiguration);
    // Stored before Prepare, so that processSet knows how many channels to silence even if Prepare
    // throws.
    m_channelCount = channelCount(code);
    m_dspSet->Prepare(sampleRate, code);
}

void Transform::beginBlock(std::int32_t, void*) {
    if (MonitorElement* const element = m_dspSet->currentElement())
        element->BeginHostCall();
}

void Transform::endBlock() {
    if (MonitorElement* const element = m_dspSet->currentElement())
        element->EndHostCall();
}

void Transform::processSet(std::uint32_t frames, float** buffers) {
    MonitorElement* const element = m_dspSet->currentElement();
    if (element) {
        element->Process(frames, buffers);
        return;
    }
    // With neither element nor buffers there is nothing to silence.
    if (!buffers) {
        return;
    }
    // Processing is in place: untouched buffers would play the host's input.
    for (std::uint32_t channel = 0; channel < m_channelCount; ++channel) {
        // A null channel pointer is skipped; with two channels and 64 frames, each non-null buffer
        // gets 64 zeros.
        if (buffers[channel]) {
            std::fill_n(buffers[channel], frames, 0.0f);
        }
    }
}

} // namespace DSP
