/*
 * Tests the parameter classes over memory storage: ranges, defaults, validators, edits,
 * destruction and grab handles. A lone setValue opens an edit, passes the value through the clamp
 * and then the added validators, stores it, announces a real change and closes the edit, even when
 * something throws. While editing is already true, setValue leaves opening and closing to whoever
 * began the gesture. Recording parameters and signal recorders write these steps to one shared
 * log, which tests compare whole, so a missing, doubled or misplaced step shows.
 */
#include "ParamTestSupport.h"

#include "params/BoolParam.h"
#include "params/EnumParam.h"
#include "params/FloatParam.h"
#include "params/GrabbedParamHandle.h"
#include "params/ParamMemoryStorage.h"
#include "params/StringParam.h"
#include "params/value_range.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <type_traits>

namespace {

using namespace ParamTestSupport;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// The argument's type picks the storage type, so an enum parameter needs memory(0u): a plain 0
// would make storage for int, which does not fit.
template <typename T>
std::unique_ptr<Controller::ParamStorage<T>> memory(T value) {
    return std::make_unique<Controller::ParamMemoryStorage<T>>(value);
}

// Exposes the protected layer fields for the checks that need them.
template <typename Base>
class Exposed : public Base {
public:
    using Base::Base;
    using Base::hasDefault;
};

// ---- value_range ----

TEST(ValueRangeTest, EmptyRangesAreEqualAndOthersCompareFieldByField) {
    struct Case {
        value_range<float> a;
        value_range<float> b;
        bool equal;
    };
    const Case cases[] = {
        {{1.0f, 0.0f}, {5.0f, -5.0f}, true}, // both empty
        {{nan, 1.0f}, {1.0f, 0.0f}, true},   // a NaN bound makes a range empty
        {{0.0f, 1.0f}, {0.0f, 1.0f}, true},  {{0.0f, 1.0f}, {0.0f, 2.0f}, false},
        {{0.0f, 1.0f}, {1.0f, 0.0f}, false}, {{2.0f, 2.0f}, {2.0f, 2.0f}, true}, // one value is not empty
    };
    for (const Case& c : cases) {
        // Compared both ways round, since the rule that empty ranges are equal must not depend on
        // which side is empty.
        EXPECT_EQ(c.a == c.b, c.equal) << c.a.min << ".." << c.a.max << " vs " << c.b.min << ".." << c.b.max;
        EXPECT_EQ(c.b == c.a, c.equal);
    }
    // A default range has its minimum above its maximum; that alone marks it empty, with no
    // separate flag.
    const value_range<float> fresh;
    EXPECT_TRUE(fresh.isEmpty());
    EXPECT_EQ(fresh.min, 1.0f);
    EXPECT_EQ(fresh.max, 0.0f);
}

TEST(ValueRangeTest, ValueCountCoversTheFullUnsignedRange) {
    EXPECT_EQ(valueCount(value_range<unsigned int>{2, 4}), 3u);
    EXPECT_EQ(valueCount(value_range<unsigned int>{7, 7}), 1u);
    EXPECT_EQ(valueCount(value_range<unsigned int>{1, 0}), 0u);
    // This range has 2^32 values, one more than a 32-bit unsigned can count. Worked out in 32
    // bits, max - min + 1 would wrap to 0 and look like an empty range.
    EXPECT_EQ(valueCount(value_range<unsigned int>{0, 0xFFFFFFFFu}), 0x100000000ull);
}

// ---- range clamp ----

struct FloatClampCase {
    value_range<float> range;
    float input;
    float stored;
};

class FloatClampTest : public ::testing::TestWithParam<FloatClampCase> {};

TEST_P(FloatClampTest, SetValueStoresTheClampedValue) {
    const FloatClampCase& c = GetParam();
    // Starts at -100, a value no case expects, so a set that did nothing could not pass.
    Controller::FloatParam param(memory(-100.0f));
    param.setRange(c.range);
    param.setValue(c.input);
    // NaN is unequal to itself, so EXPECT_EQ would fail even on the right result.
    if (std::isnan(c.stored))
        EXPECT_TRUE(std::isnan(param.getValue()));
    else
        EXPECT_EQ(param.getValue(), c.stored);
}

// The results fit a clamp that tests the lower bound first. In {0, 10}, 10.5 becomes 10; in the
// empty {1, 0}, 0.5 is below 1 and becomes 1, while 7 passes that test and is then cut to 0. NaN
// fails both comparisons and goes through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Ranges, FloatClampTest,
    ::testing::Values(FloatClampCase{{0.0f, 10.0f}, -1.0f, 0.0f}, FloatClampCase{{0.0f, 10.0f}, 0.0f, 0.0f},
                      FloatClampCase{{0.0f, 10.0f}, 3.5f, 3.5f}, FloatClampCase{{0.0f, 10.0f}, 10.0f, 10.0f},
                      FloatClampCase{{0.0f, 10.0f}, 10.5f, 10.0f}, FloatClampCase{{0.0f, 10.0f}, -inf, 0.0f},
                      FloatClampCase{{0.0f, 10.0f}, inf, 10.0f}, FloatClampCase{{0.0f, 10.0f}, nan, nan},
                      // The empty range every parameter starts with:
                      // below 1 becomes 1, anything else 0.
                      FloatClampCase{{1.0f, 0.0f}, 0.5f, 1.0f}, FloatClampCase{{1.0f, 0.0f}, -3.0f, 1.0f},
                      FloatClampCase{{1.0f, 0.0f}, 1.0f, 0.0f}, FloatClampCase{{1.0f, 0.0f}, 7.0f, 0.0f},
                      FloatClampCase{{1.0f, 0.0f}, nan, nan}));

TEST(ParamClampTest, FreshRangeLayersStartEmpty) {
    // The 9 handed to the storage is not clamped at construction; only the sets below are.
    Controller::EnumParam choice(memory(9u));
    EXPECT_TRUE(choice.getRange().isEmpty());
    choice.setValue(0);
    EXPECT_EQ(choice.getValue(), 1u);
    choice.setValue(5);
    EXPECT_EQ(choice.getValue(), 0u);

    Controller::FloatParam level(memory(9.0f));
    EXPECT_EQ(level.getRange().min, 1.0f);
    EXPECT_EQ(level.getRange().max, 0.0f);

    // For bool the empty range runs from true to false, so the clamp turns each value into its
    // opposite: false lies below the minimum and true above the maximum. A parameter built
    // directly on this layer needs a range before its first set.
    Controller::DefaultParam<bool> bare(memory(false));
    bare.setValue(false);
    EXPECT_TRUE(bare.getValue());
    bare.setValue(true);
    EXPECT_FALSE(bare.getValue());
}

TEST(ParamClampTest, BoolParamNeverLeavesFalseTrue) {
    // Sets its own range of {false, true}, which lets both values through and avoids the reversal
    // seen on the bare layer.
    Controller::BoolParam flag(memory(false));
    EXPECT_EQ(flag.getRange(), (value_range<bool>{false, true}));
    flag.setValue(true);
    EXPECT_TRUE(flag.getValue());
    flag.setValue(false);
    EXPECT_FALSE(flag.getValue());
}

TEST(ParamClampTest, RangeChangeKeepsTheValueUntilTheNextSet) {
    EventLog log;
    SignalRecorder recorder(log);
    Controller::FloatParam param(memory(0.0f));
    param.setRange({0.0f, 10.0f});
    // Set before the recorder starts watching, so the log holds only what the range changes and
    // the later set cause.
    param.setValue(8.0f);
    recorder.watchValue(param);
    recorder.watchRange(param);

    param.setRange({0.0f, 5.0f});
    EXPECT_EQ(param.getValue(), 8.0f);
    param.setRange({0.0f, 5.0f}); // unchanged, announced all the same
    // The value is already 8, but the set passes through the new range and so stores and announces
    // 5.
    param.setValue(8.0f);
    EXPECT_EQ(param.getValue(), 5.0f);
    EXPECT_THAT(log, ElementsAre("range 0..5", "range 0..5", "value 5"));
}

TEST(ParamClampTest, DefaultIsStoredUnclampedAndClampedOnReset) {
    EventLog log;
    SignalRecorder recorder(log);
    Recording<Controller::FloatParam> param(log, memory(1.0f));
    param.setRange({0.0f, 10.0f});
    recorder.watchValue(param);
    recorder.watchDefault(param);

    param.setDefault(20.0f);
    EXPECT_EQ(param.getDefault(), 20.0f);
    // A reset runs as an ordinary edit, with its bracket and clamp: the default of 20 arrives as
    // 10, while getDefault still answers 20.
    param.resetToDefault();
    EXPECT_EQ(param.getValue(), 10.0f);
    EXPECT_THAT(log, ElementsAre("default 20", "begin", "value 10", "end"));
}

// ---- the edit protocol ----

class EditProtocolTest : public ::testing::Test {
protected:
    EditProtocolTest() {
        param.setRange({0.0f, 10.0f});
        // Added first, so in each test its "validate" line shows the value as the clamp left it,
        // before validators added later.
        param.addLoggingValidator();
        recorder.watchValue(param);
    }

    // Declared first because the recorder and the parameter both write to it; members die in
    // reverse order, so the log outlives them.
    EventLog log;
    SignalRecorder recorder{log};
    Recording<Controller::FloatParam> param{log, memory(0.0f)};
};

TEST_F(EditProtocolTest, LoneSetValueBracketsValidatorsAndStore) {
    param.setValue(12.0f);
    // The logging validator runs after the range clamp, which came first.
    EXPECT_THAT(log, ElementsAre("begin", "validate 10", "value 10", "end"));
    EXPECT_FALSE(param.editing);

    log.clear();
    // A repeated value still opens an edit and runs the validators; only the announcement is
    // missing, since nothing changed.
    param.setValue(10.0f);
    EXPECT_THAT(log, ElementsAre("begin", "validate 10", "end"));
}

TEST_F(EditProtocolTest, SetValueInsideAGestureOpensNoBracket) {
    // Setting the flag by hand plays the part of a gesture in progress, so no "begin" or "end" may
    // appear.
    param.editing = true;
    param.setValue(3.0f);
    param.setValue(4.0f);
    EXPECT_THAT(log, ElementsAre("validate 3", "value 3", "validate 4", "value 4"));
    EXPECT_TRUE(param.editing);
}

TEST_F(EditProtocolTest, SetValueFromAValueSlotJoinsTheOpenEdit) {
    // Dies at the end of the test, before the fixture's parameter, and takes the connection with
    // it.
    Trackable slotOwner;
    param.valueChanged->connect(
        [this](const float& value) {
            // The condition ends the recursion: the inner set of 4 calls this slot again, which
            // then does nothing. As the outer edit is still open, the inner set adds no bracket.
            if (value == 3.0f)
                param.setValue(4.0f);
        },
        slotOwner.trackableInternals());
    param.setValue(3.0f);
    EXPECT_THAT(log, ElementsAre("begin", "validate 3", "value 3", "validate 4", "value 4", "end"));
    EXPECT_EQ(param.getValue(), 4.0f);
    EXPECT_FALSE(param.editing);
}

TEST_F(EditProtocolTest, ValidatorsRunInInsertionOrderOnTheSameCopy) {
    // Each validator gets the value by reference, so the next one sees the doubled 8. Returning
    // false does not veto the set.
    param.addValidator([](float& value) {
        value = value * 2.0f;
        return false; // the result is not used
    });
    param.addLoggingValidator();
    param.setValue(4.0f);
    EXPECT_THAT(log, ElementsAre("begin", "validate 4", "validate 8", "value 8", "end"));
}

TEST_F(EditProtocolTest, AnEmptyValidatorThrowsAndTheEditIsClosed) {
    // An empty function throws when it is called, here after the logging validator and before the
    // store, so the value stays 0 and yet "end" is logged.
    param.addValidator({});
    EXPECT_THROW(param.setValue(4.0f), std::bad_function_call);
    EXPECT_THAT(log, ElementsAre("begin", "validate 4", "end"));
    EXPECT_FALSE(param.editing);
    EXPECT_EQ(param.getValue(), 0.0f);
}

TEST_F(EditProtocolTest, AThrowingSlotLeavesNoEditOpen) {
    Trackable slotOwner;
    // Throws later than a validator would, during the announcement, when the new value is already
    // in the storage; the edit must close all the same.
    param.valueChanged->connect([](const float&) { throw std::runtime_error("slot failed"); },
                                slotOwner.trackableInternals());
    EXPECT_THROW(param.setValue(4.0f), std::runtime_error);
    EXPECT_FALSE(param.editing);
    EXPECT_EQ(log.back(), "end");
}

TEST_F(EditProtocolTest, AThrowingValidatorInsideAGestureLeavesTheGestureOpen) {
    param.addValidator({});
    param.editing = true;
    EXPECT_THROW(param.setValue(4.0f), std::bad_function_call);
    // This set did not open the gesture, so it must not close it on the way out either.
    EXPECT_TRUE(param.editing);
    EXPECT_THAT(log, ElementsAre("validate 4"));
}

// The same protocol for each of the four value types.
template <typename ParamType, typename T>
struct Kind {
    using Param = ParamType;
    using Value = T;
};

template <typename K>
class EditOrderTest : public ::testing::Test {};

using Kinds = ::testing::Types<Kind<Controller::BoolParam, bool>, Kind<Controller::EnumParam, unsigned int>,
                               Kind<Controller::FloatParam, float>, Kind<Controller::StringParam, String>>;
TYPED_TEST_SUITE(EditOrderTest, Kinds);

// Pairs with secondValue: the two differ for each type, so moving from one to the other is a real
// change.
template <typename T>
T firstValue() {
    if constexpr (std::is_same_v<T, String>)
        return String("a");
    else
        return T(0);
}
template <typename T>
T secondValue() {
    if constexpr (std::is_same_v<T, String>)
        return String("b");
    else
        return T(1);
}

TYPED_TEST(EditOrderTest, BracketValidateStoreAnnounceInOrder) {
    using T = typename TypeParam::Value;
    EventLog log;
    SignalRecorder recorder(log);
    Recording<typename TypeParam::Param> param(log, memory(firstValue<T>()));
    // The range starts empty and would distort the values, so numeric kinds need {0, 1} first. A
    // string parameter has no range to set.
    if constexpr (!std::is_same_v<T, String>)
        param.setRange({T(0), T(1)});
    param.addLoggingValidator();
    recorder.watchValue(param);
    const std::string second = text(secondValue<T>());

    // Of the three sets below, the first changes the value, the second repeats it and so logs no
    // "value", and the third runs inside a gesture and so logs no bracket.
    param.setValue(secondValue<T>());
    param.setValue(secondValue<T>());
    param.editing = true;
    param.setValue(firstValue<T>());
    EXPECT_THAT(log, ElementsAre("begin", "validate " + second, "value " + second, "end", "begin",
                                 "validate " + second, "end", "validate " + text(firstValue<T>()),
                                 "value " + text(firstValue<T>())));
}

// ---- what the plain classes answer ----

TEST(PlainParamTest, BaseAnswersOfTheConcreteClasses) {
    Controller::EnumParam choice(memory(0u));
    EXPECT_EQ(choice.getValueName(12), "12");
    EXPECT_EQ(choice.getValueName(0), "0");
    // The largest 32-bit unsigned value; formatting it as signed would give "-1".
    EXPECT_EQ(choice.getValueName(4294967295u), "4294967295");

    Controller::FloatParam level(memory(0.0f));
    EXPECT_EQ(level.getUnits(), "");
    // Empty and null are different answers: a parameter without units gives an empty text that is
    // not null.
    EXPECT_FALSE(level.getUnits().isNull());
    EXPECT_FALSE(level.getFlag());
    EXPECT_TRUE(level.getIdentity().empty());
    EXPECT_FALSE(level.editing);
    EXPECT_EQ(level.getName(), "Param");
}

TEST(PlainParamTest, StringParamHasNoRangeAndANullDefault) {
    EventLog log;
    SignalRecorder recorder(log);
    Exposed<Controller::StringParam> text(memory(String("start")));
    recorder.watchValue(text);
    EXPECT_TRUE(text.getDefault().isNull());
    // The null default counts as none; hasDefault turns true only with setDefault.
    EXPECT_FALSE(text.hasDefault);

    text.setValue("anything at all, \xE2\x82\xAC");
    EXPECT_EQ(text.getValue(), "anything at all, \xE2\x82\xAC");
    text.setDefault("fallback");
    EXPECT_TRUE(text.hasDefault);
    // The reset goes through the value signal like a set, so the log ends with the fallback.
    text.resetToDefault();
    EXPECT_EQ(text.getValue(), "fallback");
    EXPECT_THAT(log, ElementsAre("value 'anything at all, \xE2\x82\xAC'", "value 'fallback'"));
}

TEST(PlainParamTest, NumericDefaultsStartAtZeroWithoutHasDefault) {
    Exposed<Controller::FloatParam> level(memory(3.0f));
    // The default does not come from the storage: it is 0 although the value started at 3.
    EXPECT_EQ(level.getDefault(), 0.0f);
    EXPECT_FALSE(level.hasDefault);
    Exposed<Controller::EnumParam> choice(memory(3u));
    EXPECT_EQ(choice.getDefault(), 0u);
    Exposed<Controller::BoolParam> flag(memory(true));
    EXPECT_FALSE(flag.getDefault());
    flag.setDefault(true);
    EXPECT_TRUE(flag.hasDefault);
}

// ---- destruction ----

// A storage that notes its own deletion.
class LoggedStorage : public Controller::ParamMemoryStorage<float> {
public:
    explicit LoggedStorage(EventLog& eventLog)
        : ParamMemoryStorage<float>(0.0f)
        , log(eventLog) {}
    // Logs from the derived destructor, so the entry marks the start of the storage's deletion.
    ~LoggedStorage() override { log.push_back("storage deleted"); }
    EventLog& log;
};

TEST(ParamDestructionTest, DestructionSignalComesOnceAfterTheStorageIsGone) {
    EventLog log;
    SignalRecorder recorder(log);
    auto param = std::make_unique<Controller::FloatParam>(std::make_unique<LoggedStorage>(log));
    recorder.watchDestruction(*param);
    // By the time the destruction signal reaches its slots the storage is gone, so a slot must not
    // ask for the value any more.
    param.reset();
    EXPECT_THAT(log, ElementsAre("storage deleted", "destroyed"));
}

TEST(ParamDestructionTest, StorageConnectionEndsWithTheParameter) {
    // A storage that outlives its parameter must not reach the dead
    // parameter through the forwarding slot.
    auto storage = std::make_unique<Controller::ParamMemoryStorage<float>>(0.0f);
    // Valid only while the parameter lives, since the storage is about to move into it; it is used
    // once, to fetch the signal.
    Controller::ParamMemoryStorage<float>* raw = storage.get();
    auto param = std::make_unique<Controller::FloatParam>(std::move(storage));
    // Shared ownership keeps the signal alive after the storage has been deleted with its
    // parameter, which makes the late emit possible.
    std::shared_ptr<Signal<const float&>> storageSignal = raw->valueChanged;
    param.reset();
    // The parameter's forwarding slot must be disconnected by now, or it would run on a deleted
    // object.
    EXPECT_NO_THROW(storageSignal->emit(0.5f));
}

// ---- grab handles ----

TEST(GrabbedParamHandleTest, AGestureBracketsEveryValueOnce) {
    EventLog log;
    SignalRecorder recorder(log);
    Recording<Controller::FloatParam> param(log, memory(0.0f));
    param.setRange({0.0f, 1.0f});
    recorder.watchValue(param);

    // The handle opens the edit, so the two sets below find editing true and add no bracket of
    // their own. Releasing it logs the single "end".
    auto handle = Controller::grabParam(&param);
    EXPECT_TRUE(param.editing);
    EXPECT_TRUE(handle->isGrabbed());
    param.setValue(0.25f);
    param.setValue(0.5f);
    handle.reset();
    EXPECT_FALSE(param.editing);
    EXPECT_THAT(log, ElementsAre("begin", "value 0.25", "value 0.5", "end"));
}

TEST(GrabbedParamHandleTest, AParameterThatDiesDuringTheGestureIsLeftAlone) {
    EventLog log;
    auto param = std::make_unique<Recording<Controller::BoolParam>>(log, memory(false));
    auto handle = Controller::grabParam<bool>(param.get());
    // The handle must notice the parameter's death: it then answers null and logs no "end", as
    // nothing is left to close.
    param.reset();
    EXPECT_FALSE(handle->isGrabbed());
    EXPECT_EQ(handle->grabbedParam(), nullptr);
    handle.reset(); // must not call the dead parameter (the sanitizer build checks)
    EXPECT_THAT(log, ElementsAre("begin"));
}

TEST(GrabbedParamHandleTest, ASecondGrabReleasedFirstClosesTheEditEarly) {
    EventLog log;
    Recording<Controller::EnumParam> param(log, memory(0u));
    param.setRange({0, 9});
    auto first = Controller::grabParam<unsigned int>(&param);
    auto second = Controller::grabParam<unsigned int>(&param);
    // Grabs are not counted: releasing either handle closes the edit, even though the second is
    // still held.
    first.reset();
    EXPECT_FALSE(param.editing);
    param.setValue(3); // opens and closes an edit of its own
    second.reset();
    // Two grabs, the first release, the bracket of the lone set, and the second release, which
    // logs "end" although no edit is open.
    EXPECT_THAT(log, ElementsAre("begin", "begin", "end", "begin", "end", "end"));
}

TEST(GrabbedParamHandleTest, GrabbingNothingGivesAnIdleHandle) {
    // A null pointer carries no value type to deduce, so it has to be spelled out.
    auto handle = Controller::grabParam<float>(nullptr);
    // The handle itself is never null here, so a caller can hold and release it without first
    // checking whether there was a parameter.
    ASSERT_TRUE(handle);
    EXPECT_FALSE(handle->isGrabbed());
}

} // namespace
