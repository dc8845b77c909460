// The instance's side of the undo history: the state in its two forms for
// the snapshots, the history file's place, and the notification that tells
// an open editor the state changed outside it.

#include "plugincore/Plugin.h"

#include "kvbase/util/Path.h"
#include "plugincore/PluginDefinition.h"

#include <limits>

namespace {

// The host's sizes are int32; a history buffer beyond that is no state of
// this instance.
bool fitsHostSize(std::uint32_t size) {
    return size <= static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
}

} // namespace

std::uint32_t Plugin::historyStateSize() {
    const std::int32_t size = stateSize();
    return size > 0 ? static_cast<std::uint32_t>(size) : 0u;
}

std::uint32_t Plugin::historyDefaultStateSize() {
    const std::int32_t size = blobSize(stateToJson(saveDefaultStateDictionary()));
    return size > 0 ? static_cast<std::uint32_t>(size) : 0u;
}

std::int32_t Plugin::historyStateVersion() {
    return definition().stateVersion();
}

bool Plugin::historySaveState(std::uint32_t size, std::uint8_t* bytes) {
    return fitsHostSize(size) && saveState(static_cast<std::int32_t>(size), bytes);
}

bool Plugin::historyRestoreState(std::uint32_t size, const std::uint8_t* bytes, std::int32_t version) {
    return fitsHostSize(size) && restoreState(static_cast<std::int32_t>(size), bytes, version);
}

bool Plugin::historySaveDefaultState(std::uint32_t size, std::uint8_t* bytes) {
    return fitsHostSize(size) && saveStateVariant(static_cast<std::int32_t>(size), bytes);
}

String Plugin::historyFilePath() {
    const String folder = dataFolder();
    if (folder.isNull())
        return String();
    const PluginDefinition& def = definition();
    String name = String("Kv%1").arg(def.productCode());
    const std::int32_t scope = def.historyScope();
    // Scope 0 shares one file among all instances; 1 and 2 keep one per session.
    if (scope == 1 || scope == 2)
        name += String("-") + m_sessionIdentity.toString();
    name += String(".hst");
    return Util::Path::join(folder, name);
}

void Plugin::historyChanged() {
    if (!m_editorParentWindow || m_historyNotificationPending)
        return;
    m_historyNotificationPending = true;
    if (m_editor)
        postCustomMessage(0, nullptr);
}

void Plugin::historyNotificationHandled() {
    m_historyNotificationPending = false;
}
