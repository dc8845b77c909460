#pragma once

#include "Canvas/UI/Widgets/lists/ComboBox.h"

namespace UI {

// The plain combo box, for code that builds a drop-down by hand outside any
// widget family: a ComboBox with a label, no parameter until one is bound
// and the base's border. With `noPopup` 1 it makes no popup list of its
// own; the caller then installs a SimpleComboBoxPopup (see there).
//
// User-interface thread only.
class SimpleComboBox : public ComboBox {
public:
    SimpleComboBox(Frame& frame, Window* parent, const String& name, const String& labelText = String(""),
                   int noPopup = 0);
    ~SimpleComboBox() override;
};

} // namespace UI
