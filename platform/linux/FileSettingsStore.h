#pragma once

#include "platform/SettingsStore.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace Platform {

// The settings store over files. The current user's keys live in the folder
// $XDG_CONFIG_HOME/quorlan/registry (XDG_CONFIG_HOME defaults to ~/.config,
// the home as Platform::homeFolder finds it), one JSON document per
// top-level key: the key "SOFTWARE\Quorlan\Window" is the subkey
// "Quorlan\Window" of the document "software.json". The file name is the top
// key's name with A-Z folded to a-z and every byte other than a-z, 0-9, "-"
// and "_" written as "%XX".
//
// A write takes an exclusive flock on "<name>.lock" beside the document,
// reads the document afresh, changes it and replaces it whole
// (Platform::replaceFile: a temporary file of its own beside it, synced,
// renamed over it). A write that cannot be stored (a read-only or full file
// system, a folder that cannot be made) is reported on stderr once for each
// cause. Readers take no lock: the rename gives them the old document or the
// new one, never a mix. A document that cannot be understood is renamed to
// "<name>.json.damaged-<UTC time>" (never over an existing file), reported
// on stderr, and the key reads as empty from then on. Where the document's
// name is a link of the user's own (Platform::FilePlace), all of this
// happens at the file it leads to: read, locked (by a lock beside it, named
// after it), replaced, set aside or removed there, and the link stays. Anything under the
// document's name that is not a regular file (a folder, a FIFO, a device) is
// unreadable: it is never waited on, and writes fail.
//
// The lock is tried, never waited on: when another process holds it for the
// store's lock wait without the document changing meanwhile, the write fails
// (and a damaged document reads as defaults without being set aside), and
// stderr says so once per document. Writers that keep changing the document
// are waited for.
//
// Parsed documents are kept per process, by path, with the file's identity
// (device, inode, size, modification time); a document read again in the
// same version is not parsed again. A version changed within seconds of
// being read is also compared by content, since its time may not have moved.
//
// Apart from the fixed folder and the lock wait the object keeps no state,
// so any thread may use one object.
class FileSettingsStore : public SettingsStore {
public:
    // A write holds the lock for milliseconds, but syncing the document can
    // take over a second on a busy disk, and a loaded machine may leave the
    // holder without a processor as long: only a holder that shows nothing
    // for several seconds is taken for stuck.
    static constexpr std::chrono::milliseconds kDefaultLockWait{5000};

    // Folder taken from the environment at every operation.
    explicit FileSettingsStore(std::chrono::milliseconds lockWait = kDefaultLockWait);
    // Folder fixed: the documents go straight into it.
    explicit FileSettingsStore(std::string folder, std::chrono::milliseconds lockWait = kDefaultLockWait);

    // The folder the documents of the current user go to now, or nothing when
    // neither XDG_CONFIG_HOME nor a home gives an absolute folder.
    std::optional<std::string> folder() const;

    std::optional<SettingsValue> readValue(SettingsRoot root, const std::string& keyPath,
                                           const std::string& valueName) const override;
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
    std::optional<std::string> m_folder;
    std::chrono::milliseconds m_lockWait;
};

} // namespace Platform
