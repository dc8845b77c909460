#pragma once

#include "plugincore/HostCallbackRecords.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace TestSupport {

// The record of selector 1 as a host fills it for one instance: everything
// else zero (no wrapper callback, no instance text, no trace). On the heap:
// at 3 KB it is more than a test's stack should carry.
inline std::unique_ptr<CreateRecord> hostCreateRecord(PluginCore** instanceOut, std::int32_t format,
                                                      float sampleRate, std::int32_t channelConfiguration) {
    auto record = std::make_unique<CreateRecord>();
    std::memset(record.get(), 0, sizeof(CreateRecord));
    record->key.format = format;
    record->instanceOut = instanceOut;
    record->sampleRate = sampleRate;
    record->channelConfiguration = channelConfiguration;
    return record;
}

} // namespace TestSupport
