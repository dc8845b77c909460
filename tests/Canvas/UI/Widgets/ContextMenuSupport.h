#pragma once

#include "Canvas/UI/InputEventKinds.h"

#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Widgets/popups/Menu.h"

#include <gtest/gtest.h>

namespace WidgetTest {

// A plain toolkit menu (style 1) as the frame's shared context menu, the one
// value controls fill on a right press.
inline UI::Menu* installContextMenu(UI::Frame& frame) {
    auto* menu = new UI::Menu(frame, nullptr, "Menu", 1);
    frame.setContextMenu(menu);
    return menu;
}

// Clicks an item of the open menu as a user would (style-1 items are 22
// pixels apart).
inline void chooseMenuItem(UI::Frame& frame, UI::Menu& menu, unsigned int item) {
    ASSERT_TRUE(menu.isVisible());
    const UI::Point at{menu.framePosition().x + 5, menu.framePosition().y + int(item) * 22 + 5};
    frame.handleMouseEvent(UITest::kLeftDown, at, UITest::kLeftButton, 0);
}

} // namespace WidgetTest
