#pragma once

#include "platform/SettingsStore.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

namespace SettingsFiles {
struct DocumentFiles;
struct ValueChange;
} // namespace SettingsFiles

// The settings store over files. The current user's keys live in the folder
// $XDG_CONFIG_HOME/quorlan/registry (XDG_CONFIG_HOME defaults to ~/.config,
// the home as Platform::homeFolder finds it), one JSON document per
// top-level key: the key "SOFTWARE\Quorlan\Window" is the subkey
// "Quorlan\Window" of the document "software.json". The file name is the top
// key's name with A-Z folded to a-z and every byte other than a-z, 0-9, "-"
// and "_" written as "%XX".
//
// Writing a document takes an exclusive flock on "<name>.lock" beside it,
// reads it afresh, changes it and replaces it whole (Platform::replaceFile:
// a temporary file of its own beside it, synced, renamed over it; through a
// link of the user's own, the file it leads to). The process's store
// (settingsStore) does that behind its callers: a change is taken at once,
// read back at once by every store object of the process, and written soon
// by the process's writer (platform/WriteBehind.h), several changes that
// came meanwhile in one replacement; a caller never waits on the disk or on
// another process's lock. A store made with Writing::OnCallersThread (tools
// and tests that look at the files at once) writes each change on the
// calling thread, after what the writer has pending of that document. A
// write that cannot be stored (a read-only or full file system, a folder
// that cannot be made) is reported on stderr once for each cause, and again
// after a later write of the document was stored. Readers take no lock: the
// rename gives them the old document or the new one, never a mix. A
// document that cannot be understood is renamed to
// "<name>.json.damaged-<UTC time>" (never over an existing file), reported
// on stderr, and the key reads as empty from then on. Where the document's
// name is a link of the user's own (Platform::FilePlace), all of this
// happens at the file it leads to: read, locked (by a lock beside it, named
// after it), replaced, set aside or removed there, and the link stays.
// Anything under the document's name that is not a regular file (a folder,
// a FIFO, a device) is unreadable: it is never waited on, and writes fail.
//
// The lock is tried, never waited on in the kernel: when other processes
// hold it for the whole of the store's lock wait, the write fails (and a
// damaged document reads as defaults without being set aside), and stderr
// says so once per document until a write of it is stored. The writer keeps
// such a change and tries again.
//
// Parsed documents are kept per process, by path, with the file's identity
// (device, inode, size, modification time); a document read again in the
// same version is not parsed again. A version changed within seconds of
// being read is also compared by content, since its time may not have moved.
//
// Apart from the fixed folder, the lock wait and how it writes the object
// keeps no state, so any thread may use one object.
class FileSettingsStore : public SettingsStore {
public:
    // A write holds the lock for milliseconds, but syncing the document can
    // take over a second on a busy disk, and a loaded machine may leave the
    // holder without a processor as long: the wait in all, however many
    // holders come and go meanwhile.
    static constexpr std::chrono::milliseconds kDefaultLockWait{5000};

    enum class Writing { OnCallersThread, Behind };

    // Folder taken from the environment at every operation.
    explicit FileSettingsStore(std::chrono::milliseconds lockWait = kDefaultLockWait);
    // Folder fixed: the documents go straight into it.
    explicit FileSettingsStore(std::string folder, std::chrono::milliseconds lockWait = kDefaultLockWait);
    // Folder taken from the environment; written as said.
    explicit FileSettingsStore(Writing writing, std::chrono::milliseconds lockWait = kDefaultLockWait);

    // The folder the documents of the current user go to now, or nothing when
    // neither XDG_CONFIG_HOME nor a home gives an absolute folder.
    std::optional<std::string> folder() const;

    std::optional<SettingsValue> readValue(SettingsRoot root, const std::string& keyPath,
                                           const std::string& valueName) const override;
    // True when the change was taken (written, for a store that writes on
    // the calling thread); false for a name, path or type the store refuses,
    // a root or folder that takes no changes, and a deletion of what is not
    // there.
    bool writeValue(SettingsRoot root, const std::string& keyPath, const std::string& valueName,
                    const SettingsValue& value) override;
    // One change of each document the values fall in (one lock, one
    // replacement); false, with nothing of that document changed, when a
    // value is not valid.
    bool writeValues(SettingsRoot root, const std::vector<SettingsWrite>& writes) override;
    bool deleteValue(SettingsRoot root, const std::string& keyPath, const std::string& valueName) override;
    bool deleteKey(SettingsRoot root, const std::string& keyPath, const std::string& subkeyName) override;
    std::vector<std::string> subkeys(SettingsRoot root, const std::string& keyPath) const override;
    std::vector<std::string> values(SettingsRoot root, const std::string& keyPath) const override;

    // The document file name for a top-level key name ("SOFTWARE" gives
    // "software.json").
    static std::string documentFileName(const std::string& topKeyName);

    // How many documents the stores of this process have parsed so far.
    static std::uint64_t documentsParsed();

private:
    // The changes of one document, as one change of it.
    bool takeChanges(const SettingsFiles::DocumentFiles& files,
                     std::vector<SettingsFiles::ValueChange> changes) const;

    std::optional<std::string> m_folder;
    std::chrono::milliseconds m_lockWait;
    Writing m_writing = Writing::OnCallersThread;
};

} // namespace Platform
