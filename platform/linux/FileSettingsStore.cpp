#include "platform/linux/FileSettingsStore.h"

#include "kvtext/Utf8.h"
#include "platform/ReplaceFile.h"
#include "platform/SpecialFolders.h"

#include <json/json.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {
namespace {

// Far beyond any real settings document; keeps a runaway or hostile file from
// being read into memory whole.
constexpr std::size_t maxDocumentSize = 16u * 1024u * 1024u;

constexpr const char* storeSubfolder = "/quorlan/registry";
constexpr const char* documentSuffix = ".json";

// ---------------------------------------------------------------- names

std::string fold(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

// Names end up as JSON member names, so they must be text JSON can carry
// unchanged; the registry's names are UTF-16 and never hold a NUL either.
bool isValidName(std::string_view name) {
    return name.find('\0') == std::string_view::npos && Util::isWellFormedUtf8(name);
}

std::vector<std::string> splitKeyPath(const std::string& path) {
    std::vector<std::string> components;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start)
            components.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

// ---------------------------------------------------------------- values

std::uint64_t readLittleEndian(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = bytes.size(); i-- > 0;)
        value = (value << 8) | bytes[i];
    return value;
}

std::vector<std::uint8_t> writeLittleEndian(std::uint64_t value, std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    return bytes;
}

std::string toHex(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 0x0F];
    }
    return text;
}

std::optional<std::vector<std::uint8_t>> fromHex(const std::string& text) {
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::vector<std::uint8_t> bytes(text.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int high = nibble(text[2 * i]);
        const int low = nibble(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return bytes;
}

// A string value is kept as readable text when its bytes are exactly what a
// text gives: well-formed UTF-16LE, one terminator at the end and no other.
// Anything else (odd sizes, missing terminator, stray surrogates) keeps its
// bytes in hex, so every size survives the trip through the file.
std::optional<std::string> canonicalText(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < 2 || bytes.size() % 2 != 0)
        return std::nullopt;
    const std::size_t units = bytes.size() / 2;
    auto unitAt = [&](std::size_t i) {
        return static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    };
    if (unitAt(units - 1) != 0)
        return std::nullopt;
    std::string text;
    for (std::size_t i = 0; i + 1 < units; ++i) {
        const char16_t unit = unitAt(i);
        if (unit == 0)
            return std::nullopt;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 2 >= units)
                return std::nullopt;
            const char16_t low = unitAt(i + 1);
            if (low < 0xDC00 || low > 0xDFFF)
                return std::nullopt;
            Util::appendUtf8(text, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(low) - 0xDC00));
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return std::nullopt;
        } else {
            Util::appendUtf8(text, unit);
        }
    }
    return text;
}

std::optional<std::vector<std::uint8_t>> bytesOfText(const std::string& text) {
    const auto codePoints = Util::decodeUtf8(text);
    if (!codePoints)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    auto appendUnit = [&](char32_t unit) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    };
    for (char32_t cp : *codePoints) {
        if (cp == 0)
            return std::nullopt;
        if (cp >= 0x10000) {
            appendUnit(0xD800 + ((cp - 0x10000) >> 10));
            appendUnit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            appendUnit(cp);
        }
    }
    appendUnit(0);
    return bytes;
}

struct TypeName {
    SettingsValueType type;
    const char* name;
};
constexpr TypeName typeNames[] = {{SettingsValueType::String, "string"},
                                  {SettingsValueType::ExpandString, "expand-string"},
                                  {SettingsValueType::Binary, "binary"},
                                  {SettingsValueType::DWord, "dword"},
                                  {SettingsValueType::QWord, "qword"}};

const char* nameOfType(SettingsValueType type) {
    for (const auto& entry : typeNames) {
        if (entry.type == type)
            return entry.name;
    }
    return nullptr;
}

std::optional<SettingsValueType> typeOfName(const std::string& name) {
    for (const auto& entry : typeNames) {
        if (name == entry.name)
            return entry.type;
    }
    return std::nullopt;
}

bool isKnownType(SettingsValueType type) {
    return nameOfType(type) != nullptr;
}

Json::Value valueToJson(const SettingsValue& value) {
    Json::Value json(Json::objectValue);
    json["type"] = nameOfType(value.type);
    switch (value.type) {
    case SettingsValueType::DWord:
        if (value.bytes.size() == 4) {
            json["data"] = Json::UInt(readLittleEndian(value.bytes));
            return json;
        }
        break;
    case SettingsValueType::QWord:
        if (value.bytes.size() == 8) {
            json["data"] = Json::UInt64(readLittleEndian(value.bytes));
            return json;
        }
        break;
    case SettingsValueType::Binary:
        json["data"] = toHex(value.bytes);
        return json;
    case SettingsValueType::String:
    case SettingsValueType::ExpandString:
        if (auto text = canonicalText(value.bytes)) {
            json["data"] = *text;
            return json;
        }
        break;
    }
    json["hex"] = toHex(value.bytes);
    return json;
}

std::optional<SettingsValue> valueFromJson(const Json::Value& json) {
    if (!json.isObject())
        return std::nullopt;
    for (const auto& member : json.getMemberNames()) {
        if (member != "type" && member != "data" && member != "hex")
            return std::nullopt;
    }
    const Json::Value& typeJson = json["type"];
    if (!typeJson.isString())
        return std::nullopt;
    const auto type = typeOfName(typeJson.asString());
    if (!type)
        return std::nullopt;
    const bool hasData = json.isMember("data");
    if (hasData == json.isMember("hex"))
        return std::nullopt;

    SettingsValue value;
    value.type = *type;
    if (!hasData) {
        const Json::Value& hex = json["hex"];
        if (!hex.isString())
            return std::nullopt;
        auto bytes = fromHex(hex.asString());
        if (!bytes)
            return std::nullopt;
        value.bytes = std::move(*bytes);
        return value;
    }

    const Json::Value& data = json["data"];
    switch (*type) {
    case SettingsValueType::DWord:
        if (!data.isUInt())
            return std::nullopt;
        value.bytes = writeLittleEndian(data.asUInt(), 4);
        return value;
    case SettingsValueType::QWord:
        if (!data.isUInt64())
            return std::nullopt;
        value.bytes = writeLittleEndian(data.asUInt64(), 8);
        return value;
    case SettingsValueType::Binary: {
        if (!data.isString())
            return std::nullopt;
        auto bytes = fromHex(data.asString());
        if (!bytes)
            return std::nullopt;
        value.bytes = std::move(*bytes);
        return value;
    }
    case SettingsValueType::String:
    case SettingsValueType::ExpandString: {
        if (!data.isString())
            return std::nullopt;
        auto bytes = bytesOfText(data.asString());
        if (!bytes)
            return std::nullopt;
        value.bytes = std::move(*bytes);
        return value;
    }
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- key tree

struct NamedValue {
    std::string name;
    SettingsValue value;
};

// Both maps are keyed by the folded name, which makes lookups
// case-insensitive and gives listings their documented order.
struct Key {
    std::string name;
    std::map<std::string, NamedValue> values;
    std::map<std::string, std::unique_ptr<Key>> keys;
};

const Key* findKey(const Key* key, const std::vector<std::string>& path, std::size_t from) {
    for (std::size_t i = from; key && i < path.size(); ++i) {
        auto it = key->keys.find(fold(path[i]));
        key = it == key->keys.end() ? nullptr : it->second.get();
    }
    return key;
}

Key* findKey(Key* key, const std::vector<std::string>& path, std::size_t from) {
    return const_cast<Key*>(findKey(static_cast<const Key*>(key), path, from));
}

std::unique_ptr<Key> cloneKey(const Key& key) {
    auto copy = std::make_unique<Key>();
    copy->name = key.name;
    copy->values = key.values;
    for (const auto& [folded, child] : key.keys)
        copy->keys.emplace(folded, cloneKey(*child));
    return copy;
}

Key& findOrCreateKey(Key& top, const std::vector<std::string>& path, std::size_t from) {
    Key* key = &top;
    for (std::size_t i = from; i < path.size(); ++i) {
        auto& slot = key->keys[fold(path[i])];
        if (!slot) {
            slot = std::make_unique<Key>();
            slot->name = path[i];
        }
        key = slot.get();
    }
    return *key;
}

Json::Value keyToJson(const Key& key) {
    Json::Value values(Json::objectValue);
    for (const auto& [folded, entry] : key.values)
        values[entry.name] = valueToJson(entry.value);
    Json::Value keys(Json::objectValue);
    for (const auto& [folded, child] : key.keys)
        keys[child->name] = keyToJson(*child);
    Json::Value json(Json::objectValue);
    json["values"] = std::move(values);
    json["keys"] = std::move(keys);
    return json;
}

// Fills key from json; false (with a reason) when anything in it is not what
// this store writes.
bool keyFromJson(const Json::Value& json, Key& key, std::string& problem, bool isTop) {
    if (!json.isObject()) {
        problem = "the key \"" + key.name + "\" is not an object";
        return false;
    }
    for (const auto& member : json.getMemberNames()) {
        if (member != "values" && member != "keys" && !(isTop && member == "name")) {
            problem = "unexpected member \"" + member + "\"";
            return false;
        }
    }
    if (json.isMember("values")) {
        const Json::Value& values = json["values"];
        if (!values.isObject()) {
            problem = "\"values\" is not an object";
            return false;
        }
        for (auto it = values.begin(); it != values.end(); ++it) {
            const std::string name = it.name();
            auto value = valueFromJson(*it);
            if (!isValidName(name) || !value) {
                problem = "the value \"" + name + "\" is malformed";
                return false;
            }
            if (!key.values.emplace(fold(name), NamedValue{name, std::move(*value)}).second) {
                problem = "the value \"" + name + "\" appears twice";
                return false;
            }
        }
    }
    if (json.isMember("keys")) {
        const Json::Value& keys = json["keys"];
        if (!keys.isObject()) {
            problem = "\"keys\" is not an object";
            return false;
        }
        for (auto it = keys.begin(); it != keys.end(); ++it) {
            const std::string name = it.name();
            if (name.empty() || name.find('\\') != std::string::npos || !isValidName(name)) {
                problem = "the key name \"" + name + "\" is malformed";
                return false;
            }
            auto child = std::make_unique<Key>();
            child->name = name;
            if (!keyFromJson(*it, *child, problem, false))
                return false;
            if (!key.keys.emplace(fold(name), std::move(child)).second) {
                problem = "the key \"" + name + "\" appears twice";
                return false;
            }
        }
    }
    return true;
}

std::string serialize(const Key& top) {
    Json::Value json = keyToJson(top);
    json["name"] = top.name;
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, json) + "\n";
}

// ---------------------------------------------------------------- files

enum class LoadStatus { Missing, Loaded, Damaged, Unreadable };

struct LoadResult {
    LoadStatus status = LoadStatus::Missing;
    // Shared with the document cache: never changed once loaded.
    std::shared_ptr<const Key> top;
    std::string problem;
};

class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

struct DocumentFiles {
    std::string folder;
    std::string base; // escaped, folded top key name without suffix

    std::string document() const { return folder + "/" + base + documentSuffix; }
    std::string lock() const { return folder + "/" + base + ".lock"; }
};

std::atomic<std::uint64_t> documentsParsedSoFar{0};

// What tells one version of a document file from another without reading
// it: the file (device and inode), its size and its modification time to the
// nanosecond.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modifiedSeconds = 0;
    long modifiedNanoseconds = 0;

    bool operator==(const FileIdentity&) const = default;
};

FileIdentity identityOf(const struct stat& info) {
    return {info.st_dev, info.st_ino, info.st_size, static_cast<std::int64_t>(info.st_mtim.tv_sec),
            info.st_mtim.tv_nsec};
}

// A file system keeps modification times with its own granularity (a few
// milliseconds of the kernel's clock, up to two seconds on some), so a file
// changed just after it was read may keep the time it had. Only a version
// whose time lies further back than this is known by its identity alone;
// a more recent one is also compared by its content.
constexpr std::int64_t settleSeconds = 3;

bool isSettled(const FileIdentity& identity) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return identity.modifiedSeconds + settleSeconds < static_cast<std::int64_t>(now.tv_sec);
}

std::size_t contentHash(std::string_view content) {
    return std::hash<std::string_view>{}(content);
}

// The documents this process has read or written, by path, so that one that
// has not changed since is not parsed again: a settings document can be a few
// megabytes, and creating an instance reads it many times over.
class DocumentCache {
public:
    struct Entry {
        FileIdentity identity;
        std::size_t hash = 0;
        std::shared_ptr<const Key> top;
        // The identity alone vouches for the content (isSettled held when
        // the content was last compared).
        bool settled = false;
    };

    std::optional<Entry> find(const std::string& path) {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_entries.find(path);
        if (found == m_entries.end())
            return std::nullopt;
        return found->second;
    }
    void store(const std::string& path, Entry entry) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.insert_or_assign(path, std::move(entry));
    }
    void forget(const std::string& path) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.erase(path);
    }

private:
    std::mutex m_mutex;
    std::map<std::string, Entry> m_entries;
};

DocumentCache& documentCache() {
    static DocumentCache cache;
    return cache;
}

// Reads what the open file holds, up to maxDocumentSize; nothing when the
// read fails, and tooLarge set when there is more.
std::optional<std::string> readContent(int fd, bool& tooLarge) {
    std::string content;
    char buffer[65536];
    tooLarge = false;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (n == 0)
            return content;
        content.append(buffer, static_cast<std::size_t>(n));
        if (content.size() > maxDocumentSize) {
            tooLarge = true;
            return content;
        }
    }
}

LoadResult parseDocument(const DocumentFiles& files, const std::string& content) {
    documentsParsedSoFar.fetch_add(1);
    LoadResult result;
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value json;
    std::string errors;
    bool parsed = false;
    try {
        parsed = reader->parse(content.data(), content.data() + content.size(), &json, &errors);
    } catch (const std::exception& e) {
        // The reader throws when nesting exceeds its stack limit.
        errors = e.what();
    }
    result.status = LoadStatus::Damaged;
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
        FileSettingsStore::documentFileName(top->name) != files.base + documentSuffix) {
        result.problem = "its \"name\" does not match the file name";
        return result;
    }
    if (!keyFromJson(json, *top, result.problem, true))
        return result;
    result.status = LoadStatus::Loaded;
    result.top = std::move(top);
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
    DocumentCache& cache = documentCache();
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        const bool missing = errno == ENOENT || errno == ENOTDIR;
        cache.forget(path);
        result.status = missing ? LoadStatus::Missing : LoadStatus::Unreadable;
        return result;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        cache.forget(path);
        result.status = LoadStatus::Unreadable;
        return result;
    }
    const FileIdentity identity = identityOf(info);
    const std::optional<DocumentCache::Entry> cached = cache.find(path);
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
        return result;
    }
    if (tooLarge) {
        cache.forget(path);
        result.status = LoadStatus::Damaged;
        result.problem = "larger than " + std::to_string(maxDocumentSize) + " bytes";
        return result;
    }
    const std::size_t hash = contentHash(*content);
    if (sameFile && cached->hash == hash) {
        DocumentCache::Entry entry = *cached;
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
    if (result.status == LoadStatus::Loaded && ::fstat(fd.get(), &after) == 0 && identityOf(after) == identity)
        cache.store(path, {identity, hash, result.top, isSettled(identity)});
    else
        cache.forget(path);
    return result;
}

bool ensureFolder(const std::string& folder) {
    // Created one level at a time with owner-only rights; settings are
    // nobody else's business.
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string prefix = folder.substr(0, slash);
        if (!prefix.empty() && prefix.back() != '/' && ::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Whether this is the first report of its kind about the document: a state
// that every later access finds again is said once.
bool firstReport(const char* kind, const std::string& document) {
    static std::mutex mutex;
    static std::set<std::pair<std::string, std::string>> reported;
    std::lock_guard<std::mutex> guard(mutex);
    return reported.emplace(kind, document).second;
}

// Another process may hold a document's lock for as long as it likes; a
// caller here waits a while at most and then goes on without it.
void reportLockedOnce(const DocumentFiles& files, std::chrono::milliseconds waited) {
    if (firstReport("locked", files.document())) {
        std::fprintf(stderr,
                     "Settings file \"%s\" is locked by another process (nothing changed for %lld ms); "
                     "changes to it are not saved while it stays locked.\n",
                     files.document().c_str(), static_cast<long long>(waited.count()));
    }
}

// The document's identity, or nothing while there is none.
std::optional<FileIdentity> currentIdentity(const DocumentFiles& files) {
    struct stat info {};
    if (::stat(files.document().c_str(), &info) != 0)
        return std::nullopt;
    return identityOf(info);
}

class DocumentLock {
public:
    // Tries the document's lock until it is taken, never blocking in
    // between; flock locks belong to the open file, so threads of one process
    // exclude each other too. Writers that keep taking the lock and changing
    // the document show that it is busy, not stuck: only a holder that lets
    // the wait pass without any change to the document makes this give up.
    // A lock file that is not a regular file cannot be locked.
    DocumentLock(const DocumentFiles& files, std::chrono::milliseconds wait)
        : m_fd(::open(files.lock().c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600)) {
        struct stat info {};
        if (m_fd.get() < 0 || ::fstat(m_fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
            return;
        std::optional<FileIdentity> lastSeen = currentIdentity(files);
        auto deadline = std::chrono::steady_clock::now() + wait;
        auto pause = std::chrono::milliseconds(1);
        for (;;) {
            if (::flock(m_fd.get(), LOCK_EX | LOCK_NB) == 0) {
                m_held = true;
                return;
            }
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK)
                return;
            const auto now = std::chrono::steady_clock::now();
            if (std::optional<FileIdentity> seen = currentIdentity(files); seen != lastSeen) {
                lastSeen = seen;
                deadline = now + wait;
            }
            if (now >= deadline)
                break;
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
            pause = std::min(pause * 2, std::chrono::milliseconds(10));
        }
        reportLockedOnce(files, wait);
    }
    bool held() const { return m_held; }

private:
    FileDescriptor m_fd;
    bool m_held = false;
};

// Call with the document's lock held. Only the lock holder writes the
// temporary file, so its one fixed name serves. What was written becomes the
// cached version of the document.
bool replaceDocument(const DocumentFiles& files, std::unique_ptr<Key> top) {
    const std::string path = files.document();
    const std::string content = serialize(*top);
    if (!replaceFile(path, content, 0600)) {
        documentCache().forget(path);
        return false;
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        documentCache().store(path, {identityOf(info), contentHash(content), std::move(top), false});
    else
        documentCache().forget(path);
    return true;
}

bool removeDocument(const DocumentFiles& files) {
    documentCache().forget(files.document());
    if (::unlink(files.document().c_str()) != 0 && errno != ENOENT)
        return false;
    syncFolder(files.folder);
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
// that is already there. Call with the document's lock held.
std::optional<std::string> moveAside(const DocumentFiles& files) {
    const std::string document = files.document();
    documentCache().forget(document);
    const std::string stem = document + ".damaged-" + utcTimestamp();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string target = attempt == 0 ? stem : stem + "-" + std::to_string(attempt);
        if (::renameat2(AT_FDCWD, document.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            return target;
        if (errno == EEXIST)
            continue;
        if (errno != EINVAL && errno != ENOSYS)
            return std::nullopt;
        // The file system cannot rename without replacing: a hard link gives
        // the same guarantee.
        if (::link(document.c_str(), target.c_str()) == 0) {
            ::unlink(document.c_str());
            return target;
        }
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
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

// The document for reading. A damaged one is set aside under the lock, after
// a second look: a writer may have replaced it in the meantime.
std::shared_ptr<const Key> readDocument(const DocumentFiles& files, std::chrono::milliseconds lockWait) {
    LoadResult loaded = loadDocument(files);
    if (loaded.status != LoadStatus::Damaged)
        return std::move(loaded.top);
    DocumentLock lock(files, lockWait);
    if (!lock.held()) {
        reportDamaged(files, loaded.problem, std::nullopt);
        return nullptr;
    }
    loaded = loadDocument(files);
    if (loaded.status == LoadStatus::Damaged)
        reportDamaged(files, loaded.problem, moveAside(files));
    return std::move(loaded.top);
}

enum class Change { None, Write, Remove };

// Runs edit on a copy of the current document under the lock and stores what
// it leaves. edit gets a null pointer when there is no document yet and may
// create one.
template <typename Edit>
bool changeDocument(const DocumentFiles& files, bool createFolder, std::chrono::milliseconds lockWait,
                    Edit edit) {
    if (createFolder && !ensureFolder(files.folder))
        return false;
    DocumentLock lock(files, lockWait);
    if (!lock.held())
        return false;
    LoadResult loaded = loadDocument(files);
    if (loaded.status == LoadStatus::Unreadable)
        return false;
    if (loaded.status == LoadStatus::Damaged) {
        auto movedTo = moveAside(files);
        reportDamaged(files, loaded.problem, movedTo);
        if (!movedTo)
            return false;
    }
    std::unique_ptr<Key> top = loaded.top ? cloneKey(*loaded.top) : nullptr;
    switch (edit(top)) {
    case Change::None:
        return false;
    case Change::Write:
        return replaceDocument(files, std::move(top));
    case Change::Remove:
        return removeDocument(files);
    }
    return false;
}

std::optional<std::string> configHome() {
    return xdgBaseFolder("XDG_CONFIG_HOME", ".config");
}

} // namespace

// ---------------------------------------------------------------- the store

FileSettingsStore::FileSettingsStore(std::chrono::milliseconds lockWait)
    : m_lockWait(lockWait) {}

FileSettingsStore::FileSettingsStore(std::string folder, std::chrono::milliseconds lockWait)
    : m_folder(std::move(folder))
    , m_lockWait(lockWait) {}

std::uint64_t FileSettingsStore::documentsParsed() {
    return documentsParsedSoFar.load();
}

std::optional<std::string> FileSettingsStore::folder() const {
    if (m_folder)
        return m_folder;
    auto home = configHome();
    if (!home)
        return std::nullopt;
    return *home + storeSubfolder;
}

std::string FileSettingsStore::documentFileName(const std::string& topKeyName) {
    static const char digits[] = "0123456789ABCDEF";
    std::string name;
    for (char c : fold(topKeyName)) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '-' || byte == '_') {
            name += c;
        } else {
            name += '%';
            name += digits[byte >> 4];
            name += digits[byte & 0x0F];
        }
    }
    return name + documentSuffix;
}

namespace {

struct Location {
    std::string folder;
    std::vector<std::string> path;

    DocumentFiles files() const {
        const std::string fileName = FileSettingsStore::documentFileName(path.front());
        return {folder, fileName.substr(0, fileName.size() - std::strlen(documentSuffix))};
    }
};

std::optional<Location> locate(const FileSettingsStore& store, SettingsRoot root,
                               const std::string& keyPath) {
    if (root != SettingsRoot::CurrentUser)
        return std::nullopt;
    auto folder = store.folder();
    if (!folder)
        return std::nullopt;
    Location location{*folder, splitKeyPath(keyPath)};
    for (const auto& name : location.path) {
        if (!isValidName(name))
            return std::nullopt;
    }
    return location;
}

template <typename Names>
std::vector<std::string> namesOf(const Names& entries, auto nameOf) {
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (const auto& entry : entries)
        names.push_back(nameOf(entry.second));
    return names;
}

// The top-level keys: every document in the folder that reads as one.
std::vector<std::string> topLevelKeys(const std::string& folder, std::chrono::milliseconds lockWait) {
    std::map<std::string, std::string> found;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return {};
    std::vector<std::string> bases;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        const std::size_t dot = name.find('.');
        if (dot != std::string_view::npos && dot > 0 && name.substr(dot) == documentSuffix)
            bases.emplace_back(name.substr(0, dot));
    }
    ::closedir(dir);
    for (const auto& base : bases) {
        if (auto top = readDocument({folder, base}, lockWait))
            found.emplace(fold(top->name), top->name);
    }
    return namesOf(found, [](const std::string& name) { return name; });
}

} // namespace

std::optional<SettingsValue> FileSettingsStore::readValue(SettingsRoot root, const std::string& keyPath,
                                                          const std::string& valueName) const {
    try {
        auto location = locate(*this, root, keyPath);
        if (!location || location->path.empty() || !isValidName(valueName))
            return std::nullopt;
        auto top = readDocument(location->files(), m_lockWait);
        const Key* key = findKey(top.get(), location->path, 1);
        if (!key)
            return std::nullopt;
        auto it = key->values.find(fold(valueName));
        if (it == key->values.end())
            return std::nullopt;
        return it->second.value;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool FileSettingsStore::writeValue(SettingsRoot root, const std::string& keyPath,
                                   const std::string& valueName, const SettingsValue& value) {
    try {
        auto location = locate(*this, root, keyPath);
        if (!location || location->path.empty() || !isValidName(valueName) || !isKnownType(value.type))
            return false;
        return changeDocument(location->files(), true, m_lockWait, [&](std::unique_ptr<Key>& top) {
            if (!top) {
                top = std::make_unique<Key>();
                top->name = location->path.front();
            }
            Key& key = findOrCreateKey(*top, location->path, 1);
            auto [it, added] = key.values.try_emplace(fold(valueName), NamedValue{valueName, value});
            // An existing value keeps the spelling of its name.
            if (!added)
                it->second.value = value;
            return Change::Write;
        });
    } catch (const std::exception&) {
        return false;
    }
}

bool FileSettingsStore::deleteValue(SettingsRoot root, const std::string& keyPath,
                                    const std::string& valueName) {
    try {
        auto location = locate(*this, root, keyPath);
        if (!location || location->path.empty() || !isValidName(valueName))
            return false;
        return changeDocument(location->files(), false, m_lockWait, [&](std::unique_ptr<Key>& top) {
            Key* key = findKey(top.get(), location->path, 1);
            if (!key || key->values.erase(fold(valueName)) == 0)
                return Change::None;
            return Change::Write;
        });
    } catch (const std::exception&) {
        return false;
    }
}

bool FileSettingsStore::deleteKey(SettingsRoot root, const std::string& keyPath,
                                  const std::string& subkeyName) {
    try {
        auto location = locate(*this, root, keyPath);
        const auto subkeyPath = splitKeyPath(subkeyName);
        if (!location || subkeyPath.empty())
            return false;
        for (const auto& name : subkeyPath) {
            if (!isValidName(name))
                return false;
            location->path.push_back(name);
        }
        const std::vector<std::string>& path = location->path;
        return changeDocument(location->files(), false, m_lockWait, [&](std::unique_ptr<Key>& top) {
            if (path.size() == 1) {
                if (!top || !top->keys.empty())
                    return Change::None;
                return Change::Remove;
            }
            Key* parent = findKey(top.get(), {path.begin(), path.end() - 1}, 1);
            if (!parent)
                return Change::None;
            auto it = parent->keys.find(fold(path.back()));
            if (it == parent->keys.end() || !it->second->keys.empty())
                return Change::None;
            parent->keys.erase(it);
            return Change::Write;
        });
    } catch (const std::exception&) {
        return false;
    }
}

std::vector<std::string> FileSettingsStore::subkeys(SettingsRoot root, const std::string& keyPath) const {
    try {
        auto location = locate(*this, root, keyPath);
        if (!location)
            return {};
        if (location->path.empty())
            return topLevelKeys(location->folder, m_lockWait);
        auto top = readDocument(location->files(), m_lockWait);
        const Key* key = findKey(top.get(), location->path, 1);
        if (!key)
            return {};
        return namesOf(key->keys, [](const std::unique_ptr<Key>& child) { return child->name; });
    } catch (const std::exception&) {
        return {};
    }
}

std::vector<std::string> FileSettingsStore::values(SettingsRoot root, const std::string& keyPath) const {
    try {
        auto location = locate(*this, root, keyPath);
        if (!location || location->path.empty())
            return {};
        auto top = readDocument(location->files(), m_lockWait);
        const Key* key = findKey(top.get(), location->path, 1);
        if (!key)
            return {};
        return namesOf(key->values, [](const NamedValue& entry) { return entry.name; });
    } catch (const std::exception&) {
        return {};
    }
}

SettingsStore& settingsStore() {
    static FileSettingsStore store;
    return store;
}

std::uint64_t settingsDocumentsParsed() {
    return FileSettingsStore::documentsParsed();
}

} // namespace Platform
