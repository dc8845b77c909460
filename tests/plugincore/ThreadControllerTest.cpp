/*
 * Checks that a controller names its two locks after itself, picks one of them by context number
 * and shares their ownership. The locking tests take locks on their own thread and use a second
 * thread to see whether they are free.
 */
#include "plugincore/ThreadController.h"
#include "kvbase/util/CriticalSection.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// A reentrant lock lets its holder in again, so only another thread can tell whether it is held.
// The join makes the result safe to read, and the lock is released on the thread that took it.
bool freeForAnotherThread(Atomic::CriticalSection& lock) {
    bool free = false;
    std::thread other([&] {
        free = lock.tryLock();
        if (free)
            lock.unlock();
    });
    other.join();
    return free;
}

TEST(ThreadController, NamesItsLocksAfterItself) {
    ThreadController controller(String("PluginCore"));
    EXPECT_EQ(controller.processingLock()->name(), "PluginCore Processing CritSec");
    EXPECT_EQ(controller.userInterfaceLock()->name(), "PluginCore UI CritSec");
}

TEST(ThreadController, ChoosesTheUserInterfaceLockOnlyForContext1) {
    ThreadController controller(String("PluginCore"));
    EXPECT_EQ(&controller.get(1), controller.userInterfaceLock().get());
    for (const int context : {0, 2, -1, 5})
        EXPECT_EQ(&controller.get(context), controller.processingLock().get()) << context;
}

TEST(ThreadController, LocksAreReentrantAndFreedAfterAsManyReleases) {
    ThreadController controller(String("PluginCore"));
    for (const int context : {0, 1}) {
        Atomic::CriticalSection& lock = controller.get(context);
        lock.lock();
        lock.lock();
        EXPECT_FALSE(freeForAnotherThread(lock));
        lock.unlock();
        EXPECT_FALSE(freeForAnotherThread(lock));
        lock.unlock();
        EXPECT_TRUE(freeForAnotherThread(lock));
    }
}

TEST(ThreadController, BothOrdersOfTheTwoLocksWorkOnOneThread) {
    ThreadController controller(String("PluginCore"));
    controller.get(0).lock();
    controller.get(1).lock();
    // Context 0 is taken again while 1 is held, the reverse of the first order. It does not block
    // because this thread already owns it.
    controller.get(0).lock();
    controller.get(0).unlock();
    controller.get(1).unlock();
    controller.get(0).unlock();
    EXPECT_TRUE(freeForAnotherThread(controller.get(0)));
    EXPECT_TRUE(freeForAnotherThread(controller.get(1)));
}

TEST(ThreadController, ASharedLockOutlivesTheController) {
    std::shared_ptr<Atomic::CriticalSection> kept;
    {
        ThreadController controller(String("X"));
        // This copy of the shared pointer keeps the lock and its name alive past the controller.
        kept = controller.userInterfaceLock();
    }
    EXPECT_EQ(kept->name(), "X UI CritSec");
    EXPECT_TRUE(kept->tryLock());
    kept->unlock();
}

} // namespace
