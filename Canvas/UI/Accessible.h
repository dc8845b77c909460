#pragma once

#include "kvbase/util/String.h"

#include <cstdint>

// The numbers an assistive-technology client reads from the accessibility
// servers (Canvas/UI/Native/accessibility/AccessibilityServer.h): roles, state bits and
// the events raised for focus and value changes. They are the standard
// values clients already know, so they are fixed here and never renumbered.
namespace UI::Accessible {

enum Role : std::int32_t {
    RoleClient = 10,
    RoleDocument = 15,
    RoleList = 33,
    RoleListItem = 34,
    RoleStaticText = 41,
    RoleText = 42,
    RolePushButton = 43,
    RoleCheckButton = 44,
    RoleComboBox = 46,
    RoleSlider = 51,
};

enum State : std::uint32_t {
    StateFocused = 0x4,
    StatePressed = 0x8,
    StateChecked = 0x10,
    StateReadOnly = 0x40,
    StateInvisible = 0x8000,
    StateFocusable = 0x100000,
    StateSelectable = 0x200000,
    StateSelected = 0x2,
};

enum Event : std::uint32_t {
    EventFocus = 0x8005,
    EventValueChange = 0x800E,
};

// The text with the ending taken off when it ends so, compared without regard
// to ASCII letter case; otherwise the text unchanged. Accessible names are
// window names without their class word ("Gain Slider" is "Gain").
String withoutEnding(const String& text, const char* ending);

} // namespace UI::Accessible
