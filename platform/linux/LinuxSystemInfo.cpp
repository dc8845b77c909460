/*
 * Answers questions about the machine and the running process from the kernel: a /proc link, the
 * affinity mask, sysconf and uname. One object without state of its own does this, and a system
 * call that fails gives an empty optional instead of a guess. The desktop size comes from
 * elsewhere: setDesktopSizeSource puts a source into a slot guarded by a mutex, and desktopExtent
 * asks whatever source is there at that moment.
 */
#include "platform/SystemInfo.h"

#include <sched.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <mutex>

namespace Platform {

namespace {

std::mutex& desktopSourceMutex() {
    static std::mutex mutex;
    return mutex;
}

// Null until a source is set. Hold desktopSourceMutex for as long as the returned reference is
// used.
std::shared_ptr<const DesktopSizeSource>& desktopSource() {
    static std::shared_ptr<const DesktopSizeSource> source;
    return source;
}

class LinuxSystemInfo final : public SystemInfo {
public:
    std::optional<std::string> executablePath() const override {
        std::error_code error;
        const std::filesystem::path target = std::filesystem::read_symlink("/proc/self/exe", error);
        if (error || target.empty())
            return std::nullopt;
        return target.string();
    }

    // ELF files have no version record.
    std::optional<std::string> executableVersionText(const std::string&) const override {
        return std::nullopt;
    }
    std::optional<std::array<std::uint16_t, 4>> executableFixedVersion() const override {
        return std::nullopt;
    }

    std::optional<unsigned int> usableProcessorCount() const override {
        // The fixed cpu_set_t covers 1024 processors; larger machines need a
        // larger set, which the kernel asks for with EINVAL.
        for (int processors = CPU_SETSIZE; processors <= (1 << 16); processors *= 2) {
            cpu_set_t* set = CPU_ALLOC(processors);
            if (!set)
                return std::nullopt;
            const std::size_t size = CPU_ALLOC_SIZE(processors);
            CPU_ZERO_S(size, set);
            // Counts what the calling thread may run on, not what is installed: a mask of 4
            // processors on a 16-processor machine gives 4.
            if (sched_getaffinity(0, size, set) == 0) {
                const int count = CPU_COUNT_S(size, set);
                CPU_FREE(set);
                return static_cast<unsigned int>(count);
            }
            // Saved first, since freeing the set may change errno.
            const int error = errno;
            CPU_FREE(set);
            if (error != EINVAL)
                return std::nullopt;
        }
        return std::nullopt;
    }

    std::optional<std::uint64_t> physicalMemoryBytes() const override {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGESIZE);
        if (pages <= 0 || pageSize <= 0)
            return std::nullopt;
        // Widened before multiplying, so a 32-bit long cannot overflow: 2,097,152 pages of 4096
        // bytes give 8,589,934,592.
        return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
    }

    std::optional<DesktopExtent> desktopExtent() const override {
        std::shared_ptr<const DesktopSizeSource> source;
        {
            // Only the pointer is copied under the lock. The copy keeps the source alive if
            // another thread replaces it meanwhile, and a slow source does not hold up
            // setDesktopSizeSource.
            std::lock_guard<std::mutex> lock(desktopSourceMutex());
            source = desktopSource();
        }
        if (!source)
            return std::nullopt;
        return source->desktopExtent();
    }

    std::optional<KernelIdentity> kernelIdentity() const override {
        utsname names{};
        if (uname(&names) != 0)
            return std::nullopt;
        return KernelIdentity{names.sysname, names.release, names.machine};
    }

    std::string processArchitecture() const override {
#if defined(__x86_64__)
        return "x86_64";
#elif defined(__i386__)
        return "i686";
#elif defined(__aarch64__)
        return "aarch64";
#else
        return "unknown";
#endif
    }
};

} // namespace

const SystemInfo& systemInfo() noexcept {
    static const LinuxSystemInfo info;
    return info;
}

void setDesktopSizeSource(std::shared_ptr<const DesktopSizeSource> source) {
    // A null source empties the slot, and desktopExtent gives nothing again.
    std::lock_guard<std::mutex> lock(desktopSourceMutex());
    desktopSource() = std::move(source);
}

} // namespace Platform
