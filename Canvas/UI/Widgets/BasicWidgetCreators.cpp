/*
 * Builds the creator functions for the standard widgets and publishes them with one assignment.
 * Each is a lambda without captures that makes a new widget from its arguments, so copies of the
 * set depend on nothing that lives in this call. The popup creator is the one that can answer
 * null.
 */
#include "Canvas/UI/Widgets/BasicWidgetCreators.h"

#include "Canvas/UI/FocusIndicator.h"
#include "Canvas/UI/HostWindow.h"
#include "Canvas/UI/WidgetCreatorSet.h"
#include "Canvas/UI/Widgets/buttons/CheckBox.h"
#include "Canvas/UI/Widgets/buttons/SimplePushButton.h"
#include "Canvas/UI/Widgets/lists/ComboBox.h"
#include "Canvas/UI/Widgets/lists/ComboBoxPopup.h"
#include "Canvas/UI/Widgets/popups/SimpleToolTip.h"
#include "Canvas/UI/Widgets/scrolling/SimpleScrollBar.h"
#include "Canvas/UI/Widgets/scrolling/Splitter.h"
#include "Canvas/UI/Widgets/values/SimpleSliderGroup.h"

namespace UI {

void initBasicWidgetCreatorSet() {
    // Filled into a fresh record first, so that a canvas never copies a
    // half-filled set.
    WidgetCreatorSet set;
    set.focusIndicator = [](Frame& frame, Window* parent) -> FocusIndicator* {
        return new FocusIndicator(frame, parent);
    };
    set.pushButton = [](Frame& frame, Window* parent, const String& name, const String& caption,
                        const String& label) -> Window* {
        return new SimplePushButton(frame, parent, name, caption, label);
    };
    set.scrollBar = [](Frame& frame, Window* parent, const String& name,
                       unsigned int orientation) -> Window* {
        // The slot carries the orientation as unsigned and the value is handed on as an int, hence
        // the cast.
        return new SimpleScrollBar(frame, parent, name, static_cast<int>(orientation), 1);
    };
    set.comboBox = [](Frame& frame, Window* parent, const String& name, const String& label,
                      Controller::EnumParam* param) -> Window* {
        return new ComboBox(frame, parent, name, label, param);
    };
    // The slot passes the combo box as a plain Window but the popup is built on a ComboBox, so the
    // type is checked at run time. A window of another class, or a host without a frame, gets
    // null. The stated return type is needed because the two returns differ in type.
    set.comboBoxPopup = [](Native::HostWindow& popupHost, Window& comboBox) -> Window* {
        auto* owner = dynamic_cast<ComboBox*>(&comboBox);
        if (!owner || !popupHost.frame())
            return nullptr;
        return new ComboBoxPopup(popupHost, *owner);
    };
    set.checkBox = [](Frame& frame, Window* parent, const String& name, const String& label) -> Window* {
        return new SimpleCheckBox(frame, parent, name, label);
    };
    set.toolTip = [](Frame& frame) -> Window* {
        return new SimpleToolTip(frame);
    };
    set.splitter = [](Frame& frame, Window* parent, const String& name, unsigned int orientation,
                      bool live) -> Window* {
        return new SimpleSplitter(frame, parent, name, static_cast<int>(orientation), live);
    };
    set.sliderGroup = [](Frame& frame, Window* parent, const String& name, const String& label,
                         int orientation, Controller::FloatParam* param) -> Window* {
        return new SimpleSliderGroup(frame, parent, name, label, orientation, param);
    };
    // Replaces the whole record, the slots left empty above included: a function put into editBox
    // before this call is gone afterwards.
    basicWidgetCreatorSet() = set;
}

} // namespace UI
