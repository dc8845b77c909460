#pragma once

#include "platform/SettingsStore.h"
#include "platform/linux/SettingsKey.h"

#include <memory>
#include <string>
#include <vector>

namespace Platform::SettingsFiles {

// One change a caller made to a document, in the form the store keeps it
// until it is written: a document's changes are applied in the order they
// were made, to the document as it is on disk when they are written, so
// that what other processes wrote meanwhile to other values stays.
struct ValueChange {
    enum class Kind { Set, DeleteValue, DeleteKey };

    Kind kind = Kind::Set;
    // The key's path, the top key first; for DeleteKey the key deleted.
    std::vector<std::string> path;
    std::string valueName;
    SettingsValue value;

    // Whether both name the same value (Set and DeleteValue only).
    bool sameValueAs(const ValueChange& other) const;
};

// What becomes of a document after an edit.
enum class Change { None, Write, Remove };

// Applies the change to the document (null when there is none, and when the
// change removes it); true when it changed anything. A deleted key must have
// no subkeys, as SettingsStore::deleteKey says; deleting the top key
// removes the document.
bool applyChange(const ValueChange& change, std::unique_ptr<Key>& top);

// Applies the changes in order and says what becomes of the document: none
// when nothing changed (or a document made and removed again).
Change applyChanges(const std::vector<ValueChange>& changes, std::unique_ptr<Key>& top);

// Whether applyChange would change anything of the document, without
// copying it.
bool wouldChange(const ValueChange& change, const Key* top);

} // namespace Platform::SettingsFiles
