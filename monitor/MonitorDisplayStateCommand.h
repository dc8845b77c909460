#pragma once

#include "kvbase/util/Signal.h"
#include "kvbase/util/String.h"

namespace Util {
class ConfigFile;
}

namespace QxMonitor {

// The console line "monitor display state on" or "... off", in any case and
// with any runs of blanks: it switches the monitor window's "Monitor Status"
// line by the setting "Monitor Display State" of the plug-in's configuration
// store, which outlives every editor. The main plug-in window hands it the
// lines the console does not know; the monitor window reads the setting when
// it builds and connects `changed` to its status update.
//
// User-interface thread only.
class MonitorDisplayStateCommand {
public:
    static const char* const kSettingName; // "Monitor Display State"

    // The store must outlive the command.
    explicit MonitorDisplayStateCommand(Util::ConfigFile& store);

    // True when the line was this command: the setting is written and
    // flushed, then `changed` emits the new state. Any other line (also the
    // words without "on" or "off") changes nothing.
    bool handleLine(const String& line);

    // The stored state; off when the store has none.
    bool displayState() const;

    Signal<bool> changed;

private:
    Util::ConfigFile& m_store;
};

} // namespace QxMonitor
