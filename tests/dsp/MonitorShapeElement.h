#pragma once

#include "dsp/dispatcher/ElementDispatcher.h"
#include "dsp/host/ElementHost.h"
#include "dsp/set/DSPSetImpl.h"

#include <atomic>
#include <memory>

namespace DSPTest {

// The shape of the product's monitor element for the engine tests: an
// enumerated "Monitor State" (0 to 5, six names, a processing-side callback
// that asks the host for a controller refresh), a float "Gain" and a bool
// "Enabled", registered by index and committed in the constructor. Its
// callbacks only touch atomics, so processing with it never allocates.
class MonitorShapeElement : public DSP::ElementDispatcher {
public:
    static constexpr unsigned kStateIndex = 0;

    static const char* const* StateNames() {
        static const char* const names[] = {"Idle", "Connecting", "Connected",
                                            "Busy", "Stalled",    "Unavailable"};
        return names;
    }

    MonitorShapeElement(DSP::ElementHost* host, float sampleRate, unsigned channelConfig)
        : DSP::ElementDispatcher(host, "Monitor", sampleRate, channelConfig, 0, 0, 1) {
        instancesAtConstruction.store(instances.fetch_add(1) + 1);
        RegisterEnumParam(kStateIndex, "Monitor State", {0u, 5u}, 0u, StateNames(), &state,
                          &MonitorShapeElement::OnState);
        RegisterFloatParam(1, "Gain", {0.0f, 4.0f}, 1.0f, &gain, &MonitorShapeElement::OnGain);
        RegisterBoolParam(2, "Enabled", true, &enabled);
        FinishParamRegistration();
    }
    ~MonitorShapeElement() override { instances.fetch_sub(1); }

    // The state the element publishes after its next drain (-1: none).
    std::atomic<int> stateToPublish{-1};
    std::atomic<int> gainCallbacks{0};
    std::atomic<float> appliedGain{0.0f};
    std::atomic<int> stateCallbacks{0};

    static inline std::atomic<int> instances{0};
    // How many existed once the latest one was made.
    static inline std::atomic<int> instancesAtConstruction{0};

protected:
    void ProcessBlock(unsigned frames, float** buffers) override {
        for (unsigned c = 0; c < GetChannelCount(); ++c) {
            if (!buffers[c]) {
                continue;
            }
            for (unsigned i = 0; i < frames; ++i) {
                buffers[c][i] *= gain;
            }
        }
    }
    // Runs after every drain on the processing side, where the monitor
    // posts its connection state.
    void Idle() override {
        const int publish = stateToPublish.exchange(-1);
        if (publish >= 0) {
            PostParamValueFromProcessing(0, kStateIndex, unsigned(publish));
        }
    }

private:
    void OnState(unsigned) {
        stateCallbacks.fetch_add(1);
        if (DSP::ElementHost* host = GetElementHost()) {
            host->RequestControllerRefresh();
        }
    }
    void OnGain(float value) {
        appliedGain.store(value);
        gainCallbacks.fetch_add(1);
    }

    unsigned state = 0;
    float gain = 1.0f;
    bool enabled = true;
};

// The product set's shape: one "Monitor" element, made again by every
// Prepare.
class MonitorShapeSet : public DSP::DSPSetImpl {
public:
    explicit MonitorShapeSet(DSP::ElementHost* host)
        : DSP::DSPSetImpl(host) {}

    void Prepare(float sampleRate, unsigned channelConfig) override {
        CreateElement("Monitor", monitor, sampleRate, channelConfig);
    }

    using DSP::DSPSetImpl::AddElement;

    std::shared_ptr<MonitorShapeElement> monitor;
};

} // namespace DSPTest
