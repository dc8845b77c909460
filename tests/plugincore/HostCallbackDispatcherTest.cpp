/*
 * Calls the host callback the way a host does, with raw selector numbers, contexts and records,
 * and checks the returned code, the fields written back and the operations that reach a fake
 * instance. The fake keeps a text line for each operation it receives, can note which locks are
 * held at that moment, and can be told to throw or to answer failure. Tables cover the order of
 * argument checks, the lock taken for each context and the calling thread. The other tests follow
 * single selectors through their records, including failures that must not escape to the host.
 * Tests that expect a diagnostic capture stderr around the call, since that is where the callback
 * writes it.
 */
#include "FakeProduct.h"

#include "plugincore/HostCallbackRecords.h"
#include "plugincore/PluginCoreCallback.h"
#include "plugincore/PluginDescription.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

// The one api number these tests expect to be accepted; the boundary table shows 1078 and 0 being
// refused.
constexpr std::int32_t kApi = 1079;

// Zeroed memory big enough for any selector's record.
struct alignas(16) AnyRecord {
    // Being all zero matters as much as the size: selector 22 reads zero frames and selector 31
    // reads sub-operation 0, so both answer Ok without further setup.
    std::uint8_t bytes[0x2000] = {};
};

// Moves the api number to the end so that it can default; the callback itself takes it first.
std::int32_t call(std::uint32_t selector, std::uint32_t context, PluginCore* instance, void* args,
                  std::int32_t api = kApi) {
    return PluginCoreCallback(api, selector, context, instance, args);
}

// One call and the code it must give. The two flags choose between a real object and a null
// pointer, so a row can omit several things at once and show which check comes first.
struct BoundaryCase {
    const char* what;
    std::int32_t api;
    std::uint32_t selector;
    std::uint32_t context;
    bool withInstance;
    bool withRecord;
    std::int32_t expected;
};

// The test framework prints a parameter through this operator, so a failing row shows its
// description instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const BoundaryCase& c) {
    return out << c.what;
}

class BoundaryCodes : public ::testing::TestWithParam<BoundaryCase> {};

// Both refused and accepted rows must leave stderr empty: a refusal is told by its code alone, and
// a diagnostic line is kept for operations that throw or run on the wrong thread.
TEST_P(BoundaryCodes, AnswerTheCodeOfTheFirstFailingCheck) {
    const BoundaryCase& c = GetParam();
    KnownFakePluginCore instance;
    AnyRecord record;
    testing::internal::CaptureStderr();
    const std::int32_t code = call(c.selector, c.context, c.withInstance ? &instance : nullptr,
                                   c.withRecord ? &record : nullptr, c.api);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, c.expected);
    EXPECT_EQ(errors, "");
    if (c.expected != HostCallbackOk) {
        // A refused call reaches no operation, except selector 2, 22, 23,
        // 24, 25 and 27, which look at their record inside the lock.
        const std::vector<std::uint32_t> insideLock{2, 22, 23, 24, 25, 27};
        // The exemption covers only a missing record. Selector 2 with context 2, for example, is
        // refused for its context, so it must still leave the instance untouched.
        const bool lockedFirst =
            c.expected == HostCallbackNoRecord &&
            std::find(insideLock.begin(), insideLock.end(), c.selector) != insideLock.end();
        if (!lockedFirst) {
            EXPECT_TRUE(instance.calls.empty());
        }
    }
}

// Several rows break two rules at once to fix the order of the checks: api before selector,
// instance before record, record before context. Selector 28 with context 0 and no record
// therefore answers NoRecord, and only with a record does it answer BadContext. Selectors 3 and 4
// lie inside the range but answer OutOfRange, while 41 is the first number that is a bad selector.
const BoundaryCase kBoundaryCases[] = {
    {"api 1078", 1078, 0, 0, true, true, HostCallbackWrongApi},
    {"api before selector", 1078, 41, 0, true, true, HostCallbackWrongApi},
    {"api 0", 0, 5, 0, true, true, HostCallbackWrongApi},
    {"selector 41", kApi, 41, 0, true, true, HostCallbackBadSelector},
    {"selector 0xFFFFFFFF", kApi, 0xFFFFFFFFu, 0, true, true, HostCallbackBadSelector},
    {"selector 3", kApi, 3, 0, true, true, HostCallbackOutOfRange},
    {"selector 4", kApi, 4, 1, true, true, HostCallbackOutOfRange},
    {"selector 3 without instance", kApi, 3, 0, false, false, HostCallbackOutOfRange},
    // Missing instance.
    {"2 no instance", kApi, 2, 0, false, true, HostCallbackNoInstance},
    {"5 no instance", kApi, 5, 0, false, true, HostCallbackNoInstance},
    {"7 no instance", kApi, 7, 0, false, true, HostCallbackNoInstance},
    {"8 no instance", kApi, 8, 0, false, true, HostCallbackNoInstance},
    {"8 no instance nor record", kApi, 8, 0, false, false, HostCallbackNoInstance},
    {"21 no instance", kApi, 21, 0, false, true, HostCallbackNoInstance},
    {"22 no instance", kApi, 22, 0, false, true, HostCallbackNoInstance},
    {"26 no instance", kApi, 26, 0, false, true, HostCallbackNoInstance},
    {"28 no instance", kApi, 28, 1, false, true, HostCallbackNoInstance},
    {"37 no instance", kApi, 37, 0, false, true, HostCallbackNoInstance},
    {"39 no instance", kApi, 39, 0, false, false, HostCallbackNoInstance},
    {"40 no instance", kApi, 40, 0, false, true, HostCallbackNoInstance},
    // Missing record.
    {"0 no record", kApi, 0, 0, false, false, HostCallbackNoRecord},
    {"1 no record", kApi, 1, 0, false, false, HostCallbackNoRecord},
    {"2 no record", kApi, 2, 0, true, false, HostCallbackNoRecord},
    {"8 no record", kApi, 8, 0, true, false, HostCallbackNoRecord},
    {"13 no record", kApi, 13, 1, true, false, HostCallbackNoRecord},
    {"17 no record", kApi, 17, 0, true, false, HostCallbackNoRecord},
    {"20 no record", kApi, 20, 1, true, false, HostCallbackNoRecord},
    {"22 no record", kApi, 22, 0, true, false, HostCallbackNoRecord},
    {"23 no record", kApi, 23, 0, true, false, HostCallbackNoRecord},
    {"24 no record", kApi, 24, 7, true, false, HostCallbackNoRecord},
    {"25 no record", kApi, 25, 1, true, false, HostCallbackNoRecord},
    {"27 no record", kApi, 27, 0, true, false, HostCallbackNoRecord},
    {"28 no record", kApi, 28, 1, true, false, HostCallbackNoRecord},
    {"record before context", kApi, 28, 0, true, false, HostCallbackNoRecord},
    {"31 no record", kApi, 31, 1, true, false, HostCallbackNoRecord},
    {"33 no record", kApi, 33, 0, true, false, HostCallbackNoRecord},
    {"37 no record", kApi, 37, 1, true, false, HostCallbackNoRecord},
    {"38 no record", kApi, 38, 0, true, false, HostCallbackNoRecord},
    {"40 no record", kApi, 40, 1, true, false, HostCallbackNoRecord},
    // Context.
    {"2 context 2", kApi, 2, 2, true, true, HostCallbackBadContext},
    {"5 context 2", kApi, 5, 2, true, true, HostCallbackBadContext},
    {"8 context 2", kApi, 8, 2, true, true, HostCallbackBadContext},
    {"21 context 1", kApi, 21, 1, true, true, HostCallbackBadContext},
    {"22 context 1", kApi, 22, 1, true, true, HostCallbackBadContext},
    {"23 context 1", kApi, 23, 1, true, true, HostCallbackBadContext},
    {"28 context 0", kApi, 28, 0, true, true, HostCallbackBadContext},
    {"29 context 0", kApi, 29, 0, true, true, HostCallbackBadContext},
    {"30 context 2", kApi, 30, 2, true, true, HostCallbackBadContext},
    {"31 context 2", kApi, 31, 2, true, true, HostCallbackBadContext},
    {"32 context 0", kApi, 32, 0, true, true, HostCallbackBadContext},
    {"33 context 2", kApi, 33, 2, true, true, HostCallbackBadContext},
    {"37 context 2", kApi, 37, 2, true, true, HostCallbackBadContext},
    {"40 context 0xFFFFFFFF", kApi, 40, 0xFFFFFFFFu, true, true, HostCallbackBadContext},
    // Accepted.
    {"24 any context", kApi, 24, 9, true, true, HostCallbackOk},
    {"26 context 5", kApi, 26, 5, true, false, HostCallbackOk},
    {"5 context 1", kApi, 5, 1, true, false, HostCallbackOk},
    {"21 context 0", kApi, 21, 0, true, false, HostCallbackOk},
    {"22 zero frames", kApi, 22, 0, true, true, HostCallbackOk},
    {"39 without record", kApi, 39, 7, true, false, HostCallbackOk},
};

INSTANTIATE_TEST_SUITE_P(PluginCoreCallback, BoundaryCodes, ::testing::ValuesIn(kBoundaryCases));

// The lock text is what the fake must have noted when the selector's operation reached it; "PU"
// stands for both locks held together.
struct LockCase {
    std::uint32_t selector;
    std::uint32_t context;
    const char* held; // "P" processing, "U" user interface, "-" none
};

// Contexts other than 1 are not always refused: selector 24 with context 7 and selector 26 with
// context 5 run under the processing lock, and only context 1 moves them to the user-interface
// lock. Selectors 37 and 38 take no lock at all.
TEST(PluginCoreCallbackLocks, EachSelectorRunsUnderTheLockOfItsContext) {
    const LockCase cases[] = {
        {5, 0, "P"},   {5, 1, "U"},   {6, 1, "U"},   {8, 0, "P"},   {8, 1, "U"},   {17, 0, "P"},
        {21, 0, "P"},  {24, 1, "U"},  {24, 7, "P"},  {26, 5, "P"},  {26, 1, "U"},  {29, 1, "U"},
        {31, 1, "U"},  {34, 0, "P"},  {37, 1, "-"},  {38, 0, "-"},  {40, 1, "U"},  {19, 0, "P"},
        {20, 0, "P"},
        // Their operations need the processing lock too: it comes first.
        {17, 1, "PU"}, {19, 1, "PU"}, {20, 1, "PU"},
    };
    for (const LockCase& c : cases) {
        KnownFakePluginCore instance;
        // Makes the fake note the held locks whenever an operation reaches it, which is the only
        // moment at which they can be observed from inside the call.
        instance.probeLocks = true;
        AnyRecord record;
        ASSERT_EQ(call(c.selector, c.context, &instance, &record), HostCallbackOk) << c.selector;
        // A zeroed record must lead to exactly one operation; with none, reading the first entry
        // below would be out of bounds, hence the assertion that stops the test.
        ASSERT_EQ(instance.heldLocks.size(), 1u) << c.selector;
        EXPECT_EQ(instance.heldLocks[0], c.held) << "selector " << c.selector << " context " << c.context;
        EXPECT_EQ(instance.locksHeld(), "-") << "left locked by selector " << c.selector;
    }
}

// Whether the thread with that kernel id is asleep in the kernel, as one
// that waits for a held lock is.
bool isSleeping(pid_t thread) {
    // When the thread has already ended, the file cannot be opened, the text stays empty and the
    // function answers false.
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    const std::string text{std::istreambuf_iterator<char>(stat), std::istreambuf_iterator<char>()};
    // The state follows the name, which is in parentheses and may hold any byte.
    const std::size_t close = text.rfind(')');
    // For a line such as "12 (a) b) S 1", the search from the end finds the parenthesis after b,
    // and two characters further on stands the state letter S. Searching from the front would stop
    // inside the name.
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S';
}

// Selector 2 looks at its record only inside the lock of its context: while
// another thread holds that lock, a call without a record waits for it
// rather than answering at once.
TEST(PluginCoreCallbackLocks, Selector2ChecksItsRecordInsideTheLock) {
    for (const std::uint32_t context : {0u, 1u}) {
        KnownFakePluginCore instance;
        // The context doubles as the index of the lock: 0 gives the processing lock and 1 the
        // user-interface lock.
        Atomic::CriticalSection& lock = instance.threadController().get(static_cast<int>(context));
        lock.lock();
        std::atomic<pid_t> caller{0};
        std::atomic<bool> answered{false};
        std::int32_t code = -1;
        std::thread other([&] {
            // The kernel id is published before the call, so the main thread can look up the state
            // of this thread while it is blocked inside the callback.
            caller.store(::gettid());
            code = call(2, context, &instance, nullptr);
            answered.store(true);
        });
        // The caller either answers (it did not wait for the lock) or falls
        // asleep waiting for it; no clock decides which.
        bool waited = false;
        // Ends in one of two ways: the call has answered, which fails the test, or the thread is
        // asleep. An id of 0 means the thread has not started its work yet, so its state is not
        // looked up.
        while (!answered.load()) {
            const pid_t id = caller.load();
            if (id != 0 && isSleeping(id)) {
                waited = true;
                break;
            }
            std::this_thread::yield();
        }
        // A non-fatal check on purpose: returning here would skip the unlock and the join, and
        // destroying a thread that is still joinable terminates the program.
        EXPECT_TRUE(waited) << "context " << context << ": answered while the lock was held";
        // The lock has to be released before the join, because the other thread cannot finish
        // until it gets it.
        lock.unlock();
        other.join();
        // The code is a plain integer written by the other thread; reading it is valid only
        // because the join comes first.
        EXPECT_EQ(code, HostCallbackNoRecord);
        EXPECT_TRUE(instance.calls.empty());
        EXPECT_EQ(instance.locksHeld(), "-");
    }
}

// Selector 22 holds the processing lock while its operation runs, and the nested selector 21 in
// context 0 asks for the same lock on the same thread. The lock therefore has to be recursive;
// otherwise this test would hang.
TEST(PluginCoreCallbackLocks, AnOperationMayCallBackIntoTheCallbackOnItsThread) {
    KnownFakePluginCore instance;
    AnyRecord inner;
    // Starts at a value that is not an expected answer, so a hook that never ran cannot pass for a
    // nested call that succeeded.
    std::int32_t innerCode = -1;
    instance.onProcess = [&] {
        innerCode = call(21, 0, &instance, nullptr);
    };
    auto record = std::make_unique<ProcessRecord>();
    std::memset(record.get(), 0, sizeof *record);
    float left[4] = {}, right[4] = {};
    float* channels[] = {left, right};
    record->frames = 4;
    record->channels = channels;
    EXPECT_EQ(call(22, 0, &instance, record.get()), HostCallbackOk);
    EXPECT_EQ(innerCode, HostCallbackOk);
    (void)inner;
}

// Covers both kinds of thrown value. A standard exception contributes its message to the line,
// while anything else is reported as unknown. In both cases the exception must stop at the
// callback, and the lock taken for context 1 must be released on the way out.
TEST(PluginCoreCallbackBarrier, AFailingOperationAnswers6WithOneLineAndLeavesTheLockFree) {
    for (const bool standard : {true, false}) {
        KnownFakePluginCore instance;
        instance.throwIn = "activate";
        instance.throwStd = standard;
        testing::internal::CaptureStderr();
        EXPECT_EQ(call(5, 1, &instance, nullptr), HostCallbackOutOfRange);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  standard ? "PluginCoreCallback: selector 5 failed: activate failed\n"
                           : "PluginCoreCallback: selector 5 failed: unknown exception\n");
        EXPECT_EQ(instance.locksHeld(), "-");
    }
}

TEST(PluginCoreCallbackBarrier, AFailingBlockIsSilenced) {
    KnownFakePluginCore instance;
    // The fake identifies an operation by its full call text, so this has to match 3 frames and 0
    // auxiliary buses exactly; changing the frame count below means changing it here too.
    instance.throwIn = "process 3 0";
    // The samples start out non-zero so that zeros afterwards prove the callback cleared them.
    float left[3] = {1, 2, 3}, right[3] = {4, 5, 6};
    float* channels[] = {left, right};
    auto record = std::make_unique<ProcessRecord>();
    std::memset(record.get(), 0, sizeof *record);
    record->frames = 3;
    record->channels = channels;
    testing::internal::CaptureStderr();
    // Unlike selector 5 above, a block that throws still answers Ok: the host gets valid, silent
    // output, and the failure shows only on stderr.
    EXPECT_EQ(call(22, 0, &instance, record.get()), HostCallbackOk);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "PluginCoreCallback: selector 22 failed: process 3 0 failed\n");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(left[i], 0.0f);
        EXPECT_EQ(right[i], 0.0f);
    }
    EXPECT_EQ(instance.locksHeld(), "-");
}

TEST(PluginCoreCallbackBarrier, AFailingCreationGivesANullInstance) {
    auto record = std::make_unique<CreateRecord>();
    std::memset(record.get(), 0, sizeof *record);
    // A made-up non-null pointer that is never dereferenced. It shows that the callback really
    // writes null into the host's variable rather than leaving it alone.
    PluginCore* instance = reinterpret_cast<PluginCore*>(0x1234);
    record->instanceOut = &instance;
    FakeFactory::throwOnCreate = true;
    testing::internal::CaptureStderr();
    const std::int32_t code = call(1, 0, nullptr, record.get());
    // The switch is static and shared by the whole program, so it is turned off right after the
    // call, before any check, to keep later tests from failing to create.
    FakeFactory::throwOnCreate = false;
    EXPECT_EQ(code, HostCallbackOk);
    EXPECT_EQ(instance, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "PluginCoreCallback: selector 1 failed: cannot create\n");
}

// The record has no description either, yet the answer is OutOfRange and not NoRecord, so the
// factory is looked up before the description pointer is checked.
TEST(PluginCoreCallbackBarrier, AFormatWithoutFactoryCannotBeDescribed) {
    DescribeRecord record{};
    record.key.format = kFormatWithoutFactory;
    testing::internal::CaptureStderr();
    EXPECT_EQ(call(0, 0, nullptr, &record), HostCallbackOutOfRange);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("selector 0 failed"), std::string::npos);
}

TEST(PluginCoreCallbackCreate, CreatesAnInstanceFromTheRecordAndDeletesItWith7) {
    auto record = std::make_unique<CreateRecord>();
    std::memset(record.get(), 0, sizeof *record);
    std::memset(record->instanceText, 'x', sizeof record->instanceText); // no terminator at all
    record->key = PluginKey{};
    // The language item in the key name must reach the new instance: "de" becomes the override
    // value 2 checked below.
    std::strcpy(record->key.name, "Fake|Lang:de");
    // An id of the fake product's, which no test product claims.
    record->key.format = 5;
    PluginCore* instance = nullptr;
    record->instanceOut = &instance;
    // Any recognisable pointer would do here; the instance only has to hand the same one back.
    record->userData = record.get();
    ASSERT_EQ(call(1, 1, nullptr, record.get()), HostCallbackOk);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->format(), 5);
    EXPECT_EQ(instance->userData(), record.get());
    EXPECT_EQ(instance->languageOverride(), checked_value<int>(2));
    // The text is read within its 2048 bytes.
    EXPECT_EQ(FakeFactory::lastInstanceText.length(), 2048u);
    // Compares addresses, not contents: the instance must refer to the definition its factory
    // holds instead of a copy.
    EXPECT_EQ(&instance->definition(), &PluginFactory::forId(5).definition());
    // The host owns the created instance until it passes it to selector 7, so the pointer must not
    // be used after this call.
    EXPECT_EQ(call(7, 0, instance, nullptr), HostCallbackOk);
}

// The record itself is present, but its output pointer is null. That answers the same code as a
// missing record, since the host would have no way to receive the instance.
TEST(PluginCoreCallbackCreate, WithoutASlotForTheInstanceNothingIsCreated) {
    auto record = std::make_unique<CreateRecord>();
    std::memset(record.get(), 0, sizeof *record);
    EXPECT_EQ(call(1, 1, nullptr, record.get()), HostCallbackNoRecord);
}

TEST(PluginCoreCallbackDescribe, ReadsOnlyTheFirst1023BytesOfTheKeyName) {
    auto record = std::make_unique<DescribeRecord>();
    // Fills the whole name without a terminator, as a careless host might. The callback has to end
    // the text itself, and it does so inside the host's own record: byte 1022 keeps its letter and
    // byte 1023 becomes zero.
    std::memset(record->key.name, 'k', sizeof record->key.name);
    record->key.format = 3;
    auto description = std::make_unique<PluginDescription>();
    record->description = description.get();
    EXPECT_EQ(call(0, 0, nullptr, record.get()), HostCallbackOk);
    EXPECT_EQ(record->key.name[1023], '\0');
    EXPECT_EQ(record->key.name[1022], 'k');
    EXPECT_STREQ(description->productName, "Fake Product");
}

TEST(PluginCoreCallbackDescribe, AMissingDescriptionStillMakesTheFactoryAndWritesOnlyTheNul) {
    auto record = std::make_unique<DescribeRecord>();
    // The pattern gives every byte a known non-zero value, so a write anywhere in the record shows
    // up in the comparison at the end.
    std::memset(record.get(), 0x5A, sizeof *record);
    record->key.format = 31337;
    record->description = nullptr;
    const int madeBefore = FakeFactory::made;
    // The snapshot has to be taken after the format and description are set, or those assignments
    // would count as differences.
    auto before = std::make_unique<DescribeRecord>(*record);
    EXPECT_EQ(call(0, 0, nullptr, record.get()), HostCallbackNoRecord);
    EXPECT_EQ(FakeFactory::made, madeBefore + 1);
    // Applies the one permitted change to the snapshot, after which both records must match byte
    // for byte.
    before->key.name[1023] = '\0';
    EXPECT_EQ(std::memcmp(before.get(), record.get(), sizeof *record), 0);
}

// Items are separated by bars, and both the prefix and the code ignore case. In
// "X|lang:DE|Lang:zz" the unknown zz does not displace the earlier DE, so the result stays 2; in
// "X|Lang:ko|Lang:en" the later en wins with 0. An item may come first in the name, but a leading
// space or a longer word such as "Language:" does not match, which leaves the value empty.
TEST(PluginCoreLanguage, TheLastKnownLangItemWins) {
    const struct {
        const char* name;
        checked_value<int> expected;
    } cases[] = {
        {"X|lang:DE|Lang:zz", checked_value<int>(2)}, {"X|Lang:ko|Lang:en", checked_value<int>(0)},
        {"X|LANG:ja", checked_value<int>(1)},         {"Lang:it", checked_value<int>(4)},
        {"X|Lang:zz", checked_value<int>()},          {"X|Language:de", checked_value<int>()},
        {"X| Lang:de", checked_value<int>()},         {"", checked_value<int>()},
    };
    for (const auto& c : cases) {
        PluginKey key{};
        std::strcpy(key.name, c.name);
        FakePluginCore instance(nullptr, nullptr, String("t"), key);
        EXPECT_EQ(instance.languageOverride(), c.expected) << c.name;
    }
}

// The framework builds a new fixture for each test, so the instance starts with an empty call list
// and its default answers every time.
class SelectorTest : public ::testing::Test {
protected:
    KnownFakePluginCore instance;
};

TEST_F(SelectorTest, Block22CallsBeginProcessEndInOrder) {
    auto record = std::make_unique<ProcessRecord>();
    std::memset(record.get(), 0, sizeof *record);
    float left[8] = {}, right[8] = {};
    float* channels[] = {left, right};
    record->frames = 8;
    record->channels = channels;
    // The three numbers differ so that the call texts show where each one goes: 5 to beginBlock, 8
    // and 2 to process.
    record->blockCount = 5;
    record->auxiliaryBusCount = 2;
    EXPECT_EQ(call(22, 0, &instance, record.get()), HostCallbackOk);
    EXPECT_EQ(instance.calls, (std::vector<std::string>{"beginBlock 5", "process 8 2", "endBlock"}));
}

// Zero frames end the call successfully before anything else is looked at, so null channels or 99
// buses do not matter then. With 4 frames, missing channels answer NoRecord and a negative bus
// count answers OutOfRange, while 17 buses are accepted and cut to 16.
TEST_F(SelectorTest, Block22ChecksItsCountsAndPointers) {
    const struct {
        std::int32_t frames;
        bool channels;
        std::int32_t buses;
        std::int32_t expected;
    } cases[] = {
        {0, false, 0, HostCallbackOk},         {0, true, 99, HostCallbackOk},
        {-1, true, 0, HostCallbackOutOfRange}, {4, true, 17, HostCallbackOk},
        {4, true, -1, HostCallbackOutOfRange}, {4, false, 0, HostCallbackNoRecord},
        {4, true, 16, HostCallbackOk},
    };
    float buffer[4] = {};
    // Both channels may share one buffer because this test looks only at codes and calls, not at
    // samples.
    float* channels[] = {buffer, buffer};
    for (const auto& c : cases) {
        instance.calls.clear();
        auto record = std::make_unique<ProcessRecord>();
        std::memset(record.get(), 0, sizeof *record);
        record->frames = c.frames;
        record->channels = c.channels ? channels : nullptr;
        record->auxiliaryBusCount = c.buses;
        EXPECT_EQ(call(22, 0, &instance, record.get()), c.expected) << c.frames << " " << c.buses;
        // A refused block must not even reach beginBlock, and neither must an accepted one with
        // zero frames.
        EXPECT_EQ(instance.calls.empty(), c.expected != HostCallbackOk || c.frames == 0);
        if (c.buses > 16 && c.frames > 0 && c.expected == HostCallbackOk) {
            // The record holds 16 buses: a larger count reaches the instance clamped.
            EXPECT_NE(std::find(instance.calls.begin(), instance.calls.end(), "process 4 16"),
                      instance.calls.end())
                << ::testing::PrintToString(instance.calls);
        }
    }
}

TEST_F(SelectorTest, Auxiliary23WithValueZeroCallsNothing) {
    // A zeroed record is valid here: the call answers Ok and simply has nothing to do, so the
    // empty call list is the real check.
    AuxiliaryProcessRecord record{};
    EXPECT_EQ(call(23, 0, &instance, &record), HostCallbackOk);
    EXPECT_TRUE(instance.calls.empty());
    record.value = 3;
    EXPECT_EQ(call(23, 0, &instance, &record), HostCallbackOk);
    EXPECT_EQ(instance.calls, std::vector<std::string>{"processAuxiliary 3"});
}

TEST_F(SelectorTest, StateSubOperationsReportFailureInTheRecord) {
    std::uint8_t bytes[16] = {};
    // Runs one sub-operation with a usable 16-byte buffer and returns the code together with the
    // filled record, because a failed operation is reported in the record while the call itself
    // still answers Ok.
    auto run = [&](std::int32_t operation, bool succeed) {
        StateRecord record{};
        record.operation = operation;
        record.size = sizeof bytes;
        record.bytes = bytes;
        record.version = 9;
        instance.boolAnswer = succeed;
        const std::int32_t code = call(31, 1, &instance, &record);
        return std::make_pair(code, record);
    };
    {
        // Sub-operation 0 asks for the state's size, so it needs neither a buffer nor a size going
        // in.
        StateRecord record{};
        EXPECT_EQ(call(31, 1, &instance, &record), HostCallbackOk);
        EXPECT_EQ(record.size, 1234);
    }
    for (const std::int32_t operation : {1, 2, 3}) {
        EXPECT_EQ(run(operation, true).second.failed, 0) << operation;
        EXPECT_EQ(run(operation, false).second.failed, 1) << operation;
    }
    // The last run of the loop was sub-operation 3, so the version 9 set in the helper must have
    // travelled from the record to the restore.
    EXPECT_EQ(instance.calls.back(), "restoreState 9");
    // The base comparison succeeds and finds nothing equal.
    const auto compared = run(4, true);
    EXPECT_EQ(compared.second.failed, 0);
    EXPECT_EQ(compared.second.equal, 0);
    EXPECT_EQ(run(5, true).first, HostCallbackOutOfRange);
    EXPECT_EQ(run(-1, true).first, HostCallbackOutOfRange);

    // A negative size is refused by the return code, even with a valid buffer. That differs from a
    // positive size without bytes, which answers Ok and sets the failure field.
    StateRecord negative{};
    negative.operation = 2;
    negative.size = -8;
    negative.bytes = bytes;
    EXPECT_EQ(call(31, 1, &instance, &negative), HostCallbackOutOfRange);
}

// A size without bytes answers as every other unusable blob does: 0, with
// the failure byte set, and the instance never sees the null pointer.
TEST_F(SelectorTest, StateBytesMissingForASizeFailThroughTheRecord) {
    for (const std::int32_t operation : {1, 2, 3, 4}) {
        KnownFakePluginCore fresh;
        StateRecord record{};
        record.operation = operation;
        record.size = 8;
        EXPECT_EQ(call(31, 1, &fresh, &record), HostCallbackOk) << operation;
        EXPECT_EQ(record.failed, 1) << operation;
        EXPECT_EQ(record.equal, 0) << operation;
        EXPECT_TRUE(fresh.calls.empty()) << operation;
        // Saving and restoring still count as leaving the default state.
        EXPECT_EQ(fresh.stateIsDefault(), operation != 2 && operation != 3) << operation;
    }
}

TEST_F(SelectorTest, SavingOrRestoringClearsTheDefaultStateFlagEvenOnFailure) {
    std::uint8_t bytes[4] = {};
    for (const std::int32_t operation : {2, 3}) {
        // A new instance for each sub-operation: once cleared, the flag would stay cleared and the
        // second pass would prove nothing.
        KnownFakePluginCore fresh;
        fresh.boolAnswer = false;
        StateRecord record{};
        record.operation = operation;
        record.size = 4;
        record.bytes = bytes;
        EXPECT_TRUE(fresh.stateIsDefault());
        call(31, 1, &fresh, &record);
        EXPECT_FALSE(fresh.stateIsDefault()) << operation;
    }
    // Sub-operation 1 is the contrast: it also passes a buffer, but it must leave the flag set.
    StateRecord saveVariant{};
    saveVariant.operation = 1;
    saveVariant.size = 4;
    saveVariant.bytes = bytes;
    call(31, 1, &instance, &saveVariant);
    EXPECT_TRUE(instance.stateIsDefault());
}

// Traced by row: width 100 rises to 300 while height 50 stays; 1000 by 5000 drops to 600 by 400;
// 450 by 399 is already inside and comes back unchanged. The empty call list afterwards shows that
// the answer comes without any recorded operation of the instance.
TEST_F(SelectorTest, EditorSizeIsClampedByTheDefinitionsValidBounds) {
    const struct {
        std::int32_t width, height, expectedWidth, expectedHeight;
    } cases[] = {{100, 50, 300, 50}, {1000, 5000, 600, 400}, {450, 399, 450, 399}};
    for (const auto& c : cases) {
        EditorRecord record{};
        record.operation = 10;
        record.width = c.width;
        record.height = c.height;
        EXPECT_EQ(call(28, 1, &instance, &record), HostCallbackOk);
        EXPECT_EQ(record.width, c.expectedWidth);
        EXPECT_EQ(record.height, c.expectedHeight);
    }
    EXPECT_TRUE(instance.calls.empty());
}

TEST_F(SelectorTest, EditorSubOperations) {
    // One record serves the whole sequence, so fields keep the values of earlier steps unless a
    // step sets them again.
    EditorRecord record{};
    record.operation = 0;
    EXPECT_EQ(call(28, 1, &instance, &record), HostCallbackOk);
    // The same sub-operation now meets an instance that answers false, which turns into the code
    // NoEditor instead of a field in the record.
    instance.boolAnswer = false;
    EXPECT_EQ(call(28, 1, &instance, &record), HostCallbackNoEditor);
    record.operation = 1;
    EXPECT_EQ(call(28, 1, &instance, &record), HostCallbackOk);
    EXPECT_EQ(instance.calls.back(), "closeEditor save");
    record.operation = 6;
    EXPECT_EQ(call(28, 1, &instance, &record), HostCallbackOk);
    EXPECT_EQ(record.nativeWindow, &instance);
    record.operation = 7;
    record.message = 15;
    EXPECT_EQ(call(28, 1, &instance, &record), HostCallbackOk);
    EXPECT_EQ(record.handled, 1);
    record.operation = 11;
    // Both fields start at values other than the expected ones, so matching afterwards proves that
    // the callback wrote them.
    record.value20 = 5;
    record.queryByte = 0;
    EXPECT_EQ(call(28, 1, &instance, &record), HostCallbackOk);
    EXPECT_EQ(record.value20, 0);
    EXPECT_EQ(record.queryByte, 1);
    // The nearest numbers outside the sub-operations on either side: 11 was accepted just above.
    for (const std::int32_t bad : {12, -1}) {
        record.operation = bad;
        EXPECT_EQ(call(28, 1, &instance, &record), HostCallbackOutOfRange);
    }
}

TEST_F(SelectorTest, DefinitionQueries) {
    char text[64];
    std::uint8_t bytes[8] = {};
    // Each query has its own answer field, and the shared record keeps old ones, so the checks
    // look only at the field that belongs to the query just made.
    DefinitionQueryRecord record{};
    record.query = 0;
    EXPECT_EQ(call(33, 0, &instance, &record), HostCallbackOk);
    EXPECT_EQ(record.answer08, 100);
    record.query = 2;
    // The index takes part in the answer of query 2, giving 2005, and is left at 5 for the queries
    // that follow.
    record.index = 5;
    EXPECT_EQ(call(33, 0, &instance, &record), HostCallbackOk);
    EXPECT_EQ(record.answer10, 2005);
    record.query = 4;
    EXPECT_EQ(call(33, 0, &instance, &record), HostCallbackOk);
    EXPECT_EQ(record.answer10, 400);
    // Query 3 writes to two buffers and needs both: it is refused with only the text, refused
    // again with only the bytes, and answered once both are set.
    record.query = 3;
    record.text = text;
    EXPECT_EQ(call(33, 0, &instance, &record), HostCallbackNoRecord);
    record.text = nullptr;
    record.bytes = bytes;
    EXPECT_EQ(call(33, 0, &instance, &record), HostCallbackNoRecord);
    record.text = text;
    EXPECT_EQ(call(33, 0, &instance, &record), HostCallbackOk);
    EXPECT_STREQ(text, "query three");
    EXPECT_EQ(bytes[2], 3);
    record.query = 5;
    // The byte buffer is still set from the previous query, so this refusal is due to the missing
    // text alone.
    record.text = nullptr;
    EXPECT_EQ(call(33, 0, &instance, &record), HostCallbackNoRecord);
    record.text = text;
    EXPECT_EQ(call(33, 0, &instance, &record), HostCallbackOk);
    EXPECT_STREQ(text, "five");
    record.query = 6;
    EXPECT_EQ(call(33, 0, &instance, &record), HostCallbackOutOfRange);
}

TEST_F(SelectorTest, RecordsCarryTheAnswersBack) {
    // One record is passed through several selectors. For selector 24 the value goes both ways, in
    // as 21 and out as 42; the later calls overwrite whatever the previous one left.
    Int32Record value{21};
    EXPECT_EQ(call(24, 1, &instance, &value), HostCallbackOk);
    EXPECT_EQ(value.value, 42);
    EXPECT_EQ(call(18, 1, &instance, &value), HostCallbackOk);
    EXPECT_EQ(value.value, 65);
    EXPECT_EQ(call(19, 0, &instance, &value), HostCallbackOk);
    EXPECT_EQ(value.value, 32);
    // Set to something other than zero first, so that the zero read back is an answer and not a
    // leftover.
    value.value = 9;
    EXPECT_EQ(call(34, 0, &instance, &value), HostCallbackOk);
    EXPECT_EQ(value.value, 0);
    EXPECT_EQ(call(8, 0, &instance, &value), HostCallbackOk);
    EXPECT_EQ(value.value, 3);

    TransformExchangeRecord exchange{};
    exchange.a = 1;
    exchange.b = 2;
    exchange.c = 3;
    // The flag goes in as 7 and must come back as 0, which shows it is rewritten and not just
    // passed along.
    exchange.flag = 7;
    EXPECT_EQ(call(27, 0, &instance, &exchange), HostCallbackOk);
    EXPECT_EQ(exchange.flag, 0);
    EXPECT_EQ(exchange.result, 1);
    EXPECT_EQ(instance.calls.back(), "transformExchange 6");

    TransformCommandRecord command{};
    // The callback turns the instance's false into a set failure field while the code stays Ok.
    // The setting remains in force for the rest of this test.
    instance.boolAnswer = false;
    EXPECT_EQ(call(32, 1, &instance, &command), HostCallbackOk);
    EXPECT_EQ(command.failed, 1);

    KeyEventRecord key{};
    EXPECT_EQ(call(29, 1, &instance, &key), HostCallbackOk);
    EXPECT_EQ(key.handled, 1);
    MouseEventRecord mouse{};
    // Preset to 5 so that an unhandled event is seen to clear the field; the found field of the
    // point record below is preset for the same reason.
    mouse.handled = 5;
    EXPECT_EQ(call(30, 1, &instance, &mouse), HostCallbackOk);
    EXPECT_EQ(mouse.handled, 0);

    ParameterAtPointRecord point{};
    point.found = 1;
    EXPECT_EQ(call(16, 0, &instance, &point), HostCallbackOk);
    EXPECT_EQ(point.found, 0);

    ParameterValueRecord parameter{};
    EXPECT_EQ(call(10, 1, &instance, &parameter), HostCallbackOk);
    EXPECT_EQ(parameter.value, 0.25f);
    EXPECT_EQ(instance.calls.back(), "getParameter 1");
}

TEST_F(SelectorTest, OperationCodesPassThrough) {
    // From here on the fake answers this code itself, and the callback has to return it unchanged.
    // Its number is 6, which the preset selectors below compare directly.
    instance.answer = HostCallbackOutOfRange;
    DescribeParametersRecord describe{};
    EXPECT_EQ(call(9, 0, &instance, &describe), HostCallbackOutOfRange);
    // A count of 2 with no array behind it is refused by the callback: NoRecord differs from the
    // code the fake would answer, so the call cannot have got that far.
    describe.count = 2;
    EXPECT_EQ(call(13, 0, &instance, &describe), HostCallbackNoRecord);
    AnyRecord preset;
    EXPECT_EQ(call(35, 0, &instance, &preset), 6);
    EXPECT_EQ(call(36, 1, &instance, &preset), 6);
    InfoQueryRecord info{};
    EXPECT_EQ(call(37, 0, &instance, &info), HostCallbackOutOfRange);
}

TEST_F(SelectorTest, CustomDataChecksItsSizeAndPointer) {
    const std::uint8_t data[3] = {1, 2, 3};
    CustomDataRecord record{};
    record.size = -1;
    record.data = data;
    EXPECT_EQ(call(40, 1, &instance, &record), HostCallbackOutOfRange);
    record.size = 3;
    record.data = nullptr;
    EXPECT_EQ(call(40, 1, &instance, &record), HostCallbackNoRecord);
    // With size 0 the null pointer is acceptable, since there is nothing to read.
    record.size = 0;
    EXPECT_EQ(call(40, 0, &instance, &record), HostCallbackOk);
    record.data = data;
    record.size = 3;
    EXPECT_EQ(call(40, 1, &instance, &record), HostCallbackOk);
    // The texts hold the context and then the size. Two entries for four calls also confirm that
    // the refused ones never reached the instance.
    EXPECT_EQ(instance.calls, (std::vector<std::string>{"customData 0 0", "customData 1 3"}));
}

TEST_F(SelectorTest, Selector39EmitsTheChangeSignal) {
    // The connection is tied to this object through its internals, so it has to exist for as long
    // as the signal may be emitted to the lambda.
    Trackable observer;
    int emitted = 0;
    instance.changed().connect([&] { ++emitted; }, observer.trackableInternals());
    EXPECT_EQ(call(39, 0, &instance, nullptr), HostCallbackOk);
    EXPECT_EQ(emitted, 1);
}

TEST_F(SelectorTest, Selector38StoresTheHintWithoutALock) {
    instance.probeLocks = true;
    Int32Record hint{512};
    // Uses context 1, where the lock table above covers context 0; the value in the record must
    // reach the instance unchanged.
    EXPECT_EQ(call(38, 1, &instance, &hint), HostCallbackOk);
    EXPECT_EQ(instance.calls, std::vector<std::string>{"setBlockSizeHint 512"});
}

// The selectors of the user-interface context belong to the instance's thread
// (the one that made it): called from another, the host's mistake is reported
// with one line and the call is still carried out. The audio thread cannot be
// told from any other, and a host with one thread processes on its
// user-interface thread, so no other selector is reported from anywhere.
struct CallingThreadCase {
    const char* what;
    std::uint32_t selector;
    std::uint32_t context;
    bool fromAnotherThread;
    // The complete stderr text expected from the call, so an empty string demands silence.
    const char* report;
    const char* operation;
};

std::ostream& operator<<(std::ostream& out, const CallingThreadCase& c) {
    return out << c.what;
}

class CallingThread : public ::testing::TestWithParam<CallingThreadCase> {};

TEST_P(CallingThread, OnlyAnInterfaceSelectorOffTheInstancesThreadIsReported) {
    const CallingThreadCase& c = GetParam();
    // Created on the test's own thread, which makes that the instance's user-interface thread; a
    // row differs from it only by running the call on a second thread.
    KnownFakePluginCore instance;
    AnyRecord record;
    std::int32_t code = -1;
    std::string errors;
    // Capturing and calling happen together so that the same steps run on either thread. The
    // results are read only after the join, so they need no further synchronisation.
    auto makeCall = [&] {
        testing::internal::CaptureStderr();
        code = call(c.selector, c.context, &instance, &record);
        errors = testing::internal::GetCapturedStderr();
    };
    if (c.fromAnotherThread) {
        std::thread other(makeCall);
        other.join();
    } else {
        makeCall();
    }
    EXPECT_EQ(code, HostCallbackOk);
    EXPECT_EQ(errors, c.report);
    // Holds for the reported row as well: the line on stderr is a notice, and the operation still
    // runs exactly once.
    EXPECT_EQ(instance.calls, std::vector<std::string>{c.operation});
}

// Selector 8 in context 1 stays silent from another thread, while selector 32 does not: taking the
// user-interface context is not enough to make a selector belong to that thread.
const CallingThreadCase kCallingThreadCases[] = {
    {"32 on the instance's thread", 32, 1, false, "", "transformCommand"},
    {"32 from another thread", 32, 1, true,
     "PluginCoreCallback: selector 32 called on a thread other than the instance's user-interface thread\n",
     "transformCommand"},
    {"8 in context 1 from another thread", 8, 1, true, "", "parameterCount"},
    {"21 on the instance's thread", 21, 0, false, "", "onSettle"},
    {"21 from another thread", 21, 0, true, "", "onSettle"},
    {"37 from another thread", 37, 1, true, "", "infoQuery"},
};

INSTANTIATE_TEST_SUITE_P(PluginCoreCallback, CallingThread, ::testing::ValuesIn(kCallingThreadCases));

} // namespace
