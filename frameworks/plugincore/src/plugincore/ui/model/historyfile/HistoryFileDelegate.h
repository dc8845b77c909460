#pragma once

#include "kvbase/util/String.h"

#include <cstdint>

namespace Util {

// The part of the plug-in instance's history delegate that the history file
// calls: where the file is, which state version it must carry, and the
// default state that becomes the initial snapshot. The names are those of the
// full history delegate, which extends this interface. Called on the
// user-interface thread only.
class HistoryFileDelegate {
public:
    virtual ~HistoryFileDelegate() = default;

    // Size in bytes of the default state's blob.
    virtual std::uint32_t historyDefaultStateSize() = 0;
    virtual std::int32_t historyStateVersion() = 0;
    // Copies the default state's blob into bytes, which holds size bytes;
    // false when it does not fit or cannot be made.
    virtual bool historySaveDefaultState(std::uint32_t size, std::uint8_t* bytes) = 0;
    // The history file's full path; the caller creates its folder.
    virtual String historyFilePath() = 0;

protected:
    HistoryFileDelegate() = default;
    HistoryFileDelegate(const HistoryFileDelegate&) = default;
    HistoryFileDelegate& operator=(const HistoryFileDelegate&) = default;
};

} // namespace Util
