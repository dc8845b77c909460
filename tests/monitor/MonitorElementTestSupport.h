#pragma once

#include "dsp/FakeElementHost.h"
#include "monitor/AudioLinkThread.h"
#include "monitor/MonitorElement.h"
#include "monitor/ZMQContext.h"

#include "kvbase/util/String.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace MonitorTest {

// The monitor element with its sink pointed at a test peer instead of the
// editor's fixed endpoint. With a context given, every sink shares it (an
// "inproc://" peer must live on the same context); without one, each sink
// gets a new context of its own, as in the product.
class TestMonitorElement : public DSP::MonitorElement {
public:
    using Context = DSP::MonitorElement::Context;

    TestMonitorElement(DSP::ElementHost* host, float sampleRate, unsigned channelConfig, std::string endpoint,
                       std::shared_ptr<Context> context = nullptr)
        : DSP::MonitorElement(host, sampleRate, channelConfig)
        , m_endpoint(std::move(endpoint))
        , m_context(std::move(context)) {}

    int sinksBuilt = 0;

protected:
    void RecreateSink() override {
        ++sinksBuilt;
        InstallSink(m_context ? m_context : std::make_shared<Context>(), String(m_endpoint.c_str()));
    }

private:
    std::string m_endpoint;
    std::shared_ptr<Context> m_context;
};

// The host's side of one block: a buffer per channel, refilled with a
// marker before every block so that a channel the element leaves alone
// shows up (processing is in place, so it would play the host's input).
struct HostBlock {
    static constexpr float kHostInput = 7.0f;

    // A layout without channels still gets a (null) pointer array, as a
    // host hands one over for every block.
    HostBlock(unsigned channels, unsigned frames)
        : frames(frames)
        , samples(channels, std::vector<float>(frames, kHostInput)) {
        for (auto& channel : samples)
            pointers.push_back(channel.data());
        if (pointers.empty())
            pointers.push_back(nullptr);
    }

    void process(DSP::Element& element) {
        for (auto& channel : samples)
            std::fill(channel.begin(), channel.end(), kHostInput);
        element.Process(frames, pointers.data());
    }

    unsigned frames;
    std::vector<std::vector<float>> samples;
    std::vector<float*> pointers;
};

} // namespace MonitorTest
