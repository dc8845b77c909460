#include "kvbase/util/ResourceArchive.h"

#include "kvbase/util/File.h"
#include "kvbase/util/Path.h"
#include "platform/EmbeddedResource.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>

namespace Util {

namespace {

std::uint32_t littleEndian32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

constexpr std::uint64_t kMiB = 1024 * 1024;

// The largest override file of each kind that is read at all. A larger one
// is no file of its kind, and it would cost its whole size in memory (a
// sparse file of gigabytes costs no disk): the archived file shows through.
struct OverrideKind {
    std::string_view extension;
    std::uint64_t maxBytes;
};
constexpr OverrideKind kOverrideKinds[] = {
    // As the layout reader bounds the layouts it reads from disk itself.
    {".layout", 16 * kMiB},
    // The style sheet is parsed whole, as a layout is.
    {".json", 16 * kMiB},
    // The image decoder refuses pictures of more than 2^25 pixels. Stored
    // without any compression such a picture is 128 MiB of samples; its
    // filter bytes, deflate's block headers and the chunk headers stay far
    // below the 8 MiB more allowed.
    {".png", 136 * kMiB},
};
// Any other file (one only on disk, say) is bounded as text is.
constexpr std::uint64_t kOtherOverrideBytes = 16 * kMiB;

std::uint64_t overrideBound(const String& path) {
    const std::string_view text(path.c_str(), path.length());
    for (const OverrideKind& kind : kOverrideKinds)
        if (text.size() >= kind.extension.size() &&
            text.substr(text.size() - kind.extension.size()) == kind.extension)
            return kind.maxBytes;
    return kOtherOverrideBytes;
}

struct DiskFile {
    std::vector<std::uint8_t> bytes;
    std::int32_t modificationTime = 0;
};

// A missing modification time is 0 and does not fail the read. The file is
// opened without waiting and only when regular (Util::File): a FIFO under an
// override name must not hold the user-interface thread.
std::optional<DiskFile> readWholeFile(const String& diskPath, std::uint64_t maxBytes) {
    // The size handed to callers is 32-bit.
    maxBytes = std::min<std::uint64_t>(maxBytes, std::numeric_limits<std::uint32_t>::max());
    File file(diskPath);
    if (!file.open(File::Read).ok())
        return std::nullopt;
    const checked_value<std::uint64_t> remaining = file.bytesRemaining();
    if (!remaining.valid || remaining.value > maxBytes)
        return std::nullopt;
    DiskFile result;
    result.bytes.resize(static_cast<std::size_t>(remaining.value));
    if (!result.bytes.empty() && !file.read(result.bytes).ok())
        return std::nullopt;
    const Result<std::uint32_t> time = modificationTimeOf(file.modificationTime());
    result.modificationTime = time.ok() ? static_cast<std::int32_t>(time.value()) : 0;
    return result;
}

std::int32_t currentModificationTime(const String& diskPath) {
    File file(diskPath);
    if (!file.open(File::Read).ok())
        return 0;
    const Result<std::uint32_t> time = modificationTimeOf(file.modificationTime());
    return time.ok() ? static_cast<std::int32_t>(time.value()) : 0;
}

// An empty file counts as none, so the archived file shows through.
std::optional<ResourceArchive::Bytes> yield(const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty())
        return std::nullopt;
    return ResourceArchive::Bytes{bytes.data(), static_cast<std::uint32_t>(bytes.size())};
}

} // namespace

String ResourceArchive::Settings::overrideFolder() const {
    std::lock_guard lock(m_mutex);
    return m_overrideFolder;
}

bool ResourceArchive::Settings::overrideEnabled() const {
    std::lock_guard lock(m_mutex);
    return m_overrideEnabled;
}

ResourceArchive& ResourceArchive::instance() {
    static ResourceArchive archive;
    return archive;
}

ResourceArchive::ResourceArchive()
    : m_settings(std::make_unique<Settings>()) {}

bool ResourceArchive::load(const void* addressInModule, const String& name) {
    if (m_data.load(std::memory_order_acquire))
        return true;
    std::lock_guard lock(m_loadMutex);
    if (m_data.load(std::memory_order_acquire))
        return true;
    const std::optional<Platform::EmbeddedResource> resource =
        Platform::findEmbeddedResource(addressInModule, name.toStdString());
    if (!resource || !resource->data)
        return false;
    std::optional<Directory> directory = parseDirectory(resource->data, resource->size);
    if (!directory)
        return false;
    m_directory = std::move(*directory);
    m_data.store(resource->data, std::memory_order_release);
    return true;
}

std::optional<ResourceArchive::Directory> ResourceArchive::parseDirectory(const std::uint8_t* data,
                                                                          std::size_t size) {
    if (!data)
        return std::nullopt;
    Directory directory;
    std::size_t position = 0;
    for (;;) {
        if (position >= size)
            return std::nullopt;
        if (data[position] == 0)
            return directory;
        const void* terminator = std::memchr(data + position, 0, size - position);
        if (!terminator)
            return std::nullopt;
        const std::size_t pathEnd =
            static_cast<std::size_t>(static_cast<const std::uint8_t*>(terminator) - data);
        const std::size_t fields = pathEnd + 1;
        if (size - fields < 8)
            return std::nullopt;
        const Entry entry{littleEndian32(data + fields), littleEndian32(data + fields + 4)};
        if (static_cast<std::uint64_t>(entry.offset) + entry.size > size)
            return std::nullopt;
        directory.insert_or_assign(
            String(std::string(reinterpret_cast<const char*>(data + position), pathEnd - position)), entry);
        position = fields + 8;
    }
}

bool ResourceArchive::isResourceName(const String& path) {
    const std::string_view text(path.c_str(), path.length());
    if (text.empty() || text.front() == '/' || text.find('\0') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('/', start);
        if (text.substr(start, end - start) == "..")
            return false;
        if (end == std::string_view::npos)
            return true;
        start = end + 1;
    }
}

ResourceArchive::Bytes ResourceArchive::find(const String& path) {
    if (!isResourceName(path))
        return {};
    if (const std::optional<Bytes> onDisk = findOnDisk(path))
        return *onDisk;
    return findInArchive(path).value_or(Bytes{});
}

ResourceArchive::Bytes ResourceArchive::findArchived(const String& path) const {
    if (!isResourceName(path))
        return {};
    return findInArchive(path).value_or(Bytes{});
}

bool ResourceArchive::get(const String& path, const std::uint8_t*& data, std::uint32_t& size) {
    const Bytes found = find(path);
    data = found.data;
    size = found.size;
    return found.data != nullptr;
}

std::vector<String> ResourceArchive::paths() const {
    std::vector<String> result;
    if (!m_data.load(std::memory_order_acquire))
        return result;
    result.reserve(m_directory.size());
    for (const auto& entry : m_directory)
        result.push_back(entry.first);
    return result;
}

void ResourceArchive::setSettings(const String& folder, bool enabled) {
    std::lock_guard lock(m_settings->m_mutex);
    m_settings->m_overrideFolder = folder;
    m_settings->m_overrideEnabled = enabled;
}

std::optional<ResourceArchive::Bytes> ResourceArchive::findInArchive(const String& path) const {
    const std::uint8_t* data = m_data.load(std::memory_order_acquire);
    if (!data)
        return std::nullopt;
    const auto entry = m_directory.find(PathOrder::view(path));
    if (entry == m_directory.end())
        return std::nullopt;
    return Bytes{data + entry->second.offset, entry->second.size};
}

std::optional<ResourceArchive::Bytes> ResourceArchive::findOnDisk(const String& path) {
    Settings& settings = *m_settings;
    std::lock_guard lock(settings.m_mutex);
    if (!settings.m_overrideEnabled || !Path::isDirectory(settings.m_overrideFolder))
        return std::nullopt;
    const String diskPath = Path::join(settings.m_overrideFolder, path);

    const auto cached = settings.m_diskCache.find(PathOrder::view(path));
    if (cached == settings.m_diskCache.end()) {
        if (!File(diskPath).exists())
            return std::nullopt;
        std::optional<DiskFile> file = readWholeFile(diskPath, overrideBound(path));
        if (!file)
            return std::nullopt;
        Settings::Versions& versions = settings.m_diskCache[path];
        return yield(versions.emplace(file->modificationTime, std::move(file->bytes)).first->second);
    }

    Settings::Versions& versions = cached->second;
    const auto version = versions.find(currentModificationTime(diskPath));
    if (version != versions.end())
        return yield(version->second);
    std::optional<DiskFile> file = readWholeFile(diskPath, overrideBound(path));
    if (!file)
        return std::nullopt;
    // A version already kept under that time stays as it is: callers may
    // still hold pointers into it.
    return yield(versions.try_emplace(file->modificationTime, std::move(file->bytes)).first->second);
}

} // namespace Util
