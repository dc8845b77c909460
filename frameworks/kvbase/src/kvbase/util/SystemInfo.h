#pragma once

#include "kvbase/util/String.h"
#include "platform/SystemInfo.h"

#include <cstdint>
#include <utility>

// Questions about the machine and the process the plug-in runs in. None of
// them fails: each falls back to the value it names. Each takes the system
// to ask as its last argument so that tests can state the facts; callers
// leave it out. Any thread may call; none of them is for the audio thread.
namespace Util {

// The file name (last path component) of the process's executable, that is,
// of the host application; a null String when it cannot be found.
String processFileName(const Platform::SystemInfo& system = Platform::systemInfo());

// A named text ("FileVersion", "FileDescription") of the executable's version
// record; a null String when there is none. ELF executables carry no such
// record, so on this system the answer is always null.
String versionString(const String& name, const Platform::SystemInfo& system = Platform::systemInfo());

// The host's description: its "FileDescription", else its file name.
String moduleDescription(const Platform::SystemInfo& system = Platform::systemInfo());

// The host's version: its "FileVersion" with every ", " turned into ".",
// else its fixed version as "1.2.3.4", else a null String (always the last
// on this system).
String moduleVersion(const Platform::SystemInfo& system = Platform::systemInfo());

// The processors this process may run on; at least 1.
unsigned int cpuCount(const Platform::SystemInfo& system = Platform::systemInfo());

// Physical memory in decimal megabytes (bytes / 1,000,000, computed in
// single precision and rounded half away from zero); 0 when unknown.
std::int64_t physicalMemoryMB(const Platform::SystemInfo& system = Platform::systemInfo());

// The desktop's bottom and right edges, in that order: its height, then its
// width. (0, 0) when there is no desktop or either value is negative.
std::pair<std::int32_t, std::int32_t>
desktopSize(const Platform::SystemInfo& system = Platform::systemInfo());

// The system's name for analytics and the About text: the kernel's name, a
// blank, its version as "major.minor" taken from the front of the release
// ("Linux 6.1" for release 6.1.0-18-amd64; just the name when the release
// does not start with a number), then the processor width: "|64" for x86-64,
// "|32" for x86, "|32/64?" for anything else. native asks for the machine's
// architecture; otherwise the one this process was built for. "Unknown"
// stands in for the name when the kernel cannot be asked.
String osName(bool native, const Platform::SystemInfo& system = Platform::systemInfo());

// Halves away from zero: x + 0.5 (x - 0.5 below zero), truncated.
std::int64_t roundToInt(float x) noexcept;

// Fills addresses with up to capacity - 1 return addresses of the calling
// chain, most recent first, starting with the address the caller of
// captureStackTrace returns to; it stops early after storing stopAddress.
// A null entry follows the last address. Returns the count of entries
// written, the null one included (0 only for capacity 0).
unsigned int captureStackTrace(unsigned int capacity, void** addresses, const void* stopAddress = nullptr);

} // namespace Util
