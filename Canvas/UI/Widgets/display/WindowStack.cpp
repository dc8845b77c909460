/*
 * Keeps an id-to-window map in step with the stack's children, whether they come through addWindow
 * or through the child notifications, with m_adding telling the two routes apart so that no window
 * is filed twice.
 */
#include "Canvas/UI/Widgets/display/WindowStack.h"

#include "kvbase/util/ScopeExit.h"

namespace UI {

WindowStack::WindowStack(Frame& frame, Window* parent, const String& name)
    : Window(frame, parent, name) {}

WindowStack::~WindowStack() {
    m_windows.clear();
}

bool WindowStack::addWindow(Window* window, std::optional<std::uint32_t> id) {
    if (!window)
        return false;
    // Reparenting can report the child back to this stack; the flag makes childAdded and
    // childRemoved ignore that, and the scope guard lowers it on the early returns too.
    m_adding = true;
    Util::ScopeExit endAdding([this] { m_adding = false; });
    if (window->parent() != this)
        window->reparent(this);
    if (window->parent() != this)
        return false;
    // Dropping the old entry first keeps one entry per window, but also changes the next id: with
    // A at 0 and B at 1, adding A again files it under 2, hidden.
    forget(window);
    const std::uint32_t key = id ? *id : (m_windows.empty() ? 0u : m_windows.rbegin()->first + 1);
    if (m_windows.count(key))
        return false;
    if (m_windows.empty())
        window->show();
    else
        window->hide();
    m_windows.emplace(key, window);
    return true;
}

void WindowStack::childAdded(Window* child) {
    if (m_adding)
        return;
    fill(*child);
    addWindow(child);
}

void WindowStack::childRemoved(Window* child) {
    if (!m_adding)
        forget(child);
}

void WindowStack::geometryChanged() {
    for (const auto& [id, window] : m_windows)
        fill(*window);
}

void WindowStack::fill(Window& window) const {
    window.setGeometry(0, 0, width(), height());
}

void WindowStack::forget(const Window* window) {
    // Only addresses are compared, so the window itself is never accessed.
    for (auto it = m_windows.begin(); it != m_windows.end(); ++it) {
        if (it->second == window) {
            m_windows.erase(it);
            return;
        }
    }
}

} // namespace UI
