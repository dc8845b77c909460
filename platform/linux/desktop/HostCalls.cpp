/*
 * Keeps the library's table in one atomic pointer: setHostCalls publishes it with a release store,
 * and hostCalls reads it with an acquire load, throwing std::logic_error while it is null.
 */
#include "platform/linux/desktop/HostCalls.h"

#include <atomic>
#include <stdexcept>

namespace Platform::Desktop {

namespace {

std::atomic<const KvDesktopHostCalls*> g_calls{nullptr};

} // namespace

const KvDesktopHostCalls& hostCalls() {
    const KvDesktopHostCalls* calls = g_calls.load(std::memory_order_acquire);
    if (!calls)
        throw std::logic_error("the desktop module was used before the library opened it");
    return *calls;
}

void setHostCalls(const KvDesktopHostCalls* calls) noexcept {
    g_calls.store(calls, std::memory_order_release);
}

} // namespace Platform::Desktop
