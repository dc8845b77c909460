/*
 * Takes each call of the wrapper into the library, hands it to the dispatcher and turns an
 * exception into an answer code. A failure is reported first, and then recover() chooses the
 * answer by selector and leaves the output in a state the host can use.
 */
#include "plugincore/PluginCoreCallback.h"

#include "platform/LibraryStart.h"
#include "platform/ThreadCancellation.h"
#include "plugincore/EntryPointFailure.h"
#include "plugincore/HostCallbackDispatcher.h"
#include "plugincore/HostCallbackRecords.h"
#include "plugincore/PluginCore.h"

#include <cstdio>
#include <cstring>

namespace {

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
        // The test for positive frames also keeps a negative count from becoming a huge size in
        // the memset. Null channel pointers are skipped; 512 frames clear 2048 bytes in each of
        // the others.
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
    // Declared first and so destroyed last: it spans the dispatch, the failure report and
    // recover().
    const Platform::HostCall call;
    Platform::startLibrary();
    try {
        return HostCallbackDispatcher::dispatch(api, selector, context, static_cast<PluginCore*>(instance),
                                                args);
    } catch (...) {
        // The host's cancellation of its thread is no failure: the thread
        // unwinds to its start.
        if (Platform::unwindingFromCancellation())
            throw;
        // The fixed text takes 29 characters and the largest selector 10 digits, so 64 bytes hold
        // the line with its terminator.
        char entry[64];
        std::snprintf(entry, sizeof entry, "PluginCoreCallback: selector %u", selector);
        reportCaughtFailure(entry);
    }
    // Reached only after a caught failure, since a dispatch that succeeds returns from inside the
    // try block.
    return recover(selector, instance, args);
}
