#pragma once

#include "kvbase/util/Trackable.h"

#include <memory>

namespace Util {

// Answers one question: was this object deleted while I called out? Code
// that hands control to something that may delete it (a signal, a handler
// of another window, a modal loop) makes a checker from the object before
// the call and asks it afterwards, touching nothing of the object when it
// is gone:
//
//     const Util::DeletionChecker checker(*this);
//     const bool confirmed = frame().runNativeTextEntry(at, text, width, 0);
//     if (checker.wasDeleted())
//         return; // the window went while the entry ran
//     apply(text);
//
// It watches any Trackable (every Object, hence every Window and Frame)
// through its lifetime token, the one signal connections watch, and keeps
// nothing alive. The object counts as deleted once its Trackable base is
// destroyed, that is after the destructors of the classes derived from it
// have run: code that such a destructor reaches still sees it as alive.
// Assigning to the object changes nothing (a Trackable keeps its token
// when assigned to); a copy of the object is another object with a
// checker of its own. A checker made with no object watches nothing and
// answers "deleted", for a pointer that may be null:
//
//     const Util::DeletionChecker parentChecker =
//         parent ? Util::DeletionChecker(*parent) : Util::DeletionChecker();
//
// Checkers are cheap values (one weak reference; making one allocates
// nothing): copy them into lambdas and containers freely.
//
// Threads: make and ask a checker on the thread that may delete the object
// (for windows, the user-interface thread); there the answer holds until
// that thread runs something else. From any other thread "deleted" is
// final, but "not deleted" may be out of date before it is used and
// protects nothing. Copying and destroying checkers is safe on any thread
// (the reference counts are atomic).
class DeletionChecker {
public:
    DeletionChecker() noexcept = default;
    explicit DeletionChecker(const Trackable& object) noexcept
        : m_token(object.trackableInternals()) {}

    // True once the object is gone, and always for a checker made with no
    // object.
    // A slot of the object that deletes it still sees it deleted, though the
    // emission holds the token until the slot returns.
    bool wasDeleted() const noexcept {
        const Trackable::Token token = m_token.lock();
        return !token || token->ended.load(std::memory_order_acquire);
    }

private:
    Trackable::Token::weak_type m_token;
};

} // namespace Util
