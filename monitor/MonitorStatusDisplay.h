#pragma once

#include "kvbase/util/String.h"

namespace Util {
class ConfigFile;
}

namespace QxMonitor {

// The store's name of the host the companion editor serves; also the name
// shown while no connected instance has written one.
constexpr const char* kHostNameSetting = "Unknown";

// What the monitor window shows for one value of "Monitor State": the status
// picture and its left edge (its top and size stay as the layout made
// them), the note under it and whether the instance records its host as
// the one the companion editor serves.
struct MonitorStatusDisplay {
    const char* image;
    int imageX;
    // The "already open in <host>" note; otherwise the note is empty.
    bool showsHostNote;
    // Connected: the store's "Unknown" becomes this host's name.
    bool recordsHost;
};

// For the values 0 to 5; a value outside them shows as disconnected.
MonitorStatusDisplay monitorStatusDisplay(unsigned value);
// The note for a value, with the host name the store holds.
String monitorHostNote(unsigned value, const String& storedHostName);
// The note's host name: the store's, "Unknown" when it has none.
String storedHostName(const Util::ConfigFile& store);
// A connected instance records its host. The state changes several times a
// second: the store is written only when the name differs from the stored
// one. True when it wrote.
bool recordConnectedHost(Util::ConfigFile& store, const String& clientName);
// "Monitor Status: <value name>".
String monitorStatusLine(const String& valueName);

} // namespace QxMonitor
