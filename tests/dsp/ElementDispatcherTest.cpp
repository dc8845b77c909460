/*
 * Covers the dispatcher's life from registration to destruction. Parameters are first collected by
 * index, then FinishParamRegistration commits them once into the dispatch table, runs the
 * callbacks with the initial values and lists index gaps and duplicate names as text instead of
 * failing. After that, values move between the processing side (0) and the control side (1), by
 * index, by name or through controllers, and change tags decide what the host is told. The
 * controllers live in a set that is made on request and dies with the element.
 */
#include "DispatchTestElement.h"
#include "FakeElementHost.h"

#include "dsp/commands/DispatchTable.h"
#include "dsp/dispatcher/ElementDispatcher.h"
#include "dsp/dispatcher/ElementDispatcherControllerSet.h"
#include "dsp/dispatcher/ElementDispatcherParam.h"
#include "dsp/dispatcher/ElementDispatcherParamEnum.h"
#include "params/ControllerSet.h"

#include "params/BoolParam.h"
#include "params/EnumParam.h"
#include "params/FloatParam.h"

#include "kvbase/util/Trackable.h"

#include <gtest/gtest.h>

#include <boost/variant/get.hpp>

#include <stdexcept>
#include <vector>

namespace {

using DSP::ParamChangeContext;
using DSP::ParamValue;
using DSPTest::DispatchTestElement;
using DSPTest::FakeElementHost;

// A bare dispatcher whose registrations each test makes itself.
class Dispatcher : public DSP::ElementDispatcher {
public:
    explicit Dispatcher(DSP::ElementHost* host)
        : DSP::ElementDispatcher(host, "Bare", 44100.0f, 1, 0, 0, 1) {}
};

class RegistrationTest : public ::testing::Test {
protected:
    FakeElementHost host;
    Dispatcher element{&host};
    float a = -1.0f;
    float b = -1.0f;
    float c = -1.0f;
};

TEST_F(RegistrationTest, DispatchIndicesFollowRegistrationIndicesNotCallOrder) {
    // Index 1 is registered before index 0 on purpose. The commit goes by index, so "First"
    // becomes record 0 although it was registered second.
    element.RegisterFloatParam(1, "Second", {0.0f, 1.0f}, 0.5f, &b);
    element.RegisterFloatParam(0, "First", {0.0f, 1.0f}, 0.25f, &a);
    EXPECT_EQ(a, 0.25f) << "the variable gets its default at registration";
    element.FinishParamRegistration();
    ASSERT_NE(element.GetFloatParamImpl("First"), nullptr);
    EXPECT_EQ(element.GetFloatParamImpl("First")->GetIndex(), 0u);
    EXPECT_EQ(element.GetFloatParamImpl("Second")->GetIndex(), 1u);
    EXPECT_TRUE(element.GetRegistrationProblems().empty());
    EXPECT_EQ(element.GetParameterCount(), 2u);
}

TEST_F(RegistrationTest, AGapShiftsTheLaterParametersAndSkipsTheirActions) {
    int actions = 0;
    // Index 1 is left out. The commit notes the gap and goes on, so "Third", registered as 2,
    // lands in record 1 and gets a second message for the mismatch.
    element.RegisterFloatParam(0, "First", {0.0f, 1.0f}, 0.0f, &a);
    element.RegisterFloatParam(2, "Third", {0.0f, 1.0f}, 0.0f, &c);
    element.AddPostRegistrationAction(0, [&] { actions += 1; });
    element.AddPostRegistrationAction(2, [&] { actions += 100; });
    element.FinishParamRegistration();
    // Running both actions would give 101. The one for index 2 is skipped because its parameter
    // landed elsewhere.
    EXPECT_EQ(actions, 1);
    ASSERT_NE(element.GetFloatParamImpl("Third"), nullptr);
    EXPECT_EQ(element.GetFloatParamImpl("Third")->GetIndex(), 1u) << "registered all the same";
    EXPECT_EQ(
        element.GetRegistrationProblems(),
        (std::vector<String>{"Parameter index 1 has not been registered",
                             "Parameter registration for parameter index 2 returned in the wrong index: 1"}));
}

TEST_F(RegistrationTest, ASecondRecordOfTheSameNameFails) {
    element.RegisterFloatParam(0, "Gain", {0.0f, 1.0f}, 0.0f, &a);
    element.RegisterFloatParam(1, "Gain", {0.0f, 1.0f}, 0.0f, &b);
    element.RegisterFloatParam(2, "Other", {0.0f, 1.0f}, 0.0f, &c);
    element.FinishParamRegistration();
    // The first "Gain" takes record 0, the second is refused, and "Other" therefore lands in
    // record 1 instead of 2. One duplicate thus yields two messages.
    EXPECT_EQ(element.GetParameterCount(), 2u);
    EXPECT_EQ(
        element.GetRegistrationProblems(),
        (std::vector<String>{"Parameter registration for parameter index 1 failed. Was there already a "
                             "parameter with the same ID?",
                             "Parameter registration for parameter index 2 returned in the wrong index: 1"}));
}

TEST_F(RegistrationTest, RegisteringAgainAtAnIndexReplacesTheRecordButKeepsItsInfo) {
    DSP::ParamInfo info;
    info.serializationType = 1;
    // Set before anything is registered at index 0. The info belongs to the index, so it survives
    // both registrations that follow.
    element.SetParamInfo(0, info);
    element.RegisterFloatParam(0, "Old", {0.0f, 1.0f}, 0.0f, &a);
    element.RegisterFloatParam(0, "New", {0.0f, 1.0f}, 0.0f, &b);
    EXPECT_EQ(element.GetParamInfo("Old").serializationType, 1u) << "both names map to the index";
    element.FinishParamRegistration();
    EXPECT_EQ(element.GetParameterCount(), 1u);
    EXPECT_EQ(element.GetFloatParamImpl("Old"), nullptr);
    EXPECT_EQ(element.GetParamInfo("New").serializationType, 1u);
}

TEST_F(RegistrationTest, ParamInfoComesFromThePendingEntryAndThenFromTheImplementation) {
    DSP::ParamInfo info;
    info.units = "dB";
    info.unitCode = 3;
    element.RegisterFloatParam(0, "Gain", {0.0f, 1.0f}, 0.0f, &a);
    element.SetParamInfo(0, info);
    EXPECT_EQ(element.GetParamInfo("Gain").units, "dB");
    element.FinishParamRegistration();
    // Compares addresses: after the commit the reference leads to the implementation's own record,
    // no longer to the pending entry.
    EXPECT_EQ(&element.GetParamInfo("Gain"), element.GetFloatParamImpl("Gain")->GetRegistrationInfo());
    EXPECT_EQ(element.GetParamInfo("Gain").unitCode, 3u);

    // An unknown name does not throw; it yields a record with default fields.
    const DSP::ParamInfo& unknown = element.GetParamInfo("Nothing");
    EXPECT_EQ(unknown.serializationType, 0u);
    EXPECT_TRUE(unknown.units.isNull());
    EXPECT_FALSE(unknown.flag);
    EXPECT_EQ(unknown.unitCode, 25u);
}

TEST_F(RegistrationTest, TheCommitRunsOnceAndAppliesEveryInitialValue) {
    std::vector<float> seen;
    int batches = 0;
    element.RegisterFloatParam(0, "Gain", {0.0f, 1.0f}, 0.75f, &a, [&](float v) { seen.push_back(v); });
    element.FinishParamRegistration();
    // Called exactly once, although the variable already held 0.75 since registration: the commit
    // calls back whether or not the value changes.
    EXPECT_EQ(seen, std::vector<float>{0.75f});

    // Accepted without an exception, yet the second FinishParamRegistration does nothing with it:
    // "Late" is not added, its callback does not run, and Gain's does not run again.
    element.RegisterFloatParam(1, "Late", {0.0f, 1.0f}, 0.0f, &b, [&](float) { batches += 1; });
    element.FinishParamRegistration();
    EXPECT_EQ(element.GetParameterCount(), 1u) << "records after the commit are never committed";
    EXPECT_EQ(batches, 0);
    EXPECT_EQ(seen.size(), 1u);
}

// An element that needs scratch memory of its own in every block.
class HungryDispatcher : public Dispatcher {
public:
    using Dispatcher::Dispatcher;

protected:
    unsigned GetExtraProcessingMemoryBytes() override { return 4096; }
};

TEST(EmptyRegistrationTest, AnEmptyCommitStillReservesTheElementsMemory) {
    FakeElementHost host;
    HungryDispatcher element(&host);
    // Construction reserves nothing. A base constructor could not reach the override anyway, so
    // the size is taken up in FinishParamRegistration, even with no parameters to commit.
    EXPECT_EQ(host.reservedBytes.load(), 0u);
    element.FinishParamRegistration();
    EXPECT_EQ(element.GetParameterCount(), 0u);
    EXPECT_TRUE(element.GetRegistrationProblems().empty());
    EXPECT_EQ(host.reservedBytes.load(), 4096u);
}

TEST_F(RegistrationTest, ANullVariableIsRefused) {
    // Thrown by the registration call itself, before any commit.
    EXPECT_THROW(element.RegisterFloatParam(0, "Gain", {0.0f, 1.0f}, 0.0f, nullptr), std::invalid_argument);
}

class DispatcherTest : public ::testing::Test, public Trackable {
protected:
    FakeElementHost host;
    DispatchTestElement element{&host};
};

TEST_F(DispatcherTest, CommitStoresDefaultsAndCallsTheProcessingCallbacks) {
    // The element's fields start as 99, 99 and false, none of them a default, so these values show
    // that registration and commit wrote them.
    EXPECT_EQ(element.state, 0u);
    EXPECT_EQ(element.gain, 0.0f);
    EXPECT_TRUE(element.enabled);
    EXPECT_EQ(element.stateCalls, std::vector<unsigned>{0u});
    EXPECT_EQ(element.gainCalls, std::vector<float>{0.0f});
    EXPECT_EQ(element.enabledCalls, std::vector<bool>{true});
    EXPECT_EQ(element.GetParameterCount(), 3u);
    const DSP::ElementDispatcherParamEnum* state = element.GetEnumParamImpl("Monitor State");
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->GetIndex(), DispatchTestElement::kStateIndex);
    EXPECT_EQ(state->GetValueName(2), "Connected");
    // The lookups are typed: a name registered as another type gives null, just as an unknown one
    // does.
    EXPECT_EQ(element.GetFloatParamImpl("Monitor State"), nullptr);
    EXPECT_EQ(element.GetBoolParamImpl("Gain"), nullptr);
}

TEST_F(DispatcherTest, PostFromProcessingClampsAndCallsOnlyOnAChange) {
    element.stateCalls.clear();
    // 7 is cut to the range's end, 5, so the callback sees 5, and posting 5 afterwards counts as
    // no change.
    element.PostParamValueFromProcessing(0, DispatchTestElement::kStateIndex, 7);
    EXPECT_EQ(element.state, 5u);
    EXPECT_EQ(element.stateCalls, std::vector<unsigned>{5u});
    EXPECT_EQ(host.refreshRequests.load(), 2u) << "one at the commit, one now";

    element.PostParamValueFromProcessing(0, DispatchTestElement::kStateIndex, 5);
    EXPECT_EQ(element.stateCalls.size(), 1u);

    // An index past the end and a parameter that is not enumerated are
    // ignored.
    element.PostParamValueFromProcessing(0, 9, 1);
    element.PostParamValueFromProcessing(0, DispatchTestElement::kGainIndex, 1);
    EXPECT_EQ(element.gain, 0.0f);
}

TEST_F(DispatcherTest, AProcessingSideChangeReachesTheControllerAtTheNextUpdate) {
    Controller::EnumParam* controller = element.GetEnumController("Monitor State");
    ASSERT_NE(controller, nullptr);
    std::vector<unsigned> heard;
    controller->valueChanged->connect([&](const unsigned& v) { heard.push_back(v); }, trackableInternals());

    element.PublishState(3);
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(controller->getValue(), 0u);

    element.UpdateControllers();
    EXPECT_EQ(heard, std::vector<unsigned>{3u});
    EXPECT_EQ(controller->getValue(), 3u);
    EXPECT_EQ(host.CountRecords(FakeElementHost::Event::ValueChanged, "Monitor State"), 1u);
    EXPECT_EQ(host.CountRecords(FakeElementHost::Event::BeginGesture, "Monitor State"), 0u);

    element.UpdateControllers();
    EXPECT_EQ(heard.size(), 1u) << "nothing new, nothing announced";
}

TEST_F(DispatcherTest, AChangeMadeInsideACallbackCarriesTheTagOfTheChangeBeingApplied) {
    element.republish = true;
    element.republishState = 4;
    // A change from the host (tag {1, 0}) applied on the processing side.
    element.GetDispatchTable().setValue(DispatchTestElement::kGainIndex, 0, ParamValue(-6.0f), {1, 0});
    // Writing Gain runs OnGain, which publishes state 4 while the Gain change is still being
    // applied. The nested change takes over the tag {1, 0} in place of the {0, 0} it would have
    // outside a callback.
    EXPECT_EQ(element.state, 4u);
    EXPECT_EQ(element.GetDispatchTable().entry<unsigned int>(0)->GetLastProcessingContext(),
              (ParamChangeContext{1, 0}));
    element.UpdateControllers();
    // The update polls state 4, but its tag marks it as coming from the host, so no ValueChanged
    // is sent. The same kind of change with tag {0, 0} is reported.
    EXPECT_EQ(host.CountRecords(FakeElementHost::Event::ValueChanged, "Monitor State"), 0u)
        << "the host is not told about its own change";

    // Outside any callback the tag is {0, side}.
    element.republish = false;
    element.PublishState(1);
    EXPECT_EQ(element.GetDispatchTable().entry<unsigned int>(0)->GetLastProcessingContext(),
              (ParamChangeContext{0, 0}));
}

TEST_F(DispatcherTest, ValuesByNameKeepTheirTypes) {
    // The first argument selects the side. The value comes back in the type of the parameter, and
    // an unknown name gives the float 0.
    EXPECT_EQ(element.GetParameterValue(0, "Gain"), ParamValue(0.0f));
    EXPECT_EQ(element.GetParameterValue(1, "Enabled"), ParamValue(true));
    EXPECT_EQ(element.GetParameterValue(1, "Monitor State"), ParamValue(0u));
    const ParamValue unknown = element.GetParameterValue(1, "Nothing");
    EXPECT_EQ(unknown.which(), 0);
    EXPECT_EQ(boost::get<float>(unknown), 0.0f);

    host.StopProcessing();
    element.SetParameterValue(1, "Gain", ParamValue(true)); // wrong type: ignored
    element.SetParameterValue(1, "Nothing", ParamValue(1.0f));
    // Either call above would have posted a command if accepted, so a count of 0 shows that both
    // were dropped before the mailbox.
    EXPECT_EQ(host.PostedCount(), 0u);
    element.SetParameterValue(1, "Gain", ParamValue(-3.0f));
    EXPECT_EQ(element.GetParameterValue(1, "Gain"), ParamValue(-3.0f));
    EXPECT_EQ(host.CountRecords(FakeElementHost::Event::ValueChanged, "Gain"), 1u);

    // A bool getter on the float Gain answers false and does not convert -3 to true.
    EXPECT_FALSE(element.GetBoolParamValue(1, "Gain"));
    EXPECT_EQ(element.GetFloatParamValue(1, "Gain"), -3.0f);
    const DSP::ElementParamHandle missing = element.GetParamHandle("Nothing");
    // boost::get on a reference throws when the variant holds something else, so the alternative
    // is checked first. The handle for a missing name is a float one that reads 0.
    ASSERT_EQ(missing.which(), 0);
    EXPECT_EQ(boost::get<DSP::ElementParam<float>>(missing).GetValue(0), 0.0f);
}

TEST_F(DispatcherTest, HandlesCompareByElementAndName) {
    const DSP::ElementParamHandle first = element.GetParamHandle("Gain");
    const DSP::ElementParamHandle second = element.GetParamHandle("Gain");
    const auto& a = boost::get<DSP::ElementParam<float>>(first);
    EXPECT_TRUE(a == boost::get<DSP::ElementParam<float>>(second));
    EXPECT_TRUE(a.Matches(&element, "Gain"));
    EXPECT_FALSE(a.Matches(&element, "Enabled"));
    // A default-made handle refers to no element, so it differs from the one for Gain.
    EXPECT_FALSE(a == DSP::ElementParam<float>());
}

TEST_F(DispatcherTest, TheControllerSetCachesOneControllerPerNameAndType) {
    Controller::ControllerSet* set = element.GetControllerSet();
    EXPECT_EQ(set, element.GetControllerSet());

    Controller::FloatParam* gain = set->GetFloatController("Gain");
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(set->GetFloatController("Gain"), gain);

    EXPECT_EQ(set->GetBoolController("Monitor State"), nullptr);
    EXPECT_NE(set->GetEnumController("Monitor State"), nullptr);
    // Asked before and after the enum controller exists: the failed first request does not stop
    // the right type from being made, and the cached enum controller is not handed out under the
    // wrong type.
    EXPECT_EQ(set->GetBoolController("Monitor State"), nullptr);
    EXPECT_EQ(set->GetBoolController("Nothing"), nullptr);
    EXPECT_EQ(set->GetFloatController("Nothing"), nullptr);
    EXPECT_EQ(set->GetEnumController("Nothing"), nullptr);
    EXPECT_EQ(element.GetBoolController("Enabled"), set->GetBoolController("Enabled"));
}

// A controller set that asks its element for the controller set while it is
// being made.
class GreedyElement : public Dispatcher {
public:
    using Dispatcher::Dispatcher;
    int created = 0;
    bool greedy = true;
    // GetControllerSet calls this when it has no set yet. When greedy, the nested request throws
    // before it can get here again, so created counts one call per attempt.
    std::unique_ptr<Controller::ControllerSet> CreateControllerSet() override {
        created += 1;
        if (greedy)
            GetControllerSet();
        return DSP::ElementDispatcher::CreateControllerSet();
    }
};

TEST(ControllerSetCreationTest, ARecursiveRequestThrowsAndLeavesNoSetHalfMade) {
    FakeElementHost host;
    GreedyElement element(&host);
    try {
        element.GetControllerSet();
        FAIL() << "no exception";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(),
                     "Calling ElementDispatcher::GetControllerSet() recursively. Make sure your custom "
                     "controller set's constructor does not call through to GetControllerSet()!");
    }
    EXPECT_EQ(element.created, 1);

    // The failed attempt must leave no trace of a creation in progress, or this plain request
    // would throw as well.
    element.greedy = false;
    Controller::ControllerSet* set = element.GetControllerSet();
    EXPECT_NE(set, nullptr);
    EXPECT_EQ(element.GetControllerSet(), set);
    EXPECT_EQ(element.created, 2) << "made once, on the first request that succeeds";
}

TEST(ControllerSetLifetimeTest, DestroyingTheElementDestroysItsControllers) {
    FakeElementHost host;
    // The observer and the flag are declared outside the block so that they outlive the element;
    // the signal fires while the element is being destroyed.
    Trackable observer;
    bool destroyed = false;
    {
        DispatchTestElement element(&host);
        Controller::FloatParam* gain = element.GetFloatController("Gain");
        ASSERT_NE(gain, nullptr);
        gain->destructionSignal->connect([&] { destroyed = true; }, observer.trackableInternals());
    }
    EXPECT_TRUE(destroyed);
}

} // namespace
