/*
 * Edits a document's key tree in memory and reports whether anything changed. applyChanges runs
 * each change through applyChange on the same tree, so a later change sees what earlier ones left,
 * and sums up the result as a Change. wouldChange mirrors applyChange's conditions without
 * editing, so the two must be altered together. Names are looked up folded.
 */
#include "platform/linux/SettingsChange.h"

#include "platform/linux/SettingsNames.h"

#include <algorithm>

namespace Platform::SettingsFiles {

bool ValueChange::sameValueAs(const ValueChange& other) const {
    const auto foldedEqual = [](const std::string& a, const std::string& b) {
        return fold(a) == fold(b);
    };
    // The sizes are compared first, since std::equal reads as many elements of other.path as path
    // has.
    return kind != Kind::DeleteKey && other.kind != Kind::DeleteKey && path.size() == other.path.size() &&
           foldedEqual(valueName, other.valueName) &&
           std::equal(path.begin(), path.end(), other.path.begin(), foldedEqual);
}

bool applyChange(const ValueChange& change, std::unique_ptr<Key>& top) {
    switch (change.kind) {
    case ValueChange::Kind::Set: {
        if (!top) {
            top = std::make_unique<Key>();
            top->name = change.path.front();
        }
        // The top key is path[0], so the walk below it starts at index 1.
        Key& key = findOrCreateKey(*top, change.path, 1);
        auto [it, added] =
            key.values.try_emplace(fold(change.valueName), NamedValue{change.valueName, change.value});
        // An existing value keeps the spelling of its name.
        if (!added)
            it->second.value = change.value;
        return true;
    }
    case ValueChange::Kind::DeleteValue: {
        Key* key = findKey(top.get(), change.path, 1);
        return key && key->values.erase(fold(change.valueName)) > 0;
    }
    case ValueChange::Kind::DeleteKey: {
        const std::vector<std::string>& path = change.path;
        if (path.size() == 1) {
            if (!top || !top->keys.empty())
                return false;
            top.reset();
            return true;
        }
        // For a path A, B, C this finds B, whose keys then lose C.
        Key* parent = findKey(top.get(), {path.begin(), path.end() - 1}, 1);
        if (!parent)
            return false;
        auto it = parent->keys.find(fold(path.back()));
        if (it == parent->keys.end() || !it->second->keys.empty())
            return false;
        parent->keys.erase(it);
        return true;
    }
    }
    return false;
}

Change applyChanges(const std::vector<ValueChange>& changes, std::unique_ptr<Key>& top) {
    const bool existed = top != nullptr;
    bool changed = false;
    // applyChange stands first, since || would otherwise skip it once changed is true.
    for (const ValueChange& change : changes)
        changed = applyChange(change, top) || changed;
    if (!changed)
        return Change::None;
    // A Set followed by a DeleteKey of the top key ends here: Remove if the document existed
    // before, None if not.
    if (!top)
        return existed ? Change::Remove : Change::None;
    return Change::Write;
}

bool wouldChange(const ValueChange& change, const Key* top) {
    switch (change.kind) {
    case ValueChange::Kind::Set:
        // Set counts as a change even when the value is equal, as in applyChange.
        return true;
    case ValueChange::Kind::DeleteValue: {
        const Key* key = findKey(top, change.path, 1);
        return key && key->values.count(fold(change.valueName)) > 0;
    }
    case ValueChange::Kind::DeleteKey: {
        const std::vector<std::string>& path = change.path;
        if (path.size() == 1)
            return top && top->keys.empty();
        const Key* key = findKey(top, path, 1);
        return key && key->keys.empty();
    }
    }
    return false;
}

} // namespace Platform::SettingsFiles
