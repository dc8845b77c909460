#pragma once

#include "kvbase/util/String.h"

#include <functional>

namespace Controller {
class EnumParam;
class FloatParam;
} // namespace Controller

namespace UI {

class FocusIndicator;
class Frame;
class Window;

namespace Native {
class HostWindow;
}

// How the toolkit makes the standard widgets it builds inside itself (a
// frame's focus indicator, a scroll view's scroll bars, a combo box's popup
// list) without naming a widget class, so that one family of look can
// replace another. One slot per kind, each empty or a function returning a
// new widget (or null when it could not make one); the widget is a child of
// the given parent, or a top-level window of the frame without one. Copying
// the record copies every function.
//
// The standard widgets fill the process-wide basic set at library start
// (basicWidgetCreatorSet); every canvas starts with a copy of it, in which an
// application may replace single slots.
//
// User-interface thread only.
struct WidgetCreatorSet {
    // 1
    std::function<FocusIndicator*(Frame& frame, Window* parent)> focusIndicator;
    // 2
    std::function<Window*(Frame& frame)> toolTip;
    // 3
    std::function<Window*(Frame& frame, Window* parent, const String& name, const String& caption,
                          const String& label)>
        pushButton;
    // 4
    std::function<Window*(Frame& frame, Window* parent, const String& name, unsigned int orientation)>
        scrollBar;
    // 5
    std::function<Window*(Frame& frame, Window* parent, const String& name, const String& label,
                          Controller::EnumParam* param)>
        comboBox;
    // 6
    std::function<Window*(Native::HostWindow& popupHost, Window& comboBox)> comboBoxPopup;
    // 7
    std::function<Window*(Frame& frame, Window* parent, const String& name, const String& label)> checkBox;
    // 8: only widget families with their own edit box fill it.
    std::function<Window*(Frame& frame, Window* parent, const String& name, const String& text)> editBox;
    // 9
    std::function<Window*(Frame& frame, Window* parent, const String& name, unsigned int orientation,
                          bool live)>
        splitter;
    // 10: no widget kind; kept so that the record has the shape every family
    // fills.
    std::function<Window*(Frame& frame)> reserved;
    // 11
    std::function<Window*(Frame& frame, Window* parent, const String& name, const String& label,
                          int orientation, Controller::FloatParam* param)>
        sliderGroup;

    // Each calls its slot; null for an empty one.
    FocusIndicator* createFocusIndicator(Frame& frame, Window* parent) const;
    Window* createScrollBar(Frame& frame, Window* parent, const String& name, unsigned int orientation) const;
    Window* createComboBoxPopup(Native::HostWindow& popupHost, Window& comboBox) const;
};

// The process-wide basic set; filled by the standard widgets at library
// start, read by every new canvas.
WidgetCreatorSet& basicWidgetCreatorSet();

} // namespace UI
