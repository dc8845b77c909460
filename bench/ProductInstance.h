#pragma once

#include "plugincore/HostCallbackRecords.h"
#include "plugincore/PluginCoreCallback.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>

// One instance of the product, made through the built library's entry point
// as a host makes it: a mono channel configuration at the given rate, with a
// wrapper that answers every call with 1 and does nothing.
namespace BenchSupport {

inline std::int32_t answerNothing(std::int32_t, std::int32_t, std::int32_t, void*, void*) {
    return 1;
}

// Throws when the library makes no instance.
inline PluginCore* createProductInstance(PluginCoreCallbackFunction callback, std::int32_t api,
                                         float sampleRate) {
    PluginCore* instance = nullptr;
    auto record = std::make_unique<CreateRecord>();
    std::memset(record.get(), 0, sizeof *record);
    record->callback = &answerNothing;
    std::strcpy(record->key.name, "De6Redariz");
    record->key.format = 11;
    record->instanceOut = &instance;
    record->sampleRate = sampleRate;
    record->channelConfiguration = 1;
    if (!callback || callback(api, 1, 1, nullptr, record.get()) != 0 || !instance)
        throw std::runtime_error("the library made no instance");
    return instance;
}

} // namespace BenchSupport
