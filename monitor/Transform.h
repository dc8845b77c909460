#pragma once

#include "plugincore/TransformBase.h"

#include <cstdint>
#include <memory>

class PluginCore;

namespace DSP {

class ElementHost;
class MonitorDSPSet;
class ParamSetImpl;

// The monitor's DSP transform: one DSP set holding the monitor element, and
// a parameter set that stays empty (the host sees no parameters). Every
// set-up replaces the element; every block goes straight to the element's
// real-time entry.
//
// Threads: as DSP::TransformBase. processSet runs on the audio thread under
// the processing lock; setupSet under both locks on the control thread.
class Transform : public TransformBase {
public:
    // Sets itself up at once for the rate and layout code. owner: the
    // instance (observed); host: the element host its elements are built on
    // (observed; null builds elements without a host). Throws what the
    // set-up throws.
    Transform(PluginCore* owner, ElementHost* host, float sampleRate, std::int32_t channelConfiguration);
    ~Transform() override;

    DSPSetBase& dspSet(std::int32_t context) override;
    ParamSetBase& paramSet(std::int32_t context) override;
    bool countsLatency(std::int32_t context, const String& elementName) override { return true; }

    void setupSet(float sampleRate, std::int32_t channelConfiguration) override;
    // Audio thread: the element processes the host's buffers in place; with
    // no element (a failed set-up) the buffers are silenced.
    void processSet(std::uint32_t frames, float** buffers) override;
    // Audio thread, around each host call: the element's sub-blocks of one
    // call count as one for the host's pace.
    void beginBlock(std::int32_t count, void* area) override;
    void endBlock() override;

    MonitorDSPSet& monitorSet() noexcept { return *m_dspSet; }

private:
    // Declared so that the parameter set goes before the DSP set.
    std::unique_ptr<MonitorDSPSet> m_dspSet;
    std::unique_ptr<ParamSetImpl> m_paramSet;
    // The channels the host's buffers hold, for silencing them without an
    // element.
    std::uint32_t m_channelCount = 0;
};

} // namespace DSP
