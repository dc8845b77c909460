/*
 * Checks how a host sees and changes an instance's parameters through numbered selectors. Two
 * index spaces run side by side: selectors 8 to 11 count, describe, read and write the host
 * parameters, and 12 to 15 do the same for the full list of element parameters. Descriptions are
 * filled into raw byte records at fixed offsets, so the tests read fields by offset and fill the
 * buffers beforehand to reveal which bytes were left alone. The remaining tests follow a value
 * inward: clamping and rounding, the interceptor, the pick-up by the timer tick and the automation
 * reports.
 */
#include "PluginStateFixture.h"

#include "plugincore/HostCallbackDispatcher.h"

#include <cmath>
#include <limits>

using namespace PluginStateTesting;

namespace {

// An element record is 4 bytes longer because it also holds a host index at 0x1114. The fields
// behind it move by 4: the minimum is at 0x1114 in a host record and at 0x1118 in an element
// record. The unit code fills the last 4 bytes of either.
constexpr std::size_t kHostRecord = 4392;
constexpr std::size_t kElementRecord = 4396;
// A fill unlike the values expected in the records, so a byte still holding it was not written.
constexpr std::uint8_t kUntouchedParam = 0xCD;

std::int32_t intAt(const std::uint8_t* record, std::size_t offset) {
    // Copied bytewise, since a record is a plain byte array and reading it through a cast pointer
    // would break the aliasing rules.
    std::int32_t value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

float floatAt(const std::uint8_t* record, std::size_t offset) {
    float value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

std::string textAt(const std::uint8_t* record, std::size_t offset) {
    // Reads up to the first zero byte, so the field must have been written with its terminator.
    return std::string(reinterpret_cast<const char*>(record + offset));
}

class PluginParametersTest : public PluginInstanceTest {
protected:
    // Takes the same route as a host call, including the dispatcher's checks and result codes,
    // instead of calling the instance directly.
    std::int32_t select(std::uint32_t selector, std::int32_t context, void* record) {
        return HostCallbackDispatcher::dispatch(1079, selector, context, &plugin(), record);
    }
};

} // namespace

TEST_F(PluginParametersTest, HostSeesItsParametersAndEveryElementParameter) {
    create();
    Int32Record count{-1};
    ASSERT_EQ(HostCallbackOk, select(8, 1, &count));
    EXPECT_EQ(2, count.value);
    ASSERT_EQ(HostCallbackOk, select(12, 1, &count));
    // One more than the host count: "Enabled" is an element parameter but not a host one.
    EXPECT_EQ(3, count.value);

    std::vector<std::uint8_t> records(3 * kElementRecord, kUntouchedParam);
    // The count passed must match exactly. Two is too few for the element list and three too many
    // for the host list; both are refused before a single byte is written, even though the buffer
    // has room.
    DescribeParametersRecord wrong{2, {}, records.data()};
    EXPECT_EQ(HostCallbackOutOfRange, select(13, 1, &wrong));
    DescribeParametersRecord wrongHost{3, {}, records.data()};
    EXPECT_EQ(HostCallbackOutOfRange, select(9, 1, &wrongHost));
    EXPECT_TRUE(std::all_of(records.begin(), records.end(), [](std::uint8_t b) { return b == kUntouchedParam; }));
}

TEST_F(PluginParametersTest, ElementRecordsNameKeyAndParameterAndMarkTheHostOnes) {
    create();
    std::vector<std::uint8_t> records(3 * kElementRecord, kUntouchedParam);
    DescribeParametersRecord describe{3, {}, records.data()};
    ASSERT_EQ(HostCallbackOk, select(13, 1, &describe));

    // Records lie back to back in list order, each starting kElementRecord bytes after the one
    // before.
    const std::uint8_t* enabled = records.data();
    const std::uint8_t* gain = enabled + kElementRecord;
    const std::uint8_t* state = gain + kElementRecord;
    for (const std::uint8_t* record : {enabled, gain, state}) {
        EXPECT_TRUE(std::all_of(record, record + 0x100, [](std::uint8_t b) { return b == kUntouchedParam; }))
            << "the wrapper's 256 bytes";
        EXPECT_EQ(1, intAt(record, 0x110C));
        EXPECT_EQ(0, intAt(record, 0x1110));
    }

    EXPECT_EQ("Main Enabled", textAt(enabled, 0x100));
    // The kind of parameter is coded at 0x1100: 1 for the on/off switch, 0 for the continuous gain
    // and 2 for the list of named states.
    EXPECT_EQ(1, intAt(enabled, 0x1100));
    EXPECT_EQ(0, intAt(enabled, 0x1108)) << "not a host parameter";
    // Four untouched fill bytes read as one integer. The index field has meaning only where the
    // host mark at 0x1108 is 1.
    EXPECT_EQ(static_cast<std::int32_t>(0xCDCDCDCD), intAt(enabled, 0x1114)) << "no host index written";
    EXPECT_EQ(0.0f, floatAt(enabled, 0x1118));
    EXPECT_EQ(1.0f, floatAt(enabled, 0x111C));
    EXPECT_EQ(1.0f, floatAt(enabled, 0x1120));
    EXPECT_EQ("", textAt(enabled, 0x900));

    EXPECT_EQ("Main Gain", textAt(gain, 0x100));
    EXPECT_EQ(0, intAt(gain, 0x1100));
    EXPECT_EQ(1, intAt(gain, 0x1108));
    EXPECT_EQ(0, intAt(gain, 0x1114));
    EXPECT_EQ(-60.0f, floatAt(gain, 0x1118));
    EXPECT_EQ(12.0f, floatAt(gain, 0x111C));
    EXPECT_EQ(0.0f, floatAt(gain, 0x1120));
    EXPECT_EQ(25, intAt(gain, 0x1128)) << "unit codes above 24 read 25";

    EXPECT_EQ("Main Monitor State", textAt(state, 0x100));
    EXPECT_EQ(2, intAt(state, 0x1100));
    EXPECT_EQ(1, intAt(state, 0x1108));
    // The host index counts host parameters alone, so the third element parameter has host index
    // 1.
    EXPECT_EQ(1, intAt(state, 0x1114));
    EXPECT_EQ(0.0f, floatAt(state, 0x1118));
    EXPECT_EQ(5.0f, floatAt(state, 0x111C));
    // Value names are joined by tabs in the order of their values. Six names match the range 0 to
    // 5, and the on/off parameter above leaves this text empty.
    EXPECT_EQ("Disconnected\tConnecting\tConnected\tBusy\tUnavailable\tFailed", textAt(state, 0x900));
}

TEST_F(PluginParametersTest, HostRecordsCarryRangeDefaultFlagAndUnit) {
    create();
    std::vector<std::uint8_t> records(2 * kHostRecord, kUntouchedParam);
    DescribeParametersRecord describe{2, {}, records.data()};
    ASSERT_EQ(HostCallbackOk, select(9, 1, &describe));
    const std::uint8_t* gain = records.data();
    const std::uint8_t* state = gain + kHostRecord;
    EXPECT_EQ("Gain", textAt(gain, 0x100));
    EXPECT_EQ(0, intAt(gain, 0x1100));
    EXPECT_EQ(1, intAt(gain, 0x1108));
    // Minimum, maximum and default follow one another here, 4 bytes earlier than in the element
    // record.
    EXPECT_EQ(-60.0f, floatAt(gain, 0x1114));
    EXPECT_EQ(12.0f, floatAt(gain, 0x1118));
    EXPECT_EQ(0.0f, floatAt(gain, 0x111C));
    EXPECT_EQ(25, intAt(gain, 0x1124));
    EXPECT_EQ("Monitor State", textAt(state, 0x100));
    EXPECT_EQ(2, intAt(state, 0x1100));
    EXPECT_EQ(5.0f, floatAt(state, 0x1118));
    EXPECT_EQ("Disconnected\tConnecting\tConnected\tBusy\tUnavailable\tFailed", textAt(state, 0x900));
}

TEST_F(PluginParametersTest, EmptyParameterSetDescribesNothing) {
    Knobs::hostParameters = false;
    create();
    Int32Record count{-1};
    ASSERT_EQ(HostCallbackOk, select(8, 1, &count));
    EXPECT_EQ(0, count.value);
    // A null buffer is acceptable when the count is 0, because there is no record to write.
    DescribeParametersRecord none{0, {}, nullptr};
    EXPECT_EQ(HostCallbackOk, select(9, 1, &none));
    std::vector<std::uint8_t> records(kHostRecord, kUntouchedParam);
    DescribeParametersRecord one{1, {}, records.data()};
    EXPECT_EQ(HostCallbackOutOfRange, select(9, 1, &one));
    // With no host parameters even index 0 is out of range, for reading as well as writing.
    ParameterValueRecord value{0, 1.0f};
    EXPECT_EQ(HostCallbackOutOfRange, select(10, 1, &value));
    EXPECT_EQ(HostCallbackOutOfRange, select(11, 1, &value));
}

// How host values become parameter values: clamped to the range before any
// rounding, bool at 0.5, enum rounded half away from zero, NaN ignored.
TEST_F(PluginParametersTest, HostValuesAreClampedRoundedAndNaNIgnored) {
    create();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* parameter;
        float before;
        float sent;
        float expected;
    };
    // The order of steps shows at -0.6: rounding first would give -1, but clamping first gives 0.
    // At 2.5 the result is 3, where rounding to even would give 2. Infinities are clamped like
    // other large values, while NaN leaves the earlier value standing.
    const Case cases[] = {
        {"Enabled", 1.0f, 0.49f, 0.0f},
        {"Enabled", 0.0f, 0.5f, 1.0f},
        {"Enabled", 1.0f, nan, 1.0f},
        {"Monitor State", 0.0f, 2.5f, 3.0f},
        {"Monitor State", 0.0f, 2.49f, 2.0f},
        {"Monitor State", 3.0f, -1.0f, 0.0f},
        {"Monitor State", 3.0f, -0.6f, 0.0f},
        {"Monitor State", 0.0f, 7.0f, 5.0f},
        {"Monitor State", 2.0f, inf, 5.0f},
        {"Monitor State", 2.0f, -inf, 0.0f},
        {"Monitor State", 2.0f, nan, 2.0f},
        {"Gain", 0.0f, 100.0f, 12.0f},
        {"Gain", 0.0f, -1e9f, -60.0f},
        {"Gain", 0.0f, -3.25f, -3.25f},
        {"Gain", 4.0f, nan, 4.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.parameter) + " " + std::to_string(c.sent));
        // Sets a known starting value first; the NaN cases start from 1, 2 and 4 so that a reset
        // to 0 would be noticed.
        ASSERT_EQ(HostCallbackOk, hostSet(c.parameter, c.before));
        ASSERT_EQ(HostCallbackOk, hostSet(c.parameter, c.sent));
        // -99 lies outside every range in the table, so a read that wrote nothing cannot pass.
        ParameterValueRecord read{listIndex(c.parameter), -99.0f};
        ASSERT_EQ(HostCallbackOk, select(14, 1, &read));
        EXPECT_EQ(c.expected, read.value);
    }
}

TEST_F(PluginParametersTest, HostParameterWritesGoThroughTheInterceptorListWritesDoNot) {
    create();
    std::vector<std::int32_t> seen;
    // A result other than 0, here 1, stops the write. The host is still told that the call
    // succeeded, so a blocked write shows only in the value.
    plugin().setParameterInterceptor([&](Plugin*, std::int32_t context, std::int32_t index) {
        seen.push_back(index);
        return 1;
    });
    ParameterValueRecord value{0, 5.0f};
    EXPECT_EQ(HostCallbackOk, select(11, 1, &value));
    EXPECT_EQ(0.0f, gain()) << "blocked";
    EXPECT_EQ(std::vector<std::int32_t>{0}, seen);

    // The blocking interceptor is still installed, yet this write arrives, because it goes by the
    // element list.
    EXPECT_EQ(HostCallbackOk, hostSet("Gain", 5.0f));
    EXPECT_EQ(5.0f, gain());

    plugin().setParameterInterceptor([](Plugin*, std::int32_t, std::int32_t) { return 0; });
    value = {0, -2.0f};
    EXPECT_EQ(HostCallbackOk, select(11, 1, &value));
    ParameterValueRecord read{0, 0.0f};
    ASSERT_EQ(HostCallbackOk, select(10, 1, &read));
    EXPECT_EQ(-2.0f, read.value);

    // Each bad index is tried against its own list: 2 is one past the two host parameters, and 3
    // one past the three element parameters.
    ParameterValueRecord bad{2, 1.0f};
    EXPECT_EQ(HostCallbackOutOfRange, select(11, 1, &bad));
    bad.index = -1;
    EXPECT_EQ(HostCallbackOutOfRange, select(10, 1, &bad));
    bad.index = 3;
    EXPECT_EQ(HostCallbackOutOfRange, select(15, 1, &bad));
}

// A wrapper reads and writes "Monitor State" by the element parameter
// selectors, finding it by its described name.
TEST_F(PluginParametersTest, MonitorStateIsReachableThroughTheElementParameterSelectors) {
    create();
    Int32Record count{0};
    ASSERT_EQ(HostCallbackOk, select(12, 1, &count));
    std::vector<std::uint8_t> records(static_cast<std::size_t>(count.value) * kElementRecord);
    DescribeParametersRecord describe{count.value, {}, records.data()};
    ASSERT_EQ(HostCallbackOk, select(13, 1, &describe));
    // The position is searched for by name and checked before use, so the test does not depend on
    // the order of the list.
    std::int32_t index = -1;
    for (std::int32_t i = 0; i < count.value; ++i) {
        if (textAt(records.data() + static_cast<std::size_t>(i) * kElementRecord, 0x100) ==
            "Main Monitor State")
            index = i;
    }
    ASSERT_GE(index, 0);

    ParameterValueRecord write{index, 4.0f};
    ASSERT_EQ(HostCallbackOk, select(15, 1, &write));
    ParameterValueRecord read{index, -1.0f};
    ASSERT_EQ(HostCallbackOk, select(14, 1, &read));
    EXPECT_EQ(4.0f, read.value);
    // The value is also read from the monitor itself, to show that the write reached it and not
    // just the parameter list.
    EXPECT_EQ(4u, monitorState());
}

TEST_F(PluginParametersTest, ProcessingContextChangesReachTheControlSideOnTheNextTick) {
    create();
    plugin().activate();
    // The first tick uses up whatever set-up left pending. The second must then change nothing,
    // which makes the count a firm baseline.
    plugin().timerTick();
    const int updatesBefore = transform().set->updateCount;
    plugin().timerTick();
    ASSERT_EQ(updatesBefore, transform().set->updateCount);
    // Context 0 is the processing side. Its change raises a flag that the next tick turns into one
    // update of the set.
    ASSERT_EQ(HostCallbackOk, hostSet("Gain", 6.0f, 0));
    EXPECT_EQ(6.0f, gain(0)) << "the processing side's own value";
    plugin().timerTick();
    EXPECT_EQ(updatesBefore + 1, transform().set->updateCount);
    plugin().timerTick();
    EXPECT_EQ(updatesBefore + 1, transform().set->updateCount) << "the flag was cleared";

    // The same value again changes nothing and leaves no flag.
    ASSERT_EQ(HostCallbackOk, hostSet("Gain", 6.0f, 0));
    plugin().timerTick();
    EXPECT_EQ(updatesBefore + 1, transform().set->updateCount);
}

TEST_F(PluginParametersTest, GesturesReportHostParametersWithTheirControlSideValue) {
    create();
    hostSet("Gain", -7.5f);
    // The automation call names the parameter by its element, and the report translates it into
    // host index 0. "Enabled" has no host index to translate to, so it is dropped.
    plugin().automationValue(&element(), String("Gain"), -7.5f);
    plugin().automationValue(&element(), String("Enabled"), 1.0f);
    plugin().automationBegin(&element(), String("Gain"));
    plugin().automationEnd(&element(), String("Gain"));
    const std::vector<WrapperCall> reported = callsOf(WrapperAutomation);
    ASSERT_EQ(1u, reported.size()) << "no begin or end without an editor; Enabled is no host parameter";
    EXPECT_EQ(1, reported[0].automation.gesture);
    EXPECT_EQ(0, reported[0].automation.hostIndex);
    EXPECT_EQ(-7.5f, reported[0].automation.value);
}

TEST_F(PluginParametersTest, NoParameterUnderAPointWithoutAnEditor) {
    create();
    // The last two fields start at -1, so a found value of 0 is an answer the call wrote. Having
    // no editor counts as nothing found, not as an error.
    ParameterAtPointRecord record{10, 10, -1, -1};
    EXPECT_EQ(HostCallbackOk, select(16, 1, &record));
    EXPECT_EQ(0, record.found);
}
