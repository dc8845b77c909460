/*
 * Fills the host's records from plug-in definitions cached by format. An answer first checks its
 * pointers, then looks up or makes the definition and has the plugincore helpers write the record,
 * both inside a guard that stops exceptions at these noexcept functions. The description takes its
 * format from the host's record, while the device answers share one fixed format.
 */
#include "library/entry/ScanAnswers.h"

#include "monitor/PluginDefinitionImpl.h"
#include "plugincore/EntryPointFailure.h"
#include "plugincore/HostCallbackRecords.h"
#include "plugincore/PluginCore.h"
#include "plugincore/PluginDescription.h"
#include "plugincore/ReWireDeviceInfo.h"
#include "plugincore/ReWireEntryPoints.h"

#include <map>
#include <memory>
#include <mutex>

namespace Entry {

namespace {

// The product's definition for a wrapper format, as the core's factory cache
// holds it (the product's factory embeds one per format).
const PluginDefinition& definitionFor(std::uint32_t format) {
    struct Definitions {
        std::mutex mutex;
        std::map<std::uint32_t, std::unique_ptr<const PluginDefinition>> made;
    };
    static Definitions definitions;
    // Held while a definition is made, so two threads asking for the same format get one object.
    // The reference returned outlives the lock because no entry is replaced or erased.
    std::lock_guard<std::mutex> lock(definitions.mutex);
    std::unique_ptr<const PluginDefinition>& definition = definitions.made[format];
    // Also true after a constructor threw: the empty entry stays in the map, and the next call
    // tries again.
    if (!definition)
        definition = std::make_unique<QxMonitor::PluginDefinitionImpl>(format);
    return *definition;
}

const PluginDefinition& deviceDefinition() {
    return definitionFor(static_cast<std::uint32_t>(ReWire::kDeviceFormat));
}

// Runs the body, reporting what it throws with one line as the core's entry
// points do; false when it threw.
template <typename Body>
bool guarded(const char* entry, Body&& body) noexcept {
    try {
        body();
        return true;
    } catch (...) {
        reportCaughtFailure(entry);
    }
    return false;
}

} // namespace

bool describe(std::int32_t api, std::uint32_t selector, void* args, std::int32_t& answer) noexcept {
    auto* record = static_cast<DescribeRecord*>(args);
    if (api != PluginCore::kApiVersion || selector != 0 || !record || !record->description)
        return false;
    // Writes to the host's record, so it comes after the checks that may decline the call.
    record->key.name[PluginKey::kNameSize - 1] = '\0';
    const auto format = static_cast<std::uint32_t>(record->key.format);
    const bool filled = guarded("PluginCoreCallback: selector 0",
                                [&] { fillPluginDescription(definitionFor(format), *record->description); });
    answer = filled ? HostCallbackOk : HostCallbackOutOfRange;
    // True even when filling failed: the call then ends with HostCallbackOutOfRange and is not
    // handed to the core.
    return true;
}

void deviceInfo(ReWire::DeviceInfoRecord* info) noexcept {
    if (info)
        guarded("RWDEFGetDeviceInfo", [&] { ReWire::fillDeviceInfo(deviceDefinition(), *info); });
}

void deviceNameAndVersion(std::int32_t* version, char* name) noexcept {
    // With either pointer null, neither output is written.
    if (version && name)
        guarded("RWDEFGetDeviceNameAndVersion",
                [&] { ReWire::deviceNameAndVersion(deviceDefinition(), *version, name); });
}

void deviceSignature(char* signature) noexcept {
    if (signature)
        guarded("RWDEFGetDeviceSignature", [&] { ReWire::deviceSignature(deviceDefinition(), signature); });
}

} // namespace Entry
