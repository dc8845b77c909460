#pragma once

#include "Canvas/UI/Native/SimpleTimer.h"

#include "params/Object.h"

#include "kvbase/util/String.h"

#include <functional>
#include <map>
#include <memory>

namespace ConsoleCommand {

class Delegate;

// The developer console's commands: a table of named commands, each with a
// help text and a handler that receives the whole line. execute runs the
// command the line's first word names (exact, case-sensitive) and hands
// every other line to the delegate unchanged. "help" lists the commands or
// shows one command's help.
//
// Lines come from the console prompt, the host's custom data (0x695034AD)
// and test automation, through the main plug-in window, which owns one
// manager per editor window and is its delegate. Nothing a handler throws
// leaves execute: it ends in an error box, so that no failure reaches the
// host's call.
//
// User-interface thread only; no lock. Boxes are modal and owned by the
// native window of the delegate's frame.
class Manager : public Object {
public:
    using Handler = std::function<void(const String& line)>;
    struct Command {
        String help;
        Handler handler;
    };

    static const char* const kErrorCaption; // "Console Command Error"

    // The deferred message's timer lives on the run loop the services name
    // (the thread's own by default).
    explicit Manager(Delegate& delegate, UI::SimpleTimerServices timerServices = {});
    ~Manager() override;

    virtual void execute(const String& line);
    // False for a name with a space, an empty name, a name already
    // registered (the first registration stays) and an empty handler.
    bool addCommand(const String& name, const String& help, Handler handler);
    // One result box shown from the run loop after the command returned;
    // dropped while another is pending. A message missing its caption or its
    // text is never shown, and never blocks the next one.
    void showDeferredMessage(const String& caption, const String& text);

    // In byte order of the names, which is also the order of the help list.
    const std::map<String, Command>& commands() const { return m_commands; }

private:
    void help(const String& line);
    void showDeferredNow();
    std::uintptr_t owner() const;

    Delegate& m_delegate;
    UI::SimpleTimerServices m_timerServices;
    std::map<String, Command> m_commands;
    String m_pendingCaption;
    String m_pendingText;
    std::unique_ptr<UI::SimpleTimer> m_messageTimer;
};

} // namespace ConsoleCommand
