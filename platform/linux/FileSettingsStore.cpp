#include "platform/linux/FileSettingsStore.h"

#include <json/json.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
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

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
// Returns the code points, or nothing when the text is not well formed.
std::optional<std::u32string> decodeUtf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t cp = 0;
        char32_t minimum = 0;
        if (lead < 0x80) {
            length = 1;
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            cp = lead & 0x1F;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            cp = lead & 0x0F;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            cp = lead & 0x07;
            minimum = 0x10000;
        } else {
            return std::nullopt;
        }
        if (i + length > text.size())
            return std::nullopt;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return std::nullopt;
            cp = (cp << 6) | (next & 0x3F);
        }
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return std::nullopt;
        out.push_back(cp);
        i += length;
    }
    return out;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Names end up as JSON member names, so they must be text JSON can carry
// unchanged; the registry's names are UTF-16 and never hold a NUL either.
bool isValidName(std::string_view name) {
    return name.find('\0') == std::string_view::npos && decodeUtf8(name).has_value();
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
            appendUtf8(text, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(low) - 0xDC00));
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return std::nullopt;
        } else {
            appendUtf8(text, unit);
        }
    }
    return text;
}

std::optional<std::vector<std::uint8_t>> bytesOfText(const std::string& text) {
    const auto codePoints = decodeUtf8(text);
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

Key* findKey(Key* key, const std::vector<std::string>& path, std::size_t from) {
    for (std::size_t i = from; key && i < path.size(); ++i) {
        auto it = key->keys.find(fold(path[i]));
        key = it == key->keys.end() ? nullptr : it->second.get();
    }
    return key;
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
    std::unique_ptr<Key> top;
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
    // Close reporting the error, which for a written file can be the first
    // news of a failed write.
    bool close() {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

struct DocumentFiles {
    std::string folder;
    std::string base; // escaped, folded top key name without suffix

    std::string document() const { return folder + "/" + base + documentSuffix; }
    std::string lock() const { return folder + "/" + base + ".lock"; }
    std::string temporary() const { return document() + ".tmp"; }
};

LoadResult loadDocument(const DocumentFiles& files) {
    LoadResult result;
    FileDescriptor fd(::open(files.document().c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        result.status = (errno == ENOENT || errno == ENOTDIR) ? LoadStatus::Missing : LoadStatus::Unreadable;
        return result;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        result.status = LoadStatus::Unreadable;
        return result;
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            result.status = LoadStatus::Unreadable;
            return result;
        }
        if (n == 0)
            break;
        content.append(buffer, static_cast<std::size_t>(n));
        if (content.size() > maxDocumentSize) {
            result.status = LoadStatus::Damaged;
            result.problem = "larger than " + std::to_string(maxDocumentSize) + " bytes";
            return result;
        }
    }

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

class DocumentLock {
public:
    // Blocks until this thread holds the document's lock; flock locks belong
    // to the open file, so threads of one process exclude each other too.
    explicit DocumentLock(const DocumentFiles& files)
        : m_fd(::open(files.lock().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (m_fd.get() < 0)
            return;
        while (::flock(m_fd.get(), LOCK_EX) != 0) {
            if (errno != EINTR)
                return;
        }
        m_held = true;
    }
    bool held() const { return m_held; }

private:
    FileDescriptor m_fd;
    bool m_held = false;
};

bool writeAll(int fd, const std::string& content) {
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void syncFolder(const std::string& folder) {
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0)
        ::fsync(fd.get());
}

// Call with the document's lock held. Only the lock holder writes the
// temporary file, so one fixed name serves, and a file left there by a writer
// that died is simply replaced by the next one.
bool replaceDocument(const DocumentFiles& files, const std::string& content) {
    const std::string temporary = files.temporary();
    if (::unlink(temporary.c_str()) != 0 && errno != ENOENT)
        return false;
    FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0)
        return false;
    bool ok = writeAll(fd.get(), content) && ::fsync(fd.get()) == 0;
    ok = fd.close() && ok;
    if (!ok || ::rename(temporary.c_str(), files.document().c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    syncFolder(files.folder);
    return true;
}

bool removeDocument(const DocumentFiles& files) {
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
    // It stays where it is, so every later access finds it again: say it once.
    static std::mutex mutex;
    static std::set<std::string> reported;
    std::lock_guard<std::mutex> guard(mutex);
    if (reported.insert(files.document()).second) {
        std::fprintf(stderr,
                     "Settings file \"%s\" is damaged (%s) and cannot be moved aside; its settings read as "
                     "defaults and cannot be changed.\n",
                     files.document().c_str(), problem.c_str());
    }
}

// The document for reading. A damaged one is set aside under the lock, after
// a second look: a writer may have replaced it in the meantime.
std::unique_ptr<Key> readDocument(const DocumentFiles& files) {
    LoadResult loaded = loadDocument(files);
    if (loaded.status != LoadStatus::Damaged)
        return std::move(loaded.top);
    DocumentLock lock(files);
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

// Runs edit on the current document under the lock and stores what it leaves.
// edit gets a null pointer when there is no document yet and may create one.
template <typename Edit>
bool changeDocument(const DocumentFiles& files, bool createFolder, Edit edit) {
    if (createFolder && !ensureFolder(files.folder))
        return false;
    DocumentLock lock(files);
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
    switch (edit(loaded.top)) {
    case Change::None:
        return false;
    case Change::Write:
        return replaceDocument(files, serialize(*loaded.top));
    case Change::Remove:
        return removeDocument(files);
    }
    return false;
}

std::optional<std::string> configHome() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is invalid by the XDG rules and is ignored.
    if (xdg && xdg[0] == '/')
        return std::string(xdg);
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.config";
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/')
        return std::string(found->pw_dir) + "/.config";
    return std::nullopt;
}

} // namespace

// ---------------------------------------------------------------- the store

FileSettingsStore::FileSettingsStore(std::string folder)
    : m_folder(std::move(folder)) {}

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
std::vector<std::string> topLevelKeys(const std::string& folder) {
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
        if (auto top = readDocument({folder, base}))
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
        auto top = readDocument(location->files());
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
        return changeDocument(location->files(), true, [&](std::unique_ptr<Key>& top) {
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
        return changeDocument(location->files(), false, [&](std::unique_ptr<Key>& top) {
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
        return changeDocument(location->files(), false, [&](std::unique_ptr<Key>& top) {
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
            return topLevelKeys(location->folder);
        auto top = readDocument(location->files());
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
        auto top = readDocument(location->files());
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

} // namespace Platform
