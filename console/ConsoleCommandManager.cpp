/*
 * Looks up the first word of a console line in a map of handlers and runs the match, or lets the
 * delegate handle the line when nothing matches. Results appear in message boxes owned by the
 * delegate's native window, either at once or later through a slot that holds one message. That
 * slot is shared state, two pending strings and a timer: showDeferredMessage fills it,
 * showDeferredNow empties it, and a new message is accepted only when all three are empty.
 */
#include "console/ConsoleCommandManager.h"

#include "console/ConsoleCommandDelegate.h"

#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/MessageBoxes.h"

#include "kvbase/util/ExceptionBase.h"

#include <exception>
#include <vector>

namespace ConsoleCommand {

const char* const Manager::kErrorCaption = "Console Command Error";

Manager::Manager(Delegate& delegate, UI::SimpleTimerServices timerServices)
    : Object("Console Command Manager")
    , m_delegate(delegate)
    , m_timerServices(std::move(timerServices)) {
    // The command goes through addCommand like any other, so "help" appears in its own list.
    addCommand("help",
               "Displays help about console commands. If given no arguments, this will list all available "
               "commands. If given the name of a specific command, this will show help for that command.",
               [this](const String& line) { help(line); });
}

Manager::~Manager() {
    m_pendingCaption = String();
    m_pendingText = String();
    m_messageTimer.reset();
}

std::uintptr_t Manager::owner() const {
    return m_delegate.frame().nativeWindow();
}

void Manager::execute(const String& line) {
    // The console's boundary: whatever a command or the delegate throws ends
    // here, in a box, and never reaches the host's call.
    try {
        std::vector<String> words;
        line.split(' ', words);
        // Only the first word is looked up, but the handler gets the whole line and parses its own
        // arguments: "help bug" finds "help" and passes on "help bug".
        const auto found = m_commands.find(words.front());
        if (found != m_commands.end())
            found->second.handler(line);
        else
            m_delegate.handleUnknownCommand(line);
        return;
    } catch (const Exception::Base& error) {
        UI::Native::showMessageBox(owner(), kErrorCaption, error.message(), false,
                                   UI::Native::MessageIcon::Error);
    } catch (const std::exception& error) {
        UI::Native::showMessageBox(owner(), kErrorCaption, String(error.what()), false,
                                   UI::Native::MessageIcon::Error);
    } catch (...) {
        UI::Native::showMessageBox(owner(), kErrorCaption,
                                   String("The command failed with an unknown error."), false,
                                   UI::Native::MessageIcon::Error);
    }
}

bool Manager::addCommand(const String& name, const String& help, Handler handler) {
    // A name with a space could never be found, since execute looks up a single word.
    if (name.isEmpty() || name.indexOf(' ').valid || !handler)
        return false;
    // emplace leaves an existing entry untouched and reports false in second, which becomes the
    // result for a duplicate name.
    return m_commands.emplace(name, Command{help, std::move(handler)}).second;
}

void Manager::help(const String& line) {
    if (line.toLower() == "help") {
        String list;
        for (const auto& [name, command] : m_commands)
            list += name + "\n";
        UI::Native::showMessageBox(owner(), "Console Commands List",
                                   String("Type \"help <command>\" for more information on a command:\n") +
                                       list,
                                   false, UI::Native::MessageIcon::None);
        return;
    }
    // Everything behind "help" and the one character after it.
    const String argument = line.length() > 5 ? line.mid(5) : String("");
    // "help bug" gives "bug" from position 5. "help " is only 5 characters long and gives an empty
    // argument, which addCommand allows no command to have as its name, so it ends in the warning
    // box below.
    const auto found = m_commands.find(argument);
    if (found != m_commands.end()) {
        UI::Native::showMessageBox(owner(), String("Console Command Help for \"%1\"").args({argument}),
                                   found->second.help, false, UI::Native::MessageIcon::None);
        return;
    }
    UI::Native::showMessageBox(owner(), "Console Command Help",
                               String("\"%1\" is not a console command.").args({argument}), false,
                               UI::Native::MessageIcon::Warning);
}

void Manager::showDeferredMessage(const String& caption, const String& text) {
    // The texts are tested as well as the timer because showDeferredNow drops the timer before its
    // box opens. The timer is tested too because a message with both texts empty is marked by
    // nothing else until it fires.
    if (!m_pendingCaption.isEmpty() || !m_pendingText.isEmpty() || m_messageTimer)
        return;
    m_pendingCaption = caption;
    m_pendingText = text;
    m_messageTimer = std::make_unique<UI::SimpleTimer>([this] { showDeferredNow(); }, 0, false, nullptr,
                                                       UI::SimpleTimer::WindowTimerTicks,
                                                       checked_value<unsigned int>(), m_timerServices);
    // A timer that did not start will not call back, so the slot is emptied here; otherwise it
    // would stay taken and later messages would be dropped.
    if (!m_messageTimer->isStarted()) {
        m_messageTimer.reset();
        m_pendingCaption = String();
        m_pendingText = String();
    }
}

void Manager::showDeferredNow() {
    // A timer may delete itself from inside its callback.
    m_messageTimer.reset();
    // The texts stay pending while the box is open, so that a result that
    // arrives meanwhile is dropped; they are cleared in every case, so that a
    // half-empty message never blocks the next one.
    if (!m_pendingCaption.isEmpty() && !m_pendingText.isEmpty()) {
        const String caption = m_pendingCaption;
        const String text = m_pendingText;
        UI::Native::showMessageBox(owner(), caption, text, false, UI::Native::MessageIcon::None);
    }
    m_pendingCaption = String();
    m_pendingText = String();
}

} // namespace ConsoleCommand
