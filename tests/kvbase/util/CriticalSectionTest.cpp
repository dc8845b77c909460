/*
 * Checks that a CriticalSection is reentrant for its owner, shuts out other threads, and is
 * released correctly by its ScopedLock. Since the owning thread can take the lock again, asking
 * from that thread proves nothing, so the tests ask from a second thread whether the section is
 * free.
 */
#include "kvbase/util/CriticalSection.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using Atomic::CriticalSection;

// Asks from a second thread; a lock it takes is released again at once.
bool tryLockFromOtherThread(CriticalSection& section) {
    bool taken = false;
    std::thread other([&] {
        taken = section.tryLock();
        // The unlock has to happen on this thread too, because the lock belongs to the thread that
        // took it.
        if (taken)
            section.unlock();
    });
    // The join also makes the write to taken visible here before it is read.
    other.join();
    return taken;
}

TEST(CriticalSection, KeepsItsName) {
    CriticalSection section("PluginCore Processing CritSec");
    EXPECT_EQ(section.name(), "PluginCore Processing CritSec");
}

TEST(CriticalSection, ReentrantLockMustBeReleasedAsOftenAsTaken) {
    CriticalSection section("Reentrant");
    section.lock();
    section.lock();
    EXPECT_FALSE(tryLockFromOtherThread(section));
    // Two locks minus one unlock leaves one hold, so the section must still refuse the other
    // thread.
    section.unlock();
    EXPECT_FALSE(tryLockFromOtherThread(section));
    section.unlock();
    EXPECT_TRUE(tryLockFromOtherThread(section));
}

TEST(CriticalSection, TryLockByTheOwnerSucceeds) {
    CriticalSection section("Owner");
    section.lock();
    // This is a second hold, which is why two unlocks follow before the section is free.
    ASSERT_TRUE(section.tryLock());
    section.unlock();
    EXPECT_FALSE(tryLockFromOtherThread(section));
    section.unlock();
    EXPECT_TRUE(tryLockFromOtherThread(section));
}

TEST(CriticalSection, ExcludesOtherThreads) {
    CriticalSection section("Counter");
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                CriticalSection::ScopedLock guard(section);
                // The counter is a plain int, so only the guard keeps increments from being lost:
                // 4 threads times 20000 gives 80000.
                ++counter;
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 80000);
}

TEST(CriticalSectionScopedLock, ReleasesWhenAnExceptionPasses) {
    CriticalSection section("Throwing");
    try {
        CriticalSection::ScopedLock guard(section);
        EXPECT_TRUE(guard.isLocked());
        throw std::runtime_error("leaving the scope");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(tryLockFromOtherThread(section));
}

TEST(CriticalSectionScopedLock, EarlyUnlockIsNotRepeatedAtScopeExit) {
    CriticalSection section("Early");
    section.lock();
    {
        CriticalSection::ScopedLock guard(section);
        // The guard gives back its own hold only. A second release at scope exit would drop the
        // outer lock and let the other thread in.
        guard.unlock();
        EXPECT_FALSE(guard.isLocked());
    }
    // Still held once by the explicit lock() above.
    EXPECT_FALSE(tryLockFromOtherThread(section));
    section.unlock();
    EXPECT_TRUE(tryLockFromOtherThread(section));
}

TEST(CriticalSectionScopedLock, TryModeNeverWaitsAndReleasesOnlyWhatItTook) {
    CriticalSection section("Tried");
    section.lock();
    std::thread other([&] {
        // This guard got nothing, so its destructor must leave the main thread's hold alone.
        CriticalSection::ScopedLock guard(section, std::try_to_lock);
        EXPECT_FALSE(guard.isLocked());
    });
    other.join();
    EXPECT_FALSE(tryLockFromOtherThread(section));
    section.unlock();

    std::thread taker([&] {
        CriticalSection::ScopedLock guard(section, std::try_to_lock);
        EXPECT_TRUE(guard.isLocked());
    });
    taker.join();
    EXPECT_TRUE(tryLockFromOtherThread(section));
}

} // namespace
