#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The plug-in state as the host stores it: a little-endian uint32 holding the
// byte length of the state's JSON text (no terminator counted), followed by
// that text compressed with zlib at the default level. Nothing follows the
// zlib stream.
//
// The functions keep no state; any thread may call them. The reader trusts
// nothing of the blob: a length word no zlib stream of the blob's size could
// expand to, or one past kMaximumTextLength, is refused before any buffer is
// allocated; inflating stops one byte past the recorded length; and a stream
// that does not expand to exactly the recorded length gives no text at all.
namespace PluginStateBlob {

inline constexpr std::size_t kHeaderSize = 4;
// The longest state text a blob may carry. A real state is about a kilobyte;
// without a cap a blob of a few kilobytes could inflate to a thousand times
// its size and keep the restore, and the lock it runs under, busy for
// seconds.
inline constexpr std::uint64_t kMaximumTextLength = 4u * 1024u * 1024u;

// The size of the output buffer the compression gets for a text of this
// length: the linked zlib's own bound, never below the classic
// n + n/4096 + n/16384 + 11.
std::size_t compressionBound(std::size_t textLength);

// The zlib stream of the text; empty when zlib fails (which it only does for
// want of memory).
std::vector<std::uint8_t> compressText(const std::string& text);

// The blob's whole size (4 plus the compressed size); 0 when the text cannot
// be compressed or its length does not fit the 32-bit length word.
std::uint32_t blobSize(const std::string& text);

// Writes the blob of the text into bytes when its size is exactly size;
// otherwise (or when the text cannot be made into a blob) writes nothing and
// answers false.
bool writeBlob(const std::string& text, std::int64_t size, std::uint8_t* bytes);

// As writeBlob, for a text of textLength bytes that is already compressed;
// an empty stream is refused, since no zlib stream is empty.
bool writeCompressed(std::size_t textLength, const std::vector<std::uint8_t>& compressed, std::int64_t size,
                     std::uint8_t* bytes);

// The whole blob as a vector; empty when the text cannot be made into one.
std::vector<std::uint8_t> makeBlob(const std::string& text);

// The largest text length a blob of this many bytes can carry: deflate
// expands at most 1032 to 1; the 1024 bytes of slack cover the stream's
// header and trailer on tiny blobs. Never above kMaximumTextLength.
std::uint64_t maximumTextLength(std::int64_t blobSize);

enum class ReadStatus {
    Ok,
    // A null bytes pointer, or fewer than the 4 bytes of the length word.
    TooShort,
    // The length word asks for more than the blob could hold, or for more
    // than kMaximumTextLength.
    LengthImplausible,
    // zlib refused the stream (damage, or more text than the length word says).
    Damaged,
    // The stream ended before the recorded length was reached.
    LengthMismatch
};

// The uncompressed JSON text of a blob; text is emptied first and stays
// empty unless the answer is Ok.
ReadStatus readBlob(std::int64_t size, const std::uint8_t* bytes, std::vector<std::uint8_t>& text);

} // namespace PluginStateBlob
