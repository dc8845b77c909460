/*
 * Recognises the console line that switches the status display and keeps the choice in the
 * configuration store.
 */
#include "monitor/MonitorDisplayStateCommand.h"

#include "kvbase/util/ConfigFile.h"

namespace QxMonitor {

const char* const MonitorDisplayStateCommand::kSettingName = "Monitor Display State";

MonitorDisplayStateCommand::MonitorDisplayStateCommand(Util::ConfigFile& store)
    : m_store(store) {}

bool MonitorDisplayStateCommand::handleLine(const String& line) {
    // "  Monitor  DISPLAY state ON" becomes "monitor display state on".
    const String simple = line.toLower().simplified();
    bool on = false;
    if (simple == "monitor display state on")
        on = true;
    else if (simple != "monitor display state off")
        return false;
    // Stored before the signal, because listeners may read the setting back through displayState.
    m_store.setBool(kSettingName, on);
    m_store.flush();
    changed.emit(on);
    return true;
}

bool MonitorDisplayStateCommand::displayState() const {
    return m_store.getBool(kSettingName, false);
}

} // namespace QxMonitor
