#include "platform/linux/SettingsDocument.h"

#include "platform/AccountTables.h"
#include "platform/PrivateFolders.h"
#include "platform/ReplaceFile.h"
#include "platform/StackRoom.h"
#include "platform/linux/FileDescriptor.h"
#include "platform/linux/FileIdentity.h"
#include "platform/linux/FileLock.h"
#include "platform/linux/FilePlace.h"
#include "platform/linux/MoveAside.h"
#include "platform/linux/NeverDestroyed.h"
#include "platform/linux/SettingsDocumentCache.h"
#include "platform/linux/WriteBehindQueue.h"

#include <json/json.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform::SettingsFiles {
namespace {

// Far beyond any real settings document; keeps a runaway or hostile file from
// being read into memory whole.
constexpr std::size_t maxDocumentSize = 16u * 1024u * 1024u;
// The stack that reading a document nested kMaximumNesting deep takes, or
// changing one: the JSON reader's and writer's frames (about 370 bytes a
// level), the key tree's copy and release, measured at the limit, with room
// to spare for sanitizer builds. A host may create an instance, which reads
// and writes settings, on a thread of 64 KiB.
constexpr std::size_t kDocumentStackRoom = 256 * 1024;

enum class LoadStatus { Missing, Loaded, Damaged, Unreadable };

struct LoadResult {
    LoadStatus status = LoadStatus::Missing;
    // Shared with the document cache: never changed once loaded.
    std::shared_ptr<const Key> top;
    // Why it is damaged; why it is unreadable, unless that was said already.
    std::string problem;
};

std::atomic<std::uint64_t> documentsParsedSoFar{0};

// Where the file at the path is kept: its folder and name there, which the
// user's own links at the path lead to (Platform::FilePlace); the path's
// own where that cannot be told (a loop of links, a folder that is gone),
// as the open of the path then fails too.
struct KeptAt {
    std::string folder;
    std::string name;

    std::string path() const { return folder == "/" ? "/" + name : folder + "/" + name; }
};

KeptAt keptAt(const std::string& path) {
    const FilePlace place(path);
    if (place.isOpen())
        return {place.folderPath(), place.name()};
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// The reports said so far, by kind and subject. Never destroyed: the
// process's writer may still store a document while the exit destroys
// statics.
struct Reports {
    std::mutex mutex;
    std::set<std::pair<std::string, std::string>> said;
};

Reports& reports() {
    static NeverDestroyed<Reports> made;
    return made.get();
}

// Whether this is the first report of its kind about the subject: a state
// that every later access finds again is said once.
bool firstReport(const char* kind, const std::string& subject) {
    Reports& all = reports();
    std::lock_guard<std::mutex> guard(all.mutex);
    return all.said.emplace(kind, subject).second;
}

// A change of the document was stored: a failure to store it that comes
// back afterwards is a new episode, and is said again.
void endFailureEpisode(const std::string& document) {
    Reports& all = reports();
    std::lock_guard<std::mutex> guard(all.mutex);
    all.said.erase({"locked", document});
    const std::string notSaved = document + ": ";
    for (auto it = all.said.lower_bound({"not saved", notSaved});
         it != all.said.end() && it->first == "not saved" && it->second.starts_with(notSaved);)
        it = all.said.erase(it);
}

// A document that another user may change is not read, since its values
// name files and libraries to load; nor is one reached through a link that
// another user made. One of the user's own that grants others anything (a
// copy made under a loose umask, say) is made the user's alone first.
bool isTrustedDocument(const std::string& path, int fd, struct stat& info) {
    const AccountTables& accounts = AccountTables::system();
    const uid_t user = ::geteuid();
    std::string others;
    struct stat entry {};
    // A link's own mode means nothing; only whose it is counts. The user's
    // own links lead on; the link they stop at, if any, is judged.
    if (::lstat(path.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode) &&
        ::lstat(keptAt(path).path().c_str(), &entry) == 0 && S_ISLNK(entry.st_mode))
        others = accounts.whoElseMayChange(entry.st_uid, entry.st_gid, 0, user);
    if (!others.empty()) {
        others = "the link to it: " + others;
    } else {
        if (info.st_uid == user && (info.st_mode & 0077) != 0 && ::fchmod(fd, 0600) == 0)
            info.st_mode = (info.st_mode & ~mode_t(07777)) | 0600;
        others = accounts.whoElseMayChange(info.st_uid, info.st_gid, info.st_mode, user);
    }
    if (others.empty())
        return true;
    if (firstReport("untrusted", path)) {
        std::fprintf(stderr,
                     "Settings file \"%s\" is not used, since other users may change it (%s); its settings "
                     "read as defaults and changes to it are not saved.\n",
                     path.c_str(), others.c_str());
    }
    return false;
}

// Reads what the open file holds, up to maxDocumentSize; nothing when the
// read fails, and tooLarge set when there is more. Read straight into the
// string's own storage: a host may create an instance on a thread whose whole
// stack is smaller than one piece.
std::optional<std::string> readContent(int fd, bool& tooLarge) {
    constexpr std::size_t piece = 65536;
    std::string content;
    tooLarge = false;
    for (;;) {
        const std::size_t had = content.size();
        content.resize(had + piece);
        const ssize_t n = ::read(fd, content.data() + had, piece);
        const int error = errno;
        content.resize(n > 0 ? had + static_cast<std::size_t>(n) : had);
        if (n < 0) {
            if (error == EINTR)
                continue;
            return std::nullopt;
        }
        if (n == 0)
            return content;
        if (content.size() > maxDocumentSize) {
            tooLarge = true;
            return content;
        }
    }
}

// Call where the stack has kDocumentStackRoom.
LoadResult parseContent(const DocumentFiles& files, const std::string& content) {
    LoadResult result;
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    builder["stackLimit"] = static_cast<int>(kMaximumNesting);
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value json;
    std::string errors;
    bool parsed = false;
    result.status = LoadStatus::Damaged;
    try {
        parsed = reader->parse(content.data(), content.data() + content.size(), &json, &errors);
    } catch (const std::exception&) {
        // The reader throws when nesting exceeds its stack limit.
        result.problem = "nested more than " + std::to_string(kMaximumNesting) + " levels deep";
        return result;
    }
    if (!parsed) {
        const std::size_t lineEnd = errors.find('\n', errors.find_first_not_of('\n') + 1);
        result.problem = "not valid JSON: " + errors.substr(0, lineEnd);
        while (!result.problem.empty() && (result.problem.back() == '\n' || result.problem.back() == ' '))
            result.problem.pop_back();
        return result;
    }
    if (!json.isObject() || !json["name"].isString()) {
        result.problem = "no top-level object with a \"name\"";
        return result;
    }
    auto top = std::make_unique<Key>();
    top->name = json["name"].asString();
    if (top->name.empty() || !isValidName(top->name) ||
        documentFileName(top->name) != files.base + kDocumentSuffix) {
        result.problem = "its \"name\" does not match the file name";
        return result;
    }
    if (!keyFromJson(json, *top, result.problem, true))
        return result;
    result.status = LoadStatus::Loaded;
    result.top = std::move(top);
    return result;
}

LoadResult parseDocument(const DocumentFiles& files, const std::string& content) {
    documentsParsedSoFar.fetch_add(1);
    LoadResult result;
    if (!runWithStackRoom(kDocumentStackRoom, [&] { result = parseContent(files, content); })) {
        // Not damaged: nothing is known of the document yet, so it stays.
        result.status = LoadStatus::Unreadable;
        result.problem = "no thread could be started to read it";
    }
    return result;
}

// The document as it is now. Opened without waiting, since a FIFO or a
// device under the document's name would otherwise hold the caller for good;
// anything but a regular file is unreadable. A document whose identity and
// content are those of the last version this process saw is not parsed
// again.
LoadResult loadDocument(const DocumentFiles& files) {
    LoadResult result;
    const std::string path = files.document();
    SettingsDocumentCache& cache = SettingsDocumentCache::shared();
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        const int reason = errno;
        const bool missing = reason == ENOENT || reason == ENOTDIR;
        cache.forget(path);
        result.status = missing ? LoadStatus::Missing : LoadStatus::Unreadable;
        if (!missing)
            result.problem = std::strerror(reason);
        return result;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        cache.forget(path);
        result.status = LoadStatus::Unreadable;
        result.problem = "it is not a regular file";
        return result;
    }
    if (!isTrustedDocument(path, fd.get(), info)) {
        cache.forget(path);
        result.status = LoadStatus::Unreadable;
        return result;
    }
    const FileIdentity identity = identityOf(info);
    const std::optional<SettingsDocumentCache::Entry> cached = cache.find(path);
    const bool sameFile = cached && cached->identity == identity;
    if (sameFile && cached->settled) {
        result.status = LoadStatus::Loaded;
        result.top = cached->top;
        return result;
    }

    bool tooLarge = false;
    const std::optional<std::string> content = readContent(fd.get(), tooLarge);
    if (!content) {
        result.status = LoadStatus::Unreadable;
        result.problem = std::strerror(errno);
        return result;
    }
    if (tooLarge) {
        cache.forget(path);
        result.status = LoadStatus::Damaged;
        result.problem = "larger than " + std::to_string(maxDocumentSize) + " bytes";
        return result;
    }
    const std::size_t hash = SettingsDocumentCache::contentHash(*content);
    if (sameFile && cached->hash == hash) {
        SettingsDocumentCache::Entry entry = *cached;
        entry.settled = isSettled(identity);
        if (entry.settled)
            cache.store(path, entry);
        result.status = LoadStatus::Loaded;
        result.top = cached->top;
        return result;
    }

    result = parseDocument(files, *content);
    // Kept only when the file did not change while it was read.
    struct stat after {};
    if (result.status == LoadStatus::Loaded && ::fstat(fd.get(), &after) == 0 &&
        identityOf(after) == identity)
        cache.store(path, {identity, hash, result.top, isSettled(identity)});
    else
        cache.forget(path);
    return result;
}

void reportLockedOnce(const DocumentFiles& files, std::chrono::milliseconds waited) {
    if (firstReport("locked", files.document())) {
        std::fprintf(stderr,
                     "Settings file \"%s\" is locked by another process (waited %lld ms); "
                     "changes to it are not saved while it stays locked.\n",
                     files.document().c_str(), static_cast<long long>(waited.count()));
    }
}

// A change that could not be stored (a read-only or full file system, a
// document that cannot be read): said once for each cause until a change is
// stored again, as a caller has no way to tell the user.
void reportNotSaved(const DocumentFiles& files, const std::string& why) {
    if (firstReport("not saved", files.document() + ": " + why)) {
        std::fprintf(stderr,
                     "Settings file \"%s\" cannot be written (%s); changes to it are not saved while that "
                     "lasts.\n",
                     files.document().c_str(), why.c_str());
    }
}

// Another process may hold a document's lock for as long as it likes; a
// caller here waits a while at most and then goes on without it, saying so
// once.
bool lockDocument(const FileLock& lock, const DocumentFiles& files, std::chrono::milliseconds waited) {
    if (lock.gaveUp())
        reportLockedOnce(files, waited);
    return lock.held();
}

// Call with the document's lock held. Only the lock holder writes the
// temporary file, so its one fixed name serves. What was written becomes the
// cached version of the document.
bool replaceDocument(const DocumentFiles& files, std::unique_ptr<Key> top) {
    const std::string path = files.document();
    const std::string content = serialize(*top);
    if (!replaceOwnFile(path, content)) {
        reportNotSaved(files, std::strerror(errno));
        SettingsDocumentCache::shared().forget(path);
        return false;
    }
    endFailureEpisode(path);
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        SettingsDocumentCache::shared().store(
            path, {identityOf(info), SettingsDocumentCache::contentHash(content), std::move(top), false});
    else
        SettingsDocumentCache::shared().forget(path);
    return true;
}

// The file the document's name leads to goes, and a link of the user's to
// it stays, so that the next write makes the file there again.
bool removeDocument(const DocumentFiles& files) {
    SettingsDocumentCache::shared().forget(files.document());
    const KeptAt kept = keptAt(files.document());
    if (::unlink(kept.path().c_str()) != 0 && errno != ENOENT) {
        reportNotSaved(files, std::strerror(errno));
        return false;
    }
    syncFolder(kept.folder);
    endFailureEpisode(files.document());
    return true;
}

std::string utcTimestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    ::gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

// Renames the damaged document to a name of its own, never replacing a file
// that is already there: the file the document's name leads to, in its own
// folder, so that a link of the user's to it stays and the next write
// reaches the file again. Call with the document's lock held.
std::optional<std::string> moveDamagedAside(const DocumentFiles& files) {
    SettingsDocumentCache::shared().forget(files.document());
    const std::string kept = keptAt(files.document()).path();
    return moveAside(kept, kept + ".damaged-" + utcTimestamp());
}

// The problem text can quote names from the file; control bytes in it must
// not reach a terminal.
std::string printable(std::string text) {
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    }
    return text;
}

void reportDamaged(const DocumentFiles& files, const std::string& rawProblem,
                   const std::optional<std::string>& movedTo) {
    const std::string problem = printable(rawProblem);
    if (movedTo) {
        std::fprintf(stderr,
                     "Settings file \"%s\" is damaged (%s); kept as \"%s\", its settings read as defaults.\n",
                     files.document().c_str(), problem.c_str(), movedTo->c_str());
        return;
    }
    // It stays where it is, so every later access finds it again.
    if (firstReport("damaged", files.document())) {
        std::fprintf(stderr,
                     "Settings file \"%s\" is damaged (%s) and cannot be moved aside; its settings read as "
                     "defaults and cannot be changed.\n",
                     files.document().c_str(), problem.c_str());
    }
}

} // namespace

std::string DocumentFiles::lock() const {
    KeptAt kept = keptAt(document());
    const std::size_t suffix = std::strlen(kDocumentSuffix);
    if (kept.name.size() > suffix && kept.name.ends_with(kDocumentSuffix))
        kept.name.resize(kept.name.size() - suffix);
    kept.name += ".lock";
    return kept.path();
}

std::shared_ptr<const Key> readDocument(const DocumentFiles& files, std::chrono::milliseconds lockWait) {
    LoadResult loaded = loadDocument(files);
    if (loaded.status != LoadStatus::Damaged)
        return std::move(loaded.top);
    const FileLock lock(files.lock(), lockWait);
    if (!lockDocument(lock, files, lockWait)) {
        reportDamaged(files, loaded.problem, std::nullopt);
        return nullptr;
    }
    loaded = loadDocument(files);
    if (loaded.status == LoadStatus::Damaged)
        reportDamaged(files, loaded.problem, moveDamagedAside(files));
    return std::move(loaded.top);
}

namespace {

// changeDocument's work, where the stack has kDocumentStackRoom: the key
// tree is copied, written out and released down to its depth.
ChangeOutcome changeWithRoom(const DocumentFiles& files, std::chrono::milliseconds lockWait,
                             const DocumentEdit& edit) {
    const FileLock lock(files.lock(), lockWait);
    if (!lockDocument(lock, files, lockWait)) {
        if (lock.error() != 0)
            reportNotSaved(files, "its lock file " + files.lock() + ": " + std::strerror(lock.error()));
        return lock.gaveUp() ? ChangeOutcome::Locked : ChangeOutcome::Failed;
    }
    LoadResult loaded = loadDocument(files);
    if (loaded.status == LoadStatus::Unreadable) {
        if (!loaded.problem.empty())
            reportNotSaved(files, loaded.problem);
        return ChangeOutcome::Failed;
    }
    if (loaded.status == LoadStatus::Damaged) {
        auto movedTo = moveDamagedAside(files);
        reportDamaged(files, loaded.problem, movedTo);
        if (!movedTo)
            return ChangeOutcome::Failed;
    }
    std::unique_ptr<Key> top = loaded.top ? cloneKey(*loaded.top) : nullptr;
    switch (edit(top)) {
    case Change::None:
        return ChangeOutcome::Unchanged;
    case Change::Write:
        return replaceDocument(files, std::move(top)) ? ChangeOutcome::Stored : ChangeOutcome::Failed;
    case Change::Remove:
        return removeDocument(files) ? ChangeOutcome::Stored : ChangeOutcome::Failed;
    }
    return ChangeOutcome::Failed;
}

} // namespace

ChangeOutcome changeDocumentOutcome(const DocumentFiles& files, std::chrono::milliseconds lockWait,
                                    const DocumentEdit& edit) {
    ChangeOutcome outcome = ChangeOutcome::Failed;
    if (!runWithStackRoom(kDocumentStackRoom, [&] { outcome = changeWithRoom(files, lockWait, edit); })) {
        reportNotSaved(files, "no thread could be started to change it");
        return ChangeOutcome::Failed;
    }
    return outcome;
}

bool changeDocument(const DocumentFiles& files, std::chrono::milliseconds lockWait,
                    const DocumentEdit& edit) {
    return changeDocumentOutcome(files, lockWait, edit) == ChangeOutcome::Stored;
}

std::shared_ptr<const Key> documentWithChanges(const std::shared_ptr<const Key>& base,
                                               const std::vector<ValueChange>& changes) {
    std::shared_ptr<const Key> result;
    const bool ran = runWithStackRoom(kDocumentStackRoom, [&] {
        std::unique_ptr<Key> top = base ? cloneKey(*base) : nullptr;
        for (const ValueChange& change : changes)
            applyChange(change, top);
        result = std::move(top);
    });
    // Without a thread for the copy, what is on disk is the best answer.
    return ran ? result : base;
}

bool usableFolder(const std::string& base, const std::string& own, bool create) {
    static constexpr PrivateFolderRole kSettings{"Settings folder",
                                                 "its settings read as defaults and changes are not saved"};
    return usablePrivateFolder(base, own, create, kSettings);
}

std::uint64_t documentsParsed() {
    return documentsParsedSoFar.load();
}

void releaseBooks() {
    SettingsDocumentCache::shared().forgetAll();
    Reports& all = reports();
    std::lock_guard<std::mutex> guard(all.mutex);
    all.said.clear();
}

} // namespace Platform::SettingsFiles
