#pragma once

#include "dsp/dispatcher/ElementDispatcher.h"
#include "dsp/host/ElementHost.h"

#include <atomic>
#include <thread>
#include <vector>

namespace DSPTest {

// The monitor element's shape for the dispatcher's tests: an enumerated
// "Monitor State" (0 to 5, six names, a processing-side callback that asks
// the host for a controller refresh), a float "Gain" (-60 to 12 dB, default
// 0) and a bool "Enabled" (default true), registered and committed in the
// constructor. The callbacks record what they saw, with the change tag
// running at the time, for the test thread to read after the other threads
// are done.
class DispatchTestElement : public DSP::ElementDispatcher {
public:
    static constexpr unsigned kStateIndex = 0;
    static constexpr unsigned kGainIndex = 1;
    static constexpr unsigned kEnabledIndex = 2;

    static const char* const* StateNames() {
        static const char* const names[] = {"Disconnected", "Connecting",  "Connected",
                                            "Busy",         "Unavailable", "Failed"};
        return names;
    }

    explicit DispatchTestElement(DSP::ElementHost* host, String name = "Monitor", float rate = 48000.0f,
                                 unsigned channelConfig = 1)
        : DSP::ElementDispatcher(host, std::move(name), rate, channelConfig, 0, 0, 1) {
        RegisterEnumParam(kStateIndex, "Monitor State", {0u, 5u}, 0u, StateNames(), &state,
                          &DispatchTestElement::OnState);
        RegisterFloatParam(kGainIndex, "Gain", {-60.0f, 12.0f}, 0.0f, &gain, &DispatchTestElement::OnGain);
        RegisterBoolParam(kEnabledIndex, "Enabled", true, &enabled, &DispatchTestElement::OnEnabled);
        FinishParamRegistration();
    }

    // Processing side: publishes a new state the way the monitor does.
    void PublishState(unsigned value) { PostParamValueFromProcessing(0, kStateIndex, value); }

    unsigned state = 99;
    float gain = 99.0f;
    bool enabled = false;

    std::vector<unsigned> stateCalls;
    std::vector<float> gainCalls;
    std::vector<bool> enabledCalls;
    std::thread::id gainThread;
    // When set, OnGain republishes this state from inside its callback.
    unsigned republishState = 0;
    bool republish = false;

private:
    void OnState(unsigned value) {
        stateCalls.push_back(value);
        if (DSP::ElementHost* host = GetElementHost())
            host->RequestControllerRefresh();
    }
    void OnGain(float value) {
        gainCalls.push_back(value);
        gainThread = std::this_thread::get_id();
        if (republish)
            PublishState(republishState);
    }
    void OnEnabled(bool value) { enabledCalls.push_back(value); }
};

} // namespace DSPTest
