/*
 * Turns a text into a byte blob (a length word, then a zlib stream) and back. Writing takes two
 * passes: blobSize compresses the text to learn the size, then writeBlob compresses it again and
 * passes the stream to writeCompressed, which checks the size and copies. Both passes must give
 * the same stream length, so they share compressText. Reading first holds the length word against
 * maximumTextLength, then inflates in steps and compares the output with that word.
 */
#include "plugincore/PluginStateBlob.h"

#include "kvbase/util/ScopeExit.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace PluginStateBlob {

namespace {

constexpr std::uint64_t kMaximumExpansion = 1032;
constexpr std::uint64_t kExpansionSlack = 1024;

// Shifting rather than copying the integer keeps the byte order the same on any machine:
// 0x00000401 is stored as 01 04 00 00.
void storeLittleEndian32(std::uint32_t value, std::uint8_t* out) {
    out[0] = static_cast<std::uint8_t>(value);
    out[1] = static_cast<std::uint8_t>(value >> 8);
    out[2] = static_cast<std::uint8_t>(value >> 16);
    out[3] = static_cast<std::uint8_t>(value >> 24);
}

// Each byte is widened before its shift; a byte of 0x80 or more shifted by 24 as a plain int would
// run into the sign bit.
std::uint32_t loadLittleEndian32(const std::uint8_t* in) {
    return static_cast<std::uint32_t>(in[0]) | (static_cast<std::uint32_t>(in[1]) << 8) |
           (static_cast<std::uint32_t>(in[2]) << 16) | (static_cast<std::uint32_t>(in[3]) << 24);
}

} // namespace

std::size_t compressionBound(std::size_t textLength) {
    // For 4096 bytes of text this gives 4096 + 1 + 0 + 11 = 4108.
    const std::size_t classic = textLength + textLength / 4096 + textLength / 16384 + 11;
    return std::max<std::size_t>(classic, ::compressBound(static_cast<uLong>(textLength)));
}

std::vector<std::uint8_t> compressText(const std::string& text) {
    try {
        std::vector<std::uint8_t> out(compressionBound(text.size()));
        // Goes into compress2 as the room available and comes back as the stream's real length, to
        // which the vector is then cut.
        uLongf produced = static_cast<uLongf>(out.size());
        const int result = ::compress2(out.data(), &produced, reinterpret_cast<const Bytef*>(text.data()),
                                       static_cast<uLong>(text.size()), Z_DEFAULT_COMPRESSION);
        // Even an empty text compresses to a few bytes of header and trailer, so an empty vector
        // can stand for failure alone.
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
    // The sign of size is settled here, before the cast to unsigned below could turn a negative
    // size into a huge one.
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

// The arguments are checked before compressing, so that a call bound to fail does not pay for the
// compression.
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
    const std::uint64_t streamBytes = static_cast<std::uint64_t>(blobSize) - kHeaderSize;
    // Leaving early also keeps the multiplication below small enough for 64 bits.
    if (streamBytes >= kMaximumTextLength)
        return kMaximumTextLength;
    // A blob of 104 bytes has 100 stream bytes and may claim 100 * 1032 + 1024 = 104224 bytes of
    // text. From 4064 stream bytes on, the cap decides.
    return std::min(streamBytes * kMaximumExpansion + kExpansionSlack, kMaximumTextLength);
}

ReadStatus readBlob(std::int64_t size, const std::uint8_t* bytes, std::vector<std::uint8_t>& text) {
    text.clear();
    if (bytes == nullptr || size < static_cast<std::int64_t>(kHeaderSize))
        return ReadStatus::TooShort;
    const std::uint32_t recorded = loadLittleEndian32(bytes);
    if (recorded > maximumTextLength(size))
        return ReadStatus::LengthImplausible;

    // The buffer grows only as real output arrives, so a length word that
    // lies costs no more memory than the stream actually inflates to. One
    // byte beyond the recorded length tells a longer text from an exact one.
    const std::uint64_t limit = std::uint64_t(recorded) + 1;
    z_stream stream{};
    if (::inflateInit(&stream) != Z_OK)
        return ReadStatus::Damaged;
    Util::ScopeExit streamEnd([&stream] { ::inflateEnd(&stream); });

    std::vector<std::uint8_t> buffer;
    std::uint64_t produced = 0;
    const std::uint8_t* input = bytes + kHeaderSize;
    std::uint64_t inputLeft = static_cast<std::uint64_t>(size) - kHeaderSize;
    int result = Z_OK;
    while (result != Z_STREAM_END) {
        if (produced == buffer.size()) {
            if (buffer.size() >= limit)
                return ReadStatus::Damaged; // more text than recorded
            // With a recorded length of 100000 the buffer is first 65536 bytes, then 100001, not
            // 131072, because limit holds it. A recorded length of 0 still gets one byte.
            const std::uint64_t grown =
                std::min<std::uint64_t>(limit, std::max<std::uint64_t>(64 * 1024, buffer.size() * 2));
            try {
                buffer.resize(grown);
            } catch (const std::bad_alloc&) {
                return ReadStatus::LengthImplausible;
            }
        }
        if (stream.avail_in == 0 && inputLeft > 0) {
            const uInt chunk =
                static_cast<uInt>(std::min<std::uint64_t>(inputLeft, std::numeric_limits<uInt>::max()));
            stream.next_in = const_cast<Bytef*>(input);
            stream.avail_in = chunk;
            input += chunk;
            inputLeft -= chunk;
        }
        const std::uint64_t room =
            std::min<std::uint64_t>(buffer.size() - produced, std::numeric_limits<uInt>::max());
        // Set anew each round, since the resize above may have moved the buffer.
        stream.next_out = buffer.data() + produced;
        stream.avail_out = static_cast<uInt>(room);
        const uInt inputBefore = stream.avail_in;
        result = ::inflate(&stream, Z_NO_FLUSH);
        produced += room - stream.avail_out;
        // Z_BUF_ERROR only means that no progress was made. It is final when there was no input
        // before the call and none is left to feed.
        if (result == Z_BUF_ERROR && stream.avail_in == 0 && inputLeft == 0 && inputBefore == 0)
            return ReadStatus::Damaged; // the stream ends early
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
            return ReadStatus::Damaged;
        // Free room in the output shows that inflate stopped for want of input. With the output
        // full, more text may still be waiting inside zlib, so the loop goes on.
        if (result == Z_OK && stream.avail_in == 0 && inputLeft == 0 && stream.avail_out != 0)
            return ReadStatus::Damaged; // all input used, no end of stream
    }
    // Reached when the stream ends just as it fills the one extra byte; a longer text is caught at
    // the top of the loop.
    if (produced > recorded)
        return ReadStatus::Damaged;
    if (produced != recorded)
        return ReadStatus::LengthMismatch;
    buffer.resize(produced);
    text = std::move(buffer);
    return ReadStatus::Ok;
}

} // namespace PluginStateBlob
