#include "Canvas/UI/StringMeasurementCache.h"

#include "kvbase/util/ByteStream.h"
#include "kvbase/util/DataStreamIO.h"
#include "kvbase/util/ExceptionBase.h"
#include "kvbase/util/File.h"
#include "kvbase/util/Path.h"
#include "platform/PrivateFolders.h"
#include "platform/RegularFile.h"
#include "platform/WriteBehind.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace UI {

namespace {

// The most of the file that is read: far more than a saved cache holds (the
// save trims it to its file limit), so that only a file that is no cache of
// ours is cut short, and read as far as it goes, like a damaged one.
constexpr std::size_t kMostBytesRead = 16u << 20;

// The cache file's bytes, up to kMostBytesRead; nothing when it cannot be
// read. A save of this process's that is not on disk yet is what it holds.
// Only the plug-in's own file is read, through the user's own links at the
// name as the save writes it: another link there, or a file another user
// placed or may change, is not, as the save never leaves one.
std::optional<std::vector<std::uint8_t>> readCacheFile(const std::string& path) {
    if (const std::optional<std::string> saved = Platform::contentWrittenBehind(path)) {
        const std::size_t kept = std::min(saved->size(), kMostBytesRead);
        return std::vector<std::uint8_t>(saved->begin(), saved->begin() + static_cast<std::ptrdiff_t>(kept));
    }
    Platform::RegularFile file = Platform::RegularFile::openForReading(
        path, Platform::RegularFile::kAnySize, Platform::RegularFile::Origin::PluginsOwn);
    if (!file.isOpen())
        return std::nullopt;
    std::vector<std::uint8_t> bytes(
        std::min<std::size_t>(static_cast<std::size_t>(file.size()), kMostBytesRead));
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = ::read(file.descriptor(), bytes.data() + filled, bytes.size() - filled);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        filled += static_cast<std::size_t>(n);
    }
    bytes.resize(filled);
    return bytes;
}

// The low 32 bits of the file's modification time in seconds; nothing when
// it cannot be read.
checked_value<std::uint32_t> fileStamp(const String& path) {
    const Util::Result<Util::File::Times> times = Util::File(path).modificationTime();
    if (!times.ok())
        return {};
    return times.value().lastModification;
}

String extractString(Util::DataStream& stream) {
    String text;
    stream.extract(text);
    return text;
}

} // namespace

bool StringMeasurementCache::KeyOrder::operator()(const Key& a, const Key& b) const {
    if (!(a.text == b.text))
        return b.text < a.text;
    const FontSpec& x = a.spec;
    const FontSpec& y = b.spec;
    if (x.faceIndex.valid != y.faceIndex.valid)
        return x.faceIndex.valid;
    if (x.faceIndex.valid && x.faceIndex.value != y.faceIndex.value)
        return x.faceIndex.value > y.faceIndex.value;
    if (a.scale != b.scale)
        return a.scale > b.scale;
    if (!(x.face == y.face))
        return x.face < y.face;
    if (x.size != y.size)
        return x.size < y.size;
    if (x.systemRenderer != y.systemRenderer)
        return x.systemRenderer < y.systemRenderer;
    if (x.smoothing != y.smoothing)
        return x.smoothing < y.smoothing;
    if (x.antialiasMode != y.antialiasMode)
        return x.antialiasMode < y.antialiasMode;
    const bool xs[] = {x.forceAutohint, x.extraFlag, x.bold, x.italic, x.underline};
    const bool ys[] = {y.forceAutohint, y.extraFlag, y.bold, y.italic, y.underline};
    for (std::size_t i = 0; i < std::size(xs); ++i)
        if (xs[i] != ys[i])
            return !xs[i];
    return false;
}

StringMeasurementCache::StringMeasurementCache() = default;

StringMeasurementCache::StringMeasurementCache(const String& folder)
    : m_folder(folder)
    , m_persistent(1) {
    load();
}

checked_value<std::uint32_t> StringMeasurementCache::lookup(const String& text, const FontSpec& spec,
                                                            float scale) {
    const auto it = m_entries.find(Key{text, spec, scale});
    if (it == m_entries.end())
        return {};
    ++it->second.hits;
    return it->second.width;
}

void StringMeasurementCache::insert(const String& text, const FontSpec& spec, float scale,
                                    std::uint32_t width) {
    const String nativePath = Util::Path::toNative(spec.path);
    if (text.isEmpty() || (nativePath.isEmpty() && spec.systemRenderer != 1))
        return;
    Key key{text, spec, scale};
    const auto existing = m_entries.find(key);
    if (existing != m_entries.end()) {
        ++existing->second.hits;
        return;
    }
    if (!spec.path.isNull() && !m_fontFiles.count(nativePath))
        m_fontFiles.emplace(nativePath, fileStamp(nativePath).valueOr(0));
    m_entries.emplace(std::move(key), Value{width, 0});
    trim(m_memoryLimitKiB * 1024, m_memoryLimitKiB * 1024 / 2);
}

void StringMeasurementCache::trim(std::uint32_t thresholdBytes, std::uint32_t amountBytes) {
    if (amountBytes > thresholdBytes || std::uint64_t(m_entries.size()) * kEntryBytes <= thresholdBytes)
        return;
    const std::size_t count = amountBytes / kEntryBytes;
    if (m_entries.size() < count)
        return;
    std::vector<std::map<Key, Value, KeyOrder>::iterator> byScore;
    byScore.reserve(m_entries.size());
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        byScore.push_back(it);
    // Unsigned 32-bit arithmetic: a score may wrap, as the file's readers
    // have always computed it.
    const auto score = [](const Value& v) {
        return std::uint32_t((v.width + 1u) * v.hits);
    };
    std::stable_sort(byScore.begin(), byScore.end(),
                     [&](const auto& a, const auto& b) { return score(a->second) < score(b->second); });
    for (std::size_t i = 0; i < count; ++i)
        m_entries.erase(byScore[i]);
}

void StringMeasurementCache::load() {
    if (!m_persistent)
        return;
    const String folder = Util::Path::asDirectory(m_folder);
    if (folder.isNull() || !Util::Path::isDirectory(folder))
        return;
    try {
        std::optional<std::vector<std::uint8_t>> bytes =
            readCacheFile(Util::Path::toNative(folder + kFileName).toStdString());
        if (!bytes)
            return;
        Util::ByteStream stream(std::move(*bytes));
        stream.setByteOrder(Util::DataStream::LittleEndian);
        readFrom(stream);
    } catch (const ::Exception::Base&) {
        // A short or damaged file: what was read so far stays.
    } catch (const std::bad_alloc&) {
    }
}

void StringMeasurementCache::readFrom(Util::DataStream& stream) {
    if (stream.extractULong() != kMagic || stream.extractULong() != kVersion)
        return;
    m_fontFiles.clear();
    const std::uint32_t fontCount = stream.extractULong();
    // Every entry names at most one font file: a longer list is damage.
    if (fontCount > maxEntries())
        return;
    for (std::uint32_t i = 0; i < fontCount; ++i) {
        const String path = extractString(stream);
        const std::uint32_t stamp = stream.extractULong();
        m_fontFiles.emplace(path, stamp);
    }
    for (const auto& [path, stamp] : m_fontFiles) {
        const checked_value<std::uint32_t> now = fileStamp(path);
        if (!now.valid || now.value != stamp) {
            m_fontFiles.clear();
            return;
        }
    }
    // Read one record at a time, up to the stated count, the memory bound or
    // the first fault: nothing is set aside for the count itself.
    const std::uint32_t entryCount = stream.extractULong();
    for (std::uint32_t i = 0; i < entryCount && m_entries.size() < maxEntries(); ++i) {
        Key key{extractString(stream), FontSpec(String(), 12.0f, 0), 0.0f};
        key.scale = stream.extractFloat();
        FontSpec& spec = key.spec;
        if (stream.extractBool())
            spec.faceIndex = stream.extractULong();
        spec.face = extractString(stream);
        spec.fallbackFace = extractString(stream);
        spec.size = stream.extractFloat();
        spec.systemRenderer = stream.extractLong();
        spec.smoothing = stream.extractLong();
        spec.antialiasMode = stream.extractLong();
        spec.forceAutohint = stream.extractBool();
        spec.extraFlag = stream.extractBool();
        spec.bold = stream.extractBool();
        spec.italic = stream.extractBool();
        spec.underline = stream.extractBool();
        const std::uint32_t width = stream.extractULong();
        m_entries.emplace(std::move(key), Value{width, 0});
    }
}

void StringMeasurementCache::save() {
    if (!m_persistent)
        return;
    trim(m_fileLimitKiB * 1024, m_fileLimitKiB * 1024);
    const String folder = Util::Path::asDirectory(m_folder);
    if (folder.isNull())
        return;
    // The cache holds the paths of the user's files: a folder made for it is
    // the user's alone.
    if (!Util::Path::isDirectory(folder) &&
        !Platform::makePrivateFolder(Util::Path::toNative(folder).toStdString(), ""))
        return;
    try {
        Util::ByteStream stream;
        stream.setByteOrder(Util::DataStream::LittleEndian);
        stream.setStringLengthPrefix(true);
        writeTo(stream);
        // The plug-in's own file, private (it names the files the user
        // picked), and replaced whole: a link another user planted at its
        // name is replaced, never written through. Written behind the
        // editor's close, which must not wait for the disk.
        const std::vector<std::uint8_t>& bytes = stream.bytes();
        Platform::replaceFileBehind(Util::Path::toNative(folder + kFileName).toStdString(),
                                    std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } catch (const ::Exception::Base&) {
        // Nothing is written: the file keeps the previous cache.
    } catch (const std::exception&) {
    }
}

void StringMeasurementCache::writeTo(Util::DataStream& stream) const {
    stream.insertULong(kMagic);
    stream.insertULong(kVersion);
    stream.insertULong(std::uint32_t(m_fontFiles.size()));
    for (const auto& [path, stamp] : m_fontFiles) {
        stream.insert(path);
        stream.insertULong(stamp);
    }
    stream.insertULong(std::uint32_t(m_entries.size()));
    for (const auto& [key, value] : m_entries) {
        const FontSpec& spec = key.spec;
        stream.insert(key.text);
        stream.insert(key.scale);
        stream.insert(spec.faceIndex.valid);
        if (spec.faceIndex.valid)
            stream.insertULong(spec.faceIndex.value);
        stream.insert(spec.face);
        stream.insert(spec.fallbackFace);
        stream.insert(spec.size);
        stream.insertLong(spec.systemRenderer);
        stream.insertLong(spec.smoothing);
        stream.insertLong(spec.antialiasMode);
        stream.insert(spec.forceAutohint);
        stream.insert(spec.extraFlag);
        stream.insert(spec.bold);
        stream.insert(spec.italic);
        stream.insert(spec.underline);
        stream.insertULong(value.width);
    }
}

} // namespace UI
