#pragma once

#include <cstddef>
#include <cstdint>

// The wrapper's name for the plug-in it wants described or created: a
// NUL-terminated list of items separated by "|" (the core reads only the
// "Lang:" items) and the id of the calling wrapper's format, which selects
// the product's factory. Part of the selector 0 and 1 records, so its layout
// is binary interface.
struct PluginKey {
    static constexpr std::size_t kNameSize = 1024;

    char name[kNameSize];
    std::int32_t format;
};

static_assert(offsetof(PluginKey, name) == 0x000);
static_assert(offsetof(PluginKey, format) == 0x400);
static_assert(sizeof(PluginKey) == 1028);
static_assert(alignof(PluginKey) == 4);
