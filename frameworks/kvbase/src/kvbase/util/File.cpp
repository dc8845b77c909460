/*
 * Implements a file object over a buffered C stream, turning failures into FileError values with a
 * code, the native path and, where a system call failed, errno. open() translates the mode bits
 * into platform flags and a stream mode. The transfer, seek and position methods then work on that
 * stream until close() drops it. readRemaining() builds on bytesRemaining(), which in turn
 * combines size() and position(). The existence, access and time queries go by the path and need
 * no open stream.
 */
#include "kvbase/util/File.h"

#include "kvbase/util/Path.h"
#include "platform/BufferedFile.h"

#include <cerrno>
#include <limits>

namespace Util {

namespace {

// Both members describe the same open, so a change to one in any branch of translateMode() needs
// the matching change to the other.
struct OpenRequest {
    Platform::FileOpenFlags flags;
    std::string streamMode;
};

// Sorts the bits into write only, read only and both. A mode with no write bit counts as reading,
// even 0 or Truncate alone. Write without Append empties the file whether or not Truncate is set.
OpenRequest translateMode(unsigned int mode) {
    const bool readBits = (mode & (File::Read | File::ReadWrite)) != 0;
    const bool writeBits = (mode & (File::Write | File::ReadWrite | File::Append)) != 0;
    const bool append = (mode & File::Append) != 0;

    OpenRequest request;
    Platform::FileOpenFlags& flags = request.flags;
    if (!readBits && writeBits) {
        flags.write = true;
        flags.create = true;
        if (append) {
            flags.append = true;
            request.streamMode = "a";
        } else {
            flags.truncate = true;
            request.streamMode = "w";
        }
    } else if (!writeBits) {
        flags.read = true;
        request.streamMode = "r";
    } else {
        flags.read = true;
        flags.write = true;
        // ReadWrite without Read lands here even when Append is set, so 0x18 gives "w+" and
        // empties the file. Read with Write (0x06) falls through to "r+", which keeps the contents
        // and does not ask for a missing file to be created; Read with Append (0x12) gives "a+".
        if ((mode & File::Truncate) != 0 || (mode & File::Read) == 0) {
            flags.create = true;
            flags.truncate = true;
            request.streamMode = "w+";
        } else if (append) {
            flags.create = true;
            flags.append = true;
            request.streamMode = "a+";
        } else {
            request.streamMode = "r+";
        }
    }
    if ((mode & File::Text) == 0)
        request.streamMode += "b";
    if ((mode & File::NewOnly) != 0)
        flags.exclusive = true;
    flags.pluginsOwn = (mode & File::PluginsOwn) != 0;
    return request;
}

// Leaving out systemCode marks an error that no errno explains.
FileError error(int code, const char* format, const String& path, checked_value<int> systemCode = {}) {
    return FileError(code, format, path, systemCode, FileError::PathForm::Native);
}

} // namespace

File::File(String path)
    : m_path(std::move(path)) {}

File::~File() {
    static_cast<void>(close());
}

std::string File::nativePath() const {
    return Path::toNative(m_path).toStdString();
}

Result<> File::open(unsigned int mode) {
    // Opening over an open stream would leak it and its descriptor.
    if (m_open) {
        Result<> closed = close();
        if (!closed.ok())
            return closed;
    }

    const OpenRequest request = translateMode(mode);
    // Cleared so that a value left by some earlier call cannot be reported as the reason for this
    // failure.
    errno = 0;
    std::FILE* stream = Platform::openBufferedFile(nativePath(), request.flags, request.streamMode.c_str());
    if (stream == nullptr)
        return error(2, "Error opening file", m_path, errno);

    m_stream = stream;
    m_mode = mode;
    m_open = true;
    return {};
}

Result<> File::close() {
    if (!m_open)
        return {};
    std::FILE* stream = m_stream;
    // The members are reset before fclose because the stream is unusable afterwards even when
    // fclose fails. The object then counts as closed in either case, and the destructor cannot
    // close the same stream twice.
    m_stream = nullptr;
    m_mode = 0;
    m_open = false;
    errno = 0;
    // fclose flushes what is still buffered, so an earlier write that seemed to succeed may fail
    // only here, for example on a full disk.
    if (std::fclose(stream) != 0)
        return error(5, "Close failed", m_path, errno);
    return {};
}

Result<> File::read(void* buffer, unsigned int count) {
    return readBytes(buffer, count);
}

Result<> File::read(std::vector<std::uint8_t>& bytes) {
    // The vector may be larger than a 32-bit count; it is filled whole.
    return readBytes(bytes.data(), bytes.size());
}

Result<> File::readBytes(void* buffer, std::uint64_t count) {
    // Comes before the open check, so an empty request succeeds on a closed file too. An empty
    // vector, whose data() may be null, also ends here.
    if (count == 0 || buffer == nullptr)
        return {};
    if (!m_open)
        return error(3, "Attempt to read %1 bytes when not open", m_path)
            .arg(static_cast<unsigned long long>(count));
    errno = 0;
    const std::size_t got = std::fread(buffer, 1, static_cast<std::size_t>(count), m_stream);
    if (got < count) {
        // Saved before the error is built, since making its strings may change errno. A read that
        // merely meets the end of the file normally leaves the 0 set above: asking for 10 bytes
        // with 4 left reports 10 and 4 with system code 0.
        const int reason = errno;
        return error(3, "Attempt to read %1 bytes, only read %2 bytes", m_path, reason)
            .arg(static_cast<unsigned long long>(count))
            .arg(static_cast<unsigned long long>(got));
    }
    return {};
}

Result<> File::write(const void* buffer, unsigned int count) {
    if (count == 0 || buffer == nullptr)
        return {};
    if (!m_open)
        return error(4, "Attempt to write %1 bytes when not open", m_path).arg(count);
    errno = 0;
    // Success means the stream took the bytes, not that they have reached the disk.
    const std::size_t written = std::fwrite(buffer, 1, count, m_stream);
    if (written < count) {
        const int reason = errno;
        return error(4, "Attempt to write %1 bytes, only wrote %2 bytes", m_path, reason)
            .arg(count)
            .arg(static_cast<unsigned long long>(written));
    }
    return {};
}

Result<> File::seek(std::uint64_t offset) {
    const auto shown = static_cast<unsigned long long>(offset);
    if (!m_open)
        return error(0, "Attempt to seek to %1 when not open", m_path).arg(shown);
    errno = 0;
    // The range check keeps the cast from turning a huge offset negative. An offset of 2^63 or
    // more skips the platform call and leaves errno at 0, which is why EINVAL is filled in below.
    const bool moved = offset <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) &&
                       Platform::seekBufferedFile(m_stream, static_cast<std::int64_t>(offset));
    if (!moved) {
        const int reason = errno != 0 ? errno : EINVAL;
        return error(0, "Seek to %1 failed", m_path, reason).arg(shown);
    }
    return {};
}

checked_value<std::int64_t> File::position() const {
    if (!m_open)
        return {};
    const std::int64_t offset = Platform::bufferedFilePosition(m_stream);
    if (offset < 0)
        return {};
    return offset;
}

bool File::atEnd() const {
    return m_open && std::feof(m_stream) != 0;
}

checked_value<std::int64_t> File::size() const {
    if (m_path.isEmpty())
        return {};
    const std::optional<std::int64_t> bytes =
        m_open ? Platform::bufferedFileSize(m_stream) : Platform::fileSizeAtPath(nativePath());
    if (!bytes)
        return {};
    return *bytes;
}

checked_value<std::uint64_t> File::bytesRemaining() const {
    if (m_path.isEmpty() || !m_open)
        return {};
    const checked_value<std::int64_t> total = size();
    const checked_value<std::int64_t> offset = position();
    if (!total.valid || !offset.valid)
        return {};
    // Avoids a negative difference becoming a huge unsigned count. With a size of 100, position 40
    // gives 60 and position 120 gives 0.
    if (offset.value >= total.value)
        return std::uint64_t{0};
    return static_cast<std::uint64_t>(total.value - offset.value);
}

Result<std::vector<std::uint8_t>> File::readRemaining() {
    const checked_value<std::uint64_t> remaining = bytesRemaining();
    if (!remaining.valid)
        return error(3, "Could not get the number of bytes remaining", m_path);
    // The size is fixed before reading: a file that shrinks meanwhile gives a short-read error,
    // and bytes added meanwhile are not read. At the end of the file the vector is empty and the
    // read succeeds at once.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(remaining.value));
    Result<> got = read(bytes);
    if (!got.ok())
        return got.error();
    return bytes;
}

Result<File::Times> File::modificationTime() const {
    const std::optional<Platform::FileTimestamps> times = Platform::fileTimesAtPath(nativePath());
    if (!times)
        return error(0, "Error getting file time", m_path);
    return Times{static_cast<std::uint32_t>(times->lastAccess),
                 static_cast<std::uint32_t>(times->lastModification)};
}

// Asks about the path at this moment; only open() tells whether opening really works.
bool File::exists() const {
    return Platform::fileAccessAllowed(nativePath(), Platform::FileAccess::Exists);
}

bool File::isReadable() const {
    return Platform::fileAccessAllowed(nativePath(), Platform::FileAccess::Readable);
}

bool File::isWritable() const {
    return Platform::fileAccessAllowed(nativePath(), Platform::FileAccess::Writable);
}

Result<std::uint32_t> modificationTimeOf(const Result<File::Times>& times) {
    if (!times.ok())
        return times.error();
    return times.value().lastModification;
}

} // namespace Util
