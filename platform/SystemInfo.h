#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Platform {

// The kernel's own description of itself (uname).
struct KernelIdentity {
    std::string system;  // "Linux"
    std::string release; // "6.1.0-18-amd64"
    std::string machine; // "x86_64"
};

struct DesktopExtent {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Facts about the machine and the process, each one absent when the system
// cannot say. Behind an interface so that tests can state the facts.
//
// Threads: any thread may ask; implementations keep no state of their own.
class SystemInfo {
public:
    virtual ~SystemInfo() = default;

    // The full path of the process's executable.
    virtual std::optional<std::string> executablePath() const = 0;
    // A named text of the executable's embedded version record
    // ("FileVersion", "FileDescription"). Executables here carry none.
    virtual std::optional<std::string> executableVersionText(const std::string& entryName) const = 0;
    // The four numbers of the executable's fixed version, most significant
    // first. Executables here carry none.
    virtual std::optional<std::array<std::uint16_t, 4>> executableFixedVersion() const = 0;

    // The processors this process may run on.
    virtual std::optional<unsigned int> usableProcessorCount() const = 0;
    virtual std::optional<std::uint64_t> physicalMemoryBytes() const = 0;
    // The size of the desktop, from the installed DesktopSizeSource.
    virtual std::optional<DesktopExtent> desktopExtent() const = 0;

    virtual std::optional<KernelIdentity> kernelIdentity() const = 0;
    // The processor architecture this process was built for, in the kernel's
    // spelling ("x86_64", "i686", "aarch64").
    virtual std::string processArchitecture() const = 0;
};

// The real one.
const SystemInfo& systemInfo() noexcept;

// The desktop belongs to the window system, which this layer does not talk
// to: the native window layer, once it holds a display connection, installs
// a source that answers from the root window. Until then the desktop size is
// absent.
class DesktopSizeSource {
public:
    virtual ~DesktopSizeSource() = default;
    virtual std::optional<DesktopExtent> desktopExtent() const = 0;
};

// Replaces the source; null removes it. Any thread.
void setDesktopSizeSource(std::shared_ptr<const DesktopSizeSource> source);

} // namespace Platform
