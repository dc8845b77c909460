/*
 * Checks the base behaviour of a DSP element against a fake host: what construction sets up, what
 * a reconfigure keeps or replaces, how parameter batches nest, how memory is summed over a tree
 * and how parameters are found by name. A small subclass opens the element's state and counts hook
 * calls, so a test makes the public calls and then looks at both. One further test follows the
 * linked list that copies of a multichannel buffer view form.
 */
#include "ElementTestSupport.h"
#include "MonitorShapeElement.h"

#include "dsp/element/ElementState.h"
#include "dsp/primitives/MultichannelBufferView.h"

#include "params/FloatParam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <boost/variant/get.hpp>

using DSPTest::FakeElementHost;
using DSPTest::PlainTestElement;

namespace {

// Exposes the state and counts the batch hooks.
class InspectableElement : public PlainTestElement {
public:
    InspectableElement(DSP::ElementHost* host, unsigned channelConfig = 1, bool reconfigurable = false)
        : PlainTestElement(host, 48000.0f, channelConfig, 1, "Inspect")
        , m_reconfigurable(reconfigurable) {}

    // Decides whether Reconfigure may go ahead. With false the call returns false and the sample
    // rate stays as it was.
    bool CanReconfigure(float, unsigned) override { return m_reconfigurable; }
    DSP::ElementState& State() { return GetState(); }
    using DSP::ElementImpl::GetRegionPadding;

    int begins = 0;
    int ends = 0;
    int reconfigured = 0;
    unsigned extraBytes = 0;

protected:
    void OnBeginParamChanges() override { ++begins; }
    void OnEndParamChanges() override { ++ends; }
    // Counts the reconfigures that took effect; a refused call and one with unchanged settings
    // leave the count at 0.
    bool OnReconfigured() override {
        ++reconfigured;
        return true;
    }
    // Joins the element's own share of GetProcessingMemoryBytes, and reaches a parent's sum
    // through the child.
    unsigned GetExtraProcessingMemoryBytes() override { return extraBytes; }

private:
    bool m_reconfigurable;
};

} // namespace

TEST(ElementImpl, ConstructionSetsUpTheState) {
    FakeElementHost host;
    // Set before the element exists, so that its rebuffer is built for calls of up to 1024 frames.
    host.SetMaxBlockSize(1024);
    InspectableElement element(&host, 8);
    EXPECT_EQ(element.GetName(), String("Inspect"));
    // The configuration is an identifier and not a count: 8 gives six channels, while 1 gives two.
    EXPECT_EQ(element.GetChannelCount(), 6u);
    EXPECT_EQ(element.GetChannelConfiguration(), 8u);
    EXPECT_EQ(element.State().processFifo.GetName(), String("Inspect Process FIFO"));
    EXPECT_TRUE(element.State().processFifo.IsGrowable());
    EXPECT_EQ(element.State().uiFifo.GetName(), String("Inspect UI FIFO"));
    EXPECT_FALSE(element.State().uiFifo.IsGrowable());
    EXPECT_EQ(element.State().blockInputs.size(), 6u);
    EXPECT_EQ(element.GetRebuffer(0).GetBlockSize(), 0u);
    EXPECT_EQ(element.GetRebuffer(0).GetMaxCallFrames(), 1024u);
    // The ramp is a hundredth of the rate, 48000 / 100 = 480 frames or 10 ms.
    EXPECT_EQ(element.State().bypassCrossfader->GetRampLength(), 480u);
    EXPECT_FALSE(element.GetFirstOptionalText().valid);
    EXPECT_TRUE(element.GetFirstOptionalText().value.isNull());
    // Twice the sample rate, 2 * 48000.
    EXPECT_EQ(element.GetRegionPadding(), 96000u);
}

// A rate from the host that is no number, or absurd, must not make the
// crossfade length or the region padding undefined.
TEST(ElementImpl, UnusableSampleRatesGiveSafeLengths) {
    FakeElementHost host;
    for (float rate : {std::nanf(""), -48000.0f, 0.0f, std::numeric_limits<float>::infinity(), 1.0e30f}) {
        PlainTestElement element(&host, rate, 1);
        // The probe starts at a usable 48000 Hz. Its first Reconfigure stays at two channels and
        // retunes the crossfader it has; the second goes to six and needs a new one, so both paths
        // meet the bad rate.
        InspectableElement probe(&host, 1, true);
        probe.Reconfigure(rate, 1);
        probe.Reconfigure(rate, 8);
        EXPECT_GE(probe.State().bypassCrossfader->GetRampLength(), 1u) << rate;
        EXPECT_LE(probe.State().bypassCrossfader->GetRampLength(), 100000000u) << rate;
        // NaN, 0 and the negative rate all fail the comparison and give a padding of 0. Infinity
        // and 1e30 do not fit an unsigned, so the result stops at its maximum.
        EXPECT_EQ(probe.GetRegionPadding(), rate > 0.0f ? std::numeric_limits<unsigned>::max() : 0u) << rate;
    }
}

TEST(ElementImpl, ChildLookupStopsAtTheCount) {
    FakeElementHost host;
    PlainTestElement parent(&host);
    PlainTestElement child(&host, 48000.0f, 1, 1, "Child");
    parent.AddChild(&child);
    EXPECT_EQ(parent.GetChildCount(), 1u);
    EXPECT_EQ(parent.GetChild(0), &child);
    // Index 1 equals the count and is the first one out of range; the answer is null, through the
    // const overload too.
    EXPECT_EQ(parent.GetChild(1), nullptr);
    const PlainTestElement& constParent = parent;
    EXPECT_EQ(constParent.GetChild(1), nullptr);
}

TEST(ElementImpl, ParamChangeBatchesNest) {
    FakeElementHost host;
    InspectableElement element(&host);
    InspectableElement child(&host);
    element.AddChild(&child);

    element.BeginParamChanges();
    // The second begin only raises the depth. The hooks of the element and its child run for the
    // outermost begin and for the end that matches it.
    element.BeginParamChanges();
    EXPECT_EQ(element.begins, 1);
    EXPECT_EQ(child.begins, 1);
    element.EndParamChanges();
    EXPECT_EQ(element.ends, 0);
    element.EndParamChanges();
    EXPECT_EQ(element.ends, 1);
    EXPECT_EQ(child.ends, 1);

    // An end without a begin still notifies and leaves the depth at 0.
    element.EndParamChanges();
    EXPECT_EQ(element.ends, 2);
    EXPECT_EQ(child.ends, 2);
    // A depth of -1 here would make the next begin look nested and swallow its notification.
    EXPECT_EQ(element.State().updateDepth, 0);
}

TEST(ElementImpl, ReconfigureOfAnElementThatCannotIsRefused) {
    FakeElementHost host;
    InspectableElement element(&host);
    EXPECT_FALSE(element.Reconfigure(44100.0f, 1));
    EXPECT_EQ(element.GetSampleRate(), 48000.0f);
    EXPECT_EQ(element.reconfigured, 0);
}

TEST(ElementImpl, ReconfigureToTheSameSettingsKeepsEverything) {
    FakeElementHost host;
    InspectableElement element(&host, 1, true);
    // The address serves as identity: a rebuilt rebuffer would be another object.
    DSP::BlockRebuffer* rebuffer = &element.GetRebuffer(0);
    element.Reconfigure(48000.0f, 1);
    EXPECT_EQ(&element.GetRebuffer(0), rebuffer);
    EXPECT_EQ(element.reconfigured, 0);
}

TEST(ElementImpl, ReconfigureWithTheSameChannelCountKeepsTheCrossfader) {
    FakeElementHost host;
    InspectableElement element(&host, 1, true);
    element.GetRebuffer(0).SetBlockSize(32);
    DSP::BypassCrossfader* fader = element.State().bypassCrossfader.get();
    EXPECT_TRUE(element.Reconfigure(44100.0f, 2)); // Mid-Side: two channels as well
    EXPECT_EQ(element.State().bypassCrossfader.get(), fader);
    // The kept crossfader is retuned to the new rate: 44100 / 100 = 441 frames.
    EXPECT_EQ(fader->GetRampLength(), 441u);
    EXPECT_EQ(element.GetRebuffer(0).GetBlockSize(), 32u) << "the new rebuffer keeps the block size";
    EXPECT_EQ(element.reconfigured, 1);

    // Going from two to six channels is what forces a new crossfader and resizes the block inputs.
    EXPECT_TRUE(element.Reconfigure(44100.0f, 8));
    EXPECT_NE(element.State().bypassCrossfader.get(), fader);
    EXPECT_EQ(element.State().bypassCrossfader->GetChannelCount(), 6u);
    EXPECT_EQ(element.State().blockInputs.size(), 6u);
    EXPECT_EQ(element.GetChannelCount(), 6u);
}

TEST(ElementImpl, ProcessingMemoryCoversChildrenBypassAndExtra) {
    FakeElementHost host;
    host.SetMaxBlockSize(100);
    InspectableElement element(&host);
    InspectableElement child(&host);
    child.extraBytes = 1000;
    element.AddChild(&child);
    element.extraBytes = 8;
    EXPECT_EQ(element.GetProcessingMemoryBytes(), 1008u);
    element.SetSoftBypassEnabled(true);
    // Bypass adds one float buffer per channel: 2 channels * 102 frames * 4 bytes = 816, so 1824
    // in all. The frame count is two above the host's maximum block of 100. Only the element has
    // bypass switched on, so the child adds nothing more.
    EXPECT_EQ(element.GetProcessingMemoryBytes(), 1008u + 2u * 102u * 4u);
}

TEST(MultichannelBufferView, CopiesAreListedAfterTheirSource) {
    float a[4] = {}, b[4] = {};
    float* channels[] = {a, b};
    DSP::MultichannelBufferView<float> view(2, 4, channels);
    EXPECT_EQ(view.GetChannelCount(), 2u);
    EXPECT_EQ(view.GetChannelPointers()[1], b);
    // The pointer array ends with a null after the last channel.
    EXPECT_EQ(view.GetChannelPointers()[2], nullptr);
    EXPECT_EQ(view.GetNextView(), nullptr);
    {
        DSP::MultichannelBufferView<float> first(view);
        // Each copy goes in directly behind its source, so the later copy comes first: view,
        // second, first.
        DSP::MultichannelBufferView<float> second(view);
        EXPECT_EQ(view.GetNextView(), &second);
        EXPECT_EQ(second.GetNextView(), &first);
        EXPECT_EQ(first.GetPreviousView(), &second);
        EXPECT_EQ(first.GetChannelPointers()[0], a);
        EXPECT_EQ(first.GetFrameCount(), 4u);
        // Release takes the view out of the middle of the list and joins its neighbours.
        second.Release();
        EXPECT_EQ(view.GetNextView(), &first);
        EXPECT_EQ(second.GetNextView(), nullptr);
    }
    // Leaving the scope destroyed both copies, and the list must not keep pointers to them.
    EXPECT_EQ(view.GetNextView(), nullptr);

    std::vector<float*> many(30, a);
    DSP::MultichannelBufferView<float> wide(30, 4, many.data());
    // A view holds at most 24 channels; the other six of the 30 pointers are dropped.
    EXPECT_EQ(wide.GetChannelCount(), 24u);
}

TEST(ElementImpl, ParameterLookupsByName) {
    FakeElementHost host;
    DSPTest::MonitorShapeElement element(&host, 48000.0f, 1);
    // An unknown name still yields a usable handle: an unbound float that reads 0. Callers tell it
    // from a real one by IsBound.
    const DSP::ElementParamHandle unknown = element.GetParamHandle("Nothing");
    // The index names the kind held by the variant: 0 float, 1 bool, 2 enum. This is an assertion
    // because boost::get by value throws on another kind.
    ASSERT_EQ(unknown.which(), 0);
    EXPECT_EQ(boost::get<DSP::ElementParam<float>>(unknown).GetValue(0), 0.0f);
    EXPECT_FALSE(boost::get<DSP::ElementParam<float>>(unknown).IsBound());
    EXPECT_EQ(element.GetParamHandle("Enabled").which(), 1);
    EXPECT_EQ(element.GetParamHandle("Monitor State").which(), 2);

    EXPECT_EQ(element.GetFloatParamValue(1, "Gain"), 1.0f);
    EXPECT_FALSE(element.GetBoolParamValue(1, "Gain")) << "a float parameter read as bool";
    EXPECT_TRUE(element.GetBoolParamValue(1, "Enabled"));
    EXPECT_EQ(element.GetEnumParamValue(1, "Monitor State"), 0u);
    // An unknown name and a parameter standing at index 0 give the same answer here.
    EXPECT_EQ(element.GetEnumParamValue(1, "Nothing"), 0u);
}

TEST(ElementImpl, NonDefaultParametersAreListedReadably) {
    FakeElementHost host;
    // With processing stopped, the parameter changes below apply at once on this thread.
    host.StopProcessing();
    DSPTest::MonitorShapeElement element(&host, 48000.0f, 1);
    std::map<String, float> floats;
    std::map<String, bool> bools;
    std::map<String, String> enums;
    element.VisitNonDefaultParams(floats, bools, enums);
    EXPECT_TRUE(floats.empty());
    EXPECT_TRUE(bools.empty());
    EXPECT_TRUE(enums.empty());

    element.SetParameterValue(1, "Gain", 2.0f);
    element.SetParameterValue(1, "Enabled", false);
    element.SetParameterValue(1, "Monitor State", 2u);
    element.VisitNonDefaultParams(floats, bools, enums);
    EXPECT_EQ(floats, (std::map<String, float>{{"Gain", 2.0f}}));
    EXPECT_EQ(bools, (std::map<String, bool>{{"Enabled", false}}));
    // Enums are listed by label, so index 2 appears as text.
    EXPECT_EQ(enums, (std::map<String, String>{{"Monitor State", "Connected"}}));
}
