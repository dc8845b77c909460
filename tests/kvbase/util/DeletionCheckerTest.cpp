/*
 * Checks that a DeletionChecker, made from a live Trackable, later tells whether that object has
 * been destroyed. The usual pattern is to make the checker first, call code that may delete the
 * object, and then ask the checker without touching the object again. The tests cover deletion in
 * a handler, in a signal slot and on another thread, as well as copies of checkers and of objects.
 */
#include "kvbase/util/DeletionChecker.h"

#include "kvbase/util/Signal.h"
#include "kvbase/util/Trackable.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace {

// An object whose handler may delete it, as a window's may.
class CallingOut : public Trackable {
public:
    std::function<void()> handler;
    void callOut() { handler(); }
};

TEST(DeletionChecker, AnswersWhetherTheObjectWentDuringACallOut) {
    // Both outcomes run, so a checker that gave a constant answer would fail one of them.
    for (const bool deletes : {false, true}) {
        SCOPED_TRACE(deletes);
        auto owner = std::make_unique<CallingOut>();
        CallingOut* object = owner.get();
        object->handler = [&owner, deletes] {
            if (deletes)
                owner.reset();
        };
        // The checker has to be made before the call-out, since it needs a live object to start
        // from.
        const Util::DeletionChecker checker(*object);
        EXPECT_FALSE(checker.wasDeleted());
        object->callOut();
        EXPECT_EQ(checker.wasDeleted(), deletes);
    }
}

// A slot of the object runs while the emission holds the object's token: a
// checker asked there still sees the object go.
TEST(DeletionChecker, ASlotOfTheObjectSeesItGoThoughTheEmissionHoldsItsToken) {
    Signal<> clicked;
    auto owner = std::make_unique<CallingOut>();
    CallingOut* object = owner.get();
    object->handler = [&owner] { owner.reset(); };
    bool seen = false;
    // Passing the object's trackableInternals() ties the connection to the object, which is what
    // makes the emission hold its token while the slot runs.
    clicked.connect(
        [object, &seen] {
            const Util::DeletionChecker checker(*object);
            object->callOut();
            seen = checker.wasDeleted();
        },
        object->trackableInternals());
    clicked.emit();
    EXPECT_TRUE(seen);
}

TEST(DeletionChecker, ACheckerOfNoObjectAnswersDeleted) {
    const CallingOut* none = nullptr;
    // The null pointer is dereferenced only in the branch not taken here; the default-made checker
    // stands for no object.
    const Util::DeletionChecker checker = none ? Util::DeletionChecker(*none) : Util::DeletionChecker();
    EXPECT_TRUE(checker.wasDeleted());
}

TEST(DeletionChecker, CopiesAnswerAsTheOriginalDoesAndKeepNothingAlive) {
    auto object = std::make_unique<Trackable>();
    const Util::DeletionChecker checker(*object);
    std::vector<Util::DeletionChecker> copies(3, checker);
    // The lambda holds its own copy of the checker, as a callback run later would.
    const std::function<bool()> askLater = [checker] {
        return checker.wasDeleted();
    };
    EXPECT_FALSE(askLater());
    object.reset();
    EXPECT_TRUE(checker.wasDeleted());
    EXPECT_TRUE(askLater());
    for (const Util::DeletionChecker& copy : copies)
        EXPECT_TRUE(copy.wasDeleted());
}

TEST(DeletionChecker, FollowsTheObjectItWasMadeFromNotItsCopiesOrWhatWasAssignedToIt) {
    auto original = std::make_unique<Trackable>();
    // The copy is an object with a life of its own, so the end of the original must not show in
    // its checker. Likewise, assigning to an object must not redirect a checker already made from
    // it.
    auto copy = std::make_unique<Trackable>(*original);
    auto assigned = std::make_unique<Trackable>();
    const Util::DeletionChecker ofOriginal(*original), ofCopy(*copy), ofAssigned(*assigned);
    *assigned = *original;

    original.reset();
    EXPECT_TRUE(ofOriginal.wasDeleted());
    EXPECT_FALSE(ofCopy.wasDeleted());
    EXPECT_FALSE(ofAssigned.wasDeleted());
    assigned.reset();
    EXPECT_TRUE(ofAssigned.wasDeleted());
    EXPECT_FALSE(ofCopy.wasDeleted());
}

// The Trackable base goes last: what the derived destructor calls still
// finds the object alive, and only then does the checker answer deleted.
TEST(DeletionChecker, AnObjectIsDeletedOnceItsTrackableBaseIsGone) {
    struct Reporting : Trackable {
        std::function<void()> onDestruction;
        // The body of this destructor runs before the Trackable base is destroyed, so the handler
        // still has to see the object as alive.
        ~Reporting() { onDestruction(); }
    };
    auto object = std::make_unique<Reporting>();
    const Util::DeletionChecker checker(*object);
    bool seenAliveInDestructor = false;
    object->onDestruction = [&] {
        seenAliveInDestructor = !checker.wasDeleted();
    };
    object.reset();
    EXPECT_TRUE(seenAliveInDestructor);
    EXPECT_TRUE(checker.wasDeleted());
}

TEST(DeletionChecker, ADeletionOnAnotherThreadIsSeenOnceThatThreadIsDone) {
    auto object = std::make_unique<Trackable>();
    const Util::DeletionChecker checker(*object);
    // The thread takes over ownership of the object, so the deletion really happens there. The
    // lambda is mutable because reset() changes the captured pointer.
    std::thread deleting([owned = std::move(object), copy = checker]() mutable {
        owned.reset();
        EXPECT_TRUE(copy.wasDeleted());
    });
    // The join orders the deletion before the check that follows on this thread.
    deleting.join();
    EXPECT_TRUE(checker.wasDeleted());
}

} // namespace
