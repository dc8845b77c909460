#pragma once

#include "platform/linux/SettingsChange.h"
#include "platform/linux/SettingsKey.h"
#include "platform/linux/SettingsNames.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The settings documents as files: reading one (set aside when damaged),
// changing one under its lock, and the reports on stderr about both.
namespace Platform::SettingsFiles {

struct DocumentFiles {
    std::string folder;
    std::string base; // escaped, folded top key name without suffix

    std::string document() const { return folder + "/" + base + kDocumentSuffix; }
    // The lock of the document: "<name>.lock" beside the file the
    // document's name leads to (through the user's own links, see
    // Platform::FilePlace), so that every name that leads to one file locks
    // it alike. The name less its ".json" names the lock.
    std::string lock() const;
};

// The document for reading, or null when there is none that reads. A damaged
// one is set aside under the lock, after a second look: a writer may have
// replaced it in the meantime.
std::shared_ptr<const Key> readDocument(const DocumentFiles& files, std::chrono::milliseconds lockWait);

// Gets a copy of the current document, or null when there is none yet (and
// may create one); says what becomes of the document.
using DocumentEdit = std::function<Change(std::unique_ptr<Key>& top)>;

// Runs edit on a copy of the current document under the lock and stores what
// it leaves; true when a change was stored. Why a change could not be
// stored is said on stderr, once for each cause and document until a change
// of it is stored again.
bool changeDocument(const DocumentFiles& files, std::chrono::milliseconds lockWait, const DocumentEdit& edit);

// What became of a change: stored, nothing to change, the lock held by
// another process for the whole wait, or not stored for another reason.
enum class ChangeOutcome { Stored, Unchanged, Locked, Failed };

// changeDocument, telling what became of the change.
ChangeOutcome changeDocumentOutcome(const DocumentFiles& files, std::chrono::milliseconds lockWait,
                                    const DocumentEdit& edit);

// A copy of the document with the changes applied in order (null when none
// is left), made where the stack has room for a deep one.
std::shared_ptr<const Key> documentWithChanges(const std::shared_ptr<const Key>& base,
                                               const std::vector<ValueChange>& changes);

// Whether documents may be read from (and written to) the folder base + "/" +
// own, own being the store's own levels under base
// (Platform::usablePrivateFolder): the documents name files and libraries to
// load. A document that another user may change is not read either.
bool usableFolder(const std::string& base, const std::string& own, bool create);

// How many documents this process has parsed so far.
std::uint64_t documentsParsed();

// Before the code is unloaded, once nothing writes documents any more: the
// parsed documents and what was said go, as the statics that hold them are
// never destroyed (the writer may use them through the exit).
void releaseBooks();

} // namespace Platform::SettingsFiles
