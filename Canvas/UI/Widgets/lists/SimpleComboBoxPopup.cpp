/*
 * Hands the host window and combo box straight to ComboBoxPopup, adding no state.
 */
#include "Canvas/UI/Widgets/lists/SimpleComboBoxPopup.h"

namespace UI {

SimpleComboBoxPopup::SimpleComboBoxPopup(Native::HostWindow& host, ComboBox& comboBox)
    : ComboBoxPopup(host, comboBox) {}

SimpleComboBoxPopup::~SimpleComboBoxPopup() = default;

} // namespace UI
