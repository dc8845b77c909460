#pragma once

#include "kvbase/util/String.h"
#include "kvbase/util/Trackable.h"
#include "kvbase/util/noncopyable.h"

#include <memory>
#include <vector>

// The base of named objects that form an ownership tree: windows, frames,
// parameters, managers. An object may be adopted once by an owner, which
// deletes it when the owner itself is destroyed; an adopted object may still
// be deleted earlier, which only empties its entry in the owner's list. Being
// a Trackable, an object also ends every signal connection tracked on it when
// it dies.
//
// Control (user-interface) thread only; no locks.
class Object : public Trackable, noncopyable {
public:
    explicit Object(String name);
    virtual ~Object();

    // Makes this object the owner of `child`, which must have been made with
    // new: the owner deletes it. Does nothing for null, for an
    // object that was ever adopted, and for this object or one of its owners
    // (a cycle would delete an object twice).
    void adoptChild(Object* child);

    String getName() const { return m_name; }

private:
    String m_name;
    bool m_destroyed = false;
    bool m_adopted = false;
    Object* m_owner = nullptr;
    // Entries are null for children that died before their owner; a child
    // deleted from outside releases its own entry so it is not deleted twice.
    std::vector<std::unique_ptr<Object>> m_children;
};
