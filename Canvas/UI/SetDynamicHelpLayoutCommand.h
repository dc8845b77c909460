#pragma once

#include "Canvas/UI/CommandInvocation.h"

namespace Command {

// Sent by the canvas when the window under the mouse that has a help layout
// changes: the help display shows the layout of that key.
class SetDynamicHelpLayoutCommand : public CommandInvocation {
public:
    static constexpr const char* name = "Set Dynamic Help Layout Key";

    SetDynamicHelpLayoutCommand(UI::Window* sender, const String& layoutKey)
        : CommandInvocation(name, sender)
        , m_layoutKey(layoutKey) {}

    const String& layoutKey() const { return m_layoutKey; }

private:
    String m_layoutKey;
};

} // namespace Command
