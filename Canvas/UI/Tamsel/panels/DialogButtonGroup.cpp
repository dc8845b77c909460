/*
 * Makes a bare window with a layout file of its own and a starting size.
 */
#include "Canvas/UI/Tamsel/panels/DialogButtonGroup.h"

namespace UI::Tamsel {

DialogButtonGroup::DialogButtonGroup(Frame& frame, Window* parent, const String& name)
    : Window(frame, parent, name, OwnLayoutFile) {
    setGeometry(0, 0, 100, 100);
}

DialogButtonGroup::~DialogButtonGroup() = default;

} // namespace UI::Tamsel
