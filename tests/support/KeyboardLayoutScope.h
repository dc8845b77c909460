#pragma once

#include "support/CommandOutput.h"

#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>

namespace TestSupport {

// The X display's keyboard layout (setxkbmap) and Num Lock as a test sets
// them; both are put back as they were when the scope ends, since the other
// X tests share the display.
class KeyboardLayoutScope {
public:
    KeyboardLayoutScope()
        : m_restore(restoreCommand(commandOutput("setxkbmap -query")))
        , m_numLockWas(numLockOn()) {}
    ~KeyboardLayoutScope() {
        if (!m_restore.empty())
            std::system(m_restore.c_str());
        setNumLock(m_numLockWas);
    }
    KeyboardLayoutScope(const KeyboardLayoutScope&) = delete;
    KeyboardLayoutScope& operator=(const KeyboardLayoutScope&) = delete;

    // "de", or layouts for several groups ("ru,us") with the option that
    // switches between them; true when the server took it.
    static bool use(const std::string& layouts, const std::string& option = "") {
        return std::system(
                   ("setxkbmap -layout " + layouts + " -option '' -option '" + option + "'").c_str()) == 0 &&
               commandOutput("setxkbmap -query").find(layouts + "\n") != std::string::npos;
    }
    // Num Lock is a lock: the key turns it round.
    static bool setNumLock(bool on) {
        if (numLockOn() != on)
            std::system("xdotool key Num_Lock");
        return numLockOn() == on;
    }
    // The shell command that presses keys by their codes as a keyboard does
    // (tests/data/x11/press_keys.py: "79 +108 24 -108").
    static std::string pressCommand(const std::string& keys) {
        const char* data = std::getenv("KV_TEST_DATA");
        return "/usr/bin/python3 " + std::string(data ? data : "tests/data") + "/x11/press_keys.py " + keys;
    }
    static bool numLockOn() {
        return std::regex_search(commandOutput("xset q"), std::regex("Num Lock: *on"));
    }

private:
    // setxkbmap's options for what its query printed ("rules:  evdev"...).
    static std::string restoreCommand(const std::string& query) {
        std::istringstream lines(query);
        std::string command = " -option ''";
        for (std::string name, value; lines >> name >> value;) {
            name.pop_back();
            if (name == "options")
                command += " -option '" + value + "'";
            else if (name == "rules" || name == "model" || name == "layout" || name == "variant")
                command += " -" + name + " '" + value + "'";
        }
        return query.empty() ? std::string() : "setxkbmap" + command;
    }

    std::string m_restore;
    bool m_numLockWas;
};

} // namespace TestSupport
