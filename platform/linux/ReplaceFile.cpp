#include "platform/ReplaceFile.h"

#include "platform/linux/FileAccess.h"
#include "platform/linux/FileDescriptor.h"
#include "platform/linux/FilePlace.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace Platform {

namespace {

// A temporary's name: the stem (the file's name, cut short when need be), a
// dot, six random letters and two check letters, ".tmp". The check letters
// tell a temporary of this code's from a file of the user's that happens to
// look like one, which the clean-up of killed writers' temporaries must never
// remove.
constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t kLetterCount = sizeof kLetters - 1;
constexpr std::size_t kRandomLetters = 6;
constexpr std::size_t kCheckLetters = 2;
constexpr std::string_view kSuffix = ".tmp";
constexpr std::size_t kAddedBytes = 1 + kRandomLetters + kCheckLetters + kSuffix.size();
// Where the file system does not say how long a name may be.
constexpr long kUsualNameMax = 255;

std::string checkLetters(std::string_view stemAndRandom) {
    std::uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (const unsigned char c : stemAndRandom) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    hash %= kLetterCount * kLetterCount;
    return {kLetters[hash % kLetterCount], kLetters[hash / kLetterCount]};
}

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The stem a temporary of this code's is named after, or nothing for any
// other name.
std::optional<std::string_view> stemOfTemporary(std::string_view entry) {
    if (entry.size() <= kAddedBytes || !entry.ends_with(kSuffix))
        return std::nullopt;
    const std::size_t dot = entry.size() - kAddedBytes;
    const std::string_view letters = entry.substr(dot + 1, kRandomLetters + kCheckLetters);
    if (entry[dot] != '.' || !std::all_of(letters.begin(), letters.end(), isLetter) ||
        checkLetters(entry.substr(0, dot + 1 + kRandomLetters)) != letters.substr(kRandomLetters))
        return std::nullopt;
    return entry.substr(0, dot);
}

// The name cut so that a temporary named after it fits the folder's names,
// at a character's start so that the temporary's name stays readable text.
std::string stemFor(const std::string& name, int folder) {
    long nameMax = ::fpathconf(folder, _PC_NAME_MAX);
    if (nameMax <= static_cast<long>(kAddedBytes))
        nameMax = kUsualNameMax;
    std::size_t length = std::min(name.size(), static_cast<std::size_t>(nameMax) - kAddedBytes);
    while (length > 0 && length < name.size() && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
        --length;
    return name.substr(0, length);
}

// Six letters no other writer of the same name is likely to draw: from the
// kernel's random source, or when that cannot answer at once, from the
// process, a counter and the clock (enough, since the exclusive create
// decides and a name taken only means another draw).
std::string randomLetters() {
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t seed = 0;
    if (::getrandom(&seed, sizeof seed, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof seed)) {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        seed = (static_cast<std::uint64_t>(::getpid()) << 40) ^ (counter.fetch_add(1) << 20) ^
               static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(now.tv_sec) << 30);
    }
    std::string letters(kRandomLetters, 'x');
    for (char& letter : letters) {
        letter = kLetters[seed % kLetterCount];
        seed /= kLetterCount;
    }
    return letters;
}

// Removes the temporary when it is this user's regular file and no writer
// holds it: every writer locks its temporary from creation to rename, so an
// unlocked one was left by a writer that was killed. A name reused for
// another file after the look is left alone.
void removeIfStale(int folder, const std::string& name) {
    const FileDescriptor file(
        ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat held {};
    if (file.get() < 0 || ::fstat(file.get(), &held) != 0 || !S_ISREG(held.st_mode) ||
        held.st_uid != ::geteuid() || ::flock(file.get(), LOCK_EX | LOCK_NB) != 0)
        return;
    struct stat named {};
    if (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino)
        ::unlinkat(folder, name.c_str(), 0);
}

// The killed writers' temporaries in the folder: those of the stem, or of
// any name.
void removeStale(int folder, std::optional<std::string_view> stem) {
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return;
    DIR* entries = ::fdopendir(listing);
    if (!entries) {
        ::close(listing);
        return;
    }
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(entries)) {
        const std::optional<std::string_view> of = stemOfTemporary(entry->d_name);
        if (of && (!stem || *of == *stem))
            stale.emplace_back(entry->d_name);
    }
    ::closedir(entries);
    for (const std::string& name : stale)
        removeIfStale(folder, name);
}

// Creates a temporary file of its own in the folder: a name nobody holds,
// created exclusively (so never through a link, and never a file another
// writer, alive or killed, left there), owner-only, and locked. The
// descriptor, or -1 with errno.
int createTemporary(int folder, const std::string& stem, std::string& temporary) {
    for (int attempt = 0; attempt < 64; ++attempt) {
        const std::string stemAndRandom = stem + "." + randomLetters();
        temporary = stemAndRandom + checkLetters(stemAndRandom) + std::string(kSuffix);
        const int fd =
            ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return -1;
        if (fd < 0)
            continue;
        // Another writer's clean-up may have found it between the create and
        // the lock and taken it for a killed writer's: it then holds the lock
        // or has removed the name, and it is another name's turn. Where the
        // file system locks nothing, no clean-up can lock it either, and it
        // stays.
        struct stat status {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 ? ::fstat(fd, &status) == 0 && status.st_nlink > 0
                                                : errno != EWOULDBLOCK)
            return fd;
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

bool writeAllAt(int fd, std::string_view bytes, std::optional<std::uint64_t> offset) {
    while (!bytes.empty()) {
        const ssize_t n = offset ? ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(*offset))
                                 : ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write that takes nothing would never end; the disk is full then.
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        if (offset)
            *offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

void syncFolderAt(int folder) {
    const FileDescriptor fd(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0)
        ::fsync(fd.get());
}

} // namespace

FileReplacement::FileReplacement(const std::string& path, FileMode mode) noexcept
    : m_mode(mode) {
    try {
        m_path = path;
        m_place = std::make_unique<FilePlace>(path);
        if (!m_place->isOpen())
            return;
        // A FIFO would hold a writer until a reader came, a device would take
        // bytes meant for a file: neither is replaced by a file either.
        struct stat status {};
        if (::fstatat(m_place->folder(), m_place->name().c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            !S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode)) {
            errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
            return;
        }
        const std::string stem = stemFor(m_place->name(), m_place->folder());
        removeStale(m_place->folder(), stem);
        m_file = createTemporary(m_place->folder(), stem, m_temporary);
    } catch (...) {
        errno = ENOMEM;
    }
}

FileReplacement::~FileReplacement() {
    discard();
}

bool FileReplacement::fail(int reason) noexcept {
    if (m_error == 0)
        m_error = reason;
    errno = m_error;
    return false;
}

void FileReplacement::discard() noexcept {
    if (m_file < 0)
        return;
    const int reason = errno;
    ::unlinkat(m_place->folder(), m_temporary.c_str(), 0);
    ::close(m_file);
    m_file = -1;
    errno = reason;
}

bool FileReplacement::write(std::string_view bytes) noexcept {
    if (m_file < 0)
        return fail(EBADF);
    if (m_error != 0 || !writeAllAt(m_file, bytes, std::nullopt))
        return fail(errno);
    return true;
}

bool FileReplacement::writeAt(std::uint64_t offset, std::string_view bytes) noexcept {
    if (m_file < 0)
        return fail(EBADF);
    if (m_error != 0 || !writeAllAt(m_file, bytes, offset))
        return fail(errno);
    return true;
}

bool FileReplacement::commit(std::string* narrowed) noexcept {
    if (m_file < 0)
        return fail(EBADF);
    std::string lost;
    bool ok = m_error == 0 && ::fsync(m_file) == 0;
    if (ok) {
        // Opened up only now, whole and synced, and only to what the file
        // ends with; judged by the name itself (a link that appeared there
        // is never asked about) at the moment it is replaced. Only what the
        // user chose for a file of the user's own is kept; another owner's
        // file gives the new one at most its own reach.
        const int folder = m_place->folder();
        const std::string& name = m_place->name();
        struct stat old {};
        try {
            const bool replacesFile =
                ::fstatat(folder, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode);
            if (m_mode == FileMode::Private)
                ok = ::fchmod(m_file, 0600) == 0;
            else if (replacesFile && old.st_uid == ::geteuid())
                ok = keepAccess(m_file, m_place->path(), old, lost);
            else if (replacesFile)
                ok = grantNoMoreThan(m_file, m_place->folderPath(), old);
            else
                ok = ::fchmod(m_file, newFileMode(m_place->folderPath())) == 0;
            if (ok && !m_place->ownLinkNotFollowed().empty() && S_ISLNK(old.st_mode))
                lost +=
                    (lost.empty() ? "" : "; and ") +
                    std::string("the link at its name was replaced, not followed to the file it leads to, "
                                "since ") +
                    m_place->ownLinkNotFollowed();
        } catch (...) {
            ok = false;
            errno = ENOMEM;
        }
    }
    // The lock lasts while any descriptor of the open file does: a copy keeps
    // the temporary locked across the close below (checked, as it can be the
    // first news of a failed write) and the rename.
    const FileDescriptor keepsLock(ok ? ::fcntl(m_file, F_DUPFD_CLOEXEC, 0) : -1);
    ok = ok && keepsLock.get() >= 0;
    if (!ok) {
        const int reason = m_error != 0 ? m_error : errno;
        discard();
        return fail(reason);
    }
    const int closed = ::close(m_file);
    m_file = -1;
    const int folder = m_place->folder();
    if (closed != 0 || ::renameat(folder, m_temporary.c_str(), folder, m_place->name().c_str()) != 0) {
        const int reason = errno;
        ::unlinkat(folder, m_temporary.c_str(), 0);
        return fail(reason);
    }
    syncFolderAt(folder);
    if (!lost.empty()) {
        if (narrowed)
            *narrowed = std::move(lost);
        else
            std::fprintf(stderr, "The file \"%s\" was written, but %s.\n", m_path.c_str(), lost.c_str());
    }
    return true;
}

bool replaceFile(const std::string& path, std::string_view bytes, FileMode mode, std::string* narrowed) {
    FileReplacement replacement(path, mode);
    return replacement.isOpen() && replacement.write(bytes) && replacement.commit(narrowed);
}

void removeStaleTemporaries(const std::string& folder) {
    const FileDescriptor fd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) {
        try {
            removeStale(fd.get(), std::nullopt);
        } catch (...) {
            // Out of memory: they wait for another time.
        }
    }
}

void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

bool nameIsTaken(const std::string& path) {
    struct stat status {};
    return !path.empty() && ::lstat(path.c_str(), &status) == 0;
}

} // namespace Platform
