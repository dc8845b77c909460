#include "plugincore/PluginStateBlob.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace PluginStateBlob {

namespace {

constexpr std::uint64_t kMaximumExpansion = 1032;
constexpr std::uint64_t kExpansionSlack = 1024;

void storeLittleEndian32(std::uint32_t value, std::uint8_t* out) {
    out[0] = static_cast<std::uint8_t>(value);
    out[1] = static_cast<std::uint8_t>(value >> 8);
    out[2] = static_cast<std::uint8_t>(value >> 16);
    out[3] = static_cast<std::uint8_t>(value >> 24);
}

std::uint32_t loadLittleEndian32(const std::uint8_t* in) {
    return static_cast<std::uint32_t>(in[0]) | (static_cast<std::uint32_t>(in[1]) << 8) |
           (static_cast<std::uint32_t>(in[2]) << 16) | (static_cast<std::uint32_t>(in[3]) << 24);
}

} // namespace

std::size_t compressionBound(std::size_t textLength) {
    const std::size_t classic = textLength + textLength / 4096 + textLength / 16384 + 11;
    return std::max<std::size_t>(classic, ::compressBound(static_cast<uLong>(textLength)));
}

std::vector<std::uint8_t> compressText(const std::string& text) {
    try {
        std::vector<std::uint8_t> out(compressionBound(text.size()));
        uLongf produced = static_cast<uLongf>(out.size());
        const int result = ::compress2(out.data(), &produced, reinterpret_cast<const Bytef*>(text.data()),
                                       static_cast<uLong>(text.size()), Z_DEFAULT_COMPRESSION);
        if (result != Z_OK)
            return {};
        out.resize(produced);
        return out;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

std::uint32_t blobSize(const std::string& text) {
    if (text.size() > std::numeric_limits<std::uint32_t>::max())
        return 0;
    const std::vector<std::uint8_t> compressed = compressText(text);
    if (compressed.empty() || compressed.size() > std::numeric_limits<std::uint32_t>::max() - kHeaderSize)
        return 0;
    return static_cast<std::uint32_t>(kHeaderSize + compressed.size());
}

bool writeCompressed(std::size_t textLength, const std::vector<std::uint8_t>& compressed, std::int64_t size,
                     std::uint8_t* bytes) {
    if (bytes == nullptr || size < static_cast<std::int64_t>(kHeaderSize) ||
        textLength > std::numeric_limits<std::uint32_t>::max())
        return false;
    // A failed compression would otherwise fit a 4-byte buffer and hand the
    // host a blob without a stream.
    if (compressed.empty() || static_cast<std::uint64_t>(size) != kHeaderSize + compressed.size())
        return false;
    storeLittleEndian32(static_cast<std::uint32_t>(textLength), bytes);
    std::memcpy(bytes + kHeaderSize, compressed.data(), compressed.size());
    return true;
}

bool writeBlob(const std::string& text, std::int64_t size, std::uint8_t* bytes) {
    if (bytes == nullptr || size < static_cast<std::int64_t>(kHeaderSize) ||
        text.size() > std::numeric_limits<std::uint32_t>::max())
        return false;
    return writeCompressed(text.size(), compressText(text), size, bytes);
}

std::vector<std::uint8_t> makeBlob(const std::string& text) {
    const std::uint32_t size = blobSize(text);
    if (size == 0)
        return {};
    std::vector<std::uint8_t> blob(size);
    if (!writeBlob(text, size, blob.data()))
        return {};
    return blob;
}

std::uint64_t maximumTextLength(std::int64_t blobSize) {
    if (blobSize < static_cast<std::int64_t>(kHeaderSize))
        return 0;
    return (static_cast<std::uint64_t>(blobSize) - kHeaderSize) * kMaximumExpansion + kExpansionSlack;
}

ReadStatus readBlob(std::int64_t size, const std::uint8_t* bytes, std::vector<std::uint8_t>& text) {
    text.clear();
    if (bytes == nullptr || size < static_cast<std::int64_t>(kHeaderSize))
        return ReadStatus::TooShort;
    const std::uint32_t recorded = loadLittleEndian32(bytes);
    if (recorded > maximumTextLength(size))
        return ReadStatus::LengthImplausible;

    std::vector<std::uint8_t> buffer;
    try {
        buffer.resize(recorded);
    } catch (const std::bad_alloc&) {
        return ReadStatus::LengthImplausible;
    }
    uLongf produced = static_cast<uLongf>(recorded);
    uLong consumed = static_cast<uLong>(size - static_cast<std::int64_t>(kHeaderSize));
    // uncompress2 reads no further than it is told; a zero-length buffer gets
    // zlib's own one-byte scratch, so an empty text still checks the stream.
    const int result = ::uncompress2(buffer.data(), &produced, bytes + kHeaderSize, &consumed);
    if (result != Z_OK)
        return ReadStatus::Damaged;
    if (produced != recorded)
        return ReadStatus::LengthMismatch;
    text = std::move(buffer);
    return ReadStatus::Ok;
}

} // namespace PluginStateBlob
