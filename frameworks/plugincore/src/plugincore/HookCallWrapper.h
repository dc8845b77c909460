#pragma once

#include "plugincore/HostCallbackRecords.h"

#include <cstdint>
#include <type_traits>

class PluginCore;

// Every call into the host-format wrapper goes through one of these: it
// calls the core's "before" hook with (api, selector, context), then the
// wrapper's own callback with all five arguments, then the "after" hook, and
// answers what the wrapper answered. Without a wrapper callback (the wrapper
// gave none) the call is skipped, hooks included, and answers
// kNotHandled. Four pointer-sized words, copied freely.
//
// Threads: as the wrapper allows; the hooks run on the calling thread.
struct HookCallWrapper {
    using BeforeHook = void (*)(PluginCore* core, std::int32_t api, std::int32_t selector,
                                std::int32_t context);
    using AfterHook = void (*)(PluginCore* core);

    // Any answer but 0 means the wrapper did not handle the call.
    static constexpr std::int32_t kNotHandled = -1;

    PluginCore* core = nullptr;
    BeforeHook before = nullptr;
    AfterHook after = nullptr;
    WrapperCallbackFunction callback = nullptr;

    std::int32_t operator()(std::int32_t api, std::int32_t selector, std::int32_t context, void* userData,
                            void* args) const;
};

static_assert(std::is_trivially_copyable_v<HookCallWrapper>);
static_assert(sizeof(HookCallWrapper) == 4 * sizeof(void*));
