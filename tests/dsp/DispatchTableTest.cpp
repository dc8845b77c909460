/*
 * Exercises a dispatch table that ties typed records to plain variables and keeps a value for the
 * processing side (0) and one for the control side (1). A write on side 0 lands in the variable at
 * once, but side 1 sees it only after pollAll, whose result object then announces the changes. A
 * record's type decides which values, signals and notifiers it accepts. The last tests put
 * parameter objects on top of a table and check how they read through it, fall back to a default
 * and name enumerated values.
 */
#include "dsp/commands/DispatchTable.h"
#include "dsp/dispatcher/ElementDispatcherParam.h"
#include "dsp/dispatcher/ElementDispatcherParamEnum.h"

#include "kvbase/util/Trackable.h"

#include <gtest/gtest.h>

#include <boost/variant/get.hpp>

#include <stdexcept>
#include <vector>

namespace {

using DSP::DispatchTable;
using DSP::ParamChangeContext;
using DSP::ParamValue;

// A table of one record of each type, without a mailbox.
class DispatchTableTest : public ::testing::Test, public Trackable {
protected:
    DispatchTableTest()
        : table(nullptr) {
        // The index returned is the position in order of adding, and the tests address the records
        // by it: 0 is the float, 1 the bool, 2 the unsigned.
        EXPECT_EQ(table.addEntry<float>(&gain, {-1.0f, 1.0f}, {}, {}), 0u);
        EXPECT_EQ(table.addEntry<bool>(&enabled, {false, true}, {}, {}), 1u);
        EXPECT_EQ(table.addEntry<unsigned int>(&mode, {0u, 5u}, {}, {}), 2u);
    }

    float gain = 0.0f;
    bool enabled = false;
    unsigned mode = 0;
    // Declared after the variables because its records hold their addresses; members are destroyed
    // in reverse order, so the table goes first.
    DispatchTable table;
};

TEST_F(DispatchTableTest, ValuesTravelOnlyToARecordOfTheirType) {
    table.setValue(0, 0, ParamValue(0.5f), {0, 0});
    table.setValue(1, 0, ParamValue(true), {0, 0});
    table.setValue(2, 0, ParamValue(3u), {0, 0});
    EXPECT_EQ(gain, 0.5f);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(mode, 3u);

    // No conversion between types takes place: 1.0f does not become mode 1, nor 0u false. Index 3
    // is one past the last record and is ignored as well.
    table.setValue(0, 0, ParamValue(true), {0, 0});
    table.setValue(2, 0, ParamValue(1.0f), {0, 0});
    table.setValue(1, 0, ParamValue(0u), {0, 0});
    table.setValue(3, 0, ParamValue(0.25f), {0, 0});
    EXPECT_EQ(gain, 0.5f);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(mode, 3u);
}

TEST_F(DispatchTableTest, GetValueCarriesTheRecordsTypeAndAnIndexPastTheEndGivesFloatZero) {
    table.setValue(2, 0, ParamValue(4u), {0, 0});
    EXPECT_EQ(table.getValue(2, 0), ParamValue(4u));
    EXPECT_EQ(table.getValue(2, 1), ParamValue(0u)) << "the control side has not polled yet";
    EXPECT_EQ(table.getValue(1, 1), ParamValue(false));
    const ParamValue beyond = table.getValue(17, 1);
    // Alternative 0 of the variant is float, so index 17 of a three-record table answers with a
    // float, whatever type the caller had in mind.
    EXPECT_EQ(beyond.which(), 0);
    EXPECT_EQ(boost::get<float>(beyond), 0.0f);
}

TEST_F(DispatchTableTest, SignalsAndNotifiersOnlyAttachToTheirOwnType) {
    EXPECT_NE(table.valueSignal<float>(0), nullptr);
    EXPECT_EQ(table.valueSignal<bool>(0), nullptr);
    EXPECT_EQ(table.valueSignal<unsigned int>(3), nullptr);

    std::vector<bool> notified;
    // Record 1 is a bool, so this notifier must be dropped; had it been attached, the write below
    // would have put a false in the list.
    table.setChangeNotifier<unsigned int>(1, [&](unsigned) { notified.push_back(false); });
    table.setChangeNotifier<bool>(1, [&](bool v) { notified.push_back(v); });
    table.setValue(1, 1, ParamValue(true), {0, 1});
    EXPECT_EQ(notified, std::vector<bool>{true});
}

TEST_F(DispatchTableTest, PollVisitsEveryRecordAndTheResultAnnouncesWhenItGoes) {
    std::vector<float> gains;
    std::vector<unsigned> modes;
    table.valueSignal<float>(0)->connect([&](const float& v) { gains.push_back(v); }, trackableInternals());
    table.valueSignal<unsigned int>(2)->connect([&](const unsigned& v) { modes.push_back(v); },
                                                trackableInternals());
    table.setValue(0, 0, ParamValue(0.5f), {0, 0});
    table.setValue(2, 0, ParamValue(5u), {0, 0});
    {
        DispatchTable::PollResult poll = table.pollAll();
        EXPECT_TRUE(poll.AnyChanged());
        // The poll has moved the values across but holds the announcements back until the result
        // is destroyed at the end of the block.
        EXPECT_TRUE(gains.empty());
        // Both records were polled, not just the first changed one.
        EXPECT_EQ(table.getValue(0, 1), ParamValue(0.5f));
        EXPECT_EQ(table.getValue(2, 1), ParamValue(5u));
    }
    EXPECT_EQ(gains, std::vector<float>{0.5f});
    EXPECT_EQ(modes, std::vector<unsigned>{5u});

    {
        DispatchTable::PollResult poll = table.pollAll();
        EXPECT_FALSE(poll.AnyChanged());
        // With nothing pending this does nothing, and neither does the destructor that follows, so
        // the count of gains stays at 1.
        poll.notifyPending();
    }
    EXPECT_EQ(gains.size(), 1u);
}

TEST_F(DispatchTableTest, NotificationsRunWhenTheCodeBetweenPollAndNotifyFails) {
    std::vector<bool> seen;
    table.valueSignal<bool>(1)->connect([&](const bool& v) { seen.push_back(v); }, trackableInternals());
    table.setValue(1, 0, ParamValue(true), {0, 0});
    EXPECT_THROW(
        {
            DispatchTable::PollResult poll = table.pollAll();
            throw std::runtime_error("hook failed");
        },
        std::runtime_error);
    // Stack unwinding destroys the poll result before the exception reaches EXPECT_THROW, and its
    // destructor still delivers the pending change.
    EXPECT_EQ(seen, std::vector<bool>{true});
}

TEST(DispatchTableRecordsTest, RecordsKeepTheirAddressWhileTheTableGrows) {
    // Sized once and never resized, so the addresses given to the table stay valid.
    std::vector<float> values(100, 0.0f);
    DispatchTable table(nullptr);
    table.addEntry<float>(&values[0], {0.0f, 1.0f}, {}, {});
    DSP::DispatchInfo<float>* first = table.entry<float>(0);
    for (std::size_t i = 1; i < values.size(); ++i)
        table.addEntry<float>(&values[i], {0.0f, 1.0f}, {}, {});
    // Ninety-nine further entries must not move the first record, so a pointer from entry may be
    // kept while others are added.
    EXPECT_EQ(table.entry<float>(0), first);
    EXPECT_EQ(table.size(), 100u);
}

TEST(ElementDispatcherParamTest, ReadsThroughTheTableAndFallsBackToItsDefault) {
    float gain = 0.0f;
    unsigned mode = 0;
    DispatchTable table(nullptr);
    table.addEntry<float>(&gain, {-1.0f, 1.0f}, {}, {});
    table.addEntry<unsigned int>(&mode, {0u, 5u}, {}, {});
    DSP::ParamInfo info;
    info.units = "dB";
    const DSP::ElementDispatcherParam<float> param("Gain", nullptr, nullptr, table, 0, {-1.0f, 1.0f}, 0.25f,
                                                   info);
    // Pointed at the unsigned record, a float implementation answers its own
    // default.
    const DSP::ElementDispatcherParam<float> mismatched("Odd", nullptr, nullptr, table, 1, {-1.0f, 1.0f},
                                                        0.75f, info);
    info.units = "Hz";
    EXPECT_EQ(param.GetRegistrationInfo()->units, "dB") << "the record is a private copy";
    // Record 1 holds mode, an unsigned 0, so the answer is the parameter's default 0.75 and
    // neither a converted 0 nor the table's float zero.
    EXPECT_EQ(mismatched.GetValue(1), 0.75f);
    const_cast<DSP::ElementDispatcherParam<float>&>(param).SetValue(0, 0.5f, {0, 0});
    EXPECT_EQ(param.GetValue(0), 0.5f);
    EXPECT_EQ(gain, 0.5f);
}

struct ValueNameCase {
    unsigned index;
    const char* expected; // null: a null String
};

class EnumValueNames : public ::testing::TestWithParam<ValueNameCase> {
protected:
    EnumValueNames()
        : table(nullptr) {
        table.addEntry<unsigned int>(&mode, {2u, 4u}, {}, {});
    }
    unsigned mode = 2;
    DispatchTable table;
};

TEST_P(EnumValueNames, NamesFollowTheRange) {
    static const char* const names[] = {"Low", "Mid", "High"};
    // Names are found by the distance from the range's minimum: index 3 gives 3 - 2 = 1, "Mid".
    // Index 1 lies below the range and 5 above it, so both give a null String instead of reading
    // outside the array.
    const DSP::ElementDispatcherParamEnum named("Band", nullptr, nullptr, table, 0, {2u, 4u}, 2u, names, {});
    const DSP::ElementDispatcherParamEnum unnamed("Band", nullptr, nullptr, table, 0, {2u, 4u}, 2u, nullptr,
                                                  {});
    const ValueNameCase c = GetParam();
    if (c.expected) {
        EXPECT_EQ(named.GetValueName(c.index), c.expected);
    } else {
        EXPECT_TRUE(named.GetValueName(c.index).isNull());
    }
    EXPECT_TRUE(unnamed.GetValueName(c.index).isNull());
}

INSTANTIATE_TEST_SUITE_P(RangeTwoToFour, EnumValueNames,
                         ::testing::Values(ValueNameCase{1, nullptr}, ValueNameCase{2, "Low"},
                                           ValueNameCase{3, "Mid"}, ValueNameCase{4, "High"},
                                           ValueNameCase{5, nullptr}));

} // namespace
