#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

// The two roots the settings code names. Only the current user's root holds
// anything here: the machine-wide one has no counterpart on this system, so it
// reads as empty and refuses every write, as a registry root does for a user
// without rights.
enum class SettingsRoot { CurrentUser, LocalMachine };

// Value types, numbered as the registry numbers them so that type checks and
// copies between stores keep their meaning.
enum class SettingsValueType : std::uint32_t {
    String = 1,       // UTF-16LE text with its terminator
    ExpandString = 2, // the same, with unexpanded variable references
    Binary = 3,
    DWord = 4, // 32-bit little-endian
    QWord = 11 // 64-bit little-endian
};

// A stored value: its type and its raw bytes, whose count is the value's size.
// No size is implied by the type; a DWord of three bytes is a legal value and
// is read back as exactly that.
struct SettingsValue {
    SettingsValueType type = SettingsValueType::Binary;
    std::vector<std::uint8_t> bytes;

    bool operator==(const SettingsValue&) const = default;
};

// One value to write, as writeValue takes it.
struct SettingsWrite {
    std::string keyPath;
    std::string valueName;
    SettingsValue value;
};

// A registry-shaped settings store: a tree of keys under a root, each key
// holding named, typed values and named subkeys. Key paths are key names
// joined by "\"; empty components (a leading, trailing or doubled "\") are
// ignored, and the empty path is the root itself. Key and value names compare
// with A-Z folded to a-z and keep the case they were first written with.
// Listings come sorted by that folded form, byte by byte.
//
// Every operation is self-contained; nothing kept between calls hides what
// another object wrote since, nor what another process wrote once it is
// stored. A change is taken at once and read back at once in the process;
// the process's store (settingsStore) writes it behind its caller (see
// platform/linux/FileSettingsStore.h and platform/WriteBehind.h). Any
// thread may call any operation at any time, and several processes may
// share the store: a write never loses a concurrent write to another value.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    // The value, or nothing when the key or value is missing or the store
    // cannot be read.
    virtual std::optional<SettingsValue> readValue(SettingsRoot root, const std::string& keyPath,
                                                   const std::string& valueName) const = 0;

    // Creates the missing keys on the way. False when the change was not
    // taken.
    virtual bool writeValue(SettingsRoot root, const std::string& keyPath, const std::string& valueName,
                            const SettingsValue& value) = 0;

    // Writes all the values as one change: a reader, or the store after a
    // crash, sees all of them or none. The file store holds that for the
    // values of one top-level key (one document), each document being one
    // change; this default writes them one by one, for stores that have no
    // such change. False when any of them was not stored.
    virtual bool writeValues(SettingsRoot root, const std::vector<SettingsWrite>& writes) {
        bool stored = true;
        for (const SettingsWrite& write : writes)
            stored = writeValue(root, write.keyPath, write.valueName, write.value) && stored;
        return stored;
    }
    // False when the key or value does not exist or the store cannot be
    // written.
    virtual bool deleteValue(SettingsRoot root, const std::string& keyPath, const std::string& valueName) = 0;

    // Deletes the subkey of the key at keyPath. It must exist and have no
    // subkeys of its own; its values go with it. An empty subkey name fails.
    virtual bool deleteKey(SettingsRoot root, const std::string& keyPath, const std::string& subkeyName) = 0;

    // Names of the subkeys or values of the key; empty when it is missing.
    virtual std::vector<std::string> subkeys(SettingsRoot root, const std::string& keyPath) const = 0;
    virtual std::vector<std::string> values(SettingsRoot root, const std::string& keyPath) const = 0;
};

// The store every settings user of the process shares. It finds its folder
// from the environment at each operation (see platform/linux/FileSettingsStore.h),
// so a test that points XDG_CONFIG_HOME elsewhere is obeyed at once. Its
// changes are written behind the caller by the process's writer: a caller
// never waits on the disk or on another process's lock.
SettingsStore& settingsStore();

// How many settings documents the process has parsed from disk so far; a
// figure for diagnostics and for tests that check documents are not parsed
// again while they stay unchanged.
std::uint64_t settingsDocumentsParsed();

} // namespace Platform
