/*
 * Checks how one parameter value is kept in step between a control side (side 1) and a processing
 * side (side 0). A control-side change is clamped, stored, announced and normally posted as a
 * command, which RecordingMailbox holds until a test executes it; only then do the element's
 * variable and setter see the value. A processing-side change travels the other way: Poll copies
 * it to the control side, and after Notify it has been announced once. The count of commands in
 * flight holds Poll back while a newer control-side value is still on its way.
 */
#include "dsp/commands/DispatchInfo.h"
#include "dsp/commands/DispatcherCommand.h"

#include "kvbase/util/Trackable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using DSP::DispatcherCommand;
using DSP::DispatchInfo;
using DSP::ParamChangeContext;

// Keeps what is posted, so a test decides when the processing side runs.
class RecordingMailbox : public DSP::DSPCommandMailbox {
public:
    void PostCommand(std::unique_ptr<DSP::DSPCommand> command) override {
        commands.push_back(std::move(command));
    }

    // Runs one queued command the way the drain does and hands back its
    // answer.
    bool ExecuteAt(std::size_t i) { return commands.at(i)->Execute(); }

    template <typename T>
    DispatcherCommand<T>& CommandAt(std::size_t i) {
        // at throws on a bad index and the reference cast on another command type, so a wrong
        // access fails the test instead of reading stray memory.
        return dynamic_cast<DispatcherCommand<T>&>(*commands.at(i));
    }

    // Executed commands stay in the list, so the indexes keep their meaning.
    std::vector<std::unique_ptr<DSP::DSPCommand>> commands;
};

// One float record over an element variable with range -1 to 1, recording
// everything that comes out of it.
class FloatRecordTest : public ::testing::Test, public Trackable {
protected:
    FloatRecordTest()
        : record(
              &variable, {-1.0f, 1.0f},
              [this](float v, ParamChangeContext c) {
                  setterValues.push_back(v);
                  setterContexts.push_back(c);
              },
              {}, &mailbox) {
        // The notifier and the signal are recorded apart, as a change from the host reaches only
        // the signal.
        record.SetChangeNotifier([this](float v) { notified.push_back(v); });
        record.GetValueSignal()->connect([this](const float& v) { emitted.push_back(v); },
                                         trackableInternals());
    }

    // variable and mailbox come before record because its constructor takes their addresses;
    // members are destroyed in reverse order, so both outlive it.
    float variable = 0.0f;
    RecordingMailbox mailbox;
    DispatchInfo<float> record;
    std::vector<float> setterValues;
    std::vector<ParamChangeContext> setterContexts;
    std::vector<float> notified;
    std::vector<float> emitted;
};

struct ClampCase {
    float value;
    float stored;
};

class ControlSideClamp : public FloatRecordTest, public ::testing::WithParamInterface<ClampCase> {};

TEST_P(ControlSideClamp, StoresTheClampedValueOnBothSides) {
    const ClampCase c = GetParam();
    // Set takes the side first: 1 is the control side, 0 the processing side. It returns whether
    // the value counts as changed.
    EXPECT_TRUE(record.Set(1, c.value, {0, 1}));
    EXPECT_EQ(record.Get(1), c.stored);
    EXPECT_EQ(variable, 0.0f) << "the element's variable only changes on the processing side";
    ASSERT_EQ(mailbox.commands.size(), 1u);
    // The command carries the clamped value, not the requested one: 3 arrives as 1.
    EXPECT_EQ(mailbox.CommandAt<float>(0).GetValue(), c.stored);
    EXPECT_EQ(record.GetInFlightCount(), 1);
    EXPECT_EQ(emitted, std::vector<float>{c.stored});
    EXPECT_EQ(notified, std::vector<float>{c.stored});

    // Execution writes the variable, calls the setter and lowers the count from 1 to 0.
    EXPECT_FALSE(mailbox.ExecuteAt(0)) << "a dispatcher command makes exactly one trip";
    EXPECT_EQ(variable, c.stored);
    EXPECT_EQ(record.Get(0), c.stored);
    EXPECT_EQ(record.GetInFlightCount(), 0);
    EXPECT_EQ(setterValues, std::vector<float>{c.stored});
    EXPECT_FALSE(record.Poll()) << "a change made on the control side is not reported back";
}

INSTANTIATE_TEST_SUITE_P(InRangeAndOutside, ControlSideClamp,
                         ::testing::Values(ClampCase{0.5f, 0.5f}, ClampCase{3.0f, 1.0f},
                                           ClampCase{-7.0f, -1.0f}, ClampCase{1.0f, 1.0f},
                                           ClampCase{-1.0f, -1.0f}));

TEST_F(FloatRecordTest, SettingTheHeldValueChangesNothing) {
    EXPECT_FALSE(record.Set(1, 0.0f, {0, 1}));
    // -0.0f compares equal to 0.0f, so it is no change either.
    EXPECT_FALSE(record.Set(1, -0.0f, {0, 1}));
    EXPECT_TRUE(mailbox.commands.empty());
    EXPECT_TRUE(emitted.empty());
    EXPECT_TRUE(notified.empty());
    EXPECT_EQ(record.GetInFlightCount(), 0);
}

TEST_F(FloatRecordTest, NaNAlwaysCountsAsAChange) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(record.Set(1, nan, {0, 1}));
    // NaN is unequal to itself, so even the same NaN again is posted. Clamping lets it through, as
    // the last check shows.
    EXPECT_TRUE(record.Set(1, nan, {0, 1}));
    EXPECT_EQ(mailbox.commands.size(), 2u);
    EXPECT_TRUE(std::isnan(record.Get(1)));
}

TEST_F(FloatRecordTest, AChangeFromTheHostIsAnnouncedButNotReportedBack) {
    // The 1 in front of the context marks the host as the origin, so the notifier stays silent.
    EXPECT_TRUE(record.Set(1, 0.25f, {1, 1}));
    EXPECT_EQ(emitted, std::vector<float>{0.25f});
    EXPECT_TRUE(notified.empty());

    // The same rule holds for a processing-side change picked up by polling.
    EXPECT_FALSE(mailbox.ExecuteAt(0));
    // The command has to be executed first, since one still in flight would make Poll hold this
    // change back.
    EXPECT_TRUE(record.Set(0, -0.5f, {1, 0}));
    EXPECT_TRUE(record.Poll());
    record.Notify();
    EXPECT_EQ(emitted, (std::vector<float>{0.25f, -0.5f}));
    EXPECT_TRUE(notified.empty());
}

TEST_F(FloatRecordTest, TwoQueuedChangesAreNeitherLostNorEchoed) {
    EXPECT_TRUE(record.Set(1, 0.25f, {0, 1}));
    EXPECT_TRUE(record.Set(1, 0.75f, {0, 1}));
    ASSERT_EQ(mailbox.commands.size(), 2u);
    EXPECT_EQ(record.GetInFlightCount(), 2);

    EXPECT_FALSE(mailbox.ExecuteAt(0));
    EXPECT_EQ(variable, 0.25f);
    // The variable now differs from the control side's copy, but the second
    // command is still on its way: nothing to report.
    EXPECT_FALSE(record.Poll());
    // Nothing is left for Notify either, so 0.25 does not come back over the newer 0.75.
    EXPECT_FALSE(record.IsPending());

    EXPECT_FALSE(mailbox.ExecuteAt(1));
    EXPECT_EQ(variable, 0.75f);
    EXPECT_EQ(record.Get(1), 0.75f);
    EXPECT_FALSE(record.Poll());
    EXPECT_EQ(emitted, (std::vector<float>{0.25f, 0.75f}));
    EXPECT_EQ(notified, (std::vector<float>{0.25f, 0.75f}));
}

TEST_F(FloatRecordTest, AProcessingSideChangeIsAnnouncedOnceAfterPolling) {
    EXPECT_TRUE(record.Set(0, 0.5f, {0, 0}));
    EXPECT_EQ(variable, 0.5f);
    EXPECT_EQ(setterValues, std::vector<float>{0.5f});
    EXPECT_TRUE(emitted.empty()) << "nothing is emitted from the processing side";
    // The control side keeps its old value until Poll fetches the new one.
    EXPECT_EQ(record.Get(1), 0.0f);

    EXPECT_FALSE(record.Set(0, 0.5f, {0, 0})) << "the same value again calls nothing";
    EXPECT_EQ(setterValues.size(), 1u);

    EXPECT_TRUE(record.Poll());
    EXPECT_EQ(record.Get(1), 0.5f);
    record.Notify();
    EXPECT_EQ(emitted, std::vector<float>{0.5f});
    EXPECT_EQ(notified, std::vector<float>{0.5f});

    EXPECT_FALSE(record.Poll());
    // With no new change, another round of Poll and Notify announces nothing.
    record.Notify();
    EXPECT_EQ(emitted.size(), 1u);
}

TEST_F(FloatRecordTest, InvokeHandsTheCurrentValueToTheSetterWithTheEmptyContext) {
    // Written past Set, so the setter has not seen this value before Invoke passes it on.
    variable = 0.125f;
    record.Invoke();
    ASSERT_EQ(setterValues, std::vector<float>{0.125f});
    EXPECT_EQ(setterContexts.at(0), (ParamChangeContext{0, 0}));
    EXPECT_TRUE(emitted.empty());
}

TEST_F(FloatRecordTest, ACopyHasNothingInFlightAndSharesTheSignal) {
    EXPECT_TRUE(record.Set(1, 0.5f, {0, 1}));
    const DispatchInfo<float> copy(record);
    // The command on its way counts for record alone; the value and the signal are taken over.
    EXPECT_EQ(copy.GetInFlightCount(), 0);
    EXPECT_EQ(copy.GetValueSignal(), record.GetValueSignal());
    EXPECT_EQ(copy.Get(1), 0.5f);
}

TEST(DispatchInfoTest, AControlHandlerTakesThePlaceOfTheCommand) {
    unsigned variable = 0;
    RecordingMailbox mailbox;
    std::vector<unsigned> handled;
    DispatchInfo<unsigned int> record(
        &variable, {0u, 5u}, {}, [&](unsigned v, ParamChangeContext) { handled.push_back(v); }, &mailbox);
    // 9 is clamped to the upper bound of 5 before the handler gets it. The mailbox is there but
    // stays empty, so nothing is in flight.
    EXPECT_TRUE(record.Set(1, 9u, {0, 1}));
    EXPECT_EQ(handled, std::vector<unsigned>{5u});
    EXPECT_TRUE(mailbox.commands.empty());
    EXPECT_EQ(record.GetInFlightCount(), 0);
    EXPECT_EQ(record.Get(1), 5u);
}

TEST(DispatchInfoTest, AFailingSetterStillLowersTheCountOfCommandsInFlight) {
    bool variable = false;
    RecordingMailbox mailbox;
    DispatchInfo<bool> record(
        &variable, {false, true}, [](bool, ParamChangeContext) { throw std::runtime_error("setter failed"); },
        {}, &mailbox);
    EXPECT_TRUE(record.Set(1, true, {0, 1}));
    EXPECT_THROW(mailbox.ExecuteAt(0), std::runtime_error);
    // The variable was stored before the setter threw, and the count fell all the same.
    EXPECT_TRUE(variable);
    EXPECT_EQ(record.GetInFlightCount(), 0);
    // Later processing-side changes still reach the control side.
    EXPECT_THROW(record.Set(0, false, {0, 0}), std::runtime_error);
    // A count left at 1 would keep this change from being reported.
    EXPECT_TRUE(record.Poll());
    EXPECT_FALSE(record.Get(1));
}

TEST(DispatchInfoTest, WithoutAMailboxAControlSideChangeStaysOnTheControlSide) {
    float variable = 0.0f;
    DispatchInfo<float> record(&variable, {0.0f, 1.0f}, {}, {}, nullptr);
    EXPECT_TRUE(record.Set(1, 0.5f, {0, 1}));
    EXPECT_EQ(record.Get(1), 0.5f);
    // A change that cannot be posted must not be counted, or Poll would wait for a command that
    // never runs.
    EXPECT_EQ(record.GetInFlightCount(), 0);
    EXPECT_EQ(variable, 0.0f);
}

TEST(DispatchInfoTest, TheProcessingSideRemembersTheContextOfItsLastChange) {
    unsigned variable = 0;
    std::vector<ParamChangeContext> seen;
    DispatchInfo<unsigned int> record(
        &variable, {0u, 5u}, [&](unsigned, ParamChangeContext c) { seen.push_back(c); }, {}, nullptr);
    EXPECT_TRUE(record.Set(0, 2u, {1, 0}));
    EXPECT_EQ(record.GetLastProcessingContext(), (ParamChangeContext{1, 0}));
    // The value is already 2, so the setter is not called and the new context is dropped.
    EXPECT_FALSE(record.Set(0, 2u, {0, 7}));
    EXPECT_EQ(record.GetLastProcessingContext(), (ParamChangeContext{1, 0}))
        << "an unchanged value keeps the old one";
    EXPECT_EQ(seen, std::vector<ParamChangeContext>{(ParamChangeContext{1, 0})});
}

} // namespace
