#pragma once

#include "Canvas/UI/Window.h"

#include "kvbase/util/Signal.h"

#include <cstdint>
#include <map>
#include <optional>

namespace UI {

// Pages on top of each other: every window in the stack fills it whole and
// carries a unique id, given in the order the windows were added (the
// largest id so far plus one, 0 for the first). The first window added
// shows, every later one starts hidden; which page shows afterwards is left
// to the windows' own show and hide. Children attached to the stack (a
// layout's child windows) join it by themselves; a child that leaves the
// stack or is deleted leaves it.
//
// User-interface thread only.
class WindowStack : public Window {
public:
    WindowStack(Frame& frame, Window* parent, const String& name);
    ~WindowStack() override;

    // For owners that switch pages; the stack itself never emits them.
    Signal<std::uint32_t> currentIdChanged;
    Signal<Window*> currentWindowChanged;

    // Makes the window a child of the stack when it is not yet one and
    // files it under the id (or the next one); a window already held is
    // filed anew. False, leaving the window a child outside the stack, when
    // the id is taken.
    bool addWindow(Window* window, std::optional<std::uint32_t> id = std::nullopt);

    const std::map<std::uint32_t, Window*>& windows() const { return m_windows; }

    void childAdded(Window* child) override;
    void childRemoved(Window* child) override;
    void geometryChanged() override;

private:
    void fill(Window& window) const;
    void forget(const Window* window);

    std::map<std::uint32_t, Window*> m_windows;
    bool m_adding = false;
};

} // namespace UI
