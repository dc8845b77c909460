#include "params/Object.h"

#include <utility>

Object::Object(String name)
    : m_name(std::move(name)) {}

Object::~Object() {
    if (m_destroyed)
        return;
    // Set first, so that children deleted below leave this list alone.
    m_destroyed = true;

    if (m_owner && !m_owner->m_destroyed) {
        for (std::unique_ptr<Object>& entry : m_owner->m_children) {
            if (entry.get() == this) {
                (void)entry.release(); // being deleted by someone else right now
                break;
            }
        }
    }

    // By index, re-reading the size: a dying child may give this object new
    // children, which must go too.
    for (std::size_t i = 0; i < m_children.size(); ++i) {
        std::unique_ptr<Object> child = std::move(m_children[i]);
        child.reset();
    }
}

void Object::adoptChild(Object* child) {
    if (!child || child->m_owner || child->m_adopted)
        return;
    for (const Object* ancestor = this; ancestor; ancestor = ancestor->m_owner) {
        if (ancestor == child)
            return;
    }
    // Adopted objects always have an owner, so this only guards a list that
    // something else filled.
    for (const std::unique_ptr<Object>& entry : m_children) {
        if (entry.get() == child)
            return;
    }
    child->m_adopted = true;
    child->m_owner = this;
    m_children.emplace_back(child);
}
