/*
 * Checks how a thread's name is cut to the length Linux keeps, and that names and scheduling
 * requests reach the real thread. Names set through systemThreadControl are read back from the
 * kernel's file for the thread under /proc, so the comparison is with what the kernel holds. That
 * file exists only while the thread lives, so it is read by the worker itself or while the worker
 * is held waiting.
 */
#include "platform/ThreadControl.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

// The kernel ends the name with a line break, which getline drops. For a thread that has ended the
// file does not open and the name is empty.
std::string commOf(unsigned int threadId) {
    std::ifstream comm("/proc/self/task/" + std::to_string(threadId) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

TEST(ThreadNameFitting, CutsAt15BytesWithoutSplittingACharacter) {
    // The limit counts bytes, not characters: six euro signs are 18 bytes and five of them fill
    // the 15 exactly, while 14 letters and a two-byte character would be 16 and fall back to 14. A
    // space at the cut stays.
    const struct {
        std::string name;
        std::string expected;
    } cases[] = {
        {"", ""},
        {"Short", "Short"},
        {"Exactly15-bytes", "Exactly15-bytes"},
        {"HTTP Helper Thread", "HTTP Helper Thr"},
        // The two-byte o-umlaut would straddle byte 15.
        {"Fourteen bytes\xc3\xb6", "Fourteen bytes"},
        {"Audio Tonh\xc3\xb6he Thread", "Audio Tonh\xc3\xb6he "},
        {"\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac",
         "\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Platform::threadNameFitting(c.name), c.expected) << c.name;
        EXPECT_LE(Platform::threadNameFitting(c.name).size(), Platform::kMaxThreadNameBytes);
    }
}

TEST(ThreadControl, NamesTheCallingThread) {
    std::string seen;
    std::thread worker([&] {
        Platform::systemThreadControl().setThreadName(std::nullopt, "HTTP Helper Thread");
        seen = commOf(Platform::currentThreadId());
    });
    worker.join();
    EXPECT_EQ(seen, "HTTP Helper Thr");
}

TEST(ThreadControl, NamesAnotherThreadOfTheProcessById) {
    std::mutex mutex;
    std::condition_variable changed;
    unsigned int workerId = 0;
    bool done = false;
    std::thread worker([&] {
        std::unique_lock<std::mutex> lock(mutex);
        // Set under the lock, which the worker gives up only inside wait. Once the test sees the
        // id, the worker is waiting and stays alive until done is set.
        workerId = Platform::currentThreadId();
        changed.notify_all();
        changed.wait(lock, [&] { return done; });
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return workerId != 0; });
    }
    EXPECT_TRUE(Platform::systemThreadControl().setThreadName(workerId, "Named From Outside"));
    EXPECT_EQ(commOf(workerId), "Named From Outs");
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    changed.notify_all();
    worker.join();

    // Not a thread of this process (ids never reach this value).
    EXPECT_FALSE(Platform::systemThreadControl().setThreadName(4'000'000'000u, "Nobody"));
}

TEST(ThreadControl, PriorityRequestsNeverFailLoudly) {
    std::thread worker([] {
        Platform::ThreadControl& control = Platform::systemThreadControl();
        // The answers are not checked, since a grant depends on the rights of the user running the
        // tests. A worker takes the changes, so the test's own thread keeps its scheduling.
        control.setRelativePriority(-15);
        control.setRelativePriority(15);
        // Granted or not, the answer matches what the thread now has.
        const bool granted = control.requestRealTimeAudio();
        int policy = 0;
        sched_param parameters{};
        // An ASSERT leaves only this lambda; the join below still happens.
        ASSERT_EQ(pthread_getschedparam(pthread_self(), &policy, &parameters), 0);
        EXPECT_EQ(policy == SCHED_FIFO, granted);
    });
    worker.join();
}

} // namespace
