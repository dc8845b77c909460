/*
 * Drives a DSP::Transform over a fake element host and checks what construction, a repeated
 * set-up, a set-up that throws and an unusable sample rate leave behind. Construction already
 * leaves a monitor element in place; a later setup call swaps it while signals report the steps.
 * processBlock works in place on the caller's channel pointers, so sample values before and after
 * a block show whether it was written, silenced or left alone. The persistent parameter is
 * compared by address, because it has to survive the swap.
 */
#include "dsp/FakeElementHost.h"
#include "support/TempSettingsHome.h"

#include "monitor/MonitorDSPSet.h"
#include "monitor/MonitorElement.h"
#include "monitor/Transform.h"
#include "monitor/ZMQAudioSink.h"
#include "plugincore/ParamSetBase.h"

#include "console/profiler/BufferProfiler.h"
#include "dsp/element/ChannelConfig.h"
#include "params/EnumParam.h"
#include "params/KeyValueCoding.h"

#include "kvbase/util/Trackable.h"

#include <gtest/gtest.h>

#include <boost/any.hpp>

#include <array>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// The transforms here connect to the default endpoint, where no editor needs
// to answer: the tests only rely on what holds whether or not someone serves
// it (the element's link thread has left the idle state).
namespace {

using Sink = Corvel::DriverBridge::ZMQ::ZMQAudioSink;

// Holds the host as a fixture member, so it outlives the transforms, which are locals of the test
// bodies and keep using it until they are destroyed.
class MonitorTransformTest : public ::testing::Test {
protected:
    // The persistent "Monitor State" parameter the user interface binds to:
    // key path "Monitor" then "Monitor State".
    Controller::EnumParam* persistentState(DSP::Transform& transform) {
        const boost::any holderValue = transform.dspSet(1).valueForKey(String("Monitor"));
        // The pointer form of any_cast gives null on a type mismatch instead of throwing, so a
        // wrong type and a null holder both end in the null return below. The result points into
        // holderValue, which therefore has to stay alive while holder is read.
        auto* const* holder = boost::any_cast<Controller::KeyValueCoding*>(&holderValue);
        if (!holder || !*holder) {
            return nullptr;
        }
        const boost::any paramValue = (*holder)->valueForKey(String("Monitor State"));
        auto* const* param = boost::any_cast<Controller::EnumParam*>(&paramValue);
        // Copies the parameter pointer out of paramValue, which dies on return; a value of another
        // type gives null.
        return param ? *param : nullptr;
    }

    // The profiler registry reads its settings on first use.
    TempSettingsHome home;
    DSPTest::FakeElementHost host;
};

TEST_F(MonitorTransformTest, ConstructionBuildsOneConnectingMonitorElement) {
    DSP::Transform transform(nullptr, &host, 48000.0f, 1);

    const auto& elements = transform.dspSet(0).GetElements();
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_EQ(elements.begin()->first, String("Monitor"));
    const std::shared_ptr<DSP::MonitorElement> element = transform.monitorSet().monitorElement();
    ASSERT_NE(element, nullptr);
    // The set's map and monitorElement() must hand out the same object, not two elements under one
    // name.
    EXPECT_EQ(elements.begin()->second, element);
    EXPECT_EQ(element->GetChannelCount(), 2u);
    EXPECT_EQ(element->GetSampleRate(), 48000.0f);
    ASSERT_NE(element->GetSink(), nullptr);
    EXPECT_NE(element->GetSink()->state(), Sink::Idle);

    // One set for every context, no host parameters, every latency counts.
    EXPECT_EQ(&transform.dspSet(0), &transform.dspSet(1));
    EXPECT_EQ(&transform.paramSet(0), &transform.paramSet(1));
    EXPECT_TRUE(transform.paramSet(0).params().empty());
    EXPECT_TRUE(transform.countsLatency(0, String("Monitor")));
    EXPECT_TRUE(transform.countsLatency(1, String("Anything")));
    ASSERT_NE(transform.profiler(), nullptr);
    EXPECT_EQ(transform.profiler()->sampleRate(), checked_value<float>(48000.0f));
}

TEST_F(MonitorTransformTest, EverySetupReplacesTheElementAndKeepsItsPersistentParameter) {
    DSP::Transform transform(nullptr, &host, 48000.0f, 1);
    // Holding the first element keeps its memory and its sink in use, so the address comparisons
    // with the second element further down cannot be fooled by a reused allocation.
    const std::shared_ptr<DSP::MonitorElement> first = transform.monitorSet().monitorElement();
    Controller::EnumParam* const firstParam = persistentState(transform);
    ASSERT_NE(firstParam, nullptr);

    std::vector<std::string> trace;
    // Raw pointers, because a stored shared_ptr would raise the use count that is checked below.
    std::vector<const DSP::Element*> removed;
    // Declared after the vectors its slots write to, so it is destroyed before them.
    Trackable observer;
    transform.beforeSetupSignal().connect([&] { trace.push_back("before"); }, observer.trackableInternals());
    transform.afterSetupSignal().connect([&] { trace.push_back("after"); }, observer.trackableInternals());
    transform.monitorSet().elementRemovingSignal.connect(
        [&](const String& name, std::shared_ptr<DSP::Element> element) {
            removed.push_back(element.get());
            trace.push_back("removing " + name.toStdString());
        },
        observer.trackableInternals());
    transform.monitorSet().elementAddedSignal.connect(
        [&](const String& name, std::shared_ptr<DSP::Element>) {
            trace.push_back("added " + name.toStdString());
        },
        observer.trackableInternals());

    // The same rate and layout still makes a new element and connection.
    transform.setup(48000.0f, 1);

    const std::shared_ptr<DSP::MonitorElement> second = transform.monitorSet().monitorElement();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(transform.dspSet(0).GetElements().size(), 1u);
    EXPECT_EQ(transform.dspSet(0).FindElement(String("Monitor")), second);
    ASSERT_NE(second->GetSink(), nullptr);
    EXPECT_NE(second->GetSink(), first->GetSink());
    EXPECT_NE(second->GetSink()->state(), Sink::Idle);
    EXPECT_EQ(persistentState(transform), firstParam);
    // The exact sequence matters: the old element is announced as leaving before the new one is
    // added, and both happen between the two set-up signals.
    EXPECT_EQ(trace, (std::vector<std::string>{"before", "removing Monitor", "added Monitor", "after"}));
    EXPECT_EQ(removed, (std::vector<const DSP::Element*>{first.get()}));
    // Only the test still holds the first element.
    EXPECT_EQ(first.use_count(), 1);

    // Changes both rate and layout: code 0 gives one channel where code 1 gave two, and the
    // parameter still keeps its address.
    transform.setup(44100.0f, 0);
    EXPECT_EQ(transform.monitorSet().monitorElement()->GetChannelCount(), 1u);
    EXPECT_EQ(persistentState(transform), firstParam);
}

TEST_F(MonitorTransformTest, ProcessSetRunsTheElementsRealTimeEntry) {
    DSP::Transform transform(nullptr, &host, 48000.0f, 1);
    const auto element = transform.monitorSet().monitorElement();
    // Asserted before any block has run, since the check for a non-zero state after the block
    // would otherwise prove nothing.
    ASSERT_EQ(element->GetMonitorState(), DSP::MonitorState(0));

    // A non-zero input lets an untouched buffer be told apart from one the element has written.
    std::vector<float> left(256, 0.5f);
    std::vector<float> right(256, 0.5f);
    float* buffers[] = {left.data(), right.data()};
    host.BeginProcessCall();
    transform.processBlock(256, buffers);
    host.EndProcessCall();

    // The element posted its link state (nothing is "Disconnected" while a
    // sink exists) and wrote the host's buffers: no audio has arrived within
    // this one block unless an editor happens to serve the endpoint, so it
    // never leaves the host's input in place.
    EXPECT_NE(element->GetMonitorState(), DSP::MonitorState(0));
    EXPECT_NE(left[0], 0.5f);
    EXPECT_NE(right[255], 0.5f);
    EXPECT_EQ(transform.sampleCount(), 256u);
}

// Pairs a channel layout code with the number of channels expected to be silenced for it.
struct NoElementCase {
    std::int32_t code;
    unsigned channels;
};

// Joins the shared fixture with a layout case, so the test body below runs once for each value of
// the instantiation.
class FailedSetupTest : public MonitorTransformTest, public ::testing::WithParamInterface<NoElementCase> {};

TEST_P(FailedSetupTest, ProcessSetWithoutElementSilencesTheLayoutsChannels) {
    const NoElementCase c = GetParam();
    // Checks the table itself first: if a code mapped to another channel count, the buffer
    // comparison below would fail for a misleading reason.
    ASSERT_EQ(DSP::channelCount(static_cast<std::uint32_t>(c.code)), c.channels);
    DSP::Transform transform(nullptr, &host, 48000.0f, 1);

    // A slot that fails while the new element is being added makes the
    // set-up fail after the old element was let go.
    Trackable observer;
    transform.monitorSet().elementAddedSignal.connect(
        [](const String&, std::shared_ptr<DSP::Element>) { throw std::runtime_error("slot failed"); },
        observer.trackableInternals());
    // The transform was built with layout 1, and the failing call brings the layout under test.
    // Codes 0 and 14 thus show that the silenced channel count follows the failed set-up, not the
    // last one that succeeded.
    EXPECT_THROW(transform.setup(48000.0f, c.code), std::runtime_error);
    ASSERT_EQ(transform.monitorSet().monitorElement(), nullptr);

    // More channels than the largest case uses (4), so at least two buffers must come back
    // untouched.
    constexpr unsigned kAllocated = 6;
    constexpr std::uint32_t kFrames = 128;
    std::array<std::vector<float>, kAllocated> channels;
    std::array<float*, kAllocated> pointers{};
    for (unsigned i = 0; i < kAllocated; ++i) {
        // The one sample beyond kFrames is a guard: a silencing loop that runs too far would turn
        // its 0.75 into 0.
        channels[i].assign(kFrames + 1, 0.75f);
        pointers[i] = channels[i].data();
    }
    transform.processBlock(kFrames, pointers.data());

    for (unsigned i = 0; i < kAllocated; ++i) {
        // Builds the full expected buffer. With code 14, channels 0 to 3 hold 128 zeros followed
        // by 0.75, while channels 4 and 5 hold 0.75 throughout.
        const std::vector<float> expected = [&] {
            std::vector<float> v(kFrames + 1, 0.75f);
            if (i < c.channels) {
                std::fill_n(v.begin(), kFrames, 0.0f);
            }
            return v;
        }();
        EXPECT_EQ(channels[i], expected) << "channel " << i;
    }
    // The sample count advances by the block length even when there is no element to process it.
    EXPECT_EQ(transform.sampleCount(), kFrames);
}

// The generator names the cases Code0, Code1 and Code14. GoogleTest accepts only letters, digits
// and underscores here, so a negative code would need another naming scheme.
INSTANTIATE_TEST_SUITE_P(Layouts, FailedSetupTest,
                         ::testing::Values(NoElementCase{0, 1}, NoElementCase{1, 2}, NoElementCase{14, 4}),
                         [](const auto& info) { return "Code" + std::to_string(info.param.code); });

TEST_F(MonitorTransformTest, AnUnusableSampleRateStillGivesAWorkingSilentTransform) {
    // NaN needs its own entry because its comparisons with < and > are all false, so a plain range
    // check can let it through. The last rate is finite and positive but still refused.
    const float rates[] = {0.0f, -48000.0f, std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity(), 20'000'000.0f};
    for (const float rate : rates) {
        DSP::Transform transform(nullptr, &host, rate, 1);
        const auto element = transform.monitorSet().monitorElement();
        ASSERT_NE(element, nullptr) << rate;
        // The element is still created for such a rate; what it lacks is the sink. That is why the
        // block below is silenced and the state stays 0.
        EXPECT_EQ(element->GetSink(), nullptr) << rate;

        std::vector<float> left(64, 0.25f);
        std::vector<float> right(64, 0.25f);
        float* buffers[] = {left.data(), right.data()};
        transform.processBlock(64, buffers);
        EXPECT_EQ(left, std::vector<float>(64, 0.0f)) << rate;
        EXPECT_EQ(right, std::vector<float>(64, 0.0f)) << rate;
        EXPECT_EQ(element->GetMonitorState(), DSP::MonitorState(0)) << rate;
    }
}

// Constructing a set on its own creates no element; callers have to expect null from
// monitorElement() until a set-up has run.
TEST_F(MonitorTransformTest, ASetWithoutSetupHasNoElement) {
    DSP::MonitorDSPSet set(&host);
    EXPECT_EQ(set.monitorElement(), nullptr);
    EXPECT_TRUE(set.GetElements().empty());
}

} // namespace
