#include "kvbase/util/UiThreadCheck.h"

#include <gtest/gtest.h>

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

// What requireUiThread did on one thread: nothing, or the error's text.
struct Outcome {
    bool threw = false;
    std::string message;
};

Outcome requireOn(const Util::UiThreadCheck& check, const char* operation) {
    Outcome outcome;
    try {
        check.requireUiThread(operation);
    } catch (const std::logic_error& error) {
        outcome.threw = true;
        outcome.message = error.what();
    }
    return outcome;
}

Outcome requireOnAnotherThread(const Util::UiThreadCheck& check, const char* operation) {
    Outcome outcome;
    std::thread other([&] { outcome = requireOn(check, operation); });
    other.join();
    return outcome;
}

TEST(UiThreadCheck, TheThreadThatMadeItPasses) {
    const Util::UiThreadCheck check;
    EXPECT_TRUE(check.isUiThread());
    const Outcome outcome = requireOn(check, "UI::Frame::paint");
    EXPECT_FALSE(outcome.threw) << outcome.message;
}

// The tests build checks on (no NDEBUG): a call from elsewhere is caught and
// named.
TEST(UiThreadCheck, ACallFromAnotherThreadThrowsNamingTheOperation) {
    const Util::UiThreadCheck check;
    const Outcome outcome = requireOnAnotherThread(check, "UI::Frame::paint");
    ASSERT_TRUE(outcome.threw) << "the other thread's call passed the check";
    EXPECT_EQ(outcome.message, "UI::Frame::paint called on a thread other than its user-interface thread");
}

// An object made on a helper thread belongs to the helper, not to the
// thread that later uses it.
TEST(UiThreadCheck, MadeOnAHelperThreadItRefusesTheMainThread) {
    std::optional<Util::UiThreadCheck> check;
    std::thread helper([&] { check.emplace(); });
    helper.join();
    EXPECT_FALSE(check->isUiThread());
    const Outcome outcome = requireOn(*check, "UI::Canvas::onTick");
    EXPECT_TRUE(outcome.threw);
}

TEST(UiThreadCheck, ACopyKeepsTheOriginalsThread) {
    const Util::UiThreadCheck original;
    Outcome outcome;
    std::thread other([&] {
        const Util::UiThreadCheck copy = original;
        outcome = requireOn(copy, "UI::Window::show");
    });
    other.join();
    EXPECT_TRUE(outcome.threw);
}

// A host may delete toolkit objects on another thread once their own has
// ended: inside a destructor's Teardown the checks pass on that thread, and
// only while it lasts.
TEST(UiThreadCheck, ATeardownLetsItsThreadPassUntilItEnds) {
    const Util::UiThreadCheck check;
    Outcome inside;
    Outcome after;
    std::thread other([&] {
        {
            const Util::UiThreadCheck::Teardown teardown;
            inside = requireOn(check, "UI::Frame::windowRemoved");
        }
        after = requireOn(check, "UI::Frame::windowRemoved");
    });
    other.join();
    EXPECT_FALSE(inside.threw) << inside.message;
    EXPECT_TRUE(after.threw);
}

// A teardown on one thread does not open the check to the others, not even
// to a thread it starts.
TEST(UiThreadCheck, ATeardownCoversOnlyItsOwnThread) {
    const Util::UiThreadCheck check;
    Outcome inside;
    Outcome started;
    std::thread tearing([&] {
        const Util::UiThreadCheck::Teardown teardown;
        inside = requireOn(check, "UI::Window::show");
        started = requireOnAnotherThread(check, "UI::Window::show");
    });
    tearing.join();
    EXPECT_FALSE(inside.threw) << inside.message;
    EXPECT_TRUE(started.threw);
}

} // namespace
