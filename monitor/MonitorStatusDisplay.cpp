/*
 * Maps a Monitor State value to what the monitor window shows, and keeps the connected host's name
 * in a settings store, where recordConnectedHost writes it and storedHostName reads it back for
 * the busy note.
 */
#include "monitor/MonitorStatusDisplay.h"

#include "kvbase/util/ConfigFile.h"

namespace QxMonitor {

namespace {

constexpr MonitorStatusDisplay kDisconnected{"png/MONITOR disconnected.png", 73, false, false};
constexpr MonitorStatusDisplay kBusy{"png/MONITOR unavailable.png", 90, true, false};
constexpr MonitorStatusDisplay kConnected{"png/MONITOR connected.png", 95, false, true};

} // namespace

MonitorStatusDisplay monitorStatusDisplay(unsigned value) {
    switch (value) {
    case 2:
        return kBusy;
    case 3:
    case 4:
    case 5:
        return kConnected;
    // Takes in 1 (connecting) as well as 0 and values out of range.
    default:
        return kDisconnected;
    }
}

String monitorHostNote(unsigned value, const String& storedHostName) {
    if (!monitorStatusDisplay(value).showsHostNote)
        return String("");
    // One pass: a host name holding "%1" stays as it is.
    return String("Note: The monitoring plugin is already open in %1.").args({storedHostName});
}

String storedHostName(const Util::ConfigFile& store) {
    return store.getString(String(kHostNameSetting), String(kHostNameSetting));
}

bool recordConnectedHost(Util::ConfigFile& store, const String& clientName) {
    // A store without a name reads as "Unknown", so a client of exactly that name causes no write.
    if (storedHostName(store) == clientName)
        return false;
    store.setString(String(kHostNameSetting), clientName);
    return true;
}

String monitorStatusLine(const String& valueName) {
    return String("Monitor Status: %1").args({valueName});
}

} // namespace QxMonitor
