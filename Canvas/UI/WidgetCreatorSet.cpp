/*
 * Calls a widget slot when it is filled and returns null otherwise, since calling an empty
 * std::function would throw; it also holds the process-wide basic set.
 */
#include "Canvas/UI/WidgetCreatorSet.h"

namespace UI {

FocusIndicator* WidgetCreatorSet::createFocusIndicator(Frame& frame, Window* parent) const {
    return focusIndicator ? focusIndicator(frame, parent) : nullptr;
}

Window* WidgetCreatorSet::createScrollBar(Frame& frame, Window* parent, const String& name,
                                          unsigned int orientation) const {
    return scrollBar ? scrollBar(frame, parent, name, orientation) : nullptr;
}

Window* WidgetCreatorSet::createComboBoxPopup(Native::HostWindow& popupHost, Window& comboBox) const {
    return comboBoxPopup ? comboBoxPopup(popupHost, comboBox) : nullptr;
}

WidgetCreatorSet& basicWidgetCreatorSet() {
    // Built on the first call with its slots empty, whatever the order of static initialisation.
    static WidgetCreatorSet basic;
    return basic;
}

} // namespace UI
