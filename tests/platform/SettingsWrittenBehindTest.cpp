// The process's settings store written behind its callers: a change is taken
// and read back at once, whatever the disk or another process's lock does,
// and is on disk soon after, before the process ends, and before the code is
// unloaded. The slow disk is a gate where the plug-in replaces its files
// (support/SlowDisk.h), so that nothing here depends on how fast the machine
// is: a caller either returns while the gate is shut or it waited for it.
#include "platform/WriteBehind.h"
#include "platform/linux/FileSettingsStore.h"

#include "support/FileSizeLimit.h"
#include "support/FileText.h"
#include "support/HeldLock.h"
#include "support/HelperProcess.h"
#include "support/SlowDisk.h"
#include "support/TempSettingsHome.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

namespace SettingsWrittenBehindTests {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Platform::FileSettingsStore;
using Platform::SettingsRoot;
using Platform::SettingsValue;
using Platform::SettingsValueType;
using testing::HasSubstr;

constexpr auto user = SettingsRoot::CurrentUser;
constexpr const char* kKey = "SOFTWARE\\Quorlan";
// Far more than any step here takes on a loaded machine: only a caller that
// waits for the gate meets it.
constexpr auto kBound = 30s;

SettingsValue dword(std::uint32_t v) {
    return {SettingsValueType::DWord,
            {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)}};
}

// What another process finds on disk: the helper's DWORD, or "absent".
std::string onDisk(const std::string& keyPath, const std::string& name) {
    const HelperRun read = runHelper(KV_SETTINGS_STORE_HELPER, {"read", keyPath, name});
    if (read.status == 3)
        return "absent";
    std::string text = read.output;
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// A call made on a thread of its own, as a host's interface thread makes
// it; the thread is joined at the end, after unblock has let a call that
// waited go on.
class CallerThread {
public:
    CallerThread(std::function<void()> call, std::function<void()> unblock)
        : m_unblock(std::move(unblock))
        , m_thread([this, call = std::move(call)] {
            call();
            std::lock_guard<std::mutex> lock(m_mutex);
            m_returned = true;
            m_changed.notify_all();
        }) {}
    ~CallerThread() {
        m_unblock();
        m_thread.join();
    }

    bool returnedWithin(std::chrono::milliseconds bound) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, bound, [&] { return m_returned; });
    }

private:
    std::function<void()> m_unblock;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_returned = false;
    std::thread m_thread;
};

using TestSupport::HeldLock;

// The exit status of the helper once it has ended, at most the bound; -1
// when it did not end (it is then killed) or did not exit normally.
int helperStatusWithin(pid_t pid, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    int status = 0;
    for (;;) {
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (ended < 0 || std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(10ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

// The first line the descriptor gives within the bound.
std::string lineWithin(int fd, std::chrono::milliseconds bound) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (line.empty() || line.back() != '\n') {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            break;
        char c = 0;
        if (::read(fd, &c, 1) != 1)
            break;
        line.push_back(c);
    }
    return line;
}

// A pipe whose one end goes to a helper program: the other end stays here,
// closed in any program started.
struct HelperPipe {
    HelperPipe(bool helperReads) {
        EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        helperEnd = ends[helperReads ? 0 : 1];
        ownEnd = ends[helperReads ? 1 : 0];
        ::fcntl(helperEnd, F_SETFD, 0);
    }
    ~HelperPipe() {
        closeHelperEnd();
        closeOwnEnd();
    }
    void closeHelperEnd() {
        if (helperEnd >= 0)
            ::close(helperEnd);
        helperEnd = -1;
    }
    void closeOwnEnd() {
        if (ownEnd >= 0)
            ::close(ownEnd);
        ownEnd = -1;
    }
    int ends[2] = {-1, -1};
    int helperEnd = -1;
    int ownEnd = -1;
};

class SettingsWrittenBehindTest : public testing::Test {
protected:
    std::string document() const { return (home.storeFolder() / "software.json").string(); }

    // The settings helper, writing the values 1 to `steps` of "Step" behind
    // its calls, with its own disk held at `gate`; it says on `told` when its
    // calls have returned, and its exit waits for the disk at most
    // `exitBoundMs`.
    pid_t spawnGatedWriter(HelperPipe& gate, HelperPipe& told, int steps, int exitBoundMs) {
        const pid_t helper = spawnHelper(KV_SETTINGS_STORE_HELPER,
                                         {"gated-write-many", kKey, "Step", std::to_string(steps),
                                          std::to_string(gate.helperEnd), std::to_string(told.helperEnd),
                                          std::to_string(exitBoundMs)},
                                         -1);
        gate.closeHelperEnd();
        told.closeHelperEnd();
        return helper;
    }

    TempSettingsHome home;
    FileSettingsStore behind{FileSettingsStore::Writing::Behind};
};

// A slider dragged in twenty steps, each step a setting written on change:
// no step waits while the disk syncs, each reads back at once, and the
// steps that come during a write go into the next one, so the document ends
// with the last value after at most two replacements.
TEST_F(SettingsWrittenBehindTest, ADragWaitsForNoDiskAndIsStoredAsItsLastValue) {
    TestSupport::SlowDisk disk;
    CallerThread drag(
        [&] {
            for (std::uint32_t step = 1; step <= 20; ++step)
                behind.writeValue(user, kKey, "DesignAidGuideImageOpacity", dword(step));
        },
        [&] { disk.open(); });
    EXPECT_TRUE(drag.returnedWithin(kBound)) << "a step of the drag waited for the disk";
    EXPECT_EQ(behind.readValue(user, kKey, "DesignAidGuideImageOpacity"), dword(20));
    EXPECT_TRUE(disk.waitUntilWriting(document(), kBound)) << "the writer never began";
    EXPECT_EQ(onDisk(kKey, "DesignAidGuideImageOpacity"), "absent") << "nothing passed the shut gate";

    disk.open();
    ASSERT_TRUE(Platform::flushWritesBehind(kBound));
    EXPECT_EQ(onDisk(kKey, "DesignAidGuideImageOpacity"), "20");
    EXPECT_LE(disk.replacementsOf(document()), 2);
}

// While a write waits at the gate the process sees its own changes at once
// in every form: values, listings, deletions, a new top-level key; and they
// reach the disk in the order they were made.
TEST_F(SettingsWrittenBehindTest, WhatWaitsToBeWrittenIsWhatThisProcessReads) {
    TestSupport::SlowDisk disk;
    std::string answers;
    CallerThread changes(
        [&] {
            for (const bool taken :
                 {behind.writeValue(user, kKey, "Kept", dword(1)),
                  behind.writeValue(user, kKey, "Gone", dword(2)),
                  behind.writeValue(user, "SOFTWARE\\Quorlan\\Sub", "Inner", dword(3)),
                  behind.writeValue(user, "NEWTOP\\Key", "Fresh", dword(4)),
                  behind.deleteValue(user, kKey, "Gone"), behind.deleteValue(user, kKey, "Gone"),
                  behind.deleteKey(user, "SOFTWARE", "Quorlan"),
                  behind.deleteValue(user, "SOFTWARE\\Quorlan\\Sub", "Inner"),
                  behind.deleteKey(user, kKey, "Sub")})
                answers += taken ? "y" : "n";
        },
        [&] { disk.open(); });
    ASSERT_TRUE(changes.returnedWithin(kBound)) << "a change waited for the disk";
    // The second deletion finds nothing, and a key with a subkey stays.
    EXPECT_EQ(answers, "yyyyynnyy");

    EXPECT_EQ(behind.readValue(user, kKey, "Kept"), dword(1));
    EXPECT_FALSE(behind.readValue(user, kKey, "Gone"));
    EXPECT_THAT(behind.values(user, kKey), testing::ElementsAre("Kept"));
    EXPECT_THAT(behind.subkeys(user, kKey), testing::IsEmpty());
    EXPECT_THAT(behind.subkeys(user, ""), testing::ElementsAre("NEWTOP", "SOFTWARE"));
    EXPECT_EQ(FileSettingsStore().readValue(user, "NEWTOP\\Key", "Fresh"), dword(4)) << "any store object";

    disk.open();
    ASSERT_TRUE(Platform::flushWritesBehind(kBound));
    EXPECT_EQ(onDisk(kKey, "Kept"), "1");
    EXPECT_EQ(onDisk(kKey, "Gone"), "absent");
    EXPECT_EQ(onDisk("SOFTWARE\\Quorlan\\Sub", "Inner"), "absent");
    EXPECT_EQ(onDisk("NEWTOP\\Key", "Fresh"), "4");
}

// Two other processes write the same document while this one does, behind:
// each write goes to the document as it is on disk then, so nothing of
// anyone's is lost, and what the others wrote is read here once written.
TEST_F(SettingsWrittenBehindTest, NothingOfOtherProcessesWrittenMeanwhileIsLost) {
    constexpr int writesEach = 100;
    const pid_t first = spawnHelper(KV_SETTINGS_STORE_HELPER,
                                    {"write-many", "SOFTWARE\\Quorlan\\Shared", "first", "100"}, -1);
    const pid_t second = spawnHelper(KV_SETTINGS_STORE_HELPER,
                                     {"write-many", "SOFTWARE\\Quorlan\\Shared", "second", "100"}, -1);
    for (int i = 0; i < writesEach; ++i)
        ASSERT_TRUE(
            behind.writeValue(user, "SOFTWARE\\Quorlan\\Shared", "third" + std::to_string(i), dword(i)));
    ASSERT_EQ(waitForHelper(first), 0);
    ASSERT_EQ(waitForHelper(second), 0);
    ASSERT_TRUE(Platform::flushWritesBehind(kBound));

    EXPECT_EQ(behind.values(user, "SOFTWARE\\Quorlan\\Shared").size(), std::size_t(3 * writesEach));
    EXPECT_EQ(FileSettingsStore().values(user, "SOFTWARE\\Quorlan\\Shared").size(),
              std::size_t(3 * writesEach));
    EXPECT_EQ(onDisk("SOFTWARE\\Quorlan\\Shared", "third99"), "99");
}

// Another process holds the document's lock for good: the call still
// returns at once and reads back its change; the writer gives up after the
// store's lock wait, says so once however often it tries again, keeps the
// change, and stores it once the lock is free.
TEST_F(SettingsWrittenBehindTest, AHeldLockNeitherHoldsTheCallerNorLosesTheChange) {
    FileSettingsStore brief(FileSettingsStore::Writing::Behind, 100ms);
    ASSERT_TRUE(brief.writeValue(user, kKey, "A", dword(1)));
    ASSERT_TRUE(Platform::flushWritesBehind(kBound));
    HeldLock held(home.storeFolder() / "software.lock");

    testing::internal::CaptureStderr();
    CallerThread caller([&] { brief.writeValue(user, kKey, "A", dword(2)); }, [&] { held.release(); });
    EXPECT_TRUE(caller.returnedWithin(kBound)) << "the call waited for the lock";
    EXPECT_EQ(brief.readValue(user, kKey, "A"), dword(2));
    EXPECT_FALSE(Platform::flushWritesBehind(kBound)) << "stored under another process's lock";
    EXPECT_FALSE(Platform::flushWritesBehind(kBound));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(TestSupport::occurrences(said, "is locked by another process (waited 100 ms)"), 1) << said;
    EXPECT_EQ(onDisk(kKey, "A"), "1");

    held.release();
    EXPECT_TRUE(Platform::flushWritesBehind(kBound));
    EXPECT_EQ(onDisk(kKey, "A"), "2");
}

// A change the disk refuses (here the file size limit, as a full disk does)
// is said on stderr; while that lasts, not again; once a change has been
// stored, the next refusal is a new episode and is said again. So in both
// ways of writing.
class FailureEpisodes : public SettingsWrittenBehindTest,
                        public testing::WithParamInterface<FileSettingsStore::Writing> {};

TEST_P(FailureEpisodes, AFailureThatComesBackAfterAStoredSaveIsSaidAgain) {
    FileSettingsStore store(GetParam());
    const auto settle = [] {
        Platform::flushWritesBehind(kBound);
    };
    ASSERT_TRUE(store.writeValue(user, kKey, "A", dword(1)));
    settle();
    const SettingsValue big{SettingsValueType::Binary, std::vector<std::uint8_t>(8192, 7)};
    testing::internal::CaptureStderr();
    for (std::uint32_t episode = 0; episode < 2; ++episode) {
        {
            const TestSupport::FileSizeLimit full(4096);
            ASSERT_TRUE(full.active());
            store.writeValue(user, kKey, "Big" + std::to_string(episode), big);
            settle();
            store.writeValue(user, kKey, "Big" + std::to_string(episode), big);
            settle();
        }
        ASSERT_TRUE(store.writeValue(user, kKey, "Small", dword(episode)));
        settle();
        ASSERT_EQ(onDisk(kKey, "Small"), std::to_string(episode)) << "stored once the disk took it";
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(TestSupport::occurrences(said, "software.json\" cannot be written (" +
                                                 std::string(std::strerror(EFBIG)) +
                                                 "); changes to it are not saved while that lasts.\n"),
              2)
        << said;
}

INSTANTIATE_TEST_SUITE_P(BothWays, FailureEpisodes,
                         testing::Values(FileSettingsStore::Writing::Behind,
                                         FileSettingsStore::Writing::OnCallersThread),
                         [](const testing::TestParamInfo<FileSettingsStore::Writing>& info) {
                             return info.param == FileSettingsStore::Writing::Behind ? "Behind"
                                                                                     : "OnCallersThread";
                         });

// A program that ends normally (here the helper, returning from main) with
// its changes still waiting at a slow disk of its own: its calls have all
// returned while the disk held the first write, and its exit waits until the
// last value is on disk.
TEST_F(SettingsWrittenBehindTest, AProgramThatEndsStoresItsLastValueFirst) {
    HelperPipe gate(true);
    HelperPipe told(false);
    const pid_t helper = spawnGatedWriter(gate, told, 20, 10000);
    ASSERT_GT(helper, 0);
    EXPECT_EQ(lineWithin(told.ownEnd, kBound), "calls returned\n") << "a call waited for the disk";
    EXPECT_EQ(onDisk(kKey, "Step"), "absent") << "nothing passed the shut gate";
    gate.closeOwnEnd();
    EXPECT_EQ(helperStatusWithin(helper, kBound), 0);
    EXPECT_EQ(onDisk(kKey, "Step"), "20");
}

// A write that outlasts the exit's bound does not hold the exit: the program
// ends, saying what it could not store.
TEST_F(SettingsWrittenBehindTest, AnExitWaitsForTheDiskNoLongerThanItsBound) {
    HelperPipe gate(true);
    HelperPipe told(false);
    testing::internal::CaptureStderr();
    const pid_t helper = spawnGatedWriter(gate, told, 3, 300);
    ASSERT_GT(helper, 0);
    EXPECT_EQ(lineWithin(told.ownEnd, kBound), "calls returned\n");
    EXPECT_EQ(helperStatusWithin(helper, kBound), 0) << "the exit waited for the disk";
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_THAT(said, HasSubstr("Settings file \"" + document() +
                                "\": changes to it could not be saved before the process ended (its writing "
                                "had not ended after 300 ms).\n"));
}

// A child forked while this process's writer is under way, held at the
// slow disk's gate amid a write of the document "PARENT".
class ForkAmidAWrite : public SettingsWrittenBehindTest {
protected:
    // The child's process id, and 0 in the child.
    pid_t forkAmidTheWrite() {
        EXPECT_TRUE(parent.returnedWithin(kBound)) << "the call waited for the disk";
        EXPECT_TRUE(disk.waitUntilWriting((home.storeFolder() / "parent.json").string(), kBound));
        std::fflush(nullptr);
        return ::fork();
    }

    TestSupport::SlowDisk disk;
    CallerThread parent{[this] { behind.writeValue(user, "PARENT", "Held", dword(1)); },
                        [this] {
                            disk.open();
                        }};
};

// The child has no writer of the parent's: it gets its own at its first
// change, writes with it and waits for nothing of the parent's.
TEST_F(ForkAmidAWrite, AForkedChildWritesWithAWriterOfItsOwn) {
    const pid_t child = forkAmidTheWrite();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Platform::setOwnFileReplacer(nullptr);
        FileSettingsStore own(FileSettingsStore::Writing::Behind);
        const bool stored = own.writeValue(user, kKey, "FromChild", dword(7)) &&
                            Platform::flushWritesBehind(10s) && !own.readValue(user, "PARENT", "Held");
        std::_Exit(stored ? 0 : 1);
    }
    EXPECT_EQ(helperStatusWithin(child, kBound), 0)
        << "the child's change was not stored by a writer of its own";
    EXPECT_EQ(onDisk(kKey, "FromChild"), "7");
    EXPECT_EQ(onDisk("PARENT", "Held"), "absent");
    disk.open();
    ASSERT_TRUE(Platform::flushWritesBehind(kBound));
    EXPECT_EQ(onDisk("PARENT", "Held"), "1");
}

// What the parent's writer held amid its write stays in the child's copy of
// its stack, where no thread of the child frees it: the child's leak check
// at its exit (LeakSanitizer's) counts none of it as lost.
TEST_F(ForkAmidAWrite, WhatTheParentsWriterHeldIsNoLeakOfTheChilds) {
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "LeakSanitizer's leak check runs in the sanitizer build";
#else
    const pid_t child = forkAmidTheWrite();
    ASSERT_GE(child, 0);
    if (child == 0)
        std::_Exit(__lsan_do_recoverable_leak_check() == 0 ? 0 : 1);
    EXPECT_EQ(helperStatusWithin(child, kBound), 0) << "the child's leak check counted the parent's write";
    disk.open();
    ASSERT_TRUE(Platform::flushWritesBehind(kBound));
    EXPECT_EQ(onDisk("PARENT", "Held"), "1");
#endif
}

// Before the code is unloaded the writer writes what is pending and ends;
// one still writing at the bound keeps running (the code must then stay),
// and a change after the end starts a writer again.
TEST_F(SettingsWrittenBehindTest, AnUnloadEndsTheWriterOnceItsWritesAreDone) {
    {
        TestSupport::SlowDisk disk;
        CallerThread caller([&] { behind.writeValue(user, kKey, "A", dword(1)); }, [&] { disk.open(); });
        ASSERT_TRUE(caller.returnedWithin(kBound)) << "the call waited for the disk";
        ASSERT_TRUE(disk.waitUntilWriting(document(), kBound));
        EXPECT_FALSE(Platform::endWritesBehind(200ms)) << "a writer still writing was taken for ended";
        disk.open();
        EXPECT_TRUE(Platform::endWritesBehind(kBound));
        EXPECT_EQ(onDisk(kKey, "A"), "1");
    }
    ASSERT_TRUE(behind.writeValue(user, kKey, "B", dword(2)));
    EXPECT_TRUE(Platform::flushWritesBehind(kBound));
    EXPECT_EQ(onDisk(kKey, "B"), "2");
}

// At the unload the writer waits out another process's lock, up to the
// bound, rather than give up after one wait: here the other process lets go
// once the unload's first try has given up (its lock file closed again).
TEST_F(SettingsWrittenBehindTest, AnUnloadWaitsOutAnotherProcesssLockUpToItsBound) {
    FileSettingsStore brief(FileSettingsStore::Writing::Behind, 100ms);
    ASSERT_TRUE(brief.writeValue(user, kKey, "A", dword(1)));
    ASSERT_TRUE(Platform::flushWritesBehind(kBound));
    HeldLock held(home.storeFolder() / "software.lock");
    ASSERT_TRUE(brief.writeValue(user, kKey, "A", dword(2)));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Platform::flushWritesBehind(kBound)) << "stored under another process's lock";

    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, (home.storeFolder() / "software.lock").c_str(), IN_CLOSE_WRITE), 0);
    bool ended = false;
    std::thread unload([&] { ended = Platform::endWritesBehind(kBound); });
    // One try of the unload's that gave up: its lock file was closed.
    pollfd tried{watch, POLLIN, 0};
    EXPECT_EQ(::poll(&tried, 1, static_cast<int>(std::chrono::milliseconds(kBound).count())), 1)
        << "the unload never tried";
    held.release();
    unload.join();
    ::close(watch);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ended);
    EXPECT_EQ(onDisk(kKey, "A"), "2") << said;
}

} // namespace SettingsWrittenBehindTests
