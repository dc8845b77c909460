#include "plugincore/PluginCoreCallback.h"

#include "kvbase/util/ExceptionBase.h"
#include "platform/DebugOutput.h"
#include "platform/LibraryStart.h"
#include "plugincore/HostCallbackDispatcher.h"
#include "plugincore/HostCallbackRecords.h"
#include "plugincore/PluginCore.h"

#include <cstdio>
#include <cstring>
#include <exception>

namespace {

void reportFailure(std::uint32_t selector, const char* what) noexcept {
    char line[512];
    std::snprintf(line, sizeof line, "PluginCoreCallback: selector %u failed: %s\n", selector, what);
    Platform::debugOutput().write(line);
}

// The records were checked before the operation ran, so they can be trusted
// this far.
std::int32_t recover(std::uint32_t selector, void* instance, void* args) noexcept {
    if (selector == 1) {
        auto* record = static_cast<CreateRecord*>(args);
        if (record && record->instanceOut)
            *record->instanceOut = nullptr;
        return HostCallbackOk;
    }
    if (selector == 22) {
        const auto* record = static_cast<const ProcessRecord*>(args);
        if (instance && record && record->channels && record->frames > 0) {
            const std::int32_t channels = static_cast<PluginCore*>(instance)->mainChannelCount();
            for (std::int32_t i = 0; i < channels; ++i)
                if (record->channels[i])
                    std::memset(record->channels[i], 0,
                                static_cast<std::size_t>(record->frames) * sizeof(float));
        }
        return HostCallbackOk;
    }
    return HostCallbackOutOfRange;
}

} // namespace

extern "C" std::int32_t PluginCoreCallback(std::int32_t api, std::uint32_t selector, std::uint32_t context,
                                           void* instance, void* args) {
    Platform::startLibrary();
    try {
        return HostCallbackDispatcher::dispatch(api, selector, context, static_cast<PluginCore*>(instance),
                                                args);
    } catch (const Exception::Base& error) {
        try {
            reportFailure(selector, error.message().c_str());
        } catch (...) {
            reportFailure(selector, "exception");
        }
    } catch (const std::exception& error) {
        reportFailure(selector, error.what());
    } catch (...) {
        reportFailure(selector, "unknown exception");
    }
    return recover(selector, instance, args);
}
