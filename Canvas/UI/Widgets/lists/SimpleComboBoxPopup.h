#pragma once

#include "Canvas/UI/Widgets/lists/ComboBoxPopup.h"

namespace UI {

// The plain popup list of a combo box built by hand: made in the combo
// box's popup host window, then installed with ComboBox::setPopup.
//
//     auto* combo = new SimpleComboBox(frame, panel, "Mode", "", 1);
//     combo->setPopup(new SimpleComboBoxPopup(*combo->popupHostWindow(), *combo));
//
// User-interface thread only.
class SimpleComboBoxPopup : public ComboBoxPopup {
public:
    SimpleComboBoxPopup(Native::HostWindow& host, ComboBox& comboBox);
    ~SimpleComboBoxPopup() override;
};

} // namespace UI
