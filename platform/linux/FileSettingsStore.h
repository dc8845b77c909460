#pragma once

#include "platform/SettingsStore.h"

#include <optional>
#include <string>

namespace Platform {

// The settings store over files. The current user's keys live in the folder
// $XDG_CONFIG_HOME/quorlan/registry (XDG_CONFIG_HOME defaults to ~/.config),
// one JSON document per top-level key: the key "SOFTWARE\Quorlan\Window" is
// the subkey "Quorlan\Window" of the document "software.json". The file name
// is the top key's name with A-Z folded to a-z and every byte other than a-z,
// 0-9, "-" and "_" written as "%XX".
//
// A write takes an exclusive flock on "<name>.lock" beside the document,
// reads the document afresh, changes it, writes the whole of it to
// "<name>.json.tmp" in the same folder, syncs it and renames it over the
// document. Readers
// take no lock: the rename gives them the old document or the new one, never
// a mix. A document that cannot be understood is renamed to
// "<name>.json.damaged-<UTC time>" (never over an existing file), reported on
// stderr, and the key reads as empty from then on.
//
// Stateless apart from the fixed folder, so any thread may use one object.
class FileSettingsStore : public SettingsStore {
public:
    // Folder taken from the environment at every operation.
    FileSettingsStore() = default;
    // Folder fixed: the documents go straight into it.
    explicit FileSettingsStore(std::string folder);

    // The folder the documents of the current user go to now, or nothing when
    // neither XDG_CONFIG_HOME nor HOME nor the password database gives an
    // absolute home.
    std::optional<std::string> folder() const;

    std::optional<SettingsValue> readValue(SettingsRoot root, const std::string& keyPath,
                                           const std::string& valueName) const override;
    bool writeValue(SettingsRoot root, const std::string& keyPath, const std::string& valueName,
                    const SettingsValue& value) override;
    bool deleteValue(SettingsRoot root, const std::string& keyPath, const std::string& valueName) override;
    bool deleteKey(SettingsRoot root, const std::string& keyPath, const std::string& subkeyName) override;
    std::vector<std::string> subkeys(SettingsRoot root, const std::string& keyPath) const override;
    std::vector<std::string> values(SettingsRoot root, const std::string& keyPath) const override;

    // The document file name for a top-level key name ("SOFTWARE" gives
    // "software.json").
    static std::string documentFileName(const std::string& topKeyName);

private:
    std::optional<std::string> m_folder;
};

} // namespace Platform
