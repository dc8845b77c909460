#pragma once

#include "console/ParamCommandArgs.h"

#include "Canvas/UI/Native/windows/SimpleTimer.h"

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
// every other line to the delegate unchanged. The constructor registers the
// built-in commands, from "bug" to "snapshot"; "perf" and "parampanel" are
// listed from the start and run the handlers their owners install.
//
// Lines come from the console prompt, the host's custom data (0x695034AD)
// and test automation, through the main plug-in window, which owns one
// manager per editor window and is its delegate. Nothing a handler throws
// leaves execute: it ends in an error box, so that no failure reaches the
// host's call.
//
// The crash commands end the process only while the developer setting
// "EnableCrashCommands" is on, and ask first when the line was typed at the
// prompt; otherwise they only say that they are off.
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
    // The developer setting (a number in the maker's store) that arms the
    // crash commands; off when missing.
    static const char* const kEnableCrashCommands; // "EnableCrashCommands"
    // The maker's store of the developer and design settings.
    static const char* const kMakerKeyPath; // "SOFTWARE/Quorlan"

    // The deferred message's timer lives on the run loop the services name
    // (the thread's own by default).
    explicit Manager(Delegate& delegate, UI::SimpleTimerServices timerServices = {});
    ~Manager() override;

    virtual void execute(const String& line);
    // A line the developer typed at the console's prompt: as execute, and
    // the commands that end the process ask first.
    void executeFromPrompt(const String& line);
    // False for a name with a space, an empty name, a name already
    // registered (the first registration stays) and an empty handler.
    bool addCommand(const String& name, const String& help, Handler handler);
    // One result box shown from the run loop after the command returned;
    // dropped while another is pending. A message missing its caption or its
    // text is never shown, and never blocks the next one.
    void showDeferredMessage(const String& caption, const String& text);

    // What "perf" and "parampanel" run; until one is installed the command
    // does nothing. An empty handler uninstalls.
    void setPerfHandler(Handler handler) { m_perfHandler = std::move(handler); }
    void setParamPanelHandler(Handler handler) { m_paramPanelHandler = std::move(handler); }

    // The five parameter commands' arguments, and the command itself.
    static ParamCommandArgs parseParamArgs(const String& line);
    void runParamCommand(const String& line);

    // In byte order of the names, which is also the order of the help list.
    const std::map<String, Command>& commands() const { return m_commands; }

private:
    void registerCommands();
    void help(const String& line);
    void crash(bool abortRoutine);
    void copyVersion();
    void dumpParams();
    void hotDraw(const String& line);
    void preset(const String& line);
    void writeDesignSwitch(const char* name, bool value);
    void showDesignAid();
    void resourceDirectory(const String& line);
    void bug(const String& line);
    void saveLayouts();
    void showDeferredNow();
    std::uintptr_t owner() const;

    Delegate& m_delegate;
    UI::SimpleTimerServices m_timerServices;
    std::map<String, Command> m_commands;
    Handler m_perfHandler;
    Handler m_paramPanelHandler;
    bool m_lineFromPrompt = false;
    String m_pendingCaption;
    String m_pendingText;
    std::unique_ptr<UI::SimpleTimer> m_messageTimer;
};

} // namespace ConsoleCommand
