#pragma once

#include "plugincore/ui/model/historyfile/HistoryFile.h"
#include "plugincore/ui/model/historyfile/HistoryFileDelegate.h"
#include "plugincore/ui/model/historyfile/HistoryFileModel.h"

#include "kvbase/util/Signal.h"
#include "kvbase/util/String.h"

#include <cstdint>

namespace Util {

// What the editor's undo history asks of the plug-in instance: the state in
// its current and default forms, restoring a snapshot, the history file's
// path and state version, and a notification when the state changed outside
// the editor. Saving and loading the file itself is done here, through the
// history file, so every delegate keeps the same file format.
//
// User-interface thread only, like the history model that calls it.
class HistoryDelegate : public HistoryFileDelegate {
public:
    ~HistoryDelegate() override = default;

    virtual std::uint32_t historyStateSize() = 0;
    virtual bool historySaveState(std::uint32_t size, std::uint8_t* bytes) = 0;
    virtual bool historyRestoreState(std::uint32_t size, const std::uint8_t* bytes, std::int32_t version) = 0;
    // The state changed outside the editor (a host restore or parameter change).
    virtual void historyChanged() = 0;

    virtual void saveHistory(const HistoryFileModel& model) { HistoryFile(*this).write(model); }
    virtual void loadHistory(HistoryFileModel& model) { HistoryFile(*this).read(model); }

    // Emitted when a restored state carries another session identity: the
    // history then lives in another file and its owner reloads it.
    Signal<>& sessionChanged() { return m_sessionChanged; }

protected:
    HistoryDelegate() = default;

private:
    Signal<> m_sessionChanged;
};

} // namespace Util
