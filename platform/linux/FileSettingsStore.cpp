/*
 * Keeps a tree of named keys and values on disk, one document per top-level key. Reads and changes
 * alike first go through locate(), which checks root, names and folder and splits the key path.
 * Reads then take the document from the process-wide WriteBehindQueue, so they see changes not yet
 * written; changes become ValueChange records that takeChanges() either queues there or writes on
 * the calling thread. A std::exception on the way ends as an empty result or false.
 */
#include "platform/linux/FileSettingsStore.h"

#include "platform/SpecialFolders.h"
#include "platform/linux/SettingsChange.h"
#include "platform/linux/SettingsDocument.h"
#include "platform/linux/SettingsKey.h"
#include "platform/linux/SettingsNames.h"
#include "platform/linux/SettingsValueJson.h"
#include "platform/linux/WriteBehindQueue.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>
#include <utility>

#include <dirent.h>

namespace Platform {

namespace {

// The leading slash lets it be appended to the configuration folder; locate() steps over it to get
// the relative "quorlan/registry".
constexpr const char* storeSubfolder = "/quorlan/registry";

std::optional<std::string> configHome() {
    return xdgBaseFolder("XDG_CONFIG_HOME", ".config");
}

} // namespace

FileSettingsStore::FileSettingsStore(std::chrono::milliseconds lockWait)
    : m_lockWait(lockWait) {}

FileSettingsStore::FileSettingsStore(std::string folder, std::chrono::milliseconds lockWait)
    : m_folder(std::move(folder))
    , m_lockWait(lockWait) {}

FileSettingsStore::FileSettingsStore(Writing writing, std::chrono::milliseconds lockWait)
    : m_lockWait(lockWait)
    , m_writing(writing) {}

std::uint64_t FileSettingsStore::documentsParsed() {
    return SettingsFiles::documentsParsed();
}

// Without a folder from the constructor, the configuration folder is looked up anew at each call.
// When there is none, locate() refuses every key, so reads find nothing and changes fail.
std::optional<std::string> FileSettingsStore::folder() const {
    if (m_folder)
        return m_folder;
    auto home = configHome();
    if (!home)
        return std::nullopt;
    return *home + storeSubfolder;
}

std::string FileSettingsStore::documentFileName(const std::string& topKeyName) {
    return SettingsFiles::documentFileName(topKeyName);
}

namespace {

// A checked key path and the folder of its document. path.front() names the document and the rest
// leads down inside it; an empty path is the root, which has no document.
struct Location {
    std::string folder;
    std::vector<std::string> path;

    // DocumentFiles takes the name without its suffix, so the suffix is cut off again. The path
    // must not be empty, as front() would then be undefined; callers turn the root away or add a
    // subkey's names first.
    SettingsFiles::DocumentFiles files() const {
        const std::string fileName = FileSettingsStore::documentFileName(path.front());
        return {folder, fileName.substr(0, fileName.size() - std::strlen(SettingsFiles::kDocumentSuffix))};
    }
};

// Where the key's document lives, when the folder may be used (made first
// for a change of a key below the root) and a document can hold the path;
// nothing otherwise.
std::optional<Location> locate(const FileSettingsStore& store, SettingsRoot root, const std::string& keyPath,
                               bool forChange) {
    // Only the current user's root is stored; under another one, reads come back empty and changes
    // fail.
    if (root != SettingsRoot::CurrentUser)
        return std::nullopt;
    auto folder = store.folder();
    if (!folder)
        return std::nullopt;
    Location location{*folder, SettingsFiles::splitKeyPath(keyPath)};
    if (location.path.size() > SettingsFiles::kMaximumKeyDepth)
        return std::nullopt;
    for (const auto& name : location.path) {
        if (!SettingsFiles::isValidName(name))
            return std::nullopt;
    }
    // The levels the store names under the configuration folder are its own;
    // a folder it was handed is the caller's, looked at but left as it is.
    const std::optional<std::string> home = configHome();
    // Compared as text, so a handed folder spelled the same as the configuration one is treated
    // like it.
    const bool inConfigHome = home && *folder == *home + storeSubfolder;
    // With "/h/.config" as home, the call gets that and "quorlan/registry"; a handed "/data/s"
    // goes in whole, with no levels below it.
    if (!SettingsFiles::usableFolder(inConfigHome ? *home : *folder, inConfigHome ? storeSubfolder + 1 : "",
                                     forChange && !location.path.empty()))
        return std::nullopt;
    return location;
}

// The names come from the mapped part of each entry, which has the spelling to show; the map key
// may be a folded form. They keep the map's order.
template <typename Names>
std::vector<std::string> namesOf(const Names& entries, auto nameOf) {
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (const auto& entry : entries)
        names.push_back(nameOf(entry.second));
    return names;
}

// The document as this process sees it: the one on disk, with what the
// process's writer has still to write of it.
std::shared_ptr<const SettingsFiles::Key> currentDocument(const SettingsFiles::DocumentFiles& files,
                                                          std::chrono::milliseconds lockWait) {
    // The read is handed over as a function, so the disk is not touched before the queue calls it.
    return WriteBehindQueue::process().document(files,
                                                [&] { return SettingsFiles::readDocument(files, lockWait); });
}

// The top-level keys: every document in the folder that reads as one, and
// those this process has made and not written yet.
std::vector<std::string> topLevelKeys(const std::string& folder, std::chrono::milliseconds lockWait) {
    std::map<std::string, std::string> found;
    // Asked for before the folder is listed: a document written out between the two steps is then
    // still found in the folder, while the other order could miss it in both.
    std::vector<std::string> bases = WriteBehindQueue::process().pendingDocuments(folder);
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name(entry->d_name);
            // The suffix has to begin at the first dot, so a name with a further dotted part
            // before it, or one starting with a dot, is passed over.
            const std::size_t dot = name.find('.');
            if (dot != std::string_view::npos && dot > 0 &&
                name.substr(dot) == SettingsFiles::kDocumentSuffix)
                bases.emplace_back(name.substr(0, dot));
        }
        ::closedir(dir);
    }
    // A document both on disk and pending is listed twice, and unique() drops only neighbours,
    // hence the sort.
    std::sort(bases.begin(), bases.end());
    bases.erase(std::unique(bases.begin(), bases.end()), bases.end());
    for (const auto& base : bases) {
        // Names equal once folded give one entry, and the first base in sort order supplies its
        // spelling.
        if (auto top = currentDocument({folder, base}, lockWait))
            found.emplace(SettingsFiles::fold(top->name), top->name);
    }
    return namesOf(found, [](const std::string& name) { return name; });
}

// Writes the document's changes as one change of it, on the calling thread,
// after what the process's writer has pending of it; false when none of
// them changed anything or they could not be stored.
bool changeNow(const SettingsFiles::DocumentFiles& files, std::chrono::milliseconds lockWait,
               const std::vector<SettingsFiles::ValueChange>& changes) {
    // Older changes still queued have to go first; written after this one, they could undo it.
    WriteBehindQueue::process().settle(files.document(), lockWait + kWritesBehindExitBound);
    return SettingsFiles::changeDocument(files, lockWait, [&](std::unique_ptr<SettingsFiles::Key>& top) {
        return SettingsFiles::applyChanges(changes, top);
    });
}

} // namespace

// When changes are queued, true means that they were taken, not that they are on disk. The size
// test below covers the deletions, since deleteValue() and deleteKey() pass exactly one change and
// writeValues() passes only Set changes.
bool FileSettingsStore::takeChanges(const SettingsFiles::DocumentFiles& files,
                                    std::vector<SettingsFiles::ValueChange> changes) const {
    if (m_writing == Writing::OnCallersThread)
        return changeNow(files, m_lockWait, changes);
    // A deletion is taken only when it deletes what this process sees:
    // deleting what is not there fails, as on disk.
    if (changes.size() == 1 && changes.front().kind != SettingsFiles::ValueChange::Kind::Set &&
        !SettingsFiles::wouldChange(changes.front(), currentDocument(files, m_lockWait).get()))
        return false;
    WriteBehindQueue::process().change(files, m_lockWait, std::move(changes));
    return true;
}

std::optional<SettingsValue> FileSettingsStore::readValue(SettingsRoot root, const std::string& keyPath,
                                                          const std::string& valueName) const {
    try {
        auto location = locate(*this, root, keyPath, false);
        if (!location || location->path.empty() || !SettingsFiles::isValidName(valueName))
            return std::nullopt;
        // Has to outlive the key and iterator below, which point into the document; the value
        // returned is a copy.
        auto top = currentDocument(location->files(), m_lockWait);
        // The document itself stands for path[0], so the search starts at index 1.
        const SettingsFiles::Key* key = SettingsFiles::findKey(top.get(), location->path, 1);
        if (!key)
            return std::nullopt;
        // Values are keyed by folded name, so the lookup has to fold the name asked for in the
        // same way.
        auto it = key->values.find(SettingsFiles::fold(valueName));
        if (it == key->values.end())
            return std::nullopt;
        return it->second.value;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool FileSettingsStore::writeValue(SettingsRoot root, const std::string& keyPath,
                                   const std::string& valueName, const SettingsValue& value) {
    return writeValues(root, {SettingsWrite{keyPath, valueName, value}});
}

// Every write is checked before the first is handed on, so one bad name or type stores none of
// them. Across documents it is not one transaction: when the second document fails, the first
// stays changed and the result is false.
bool FileSettingsStore::writeValues(SettingsRoot root, const std::vector<SettingsWrite>& writes) {
    try {
        // The values by document, each document's as one change.
        std::map<std::string,
                 std::pair<SettingsFiles::DocumentFiles, std::vector<SettingsFiles::ValueChange>>>
            byDocument;
        for (const SettingsWrite& write : writes) {
            auto location = locate(*this, root, write.keyPath, true);
            if (!location || location->path.empty() || !SettingsFiles::isValidName(write.valueName) ||
                !SettingsFiles::isKnownType(write.value.type))
                return false;
            const SettingsFiles::DocumentFiles files = location->files();
            // The first write to a document makes its entry; later ones append, so their order
            // within the document is kept.
            auto& [documentFiles, changes] = byDocument[files.document()];
            documentFiles = files;
            changes.push_back({SettingsFiles::ValueChange::Kind::Set, std::move(location->path),
                               write.valueName, write.value});
        }
        bool stored = true;
        // takeChanges() stands left of && so that it runs for the remaining documents even after
        // one has failed.
        for (auto& [document, entry] : byDocument)
            stored = takeChanges(entry.first, std::move(entry.second)) && stored;
        return stored;
    } catch (const std::exception&) {
        return false;
    }
}

bool FileSettingsStore::deleteValue(SettingsRoot root, const std::string& keyPath,
                                    const std::string& valueName) {
    try {
        // Passing false keeps a deletion from making a folder that is missing.
        auto location = locate(*this, root, keyPath, false);
        if (!location || location->path.empty() || !SettingsFiles::isValidName(valueName))
            return false;
        const SettingsFiles::DocumentFiles files = location->files();
        return takeChanges(
            files,
            {{SettingsFiles::ValueChange::Kind::DeleteValue, std::move(location->path), valueName, {}}});
    } catch (const std::exception&) {
        return false;
    }
}

// The subkey may be a path of several levels, and keyPath may be the root: deleting "X" there
// names a whole top-level key.
bool FileSettingsStore::deleteKey(SettingsRoot root, const std::string& keyPath,
                                  const std::string& subkeyName) {
    try {
        auto location = locate(*this, root, keyPath, false);
        const auto subkeyPath = SettingsFiles::splitKeyPath(subkeyName);
        // An empty subkey name is refused, as the path would otherwise still be keyPath's and that
        // key itself would be deleted.
        if (!location || subkeyPath.empty())
            return false;
        // locate() has checked only the names in keyPath, so the subkey's are checked here.
        for (const auto& name : subkeyPath) {
            if (!SettingsFiles::isValidName(name))
                return false;
            location->path.push_back(name);
        }
        const SettingsFiles::DocumentFiles files = location->files();
        return takeChanges(
            files, {{SettingsFiles::ValueChange::Kind::DeleteKey, std::move(location->path), {}, {}}});
    } catch (const std::exception&) {
        return false;
    }
}

std::vector<std::string> FileSettingsStore::subkeys(SettingsRoot root, const std::string& keyPath) const {
    try {
        auto location = locate(*this, root, keyPath, false);
        if (!location)
            return {};
        // The root's children are separate documents, so they are gathered from the folder and the
        // queue instead of from one tree.
        if (location->path.empty())
            return topLevelKeys(location->folder, m_lockWait);
        auto top = currentDocument(location->files(), m_lockWait);
        const SettingsFiles::Key* key = SettingsFiles::findKey(top.get(), location->path, 1);
        if (!key)
            return {};
        return namesOf(key->keys,
                       [](const std::unique_ptr<SettingsFiles::Key>& child) { return child->name; });
    } catch (const std::exception&) {
        return {};
    }
}

std::vector<std::string> FileSettingsStore::values(SettingsRoot root, const std::string& keyPath) const {
    try {
        auto location = locate(*this, root, keyPath, false);
        // The root holds no values, having no document to keep them in.
        if (!location || location->path.empty())
            return {};
        auto top = currentDocument(location->files(), m_lockWait);
        const SettingsFiles::Key* key = SettingsFiles::findKey(top.get(), location->path, 1);
        if (!key)
            return {};
        return namesOf(key->values, [](const SettingsFiles::NamedValue& entry) { return entry.name; });
    } catch (const std::exception&) {
        return {};
    }
}

// One store for the whole process, made at the first call, once even when threads race for it. It
// writes behind, so a change may return before it is on disk.
SettingsStore& settingsStore() {
    static FileSettingsStore store(FileSettingsStore::Writing::Behind);
    return store;
}

std::uint64_t settingsDocumentsParsed() {
    return FileSettingsStore::documentsParsed();
}

} // namespace Platform
