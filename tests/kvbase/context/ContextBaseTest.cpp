/*
 * Pins down what a plain context base does by itself: its state queries stay empty whatever is
 * restored, and its hooks accept null arguments. A small subclass opens up the owner and records
 * what setState receives, so the forwarding of a default state becomes visible. The last test
 * follows weak pointers through a scope to show which references the context holds and when it
 * gives them up.
 */
#include "kvbase/context/ContextBase.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Context::Dictionary;
using Context::Value;

// The known id lets a test confirm that the pointer from owner() still leads to this object after
// the cast back.
struct ContextOwner {
    int id = 7;
};

// Records what reaches setState, to check that the base forwards a default
// state there.
class RecordingContext : public Context::ContextBase {
public:
    using ContextBase::ContextBase;
    using ContextBase::owner;
    void setState(Dictionary state) override { received = std::move(state); }
    Dictionary received;
};

TEST(ContextBase, BaseStateIsEmptyAndRestoringChangesNothing) {
    Context::ContextBase context(std::make_shared<ContextOwner>());
    const Dictionary restored = {{"Level", Value(0.5f)}, {"Nested", Value(Dictionary{{"a", Value(1)}})}};
    context.setState(restored);
    EXPECT_TRUE(context.getState().empty());
    context.setDefaultState(restored);
    EXPECT_TRUE(context.getState().empty());
    EXPECT_TRUE(context.getAlternateState().empty());

    // Every other hook is callable with nothing to observe.
    context.onPrepare(nullptr, nullptr);
    context.onEditorSetup(nullptr);
    context.onAttach(nullptr);
    context.idle();
    context.beforeSetup();
    context.afterSetup();
}

TEST(ContextBase, DefaultStateGoesToSetState) {
    RecordingContext context(nullptr);
    const Dictionary state = {{"Mode", Value(std::uint32_t{2})}};
    context.setDefaultState(state);
    EXPECT_EQ(context.received, state);
}

TEST(ContextBase, KeepsOwnerAliveAndReleasesBothWhenDestroyed) {
    auto owner = std::make_shared<ContextOwner>();
    auto attached = std::make_shared<int>(42);
    std::weak_ptr<ContextOwner> watchOwner = owner;
    std::weak_ptr<int> watchAttached = attached;
    {
        RecordingContext context(owner);
        // With the test's own reference gone, only the context can keep the object alive, so the
        // next check proves shared ownership.
        owner.reset();
        EXPECT_FALSE(watchOwner.expired());
        EXPECT_EQ(static_cast<ContextOwner*>(context.owner().get())->id, 7);

        EXPECT_TRUE(context.extension().empty());
        context.setExtension(attached);
        attached.reset();
        EXPECT_EQ(*boost::any_cast<std::shared_ptr<int>>(context.extension()), 42);

        // Setting a new extension releases the earlier value.
        context.setExtension(std::make_shared<int>(1));
        EXPECT_TRUE(watchAttached.expired());
        // Takes a reference just long enough to aim the weak pointer at the current extension;
        // once it is reset, expiry after the scope shows that destroying the context released it.
        attached = boost::any_cast<std::shared_ptr<int>>(context.extension());
        watchAttached = attached;
        attached.reset();
    }
    EXPECT_TRUE(watchOwner.expired());
    EXPECT_TRUE(watchAttached.expired());
}

} // namespace
