/*
 * Checks the calls a plug-in core makes to its wrapper through a single callback, and what it
 * keeps of the answers. The core's hooks and the fake callback log into the same list,
 * core.wrapperCalls, so order and number of calls can be read from it. The fake copies the records
 * it receives and fills in those that carry an answer. A second group of checks covers the table
 * of format names.
 */
#include "FakeProduct.h"

#include "plugincore/HookCallWrapper.h"
#include "plugincore/PluginFormat.h"
#include "plugincore/WrapperCallbackRecords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The wrapper's side: logs each call into the instance's hook log, so the
// order of hooks and call is visible, and answers as the test says.
struct FakeWrapper {
    // The callback uses this without a check, so it must be set before the core makes its first
    // call.
    FakePluginCore* core = nullptr;
    // Anything but 0 makes the callback return it at once, leaving the record untouched.
    std::int32_t answer = 0;
    std::string hostName = "Test Host";
    std::int32_t nameLength = -1; // -1: the name's own length
    // Takes the place of hostName when set; nullName overrides both.
    const char* namePointer = nullptr;
    bool nullName = false;
    float hostVersion = 2.5f;
    float seconds = 0.125f;
    std::int32_t mouseAnswer = 1;
    std::vector<std::int32_t> apis;
    std::vector<std::int32_t> contexts;
    ParameterMouseEventRecord lastMouse{};
    CustomMessageRecord lastCustom{};
    AutomationRecord lastAutomation{};
    std::uint8_t lastFlag = 0;

    static std::int32_t callback(std::int32_t api, std::int32_t selector, std::int32_t context,
                                 void* userData, void* args) {
        // The core passes back the pointer it was constructed with, which is how a static function
        // finds its own fake.
        auto& wrapper = *static_cast<FakeWrapper*>(userData);
        // Logged before the early return below, so a refused call is counted as well.
        wrapper.core->wrapperCalls.emplace_back("wrapper", selector);
        wrapper.apis.push_back(api);
        wrapper.contexts.push_back(context);
        if (wrapper.answer != 0)
            return wrapper.answer;
        switch (selector) {
        case WrapperAutomation:
            wrapper.lastAutomation = *static_cast<AutomationRecord*>(args);
            break;
        case WrapperHostInfo: {
            auto* record = static_cast<HostInfoRecord*>(args);
            record->name = wrapper.nullName      ? nullptr
                           : wrapper.namePointer ? wrapper.namePointer
                                                 : wrapper.hostName.data();
            record->nameLength = wrapper.nameLength >= 0 ? wrapper.nameLength
                                                         : static_cast<std::int32_t>(wrapper.hostName.size());
            record->version = wrapper.hostVersion;
            break;
        }
        case WrapperParameterMouseEvent: {
            auto* record = static_cast<ParameterMouseEventRecord*>(args);
            // Copied before the answer is written, so lastMouse.answer shows what the core sent
            // and not what the fake replied.
            wrapper.lastMouse = *record;
            record->answer = wrapper.mouseAnswer;
            break;
        }
        case WrapperHostFlag:
            wrapper.lastFlag = static_cast<HostFlagRecord*>(args)->value;
            // Not 0, so a test can see that the core hands the wrapper's return value on to its
            // caller.
            return 17;
        case WrapperDspSeconds:
        case WrapperUiSeconds:
            static_cast<SecondsRecord*>(args)->seconds = wrapper.seconds;
            break;
        case WrapperCustomMessage:
            wrapper.lastCustom = *static_cast<CustomMessageRecord*>(args);
            return 3;
        default:
            break;
        }
        return 0;
    }
};

class WrapperCallsTest : public ::testing::Test {
protected:
    FakeWrapper wrapper;
    // Declared after the wrapper whose address it takes, so the wrapper outlives it.
    FakePluginCore core{&FakeWrapper::callback, &wrapper};

    void SetUp() override { wrapper.core = &core; }

    int hostInfoCalls() const {
        int count = 0;
        for (const auto& [what, selector] : core.wrapperCalls)
            count += what == "wrapper" && selector == WrapperHostInfo;
        return count;
    }
};

TEST_F(WrapperCallsTest, EveryCallRunsBetweenTheBeforeAndAfterHooks) {
    core.sendUserInterfaceBegin();
    core.sendAutomation(1, 4, 0.75f);
    EXPECT_EQ(core.sendHostRequest(), 0);
    const std::vector<std::pair<std::string, std::int32_t>> expected{
        {"before", 5}, {"wrapper", 5}, {"after", 0},   {"before", 1}, {"wrapper", 1},
        {"after", 0},  {"before", 3},  {"wrapper", 3}, {"after", 0}};
    EXPECT_EQ(core.wrapperCalls, expected);
    EXPECT_EQ(wrapper.apis, (std::vector<std::int32_t>{1079, 1079, 1079}));
    EXPECT_EQ(wrapper.lastAutomation.gesture, 1);
    EXPECT_EQ(wrapper.lastAutomation.hostIndex, 4);
    EXPECT_EQ(wrapper.lastAutomation.value, 0.75f);
}

TEST_F(WrapperCallsTest, TheHooksRunWhateverTheWrapperAnswers) {
    // Even a refusal must be followed by the after hook, or a before hook would stay without its
    // counterpart.
    wrapper.answer = 9;
    EXPECT_EQ(core.sendHostRequest(), 9);
    EXPECT_EQ(core.wrapperCalls.back().first, "after");
}

TEST_F(WrapperCallsTest, TheHostNameIsAskedOnceAndKept) {
    EXPECT_EQ(core.hostName(), "Test Host");
    EXPECT_EQ(core.hostName(), "Test Host");
    // The version came with the same record as the name, so this needs no second call.
    EXPECT_EQ(core.hostVersion(), checked_value<float>(2.5f));
    EXPECT_EQ(hostInfoCalls(), 1);
    EXPECT_EQ(wrapper.contexts.back(), 1);
}

// Version 0 counts as unknown. The name takes the first call and the version a second, since none
// was kept. The next version query is the third call and brings both "Renamed" and 3.0, so the
// last hostName needs no call.
TEST_F(WrapperCallsTest, AnUnknownVersionIsAskedAgainAndTheNameReplaced) {
    wrapper.hostVersion = 0.0f;
    EXPECT_EQ(core.hostName(), "Test Host");
    EXPECT_FALSE(core.hostVersion().valid);
    EXPECT_EQ(hostInfoCalls(), 2);
    wrapper.hostName = "Renamed";
    wrapper.hostVersion = 3.0f;
    EXPECT_EQ(core.hostVersion(), checked_value<float>(3.0f));
    EXPECT_EQ(core.hostName(), "Renamed");
    EXPECT_EQ(hostInfoCalls(), 3);
}

TEST_F(WrapperCallsTest, AHostThatDoesNotAnswerIsAskedEveryTime) {
    wrapper.answer = 1;
    EXPECT_TRUE(core.hostName().isEmpty());
    EXPECT_TRUE(core.hostName().isEmpty());
    EXPECT_FALSE(core.hostVersion().valid);
    // Three queries make three calls, because a refused answer leaves nothing to keep.
    EXPECT_EQ(hostInfoCalls(), 3);
}

TEST_F(WrapperCallsTest, TheHostNameIsReadWithinItsLengthAndABound) {
    const std::string unterminated = "HostNameAndMore";
    wrapper.namePointer = unterminated.data();
    // The text runs on after these 8 characters, so reading up to the terminator would give the
    // whole of it.
    wrapper.nameLength = 8;
    EXPECT_EQ(core.hostName(), "HostName");

    // A new core is needed for each case, because a core keeps the name it has once read.
    FakeWrapper second;
    FakePluginCore other(&FakeWrapper::callback, &second);
    second.core = &other;
    // A length far beyond the text's real size is not followed.
    std::string huge(1023, 'a');
    // A two-byte UTF-8 character that takes up bytes 1024 and 1025. A cut after 1024 bytes would
    // split it, and the expected length of 1023 shows that no half character is kept.
    huge += "\xc3\xa9";
    huge.resize(5000, 'b');
    second.namePointer = huge.data();
    second.nameLength = 5000;
    EXPECT_EQ(other.hostName().length(), 1023u);

    FakeWrapper third;
    FakePluginCore nothing(&FakeWrapper::callback, &third);
    third.core = &nothing;
    third.nullName = true;
    third.nameLength = 12;
    EXPECT_TRUE(nothing.hostName().isEmpty());
    // A null name does not spoil the rest of the record: the version is still taken.
    EXPECT_EQ(nothing.hostVersion(), checked_value<float>(2.5f));
}

TEST_F(WrapperCallsTest, AVersionThatIsNotANumberStaysUnknown) {
    // NaN is neither equal to, below nor above 0, so a plain comparison with 0 would not single it
    // out.
    wrapper.hostVersion = std::nanf("");
    EXPECT_FALSE(core.hostVersion().valid);
}

TEST_F(WrapperCallsTest, WithoutAWrapperCallbackCallsAreSkippedAndNotHandled) {
    FakePluginCore orphan;
    EXPECT_EQ(orphan.sendHostRequest(), HookCallWrapper::kNotHandled);
    EXPECT_EQ(orphan.sendCustomMessage(1, PluginCore::kReinstantiateCode, 0, 0),
              HookCallWrapper::kNotHandled);
    EXPECT_TRUE(orphan.hostName().isEmpty());
    EXPECT_EQ(orphan.queryDspSeconds(), 0.0f);
    // The empty log shows that the hooks are skipped together with the call.
    EXPECT_TRUE(orphan.wrapperCalls.empty());
}

TEST_F(WrapperCallsTest, ParameterMouseEventsCarryAtMost32Indices) {
    EXPECT_FALSE(core.sendParameterMouseEvent(0, false, 0, {}));
    // An empty index list is refused before the hooks run, so nothing is logged.
    EXPECT_TRUE(core.wrapperCalls.empty());

    std::vector<std::int32_t> indices(40);
    for (int i = 0; i < 40; ++i)
        indices[i] = 100 + i;
    // Each checked modifier arrives in its own field as its bit value, not as 1.
    EXPECT_TRUE(core.sendParameterMouseEvent(1, true, 0x10 | 0x08 | 0x40 | 0x20 | 0x01, indices));
    EXPECT_EQ(wrapper.lastMouse.action, 1);
    EXPECT_EQ(wrapper.lastMouse.rightButton, 1);
    EXPECT_EQ(wrapper.lastMouse.modifier10, 0x10);
    EXPECT_EQ(wrapper.lastMouse.modifier08, 0x08);
    EXPECT_EQ(wrapper.lastMouse.modifier40, 0x40);
    EXPECT_EQ(wrapper.lastMouse.modifier20, 0x20);
    EXPECT_EQ(wrapper.lastMouse.indexCount, 32);
    // The indices run from 100 to 139 and the first 32 are kept, so the last slot holds 100 + 31 =
    // 131.
    EXPECT_EQ(wrapper.lastMouse.hostIndices[31], 131);
    EXPECT_EQ(wrapper.lastMouse.answer, 0); // cleared before the call

    // False can come about in two ways: the record's answer is 0, or the callback itself returns
    // something other than 0 while mouseAnswer is back at 1.
    wrapper.mouseAnswer = 0;
    EXPECT_FALSE(core.sendParameterMouseEvent(0, false, 0, {7}));
    wrapper.mouseAnswer = 1;
    wrapper.answer = 2;
    EXPECT_FALSE(core.sendParameterMouseEvent(0, false, 0, {7}));
}

TEST_F(WrapperCallsTest, QueriesAndRequestsUseTheirContextAndAnswers) {
    EXPECT_EQ(core.queryDspSeconds(), 0.125f);
    EXPECT_EQ(core.queryUiSeconds(), 0.125f);
    EXPECT_EQ(core.sendHostFlag(0, 0xAB), 17);
    EXPECT_EQ(wrapper.lastFlag, 0xAB);
    EXPECT_EQ(wrapper.contexts.back(), 0);
    core.sendLatency(0, 256);
    EXPECT_EQ(wrapper.contexts.back(), 0);
    EXPECT_EQ(core.sendCustomMessage(1, PluginCore::kReinstantiateCode, 0, 0), 3);
    // Compared as unsigned because the value is above the largest signed 32-bit number and would
    // be negative otherwise.
    EXPECT_EQ(static_cast<std::uint32_t>(wrapper.lastCustom.code), 0x800523BBu);
    EXPECT_EQ(wrapper.contexts.back(), 1);
    wrapper.answer = 4;
    // The refused call never fills the record, so the result is 0 and not the 0.125 read earlier.
    EXPECT_EQ(core.queryDspSeconds(), 0.0f);
}

TEST(FormatName, NamesTheTwelveFormatsAndNothingElse) {
    const char* const expected[] = {"SA",     "DX",     "VST",    "DPM-RT", "DPM-AS", "TDM",
                                    "AAX-RT", "AAX-AS", "AAX-TI", "AU",     "MAS",    "VST3"};
    for (int id = 0; id < 12; ++id)
        EXPECT_EQ(formatName(id), expected[id]);
    // 12 is the first number past the table and -1 tests the lower bound.
    for (const int id : {12, -1, 13, 1000})
        EXPECT_EQ(formatName(id), "?") << id;
}

} // namespace
