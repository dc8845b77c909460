/*
 * Turns a path of window names into a widget and its frame by a recursive search, and builds the
 * reverse text, from the widget outwards, for replies.
 */
#include "console/automation/WidgetPath.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Window.h"

#include <vector>

namespace TestAutomation {

namespace {

// The first window at or below `window` that completes the path from
// element `next` on.
UI::Window* findAlongPath(UI::Window& window, const std::vector<String>& elements, std::size_t next) {
    // The index stays in range because taking the last element returns at once. A window that
    // takes an element hands only the rest to its children, so one window never takes two.
    if (window.getName() == elements[next]) {
        if (next + 1 == elements.size())
            return &window;
        ++next;
    }
    for (UI::Window* child : window.childList()) {
        if (UI::Window* found = findAlongPath(*child, elements, next))
            return found;
    }
    return nullptr;
}

} // namespace

WidgetPath WidgetPath::find(const UI::Canvas& canvas, const String& path) {
    if (path.isEmpty())
        return {};
    const std::vector<String> elements = path.split('|');
    for (UI::Frame* frame : canvas.frames()) {
        for (UI::Window* top : frame->topLevelWindows()) {
            if (UI::Window* widget = findAlongPath(*top, elements, 0))
                return WidgetPath{widget, frame};
        }
    }
    return {};
}

String WidgetPath::hierarchy() const {
    if (!widget)
        return String("");
    // A widget "Ok" in "Panel" in a frame described as "Editor" gives "Ok|Panel[Editor]".
    String text = widget->getName();
    for (const UI::Window* outer = widget->parent(); outer; outer = outer->parent())
        text += String("|") + outer->getName();
    return text + String("[") + (frame ? frame->descriptiveName() : String("")) + String("]");
}

} // namespace TestAutomation
