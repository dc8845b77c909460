#pragma once

#include <cstdint>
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

    // Whose file may be read. The plug-in's own files (the measurement cache,
    // the undo history) are never left for other users to change, and are
    // written through no link but the user's own (Platform::FileReplacement),
    // so another link at such a name, or a file there that another user owns
    // or may change, was placed there by someone else, and what it holds is
    // not the plug-in's to read.
    enum class Origin { Anyone, PluginsOwn };

    // Opens the file at the path for reading. Closed, with errno telling why,
    // when it cannot be opened, when it is a folder (EISDIR) or anything else
    // that is no regular file (EINVAL), when it holds more than maxBytes
    // (EFBIG): a caller that would read the file whole names its bound here,
    // before any memory is spent on it; and for the plug-in's own file, read
    // through the user's own links at the name as its writer writes it, when
    // the name is any other link (ELOOP) or the file is another user's or
    // others may change it (EPERM).
    static RegularFile openForReading(const std::string& path, std::int64_t maxBytes = kAnySize,
                                      Origin origin = Origin::Anyone) noexcept;

    // The whole of bytes as the new content of the file a person named (an
    // export): written by the one way (Platform::replaceFile, with the
    // access a chosen file keeps), so that a failure leaves the file as it
    // was and a new name that fails leaves nothing, and a link at the name
    // leads to the file it points to only when it is the user's own (see
    // Platform::FileReplacement). 0 when written, else the errno of the
    // failure (EISDIR for a folder, EINVAL for anything else that is no
    // regular file, left as it was). `narrowed` gets what the file could not
    // keep of who might use it (see Platform::FileReplacement::commit).
    static int writeWhole(const std::string& path, std::string_view bytes,
                          std::string* narrowed = nullptr) noexcept;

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

private:
    RegularFile(int descriptor, std::int64_t size) noexcept;
    void close() noexcept;

    int m_descriptor = -1;
    std::int64_t m_size = 0;
};

} // namespace Platform
