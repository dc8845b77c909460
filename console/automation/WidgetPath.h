#pragma once

#include "kvbase/util/String.h"

namespace UI {
class Canvas;
class Frame;
class Window;
} // namespace UI

namespace TestAutomation {

// A widget named by a test tool: window names separated by "|", from an
// outer window down to the widget. Windows between the named ones may be
// left out.
struct WidgetPath {
    UI::Window* widget = nullptr;
    UI::Frame* frame = nullptr;

    // Searches the canvas's frames in order, in each its top-level windows
    // in order, depth-first through the children in order: a window whose
    // name is the path's next element takes it, others are passed through;
    // the window that takes the last element is the widget. Nothing found
    // when no window does, or the path is empty.
    static WidgetPath find(const UI::Canvas& canvas, const String& path);

    // The widget's name, then "|" and the name of each enclosing window up
    // to the top-level window, then the frame's descriptive name in
    // brackets.
    String hierarchy() const;
};

} // namespace TestAutomation
