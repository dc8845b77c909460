/*
 * Forwards construction to ComboBox, passing null and a default value for the arguments callers
 * don't supply.
 */
#include "Canvas/UI/Widgets/lists/SimpleComboBox.h"

namespace UI {

SimpleComboBox::SimpleComboBox(Frame& frame, Window* parent, const String& name, const String& labelText,
                               int noPopup)
    : ComboBox(frame, parent, name, labelText, nullptr, {}, noPopup) {}

SimpleComboBox::~SimpleComboBox() = default;

} // namespace UI
