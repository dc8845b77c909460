/*
 * Checks how named, persistent parameters follow the controllers registered under their keys.
 * Registering a controller attaches it as the target; registering null for a known key detaches
 * it, and the persistent parameter then answers from a fallback until the next target comes. Tests
 * hold on to the persistent parameter's pointer across attaches, detaches and target deaths, then
 * compare its state and the shared event log with what they expect. The targets are local fakes,
 * so ending their lifetime early exercises a different path from detaching them first.
 */
#include "ParamTestSupport.h"

#include "params/BoolParamMemory.h"
#include "params/EnumParamMemory.h"
#include "params/FloatParamMemory.h"
#include "params/GrabbedParamHandle.h"
#include "params/PersistentFloatParam.h"
#include "params/PersistentParamsHolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace {

using namespace ParamTestSupport;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Stand-ins for the element-bound controllers: memory parameters that log
// their brackets and answer an identity.
template <typename Base>
class FakeController : public Recording<Base> {
public:
    // The prefix is set only after the base is built, and it ends in a space so that a controller
    // named "level" logs "level begin".
    template <typename... Args>
    FakeController(EventLog& log, const char* name, Args&&... args)
        : Recording<Base>(log, std::forward<Args>(args)...)
        , identity(name) {
        this->prefix = std::string(name) + " ";
    }
    // The any holds a String, so a caller has to cast to exactly String to read it.
    boost::any getIdentity() const override { return identity; }
    String identity;
};

using FloatController = FakeController<Controller::FloatParamMemory>;
using EnumController = FakeController<Controller::EnumParamMemory>;
using BoolController = FakeController<Controller::BoolParamMemory>;

class HolderTest : public ::testing::Test {
protected:
    // The any must hold exactly a T*, so T has to be the interface type the holder hands out, not
    // a derived class. The pointer form of any_cast gives null on a missing key or another kind
    // instead of throwing.
    template <typename T>
    T* lookup(const char* key) {
        const boost::any found = holder.valueForKey(key);
        T* const* param = boost::any_cast<T*>(&found);
        return param ? *param : nullptr;
    }

    // Members are destroyed in reverse order: the holder goes first, then the recorder, and the
    // log they may still write to goes last.
    EventLog log;
    SignalRecorder recorder{log};
    Controller::PersistentParamsHolder holder;
};

// The key keeps one parameter object for both controllers, and a value is announced only if the
// switch changes it: 0.5 to 0.5 is silent, 0.5 to 0.75 logs one line.
TEST_F(HolderTest, SecondRegistrationMovesTheSameParameter) {
    struct Case {
        float second;
        bool announces;
    };
    for (const Case c : {Case{0.5f, false}, Case{0.75f, true}}) {
        // Declared before the controllers, so these names outlive both of them in each round.
        Controller::PersistentParamsHolder names;
        FloatController first(log, "first", 0.5f, value_range<float>{0.0f, 1.0f}, "");
        FloatController second(log, "second", c.second, value_range<float>{0.0f, 1.0f}, "");
        names.registerFloatParam("Gain", &first);
        const boost::any before = names.valueForKey("Gain");
        Controller::FloatParam* const param = boost::any_cast<Controller::FloatParam*>(before);
        // The log is shared by both rounds, so what the previous round left has to go before the
        // exact comparison.
        log.clear();
        recorder.watchValue(*param);

        names.registerFloatParam("Gain", &second);
        EXPECT_EQ(boost::any_cast<Controller::FloatParam*>(names.valueForKey("Gain")), param);
        EXPECT_EQ(names.allKeys().size(), 1u);
        EXPECT_EQ(param->getValue(), c.second);
        if (c.announces)
            EXPECT_THAT(log, ElementsAre("value 0.75"));
        else
            EXPECT_THAT(log, IsEmpty());
    }
}

// The first registration fixes the kind of a key. The bool controller is dropped without replacing
// or detaching the float one, so the value is still 0.5.
TEST_F(HolderTest, RegistrationOfAnotherKindIsIgnored) {
    FloatController level(log, "level", 0.5f, value_range<float>{0.0f, 1.0f}, "");
    BoolController flag(log, "flag", true);
    holder.registerFloatParam("Gain", &level);
    holder.registerBoolParam("Gain", &flag);
    const boost::any found = holder.valueForKey("Gain");
    EXPECT_NE(boost::any_cast<Controller::FloatParam*>(&found), nullptr);
    EXPECT_EQ(boost::any_cast<Controller::BoolParam*>(&found), nullptr);
    EXPECT_EQ(lookup<Controller::FloatParam>("Gain")->getValue(), 0.5f);
}

// A dot in a key has no structure here: "Mode.Left" is found as one name, and its first part alone
// gives an empty any.
TEST_F(HolderTest, KeyPathsAreLookedUpWhole) {
    EnumController mode(log, "mode", 1u, value_range<unsigned int>{0, 2});
    holder.registerEnumParam("Mode.Left", &mode);
    const boost::any found = holder.valueForKeyPath("Mode.Left");
    ASSERT_NE(boost::any_cast<Controller::EnumParam*>(&found), nullptr);
    EXPECT_EQ(boost::any_cast<Controller::EnumParam*>(found)->getValue(), 1u);
    EXPECT_TRUE(holder.valueForKeyPath("Mode").empty());
    EXPECT_TRUE(holder.valueForKey("Absent").empty());
}

// The keys are registered as b, then a, to show that the listing is sorted and not in order of
// registration. One controller may serve two keys.
TEST_F(HolderTest, AllKeysComeInStringOrderAndNullForAnUnknownKeyCreatesNothing) {
    BoolController flag(log, "flag", true);
    holder.registerBoolParam("b", &flag);
    holder.registerBoolParam("a", &flag);
    holder.registerFloatParam("c", nullptr);
    EXPECT_THAT(holder.allKeys(), ElementsAre("a", "b"));
}

// The target's default is the value it was built with, 0.25, and the persistent parameter passes
// it on.
TEST_F(HolderTest, ValuesRangesDefaultsAndIdentityComeFromTheTarget) {
    FloatController level(log, "level", 0.25f, value_range<float>{-1.0f, 1.0f}, "dB");
    holder.registerFloatParam("Gain", &level);
    Controller::FloatParam* param = lookup<Controller::FloatParam>("Gain");
    EXPECT_EQ(param->getValue(), 0.25f);
    EXPECT_EQ(param->getRange(), (value_range<float>{-1.0f, 1.0f}));
    EXPECT_EQ(param->getDefault(), 0.25f);
    EXPECT_EQ(param->getUnits(), "dB");
    EXPECT_EQ(boost::any_cast<String>(param->getIdentity()), "level");

    recorder.watchRange(*param);
    // The value 0.25 lies inside the new range as well, so only the range line is expected. The
    // exact match also shows that registering logged no bracket.
    level.setRange({0.0f, 2.0f});
    EXPECT_THAT(log, ElementsAre("range 0..2"));
}

// The request for 3 is clamped by the target to its maximum of 1, and both signals carry the
// clamped value. The brackets come from the target, which is edited once for the whole call.
TEST_F(HolderTest, SetValueGoesThroughTheTargetInOneBracket) {
    FloatController level(log, "level", 0.5f, value_range<float>{0.0f, 1.0f}, "");
    holder.registerFloatParam("Gain", &level);
    Controller::FloatParam* param = lookup<Controller::FloatParam>("Gain");
    recorder.watchValue(level, "level value");
    recorder.watchValue(*param, "persistent value");

    param->setValue(3.0f);
    EXPECT_EQ(level.getValue(), 1.0f);
    // The persistent parameter connected to the controller first.
    EXPECT_THAT(log, ElementsAre("level begin", "persistent value 1", "level value 1", "level end"));
    EXPECT_FALSE(level.editing);
    EXPECT_FALSE(param->editing);
}

// While the grab is held, the target stays in a single edit. The two sets inside it open no
// brackets of their own, and the second is clamped from 9 to the maximum of 5.
TEST_F(HolderTest, AGestureOnThePersistentParameterHoldsTheTarget) {
    EnumController mode(log, "mode", 0u, value_range<unsigned int>{0, 5});
    holder.registerEnumParam("Mode", &mode);
    Controller::EnumParam* param = lookup<Controller::EnumParam>("Mode");
    {
        // The handle's lifetime is the gesture: leaving the block releases it and ends the edit.
        auto grab = Controller::grabParam<unsigned int>(param);
        EXPECT_TRUE(mode.editing);
        param->setValue(2);
        param->setValue(9);
        EXPECT_EQ(mode.getValue(), 5u);
    }
    EXPECT_FALSE(mode.editing);
    EXPECT_THAT(log, ElementsAre("mode begin", "mode end"));
}

// The targets are moved off their defaults first, so that value and default can be told apart
// after the detach. Bool and enum keep the last value, false and 3, while float returns to its
// default, 0.25 instead of 0.75.
TEST_F(HolderTest, DetachKeepsWhatEachKindPromises) {
    BoolController flag(log, "flag", true);
    flag.setValue(false);
    EnumController mode(log, "mode", 1u, value_range<unsigned int>{1, 3},
                        std::vector<String>{"one", "two", "three"});
    mode.setValue(3);
    FloatController level(log, "level", 0.25f, value_range<float>{-1.0f, 1.0f}, "dB");
    level.setValue(0.75f);
    holder.registerBoolParam("Flag", &flag);
    holder.registerEnumParam("Mode", &mode);
    holder.registerFloatParam("Level", &level);
    Controller::BoolParam* persistentFlag = lookup<Controller::BoolParam>("Flag");
    Controller::EnumParam* persistentMode = lookup<Controller::EnumParam>("Mode");
    Controller::FloatParam* persistentLevel = lookup<Controller::FloatParam>("Level");
    // The setValue calls above logged their brackets, which would spoil the check for an empty log
    // at the end.
    log.clear();
    recorder.watchValue(*persistentFlag, "flag");
    recorder.watchValue(*persistentMode, "mode");
    recorder.watchValue(*persistentLevel, "level");

    // Null for a known key detaches the target but keeps the parameter, so the pointers taken
    // above stay usable.
    holder.registerBoolParam("Flag", nullptr);
    holder.registerEnumParam("Mode", nullptr);
    holder.registerFloatParam("Level", nullptr);

    EXPECT_FALSE(persistentFlag->getValue());
    EXPECT_TRUE(persistentFlag->getDefault());

    EXPECT_EQ(persistentMode->getValue(), 3u);
    EXPECT_EQ(persistentMode->getRange(), (value_range<unsigned int>{1, 3}));
    EXPECT_EQ(persistentMode->getDefault(), 1u);
    // Names are counted from the minimum of the range: with [1, 3], value 1 is "one" and value 2
    // is "two".
    EXPECT_EQ(persistentMode->getValueName(2), "two");

    EXPECT_EQ(persistentLevel->getValue(), 0.25f); // the old default, not the old value
    EXPECT_EQ(persistentLevel->getRange(), (value_range<float>{-1.0f, 1.0f}));
    EXPECT_EQ(persistentLevel->getUnits(), "dB");
    EXPECT_TRUE(persistentLevel->getIdentity().empty());

    EXPECT_THAT(log, IsEmpty()); // a detach announces no value
}

// Destroying an attached target skips the handover a detach makes, so the parameters show the
// fallback's initial state. The targets hold false, 2 and 5 so that they differ from the expected
// true, 0 and 0.
TEST_F(HolderTest, ATargetThatDiesHandsNothingOver) {
    auto flag = std::make_unique<BoolController>(log, "flag", false);
    auto mode = std::make_unique<EnumController>(log, "mode", 2u, value_range<unsigned int>{0, 3});
    auto level = std::make_unique<FloatController>(log, "level", 5.0f, value_range<float>{0.0f, 10.0f}, "");
    holder.registerBoolParam("Flag", flag.get());
    holder.registerEnumParam("Mode", mode.get());
    holder.registerFloatParam("Level", level.get());
    Controller::BoolParam* persistentFlag = lookup<Controller::BoolParam>("Flag");
    Controller::EnumParam* persistentMode = lookup<Controller::EnumParam>("Mode");
    Controller::FloatParam* persistentLevel = lookup<Controller::FloatParam>("Level");
    log.clear();
    recorder.watchValue(*persistentFlag, "flag");
    recorder.watchValue(*persistentMode, "mode");
    recorder.watchValue(*persistentLevel, "level");

    flag.reset();
    mode.reset();
    level.reset();

    EXPECT_TRUE(persistentFlag->getValue());
    EXPECT_TRUE(persistentFlag->getDefault());
    EXPECT_EQ(persistentMode->getValue(), 0u);
    EXPECT_TRUE(persistentMode->getRange().isEmpty());
    EXPECT_EQ(persistentLevel->getValue(), 0.0f);
    EXPECT_EQ(persistentLevel->getRange(), (value_range<float>{0.0f, 1.0f}));
    // All three values did change, yet a target's death announces none of them.
    EXPECT_THAT(log, IsEmpty());
}

// Only a detach writes the fallback. The second target dies while attached, so its 3 in [0, 8] is
// lost and the 0.25 and "Hz" saved from the first one come back.
TEST_F(HolderTest, AnExistingFallbackSurvivesTheNextTargetsDeath) {
    FloatController first(log, "first", 0.25f, value_range<float>{0.0f, 4.0f}, "Hz");
    holder.registerFloatParam("Level", &first);
    holder.registerFloatParam("Level", nullptr); // the fallback: 0.25 in [0, 4]
    auto second = std::make_unique<FloatController>(log, "second", 3.0f, value_range<float>{0.0f, 8.0f}, "");
    holder.registerFloatParam("Level", second.get());
    Controller::FloatParam* param = lookup<Controller::FloatParam>("Level");
    EXPECT_EQ(param->getValue(), 3.0f);
    second.reset();
    EXPECT_EQ(param->getValue(), 0.25f);
    EXPECT_EQ(param->getUnits(), "Hz");
}

// Plays the order of an element's re-setup: detach, destroy the old controllers, build new ones,
// attach. Gain is 0.5 at each stage and stays silent, while the mode goes from 1 to 2.
TEST_F(HolderTest, ReplacingAnElementAnnouncesOnlyChangedValues) {
    auto oldGain = std::make_unique<FloatController>(log, "old", 0.5f, value_range<float>{0.0f, 1.0f}, "");
    auto oldMode = std::make_unique<EnumController>(log, "old", 1u, value_range<unsigned int>{0, 2});
    holder.registerFloatParam("Gain", oldGain.get());
    holder.registerEnumParam("Mode", oldMode.get());
    Controller::FloatParam* gain = lookup<Controller::FloatParam>("Gain");
    Controller::EnumParam* mode = lookup<Controller::EnumParam>("Mode");
    log.clear();
    recorder.watchValue(*gain, "gain");
    recorder.watchValue(*mode, "mode");
    recorder.watchRange(*mode, "mode range");

    holder.registerFloatParam("Gain", nullptr);
    holder.registerEnumParam("Mode", nullptr);
    oldGain.reset();
    oldMode.reset();
    FloatController newGain(log, "new", 0.5f, value_range<float>{0.0f, 1.0f}, "");
    EnumController newMode(log, "new", 2u, value_range<unsigned int>{0, 3});
    holder.registerFloatParam("Gain", &newGain);
    holder.registerEnumParam("Mode", &newMode);

    // Ranges are announced on the detach as well as the attach, even when the detach leaves 0..2
    // unchanged. On the attach the range comes before the value, so a listener knows 0..3 by the
    // time it gets 2.
    EXPECT_THAT(log, ElementsAre("mode range 0..2", "mode range 0..3", "mode 2"));
    newGain.setValue(0.125f);
    // The controller's own bracket lines are in the log too, hence a search for one line and not
    // an exact match.
    EXPECT_THAT(log, ::testing::Contains("gain 0.125"));
}

// Every re-setup detaches the persistent parameter (it mirrors its fallback
// meanwhile) and attaches the new element's controller: the fallback, which
// emits nothing in between, keeps nothing of those turns.
TEST_F(HolderTest, ReplacingTheElementOverAndOverLeavesNothingOnTheFallback) {
    // Derives from the parameter only to reach its fallback and count the slots on three of its
    // signals.
    struct Watched : Controller::PersistentFloatParam {
        using PersistentFloatParam::PersistentFloatParam;
        std::size_t fallbackSlots() const {
            return fallback->valueChanged->slotCount() + fallback->rangeChanged->slotCount() +
                   fallback->destructionSignal->slotCount();
        }
    };
    FloatController first(log, "first", 0.5f, value_range<float>{0.0f, 1.0f}, "");
    FloatController second(log, "second", 0.5f, value_range<float>{0.0f, 1.0f}, "");
    // Declared after both controllers, so it is destroyed while they are still alive.
    Watched param(&first);
    for (int i = 0; i < 1000; ++i) {
        param.attach(nullptr);
        // Starting from the first controller, even rounds attach the second and odd rounds the
        // first, so each attach brings a different target from the one just detached.
        param.attach(i % 2 ? &first : &second);
    }
    // The bound is loose on purpose of growth, not of an exact count: one slot left behind per
    // round would already make 1000.
    EXPECT_LE(param.fallbackSlots(), 48u);
    EXPECT_EQ(param.getValue(), 0.5f);
}

// The handle outlives the parameter it grabbed. Destroying the holder must close the target's edit
// and release the handle, so that resetting the handle afterwards logs no second end.
TEST_F(HolderTest, DestroyingTheHolderDuringAGestureEndsTheTargetsEdit) {
    FloatController level(log, "level", 0.5f, value_range<float>{0.0f, 1.0f}, "");
    auto names = std::make_unique<Controller::PersistentParamsHolder>();
    names->registerFloatParam("Gain", &level);
    auto* param = boost::any_cast<Controller::FloatParam*>(names->valueForKey("Gain"));
    auto grab = Controller::grabParam<float>(param);
    EXPECT_TRUE(level.editing);
    names.reset();
    EXPECT_FALSE(level.editing);
    EXPECT_FALSE(grab->isGrabbed());
    grab.reset();
    EXPECT_THAT(log, ElementsAre("level begin", "level end"));
}

// The first detach saves false in the fallback and the second must overwrite it with true. The
// default stays false, as both controllers were built with it.
TEST_F(HolderTest, BoolFallbackTakesTheLatestValueOnEveryDetach) {
    BoolController first(log, "first", false);
    holder.registerBoolParam("Flag", &first);
    holder.registerBoolParam("Flag", nullptr);
    BoolController second(log, "second", false);
    second.setValue(true);
    holder.registerBoolParam("Flag", &second);
    holder.registerBoolParam("Flag", nullptr);
    EXPECT_TRUE(lookup<Controller::BoolParam>("Flag")->getValue());
    EXPECT_FALSE(lookup<Controller::BoolParam>("Flag")->getDefault());
}

// The range spans every 32-bit value, so copying a name for each would take over four billion
// strings, and the count max - min + 1 would wrap to 0. The detach keeps the value and range but
// no names.
TEST_F(HolderTest, EnumFallbackOfAHugeRangeKeepsNoNames) {
    EnumController wide(log, "wide", 7u, value_range<unsigned int>{0, 0xFFFFFFFFu});
    holder.registerEnumParam("Wide", &wide);
    holder.registerEnumParam("Wide", nullptr);
    Controller::EnumParam* param = lookup<Controller::EnumParam>("Wide");
    EXPECT_EQ(param->getValue(), 7u);
    EXPECT_EQ(param->getRange(), (value_range<unsigned int>{0, 0xFFFFFFFFu}));
    // No names were copied: the value shows as its number.
    EXPECT_EQ(param->getValueName(7), "7");
}

} // namespace
