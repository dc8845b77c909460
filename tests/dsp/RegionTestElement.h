#pragma once

#include "ElementTestSupport.h"

#include "dsp/element/ElementState.h"
#include "dsp/region/RegionProcessingContext.h"

#include <cstdint>
#include <vector>

namespace DSPTest {

// An element for region-processing tests: it delays its audio by exactly its
// reported latency and then scales it by gain, so a result that is not lined
// up with the source shows at once. It records every block (frames, markers,
// region transport) and every source view, and its region hooks are set by
// the test.
//
// Region work goes through the element base's own wiring to
// DSP::RegionProcessor.
class RegionTestElement : public PlainTestElement {
public:
    struct RegionBlock {
        unsigned frames = 0;
        checked_value<unsigned> startMarker;
        checked_value<unsigned> endMarker;
        bool transportInUse = false;
        checked_value<std::uint64_t> transportPosition;
    };

    explicit RegionTestElement(DSP::ElementHost* host, unsigned delayFrames = 0, float sampleRate = 48000.0f)
        : PlainTestElement(host, sampleRate, 1, 1, "Region Test") {
        SetDelay(delayFrames);
    }

    void SetDelay(unsigned frames) {
        latency = frames;
        m_delay.assign(GetChannelCount(), std::vector<float>(frames, 0.0f));
        m_delayIndex = 0;
    }
    void SetDisplayName(const String& name) { GetState().displayName = name; }

    bool writesOutput = true;
    bool resetsBetweenRegions = true;
    bool wantsFullBlocks = false;
    std::vector<RegionBlock> regionBlocks;
    std::vector<unsigned> sourceViewFrames;

protected:
    void ProcessBlock(unsigned instance, unsigned frames, float** buffers) override {
        const DSP::ElementState::RegionTransport& transport = GetState().regionTransport;
        regionBlocks.push_back(
            {frames, GetBlockStartMarker(), GetBlockEndMarker(), transport.inUse, transport.samplePosition});
        const unsigned delay = latency;
        for (unsigned c = 0; c < GetChannelCount(); ++c) {
            if (!buffers[c]) {
                continue;
            }
            std::size_t index = m_delayIndex;
            for (unsigned i = 0; i < frames; ++i) {
                float value = buffers[c][i];
                if (delay > 0) {
                    std::swap(value, m_delay[c][index]);
                    index = index + 1 == delay ? 0 : index + 1;
                }
                buffers[c][i] = value * gain;
            }
        }
        if (delay > 0) {
            m_delayIndex = (m_delayIndex + frames) % delay;
        }
        (void)instance;
    }

    void OnReset() override {
        ClearDelay();
        PlainTestElement::OnReset();
    }
    void OnClearBuffers() override {
        ClearDelay();
        PlainTestElement::OnClearBuffers();
    }
    bool WritesOutput() override { return writesOutput; }
    bool ResetsBetweenRegions() override { return resetsBetweenRegions; }
    bool DoWantsFullBlocks(const checked_value<unsigned>&, unsigned) override { return wantsFullBlocks; }
    void OnSourceView(DSP::MultichannelBufferView<float> view) override {
        sourceViewFrames.push_back(view.GetFrameCount());
    }

private:
    void ClearDelay() {
        for (auto& channel : m_delay) {
            std::fill(channel.begin(), channel.end(), 0.0f);
        }
        m_delayIndex = 0;
    }

    std::vector<std::vector<float>> m_delay;
    std::size_t m_delayIndex = 0;
};

} // namespace DSPTest
