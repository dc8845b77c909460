#pragma once

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>

namespace Platform {

// A regular file open for reading: the way to open any file that a folder or
// a setting names (the resource override folder, the install folder's fonts,
// the automation library, the measurement cache). Such a name may lead to a
// FIFO, a socket or a device. Opened the ordinary way, a FIFO waits for a
// writer for good, on whatever thread asked (mostly the user-interface
// thread), and a device may never end. So the file is opened without waiting
// and kept only when it turns out to be a regular file; the descriptor then
// waits as usual again (reads of a regular file never wait for a writer).
//
// Owns its descriptor (close-on-exec) and closes it with the object. Any
// thread; one object is used by one thread at a time.
class RegularFile {
public:
    static constexpr std::int64_t kAnySize = std::numeric_limits<std::int64_t>::max();

    RegularFile() noexcept = default;
    ~RegularFile();
    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    // Opens the file at the path (links followed) for reading. Closed, with
    // errno telling why, when it cannot be opened, when it is a folder
    // (EISDIR) or anything else that is no regular file (EINVAL), or when it
    // holds more than maxBytes (EFBIG): a caller that would read the file
    // whole names its bound here, before any memory is spent on it.
    static RegularFile openForReading(const std::string& path, std::int64_t maxBytes = kAnySize) noexcept;

    // Opens the file at the path (links followed) for writing, created when
    // missing (0666 before the umask) and emptied: the way to open a file a
    // person named (an export, a screenshot), where a FIFO would hold open(2)
    // until a reader came and a device would take bytes meant for a file.
    // Closed, with errno telling why, when it cannot be opened, when it is a
    // folder (EISDIR) or anything else that is no regular file (EINVAL, a
    // FIFO with or without a reader among them); such a file is left as it
    // was.
    static RegularFile openForWriting(const std::string& path) noexcept;

    // The whole of bytes as the new content of the file at the path
    // (openForWriting), a short write and a failed close counting as
    // failures. 0 when written, else the errno of the failure.
    static int writeWhole(const std::string& path, std::string_view bytes) noexcept;

    // A person's words for a failure of the calls above: EINVAL and EISDIR
    // in their meaning here, anything else as the C library says it.
    static std::string failureText(int code);

    bool isOpen() const noexcept { return m_descriptor >= 0; }
    int descriptor() const noexcept { return m_descriptor; }
    // The size when it was opened; 0 while closed.
    std::int64_t size() const noexcept { return m_size; }
    // Hands the descriptor to the caller (a stream that closes it, say) and
    // leaves this object closed; -1 when it was closed.
    int release() noexcept;
    // Hands the descriptor to a buffered stream opened in the mode ("wb",
    // say) and leaves this object closed; null, with the file closed too,
    // when the stream cannot be made or this object was closed.
    std::FILE* releaseToStream(const char* mode) noexcept;

private:
    RegularFile(int descriptor, std::int64_t size) noexcept;
    void close() noexcept;

    int m_descriptor = -1;
    std::int64_t m_size = 0;
};

} // namespace Platform
