#pragma once

#include "Canvas/UI/CommandInvocation.h"

#include "kvbase/util/Signal.h"
#include "kvbase/util/String.h"
#include "kvbase/util/noncopyable.h"

#include <map>
#include <memory>

namespace Command {

// The canvas's table of named commands. Code that performs an action
// registers a command and connects a handler to the signal it gets back,
// tracked by the handler's owner; windows send commands by name through
// their frame (Window::invokeCommand). Invoking runs every live handler in
// connection order, whatever the earlier ones answered; a handler sets
// `handled` when it took the command.
//
//     manager.registerCommand("Post Event").connectM(&Analytics::onPostEvent, analytics);
//     bool taken = manager.invoke(Command::CommandInvocation("Post Event", button));
//
// User-interface thread only. A handler may send further commands, register
// commands or unregister the running one: an invocation keeps its command
// alive until it ends.
class CommandManager : noncopyable {
public:
    using Handlers = Signal<const CommandInvocation&, bool&>;

    CommandManager();
    ~CommandManager();

    // The command's handler signal; a name registered before keeps its
    // command and handlers.
    Handlers& registerCommand(const String& name);
    bool hasCommand(const String& name) const;
    // Nothing for an unknown name.
    void unregisterCommand(const String& name);

    // False for an unknown command or when no handler took it.
    bool invoke(const CommandInvocation& invocation);

private:
    struct Entry {
        explicit Entry(const String& name)
            : name(name) {}
        String name;
        Handlers handlers;
    };

    std::map<String, std::shared_ptr<Entry>> m_commands;
};

} // namespace Command
