#pragma once

namespace UI {

// What the design aid's options menu and design mode's keys ask of the
// window tree tool (+, -, 9 and 0). The window tree implements it; the
// design aid finds it on the tool window it made.
//
// User-interface thread only.
class WindowTreeCommands {
public:
    virtual ~WindowTreeCommands() = default;

    // Expands or collapses the rows of the selected windows.
    virtual void setSelectedExpanded(bool expanded) = 0;
    virtual void selectPreviousRow() = 0;
    virtual void selectNextRow() = 0;
};

} // namespace UI
