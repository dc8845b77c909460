/*
 * Implements the cursor value and leaves showing it and finding the mouse to the current platform
 * support object.
 */
#include "Canvas/UI/Cursor.h"

#include "Canvas/UI/PlatformSupport.h"

namespace UI {

// An enum can carry a cast integer, hence the range check: 21 stays Custom, 22 becomes Arrow.
Cursor::Cursor(CursorShape shape)
    : m_shape(shape >= 0 && shape < shapeCount ? shape : Arrow) {}

bool Cursor::operator==(const Cursor& other) const {
    if (m_shape != other.m_shape)
        return false;
    // The name counts only for Custom; two Arrow cursors with different names are equal.
    return m_shape != Custom || m_name == other.m_name;
}

void Cursor::apply() const {
    Native::PlatformSupport::current().setCursor(*this);
}

void Cursor::setArrow() {
    Native::PlatformSupport::current().setCursor(Cursor());
}

Point Cursor::screenPosition() {
    return Native::PlatformSupport::current().cursorScreenPosition().valueOr(Point{});
}

const std::vector<String>& Cursor::shapeNames() {
    // The position in the list is the shape code, so the order must follow CursorShape: "I-Beam"
    // sits at index 9 because IBeam is 9.
    static const std::vector<String> names = {
        "Arrow",
        "Hourglass",
        "Hand",
        "Arrow All",
        "Arrow NE-SW",
        "Arrow N-S",
        "Arrow NW-SE",
        "Arrow W-E",
        "Blank",
        "I-Beam",
        "H-Beam",
        "Cross",
        "Zoom In",
        "Zoom Out",
        "Custom I-Beam",
        "Custom H-Beam",
        "Custom Cross",
        "Hand Grab Open",
        "Hand Grab Closed",
        "Lasso",
        "Magic Wand",
        "Custom",
    };
    return names;
}

} // namespace UI
