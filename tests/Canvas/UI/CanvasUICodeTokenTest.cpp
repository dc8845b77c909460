/*
 * Checks how brackets guard the UI code of a canvas through a shared token. A bracket raises the
 * token's nesting count, and the enter and leave hooks run at the outermost level alone. A
 * LockBracket also takes the token's lock, after entering and until just before leaving when it
 * blocks. The recording token notes from within each hook whether another thread could have had
 * the lock, which makes that order visible.
 */
#include "Canvas/UI/CanvasUICodeToken.h"
#include "Canvas/UI/LockBracket.h"
#include "Canvas/UI/ScopedOwnerUse.h"
#include "kvbase/util/CriticalSection.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// A token with a lock, recording its hooks and whether the lock was held
// (by this thread) when each ran.
class RecordingToken : public UI::CanvasUICodeToken {
public:
    explicit RecordingToken(bool withLock)
        : m_lock(withLock ? std::make_shared<Atomic::CriticalSection>(String("Test UI CritSec")) : nullptr) {}

    // Null for a token without a lock, and brackets then just count and run the hooks.
    Atomic::CriticalSection* lock() override { return m_lock.get(); }

    std::vector<std::string> events;
    bool failEnter = false;

    bool lockFreeForOthers() {
        bool free = false;
        // Asks from a second thread, because a lock that lets its owner in again would look free
        // to the thread holding it. The join comes before the result is read, and the lock must
        // exist, which the hooks check first.
        std::thread other([&] {
            free = m_lock->tryLock();
            if (free)
                m_lock->unlock();
        });
        other.join();
        return free;
    }

protected:
    void enterHook() override {
        // Throws before anything is recorded, so a refused entry leaves the list empty.
        if (failEnter)
            throw std::runtime_error("enter refused");
        events.push_back(m_lock && lockFreeForOthers() ? "enter unlocked" : "enter");
    }
    void leaveHook() override {
        events.push_back(m_lock && lockFreeForOthers() ? "leave unlocked" : "leave");
    }

private:
    std::shared_ptr<Atomic::CriticalSection> m_lock;
};

TEST(CanvasUICodeToken, NestedBracketsRunTheHooksOnce) {
    auto token = std::make_shared<RecordingToken>(false);
    {
        UI::ScopedOwnerUse outer(token);
        EXPECT_EQ(token->nestingCount(), 1);
        {
            UI::ScopedOwnerUse inner(token);
            EXPECT_EQ(token->nestingCount(), 2);
        }
        EXPECT_EQ(token->events, std::vector<std::string>{"enter"});
    }
    EXPECT_EQ(token->nestingCount(), 0);
    EXPECT_EQ(token->events, (std::vector<std::string>{"enter", "leave"}));
}

TEST(CanvasUICodeToken, ABaseTokenHasNoLockAndNoHooks) {
    auto token = std::make_shared<UI::CanvasUICodeToken>();
    EXPECT_EQ(token->lock(), nullptr);
    // With no lock to wait for, even a single try gets in, and the bracket still counts as one
    // level.
    UI::LockBracket bracket(token, UI::LockBracket::Wait::TryOnce);
    EXPECT_TRUE(bracket.entered());
    EXPECT_EQ(token->nestingCount(), 1);
}

TEST(CanvasUICodeToken, ANullTokenLetsEveryBracketIn) {
    UI::ScopedOwnerUse use(nullptr);
    UI::LockBracket bracket(nullptr, UI::LockBracket::Wait::TryOnce);
    EXPECT_TRUE(bracket.entered());
}

// The hooks call out to the host, which may call back into the instance on
// another thread and wait for this lock: they run without it.
TEST(CanvasUICodeToken, ABracketEntersBeforeTakingTheLockAndLeavesAfterReleasingIt) {
    auto token = std::make_shared<RecordingToken>(true);
    {
        UI::LockBracket bracket(token, UI::LockBracket::Wait::Block);
        ASSERT_TRUE(bracket.entered());
        EXPECT_FALSE(token->lockFreeForOthers());
    }
    EXPECT_TRUE(token->lockFreeForOthers());
    // "unlocked" in both entries proves the order: had a hook run under the lock, its entry would
    // lack that word.
    EXPECT_EQ(token->events, (std::vector<std::string>{"enter unlocked", "leave unlocked"}));
}

TEST(CanvasUICodeToken, ATryBracketThatCannotLockRunsNoHooks) {
    auto token = std::make_shared<RecordingToken>(true);
    // The lock is held by this thread, so the try has to come from another one to fail. The count
    // is read while the failed bracket still exists.
    token->lock()->lock();
    std::thread other([&] {
        UI::LockBracket bracket(token, UI::LockBracket::Wait::TryOnce);
        EXPECT_FALSE(bracket.entered());
        EXPECT_EQ(token->nestingCount(), 0);
    });
    other.join();
    token->lock()->unlock();
    EXPECT_TRUE(token->events.empty());
}

TEST(CanvasUICodeToken, TheBracketKeepsTheTokenAndItsLockAlive) {
    auto token = std::make_shared<RecordingToken>(true);
    std::weak_ptr<RecordingToken> watch = token;
    {
        UI::LockBracket bracket(token, UI::LockBracket::Wait::Block);
        // Gives up the test's own reference, leaving the bracket's as the last. The token owns the
        // lock, so the bracket may drop it no earlier than after unlocking and leaving.
        token.reset();
        EXPECT_FALSE(watch.expired());
    }
    EXPECT_TRUE(watch.expired());
}

TEST(CanvasUICodeToken, AFailingEnterHookLeavesNothingOpen) {
    auto token = std::make_shared<RecordingToken>(true);
    token->failEnter = true;
    // The constructor throws, so the bracket's destructor does not run. The count must therefore
    // be taken back during construction.
    EXPECT_THROW(UI::LockBracket(token, UI::LockBracket::Wait::Block), std::runtime_error);
    EXPECT_EQ(token->nestingCount(), 0);
    EXPECT_TRUE(token->lockFreeForOthers());
}

TEST(CanvasUICodeToken, CountsBracketsOpenedOnSeveralThreads) {
    // A plain token, since RecordingToken's hooks would push to an unguarded vector from several
    // threads. A lost update among the 40000 brackets would leave the count other than 0.
    auto token = std::make_shared<UI::CanvasUICodeToken>();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i)
                UI::ScopedOwnerUse use(token);
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(token->nestingCount(), 0);
}

} // namespace
