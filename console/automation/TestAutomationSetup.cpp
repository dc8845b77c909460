/*
 * Decides which automation library to load and installs the callback that starts its server,
 * reading the setting and the plug-in's own location only when that callback runs.
 */
#include "console/automation/TestAutomationSetup.h"

#include "console/automation/AutomationServer.h"

#include "Canvas/UI/TestAutomation.h"
#include "kvbase/util/ConfigFile.h"
#include "platform/DynamicLoader.h"

#include <filesystem>

namespace TestAutomation {

std::optional<std::string> automationLibraryPath(const String& setting,
                                                 const std::optional<std::string>& ownModule) {
    // A relative setting is ignored rather than refused. With the module "/opt/kv/plugin.so" the
    // result is then "/opt/kv/libKvTestAutomation.so".
    const std::filesystem::path chosen(setting.toStdString());
    if (!setting.isEmpty() && chosen.is_absolute())
        return chosen.string();
    if (!ownModule)
        return std::nullopt;
    const std::filesystem::path folder = std::filesystem::path(*ownModule).parent_path();
    if (!folder.is_absolute())
        return std::nullopt;
    return (folder / kAutomationLibraryName).string();
}

void installTestAutomation() {
    setServerStarter([](const String& serverName) -> std::unique_ptr<Listener> {
        const String setting = Util::ConfigFile(String("SOFTWARE/Quorlan"))
                                   .getString(String("TestAutomationLibrary"), String(""));
        // The function's own address identifies the module that contains this code, which need not
        // be the host's executable.
        const std::optional<std::string> path = automationLibraryPath(
            setting, Platform::modulePathContaining(reinterpret_cast<const void*>(&installTestAutomation)));
        if (!path)
            return nullptr;
        return AutomationServer::start(serverName, *path);
    });
}

} // namespace TestAutomation
