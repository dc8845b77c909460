#pragma once

#include "plugincore/ui/model/historyfile/HistoryFileDelegate.h"
#include "plugincore/ui/model/historyfile/HistoryFileModel.h"

#include "kvbase/util/String.h"

#include <cstdint>

// The undo-history file: the history model's snapshots and bookmarks saved
// under the delegate's path, so the history outlives the editor and the
// project session.
//
// The file is little-endian: the magic number and the delegate's state
// version (uint32 each), then records up to the end of the file. A snapshot
// record is its tag, the state size (uint64), the state bytes, the name's
// byte length (uint32) and the name in UTF-8; a bookmark record is its tag,
// the slot and the snapshot position (uint32 each). The writer puts every
// snapshot first, then the valid bookmarks in slot order; the reader takes the
// records in any order.
//
// Nothing leaves write or read: a file that cannot be written keeps the
// previous one, and a file that cannot be understood gives the initial
// history. User-interface thread only; the object only refers to its
// delegate.
class HistoryFile {
public:
    static constexpr std::uint32_t kMagic = 3891293;
    static constexpr std::uint32_t kSnapshotTag = 81232;
    static constexpr std::uint32_t kBookmarkTag = 17711;
    // A snapshot announcing more is taken for damage.
    static constexpr std::uint64_t kMaxSnapshotSize = 1000000000;
    static constexpr const char* kInitialStateName = "<Initial State>";

    explicit HistoryFile(Util::HistoryFileDelegate& delegate);

    // Hands the whole file to the process's writer, which writes it to a
    // temporary file beside it and renames it over the file only when every
    // byte was handed to the system, the close included
    // (Platform::replaceFileBehind), so a failed write (a full disk, a
    // missing folder) leaves the previous history as it was. The caller
    // does not wait for the disk; a read in this process finds the new
    // history at once.
    void write(const Util::HistoryFileModel& model);

    // Replaces the model's snapshots with the file's and sets the bookmark
    // slots it names (the others are emptied; their number stays). Ends with
    // at least one snapshot, the initial one when the file is missing, of
    // another state version or damaged, and with no bookmark pointing past
    // the last snapshot.
    void read(Util::HistoryFileModel& model);

    // One snapshot, the delegate's default state named "<Initial State>"; the
    // bookmarks are left as they are.
    void resetToInitial(Util::HistoryFileModel& model);

private:
    Util::HistoryFileDelegate& m_delegate;
};
