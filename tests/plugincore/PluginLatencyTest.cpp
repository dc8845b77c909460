/*
 * Covers two linked behaviours of a plug-in instance: rebuilding its elements when the sample rate
 * or channel layout changes, and reporting latency to the host and wrapper. Tests drive the
 * instance through numbered host selectors, then inspect a recording element, a log of events and
 * the list of wrapper calls. Selector 17 brings a new rate and layout, and 18 asks for the latency
 * of a context. Latency is kept per context: the side that reports a change is updated at once,
 * while the other may have to wait for a timer tick or the end of a block. Tests of that delay
 * install a hand-driven clock so that elapsed time is exact.
 */
#include "PluginFixture.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace PluginTest {
namespace {

using PluginLatency = PluginFixture;

// Looks for an exact match anywhere in the log, so it proves that an event happened but says
// nothing about its order.
bool contains(const std::string& event) {
    return std::find(events().begin(), events().end(), event) != events().end();
}

// Filters the shared wrapper log by selector, keeping the order of arrival, so calls for other
// purposes do not disturb the counts.
std::vector<WrapperCall> latencyCalls() {
    std::vector<WrapperCall> calls;
    for (const WrapperCall& call : wrapperCalls()) {
        if (call.selector == WrapperLatency)
            calls.push_back(call);
    }
    return calls;
}

TEST_F(PluginLatency, ANewRateRebuildsTheTransformAndKeepsTheParameters) {
    config().probeLocks = true;
    create(44100.0f);
    RecordingElement* old = &recorder();
    // The serial is copied now because the old element is destroyed by the rebuild, after which
    // the pointer may not be read. A new address could equal the old one, so serials are what tell
    // the elements apart.
    const int oldSerial = old->serial;
    // Values unlike the ones a fresh element starts with, so finding them on the new element means
    // they were carried over.
    old->SetParameterValue(1, String("Gain"), DSP::ParamValue(2.5f));
    old->SetParameterValue(1, String("Setting"), DSP::ParamValue(33.0f));
    // Drops the events of creation, so that what is found below comes from the rate change.
    events().clear();

    SampleRateRecord record{48000.0f, kStereo};
    ASSERT_EQ(call(17, 1, &record), HostCallbackOk);

    EXPECT_NE(recorder().serial, oldSerial);
    EXPECT_TRUE(contains("beforeReconfigure"));
    EXPECT_TRUE(contains("context beforeSetup"));
    EXPECT_TRUE(contains("setupSet 48000 1"));
    // Re-setup holds the processing lock and then the user-interface lock.
    EXPECT_TRUE(contains("locks held PU"));
    EXPECT_TRUE(contains("context afterSetup"));
    EXPECT_TRUE(contains("element destroyed Recorder busy"));
    EXPECT_TRUE(contains("afterReconfigure"));
    EXPECT_EQ(m_plugin->sampleRate(), 48000.0f);
    EXPECT_EQ(recorder().GetSampleRate(), 48000.0f);
    EXPECT_EQ(recorder().GetParameterValue(1, String("Gain")), DSP::ParamValue(2.5f));
    EXPECT_EQ(recorder().GetParameterValue(1, String("Setting")), DSP::ParamValue(33.0f));
    // All three flags have to be down again once the rebuild ends, or the instance would go on
    // presenting itself as unfinished.
    EXPECT_FALSE(m_plugin->IsBusy());
    EXPECT_FALSE(m_plugin->IsConstructing());
    EXPECT_FALSE(m_plugin->isReconfiguring());
}

TEST_F(PluginLatency, TheSameRateAndLayoutOrAnUnusableRateChangeNothing) {
    create(44100.0f);
    const int serial = recorder().serial;
    // The layout stays the same, so the rate alone decides. NaN is the subtle entry: it compares
    // unequal to 44100, and a plain test for a different rate would take it as new.
    const float rates[] = {44100.0f, std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity(), 0.0f, -48000.0f};
    events().clear();
    for (const float rate : rates) {
        SampleRateRecord record{rate, kStereo};
        // The host still gets a success answer; an unusable rate is ignored rather than refused.
        ASSERT_EQ(call(17, 1, &record), HostCallbackOk);
    }
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(recorder().serial, serial);
    EXPECT_EQ(m_plugin->sampleRate(), 44100.0f);
}

TEST_F(PluginLatency, AnUnusableRateWithANewLayoutKeepsTheRate) {
    create(44100.0f);
    // Here the layout does change, so a rebuild is due, and the unusable rate is replaced by the
    // one in force. The event shows both: 44100 kept, and 0 for mono where stereo logs 1.
    SampleRateRecord record{std::numeric_limits<float>::quiet_NaN(), kMono};
    ASSERT_EQ(call(17, 1, &record), HostCallbackOk);
    EXPECT_TRUE(contains("setupSet 44100 0"));
    EXPECT_EQ(m_plugin->sampleRate(), 44100.0f);
    EXPECT_EQ(m_plugin->channelCount(), 1);
}

TEST_F(PluginLatency, ResetupRebuildsAtTheSameRate) {
    create(44100.0f);
    const int serial = recorder().serial;
    // Goes round the check for an unchanged rate and layout, which would otherwise make this a
    // no-op.
    m_plugin->resetup();
    EXPECT_NE(recorder().serial, serial);
    EXPECT_EQ(m_plugin->sampleRate(), 44100.0f);
}

// The monitor's set keeps its new element when the element cannot connect
// and the set-up throws: the element parameter selectors must then reach
// the new element, not the destroyed one.
TEST_F(PluginLatency, ASetupThatThrowsAfterReplacingTheElementsLeavesNoStaleParameters) {
    create(44100.0f);
    const int oldSerial = recorder().serial;
    config().failAfterPrepare = true;

    SampleRateRecord record{48000.0f, kStereo};
    // The failure reaches the host as an error code, yet the new element stays and the busy and
    // reconfiguring marks are cleared on the way out.
    EXPECT_NE(call(17, 1, &record), HostCallbackOk);
    ASSERT_NE(recorder().serial, oldSerial);
    EXPECT_FALSE(m_plugin->IsBusy());
    EXPECT_FALSE(m_plugin->isReconfiguring());

    // The list holds "Gain" then "Setting" of the one element.
    ParameterValueRecord write{0, 3.0f};
    ASSERT_EQ(call(15, 1, &write), HostCallbackOk);
    EXPECT_EQ(recorder().GetParameterValue(1, String("Gain")), DSP::ParamValue(3.0f));
    // Nothing here wrote "Setting", so 5 is the new element's own starting value. The record
    // begins at -1 to make an unanswered read visible.
    ParameterValueRecord read{1, -1.0f};
    ASSERT_EQ(call(14, 1, &read), HostCallbackOk);
    EXPECT_EQ(read.value, 5.0f);
}

// A re-setup whose new element cannot be built leaves no element behind:
// the old one, built for the old rate and layout, is gone from every place
// the instance reaches its elements through, and the host hears silence.
TEST_F(PluginLatency, AnElementThatCannotBeRebuiltLeavesEveryPlace) {
    create(44100.0f);
    // Holding a share keeps the old element alive after the instance drops it, so its drain
    // counter can still be read and its remaining owners counted at the end.
    const std::shared_ptr<RecordingElement> old = transform().set().recorder;
    // A latency other than zero is needed first, otherwise the 0 expected after the failed rebuild
    // would prove nothing.
    old->latency = 100;
    m_plugin->ElementLatencyChanged(0);
    StereoBuffers buffers(16);
    const int drainsBefore = old->drains.load();
    ASSERT_EQ(processBlock(16, buffers.pointers), HostCallbackOk);
    ASSERT_GT(old->drains.load(), drainsBefore) << "a block drains every element of the set";
    Int32Record latency{-1};
    ASSERT_EQ(call(18, 0, &latency), HostCallbackOk);
    ASSERT_EQ(latency.value, 100);

    config().failElementConstruction = true;
    SampleRateRecord record{48000.0f, kStereo};
    EXPECT_NE(call(17, 0, &record), HostCallbackOk);
    EXPECT_FALSE(m_plugin->IsBusy());
    EXPECT_EQ(transform().set().recorder, nullptr);

    // Drained and pumped with every block.
    const int drains = old->drains.load();
    ASSERT_EQ(processBlock(16, buffers.pointers), HostCallbackOk);
    EXPECT_EQ(old->drains.load(), drains);
    // Counted in the latency of both contexts.
    for (const std::uint32_t context : {0u, 1u}) {
        // Reset for each context, so that the 0 must have been written by this call and not left
        // over from the previous one.
        latency.value = -1;
        ASSERT_EQ(call(18, context, &latency), HostCallbackOk);
        EXPECT_EQ(latency.value, 0) << context;
    }
    // Written into the state.
    const Context::Dictionary state = m_plugin->saveDspState();
    // The key is still written when there are no elements; its dictionary is merely empty.
    ASSERT_EQ(state.count(String("DSP Elements")), 1u);
    EXPECT_TRUE(state.at(String("DSP Elements")).asDictionary().empty());
    // Listed as element parameters (selector 12).
    Int32Record parameters{-1};
    ASSERT_EQ(call(12, 1, &parameters), HostCallbackOk);
    EXPECT_EQ(parameters.value, 0);
    // Named by selector 37.
    InfoQueryRecord info{};
    info.query = 0;
    info.count = -1;
    ASSERT_EQ(call(37, 1, &info), HostCallbackOk);
    EXPECT_EQ(info.count, 0);
    // A count above 1 would mean that some place in the instance still owns the element, even if
    // none of the checks above touched it.
    EXPECT_EQ(old.use_count(), 1) << "only the test still holds the old element";

    // A later set-up that succeeds brings an element back.
    config().failElementConstruction = false;
    SampleRateRecord again{44100.0f, kStereo};
    ASSERT_EQ(call(17, 0, &again), HostCallbackOk);
    ASSERT_NE(transform().set().recorder, nullptr);
    ASSERT_EQ(call(12, 1, &parameters), HostCallbackOk);
    EXPECT_EQ(parameters.value, 2) << "Gain and Setting";
}

TEST_F(PluginLatency, ReportsFollowTheTwoSettings) {
    struct Case {
        const char* name;
        checked_value<bool> compensation;
        checked_value<int> frozen;
        std::int32_t expected;
    };
    // An empty entry means the setting is absent from the store. A frozen value of 0 or more
    // replaces the computed 128, so 0 reports 0 and 256 reports 256, while -5 counts as not
    // frozen. Compensation switched off wins over both and reports 0.
    const Case cases[] = {
        {"defaults", {}, {}, 128},
        {"compensation off", checked_value<bool>(false), {}, 0},
        {"frozen 256", checked_value<bool>(true), checked_value<int>(256), 256},
        {"frozen negative", {}, checked_value<int>(-5), 128},
        {"frozen zero", {}, checked_value<int>(0), 0},
        {"off and frozen", checked_value<bool>(false), checked_value<int>(256), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The store is filled before create(), and absent settings are deleted so that nothing
        // carries over from the case before.
        Util::ConfigFile store = settingsStore();
        if (c.compensation.valid)
            store.setBool(String("DelayCompensationEnable"), c.compensation.value);
        else
            store.deleteValue(String("DelayCompensationEnable"));
        if (c.frozen.valid)
            store.setInt(String("FrozenSystemDelay"), c.frozen.value);
        else
            store.deleteValue(String("FrozenSystemDelay"));
        wrapperCalls().clear();
        create();
        // A setting may already fix the reported value at creation. It is remembered because the
        // number of wrapper calls depends on whether the report changes afterwards.
        const std::int32_t atCreation = m_plugin->latency(0);
        recorder().latency = 128;
        m_plugin->ElementLatencyChanged(0);

        Int32Record answer{-1};
        ASSERT_EQ(call(18, 0, &answer), HostCallbackOk);
        EXPECT_EQ(answer.value, c.expected);
        ASSERT_EQ(call(18, 1, &answer), HostCallbackOk);
        EXPECT_EQ(answer.value, c.expected);
        // The settings shape only what is reported; the computed figure stays 128 in every case.
        // Context 2 lies beyond the two in use and answers 0.
        EXPECT_EQ(m_plugin->computedLatency(0), 128);
        EXPECT_EQ(m_plugin->latency(2), 0);
        // The wrapper hears of a change only, once per context.
        EXPECT_EQ(latencyCalls().size(), c.expected == atCreation ? 0u : 2u);
        destroy();
    }
}

TEST_F(PluginLatency, WhileProcessingTheInterfaceLatencyWaitsForTheTimer) {
    // The clock stands still, so the block below counts as having just been processed when the
    // latency changes.
    ManualCounter clock;
    Util::setPerformanceCounter(&clock);
    create();
    StereoBuffers buffers(16);
    ASSERT_EQ(processBlock(16, buffers.pointers), HostCallbackOk);

    recorder().latency = 64;
    m_plugin->ElementLatencyChanged(0);
    EXPECT_EQ(m_plugin->latency(0), 64);
    // Context 1 keeps its old value until the scheduled update, and the wrapper is told about
    // context 0 alone.
    EXPECT_EQ(m_plugin->latency(1), 0);
    const std::vector<WrapperCall> calls = latencyCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].context, 0);
    EXPECT_EQ(calls[0].value, 64);

    // What the timer tick does with the pending flag.
    m_plugin->scheduleLatencyUpdate(1);
    EXPECT_EQ(m_plugin->latency(1), 64);
    EXPECT_EQ(latencyCalls().size(), 2u);
}

TEST_F(PluginLatency, AfterALongStopBothContextsAreRecomputedAtOnce) {
    ManualCounter clock;
    Util::setPerformanceCounter(&clock);
    create();
    StereoBuffers buffers(16);
    ASSERT_EQ(processBlock(16, buffers.pointers), HostCallbackOk);
    // With three seconds since the last block, processing counts as stopped, and there is no
    // reason to hold back the update of context 1.
    clock.milliseconds += 3000;

    recorder().latency = 64;
    m_plugin->ElementLatencyChanged(0);
    EXPECT_EQ(m_plugin->latency(0), 64);
    EXPECT_EQ(m_plugin->latency(1), 64);
}

TEST_F(PluginLatency, AProcessingSideReportIsPickedUpAtTheEndOfTheNextBlock) {
    ManualCounter clock;
    Util::setPerformanceCounter(&clock);
    create();
    StereoBuffers buffers(16);
    ASSERT_EQ(processBlock(16, buffers.pointers), HostCallbackOk);

    recorder().latency = 32;
    // The mirror case: context 1 is updated at once, and context 0 catches up only when another
    // block has run.
    m_plugin->ElementLatencyChanged(1);
    EXPECT_EQ(m_plugin->latency(1), 32);
    EXPECT_EQ(m_plugin->latency(0), 0);
    ASSERT_EQ(processBlock(16, buffers.pointers), HostCallbackOk);
    EXPECT_EQ(m_plugin->latency(0), 32);
}

TEST_F(PluginLatency, ElementsTheTransformLeavesOutAreNotCounted) {
    config().secondElement = true;
    config().latencyExcluded = String("Second");
    create();
    recorder().latency = 10;
    // The excluded value is made far larger, so counting it by sum (1010) or by maximum (1000)
    // would both differ from the expected 10.
    transform().set().second->latency = 1000;
    Int32Record answer{-1};
    ASSERT_EQ(call(19, 1, &answer), HostCallbackOk);
    EXPECT_EQ(answer.value, 10);
    EXPECT_EQ(m_plugin->latency(0), 10);
}

} // namespace
} // namespace PluginTest
