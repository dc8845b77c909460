#pragma once

#include "Canvas/UI/Window.h"

#include <functional>

namespace UI::Native {

// A control of a box or chooser that its dialog draws itself (the message
// box's buttons, the chooser's name field), as an accessibility client sees
// it: a leaf window over the control's place that answers the control's name
// and role, presses it when asked, and takes the frame's focus where the
// keyboard goes, so that a screen reader hears the focus move to it. It
// draws nothing.
//
// User-interface thread only.
class DialogControl final : public Window {
public:
    // Without `press` the control has no action, and clicks on it go to the
    // dialog beneath.
    DialogControl(Frame& frame, Window* parent, const String& name, std::int32_t role,
                  std::function<void()> press = {});

    void draw(DrawContext&) override {}
    bool leftButtonDown(Point point, std::uint32_t flags) override;

    bool accessibilityIgnored() override { return false; }
    std::int32_t accessibleRole() override { return m_role; }
    std::optional<String> accessibleDefaultAction() override;
    bool doAccessibleDefaultAction() override;

private:
    std::int32_t m_role;
    std::function<void()> m_press;
};

} // namespace UI::Native
