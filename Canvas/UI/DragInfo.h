#pragma once

#include "kvbase/util/String.h"

#include <cstdint>
#include <set>
#include <vector>

namespace UI::Native {

// An incoming drag as the frame's windows see it: the effects the source
// allows (copy 1, move 2, link 4), the names of the formats it offers that
// the host window accepts, and their data. A read that fails (the format
// absent, the data unreadable or malformed) answers false, or 0 for
// dataSize, and leaves the output alone.
//
// User-interface thread only, for the time of one drag operation.
class DragInfo {
public:
    virtual ~DragInfo() = default;

    virtual std::uint32_t allowedEffects() const = 0;
    virtual std::set<String> formatNames() const = 0;
    virtual bool readText(const String& name, String& text) const = 0;
    // The data must be exactly `length` bytes long.
    virtual bool readDataInto(const String& name, void* buffer, std::uint64_t length) const = 0;
    virtual bool readData(const String& name, std::vector<std::uint8_t>& bytes) const = 0;
    virtual std::uint64_t dataSize(const String& name) const = 0;
};

} // namespace UI::Native
