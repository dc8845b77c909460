#include "platform/linux/fonts/FontFileBytes.h"

#include "platform/RegularFile.h"
#include "platform/linux/FileDescriptor.h"
#include "platform/linux/FileIdentity.h"
#include "platform/linux/NeverDestroyed.h"

#include <cerrno>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

// The copies the process holds, by path: the version each was read from.
struct Copies {
    struct Entry {
        FileIdentity identity;
        std::weak_ptr<const FontFileBytes> bytes;
    };
    std::mutex mutex;
    std::map<std::string, Entry> byPath;
};

Copies& copies() {
    static NeverDestroyed<Copies> instance;
    return instance.get();
}

std::optional<FileIdentity> identityOfDescriptor(int descriptor) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0)
        return std::nullopt;
    return identityOf(status);
}

// The file's first `size` bytes copied by the kernel into a memory file of
// the process's own, sealed against any change of size or content, and
// mapped read-only: the kernel fills its pages without clearing them
// first, at about half the cost of reading into fresh memory. Null where
// the system offers no memory file (an old kernel, a sandbox) or the file
// ends sooner (cut short while copied).
void* copyIntoMemoryFile(int descriptor, std::size_t size) {
    const FileDescriptor memory(::memfd_create("font", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (memory.get() < 0)
        return nullptr;
    off_t offset = 0;
    while (std::size_t(offset) < size) {
        const ssize_t sent = ::sendfile(memory.get(), descriptor, &offset, size - std::size_t(offset));
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return nullptr;
    }
    ::fcntl(memory.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, memory.get(), 0);
    return mapped == MAP_FAILED ? nullptr : mapped;
}

// The same read into fresh memory of the process's own, made read-only
// once filled.
void* copyIntoAnonymousMemory(int descriptor, std::size_t size) {
    void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return nullptr;
    // Large pages where the system gives them: a collection of tens of
    // megabytes then takes a few dozen faults to fill rather than thousands.
    ::madvise(memory, size, MADV_HUGEPAGE);
    auto* into = static_cast<std::uint8_t*>(memory);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(descriptor, into + done, size - done, off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ::munmap(memory, size);
            return nullptr;
        }
        done += std::size_t(got);
    }
    ::mprotect(memory, size, PROT_READ);
    return memory;
}

std::uint32_t bigEndian32(const std::uint8_t* at) {
    return std::uint32_t(at[0]) << 24 | std::uint32_t(at[1]) << 16 | std::uint32_t(at[2]) << 8 | at[3];
}

constexpr std::uint32_t tag(const char (&name)[5]) {
    return std::uint32_t(std::uint8_t(name[0])) << 24 | std::uint32_t(std::uint8_t(name[1])) << 16 |
           std::uint32_t(std::uint8_t(name[2])) << 8 | std::uint8_t(name[3]);
}

bool isSfntVersion(std::uint32_t version) {
    return version == 0x00010000u || version == tag("OTTO") || version == tag("true") ||
           version == tag("typ1");
}

} // namespace

FontFileBytes::FontFileBytes(const std::uint8_t* data, std::size_t size)
    : m_data(data)
    , m_size(size) {}

FontFileBytes::~FontFileBytes() {
    ::munmap(const_cast<std::uint8_t*>(m_data), m_size);
}

std::shared_ptr<const FontFileBytes> FontFileBytes::load(const std::string& path) {
    const RegularFile file = RegularFile::openForReading(path, kMaxSize);
    if (!file.isOpen() || file.size() <= 0)
        return nullptr;
    const std::optional<FileIdentity> identity = identityOfDescriptor(file.descriptor());
    if (!identity)
        return nullptr;
    // A version changed within the file system's time granularity may not
    // be told from the next by its identity: such a file is read anew.
    const bool shareable = isSettled(*identity);
    Copies& all = copies();
    if (shareable) {
        std::lock_guard<std::mutex> lock(all.mutex);
        const auto found = all.byPath.find(path);
        if (found != all.byPath.end() && found->second.identity == *identity) {
            if (std::shared_ptr<const FontFileBytes> shared = found->second.bytes.lock())
                return shared;
        }
    }
    // A mapping of its own, given back whole when the last face goes (a
    // block this large from the heap might stay with the process).
    const std::size_t size = std::size_t(file.size());
    void* memory = copyIntoMemoryFile(file.descriptor(), size);
    if (!memory)
        memory = copyIntoAnonymousMemory(file.descriptor(), size);
    if (!memory)
        return nullptr;
    // Written over while copied, the copy would mix two versions.
    if (identityOfDescriptor(file.descriptor()) != identity) {
        ::munmap(memory, size);
        return nullptr;
    }
    std::shared_ptr<const FontFileBytes> bytes(
        new FontFileBytes(static_cast<const std::uint8_t*>(memory), size));
    if (shareable) {
        std::lock_guard<std::mutex> lock(all.mutex);
        for (auto it = all.byPath.begin(); it != all.byPath.end();)
            it = it->second.bytes.expired() ? all.byPath.erase(it) : std::next(it);
        all.byPath[path] = Copies::Entry{*identity, bytes};
    }
    return bytes;
}

bool FontFileBytes::holdsWholeTables(std::int32_t faceIndex) const {
    const auto word = [this](std::uint64_t at) -> std::optional<std::uint32_t> {
        if (at + 4 > m_size)
            return std::nullopt;
        return bigEndian32(m_data + at);
    };
    std::uint64_t directory = 0;
    const std::optional<std::uint32_t> first = word(0);
    if (!first)
        return false;
    if (*first == tag("ttcf")) {
        const std::optional<std::uint32_t> count = word(8);
        if (!count || faceIndex < 0 || std::uint32_t(faceIndex) >= *count)
            return false;
        const std::optional<std::uint32_t> offset = word(12 + 4 * std::uint64_t(faceIndex));
        if (!offset)
            return false;
        directory = *offset;
    } else if (!isSfntVersion(*first)) {
        return true;
    }
    const std::optional<std::uint32_t> version = word(directory);
    const std::optional<std::uint32_t> counts = word(directory + 4);
    if (!version || !isSfntVersion(*version) || !counts)
        return false;
    const std::uint32_t tables = *counts >> 16;
    for (std::uint32_t i = 0; i < tables; ++i) {
        const std::uint64_t record = directory + 12 + 16 * std::uint64_t(i);
        const std::optional<std::uint32_t> name = word(record);
        const std::optional<std::uint32_t> offset = word(record + 8);
        const std::optional<std::uint32_t> length = word(record + 12);
        if (!name || !offset || !length)
            return false;
        // The signature is never read to draw, and fonts whose signature
        // runs past the end draw well.
        if (*name != tag("DSIG") && std::uint64_t(*offset) + *length > m_size)
            return false;
    }
    return true;
}

} // namespace Platform
