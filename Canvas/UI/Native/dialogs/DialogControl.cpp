/*
 * Sends a mouse click and an accessibility client's default action through one path, the stored
 * callback, and reports both as unhandled when there is none.
 */
#include "Canvas/UI/Native/dialogs/DialogControl.h"

#include <utility>

namespace UI::Native {

DialogControl::DialogControl(Frame& frame, Window* parent, const String& name, std::int32_t role,
                             std::function<void()> press)
    : Window(frame, parent, name)
    , m_role(role)
    , m_press(std::move(press)) {
    show();
}

bool DialogControl::leftButtonDown(Point, std::uint32_t) {
    return doAccessibleDefaultAction();
}

std::optional<String> DialogControl::accessibleDefaultAction() {
    if (!m_press)
        return std::nullopt;
    return String("Press");
}

bool DialogControl::doAccessibleDefaultAction() {
    // Calling an empty std::function throws, so this test has to come first.
    if (!m_press)
        return false;
    m_press();
    return true;
}

} // namespace UI::Native
