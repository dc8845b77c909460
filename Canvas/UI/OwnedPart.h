#pragma once

#include "kvbase/util/Trackable.h"

namespace UI {

// Holds a window that an object owns although the window tree would not
// delete it with that object: a label beside its control (a child of the
// control's parent), a row its list keeps, a tool kept apart from its frame.
// The holder takes the part out of the tree's care (setDeleteWithParent
// false) and deletes it when it goes itself or is reset; when someone else
// deletes the part first (its parent went first, or a layout replaced it)
// the holder just becomes empty, so it never deletes a part twice nor hands
// out a dangling pointer:
//
//     OwnedPart<Text> m_label;
//     m_label.reset(new Text(frame, parent, name, ...));
//     if (m_label)
//         m_label->setText(text);
//
// T is Window or a class derived from it (anything with destroyedSignal and
// setDeleteWithParent). A holder can be moved (into a vector of parts, say)
// but not copied: the part has one owner. Declare it among the owner's
// members where the part should go: members are destroyed in the reverse
// order of their declaration; an owner that needs the part gone earlier, in
// its destructor's body, calls reset() there.
//
// Threads: the user-interface thread only, like the windows it holds.
template <typename T>
class OwnedPart {
public:
    OwnedPart() = default;
    explicit OwnedPart(T* part) { reset(part); }
    ~OwnedPart() { reset(); }

    OwnedPart(const OwnedPart&) = delete;
    OwnedPart& operator=(const OwnedPart&) = delete;
    // The part's destruction signal must reach the holder where it now is.
    OwnedPart(OwnedPart&& other) { reset(other.take()); }
    OwnedPart& operator=(OwnedPart&& other) {
        if (&other != this)
            reset(other.take());
        return *this;
    }

    T* get() const noexcept { return m_part; }
    T* operator->() const noexcept { return m_part; }
    T& operator*() const noexcept { return *m_part; }
    // Tests and hands on the part as a plain pointer.
    operator T*() const noexcept { return m_part; }

    // Takes `part` (which may be null) and deletes the part held before.
    // The new part is in place before the old one is deleted, so code that
    // the deletion reaches finds the new one (or none), never the old.
    void reset(T* part = nullptr) {
        if (part == m_part)
            return;
        // The old part's destruction no longer reaches the holder.
        T* const old = take();
        if (part) {
            m_lifetime = Trackable::makeInternals();
            part->setDeleteWithParent(false);
            part->destroyedSignal.connect(
                [this, part] {
                    if (m_part == part)
                        m_part = nullptr;
                },
                m_lifetime);
            m_part = part;
        }
        delete old;
    }

private:
    // Gives up the part without deleting it; the holder is left empty.
    T* take() noexcept {
        T* const part = m_part;
        m_lifetime.reset();
        m_part = nullptr;
        return part;
    }

    T* m_part = nullptr;
    // Bounds the connection to the held part's destruction signal: made for
    // each part, dropped when the part is let go and with the holder.
    Trackable::Token m_lifetime;
};

} // namespace UI
