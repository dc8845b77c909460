#pragma once

#include "kvbase/util/String.h"
#include "kvbase/util/noncopyable.h"

namespace UI {
class Window;
}

namespace Command {

// One sending of a named command: the name the command manager looks up
// (byte for byte) and the window that sent it, usually the pressed button.
// Commands that carry data derive from it; handlers tell them apart by
// dynamic type.
//
// User-interface thread only.
class CommandInvocation : noncopyable {
public:
    CommandInvocation(const String& commandName, UI::Window* sender);
    virtual ~CommandInvocation();

    const String& commandName() const { return m_commandName; }
    // Observes; may be null.
    UI::Window* sender() const { return m_sender; }

private:
    String m_commandName;
    UI::Window* m_sender;
};

} // namespace Command
