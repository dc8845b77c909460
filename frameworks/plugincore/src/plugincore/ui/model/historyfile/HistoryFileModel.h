#pragma once

#include "plugincore/ui/model/historyfile/HistorySnapshot.h"

#include "kvbase/util/checked_value.h"

#include <cstddef>

namespace Util {

// What the history file needs of the undo-history model: its snapshots in
// history order and a fixed number of bookmark slots, each either empty or
// holding a snapshot position. The model's owner chooses the number of slots;
// the file never changes it. The model belongs to the plug-in windows; the
// history file only fills or reads it, on the user-interface thread.
class HistoryFileModel {
public:
    virtual ~HistoryFileModel() = default;

    virtual std::size_t snapshotCount() const = 0;
    virtual const HistorySnapshot& snapshot(std::size_t index) const = 0;
    virtual void clearSnapshots() = 0;
    virtual void appendSnapshot(HistorySnapshot snapshot) = 0;

    virtual std::size_t bookmarkCount() const = 0;
    // slot is below bookmarkCount().
    virtual checked_value<int> bookmark(std::size_t slot) const = 0;
    virtual void setBookmark(std::size_t slot, checked_value<int> position) = 0;

protected:
    HistoryFileModel() = default;
    HistoryFileModel(const HistoryFileModel&) = default;
    HistoryFileModel& operator=(const HistoryFileModel&) = default;
};

} // namespace Util
