/*
 * Turns facts about the machine and the host process, read from a Platform::SystemInfo, into
 * display strings and numbers, and captures call stacks. Each query first checks whether the
 * platform gave an answer and otherwise returns a fallback such as a null String, 0 or 1. The
 * module functions build on versionString and processFileName, while osName joins the results of
 * two parsing helpers. Nothing is cached here, so a repeated call asks the platform again.
 */
#include "kvbase/util/SystemInfo.h"

#include "platform/CallChain.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace Util {

namespace {

// Matches exact spellings only, so "aarch64" or an empty string ends up as "|32/64?".
String widthOf(const std::string& architecture) {
    if (architecture == "x86_64" || architecture == "amd64")
        return "|64";
    if (architecture == "i386" || architecture == "i486" || architecture == "i586" ||
        architecture == "i686" || architecture == "x86")
        return "|32";
    return "|32/64?";
}

// "6.1" from "6.1.0-18-amd64"; empty when the release does not start with a
// number.
std::string majorMinorOf(const std::string& release) {
    std::size_t end = 0;
    while (end < release.size() && release[end] >= '0' && release[end] <= '9')
        ++end;
    if (end == 0)
        return {};
    // The dot is taken only when a digit follows it, so the result never ends in a dot:
    // "6.1.0-18-amd64" gives "6.1", but "6.x" and "6." both give "6".
    if (end + 1 < release.size() && release[end] == '.' && release[end + 1] >= '0' &&
        release[end + 1] <= '9') {
        ++end;
        while (end < release.size() && release[end] >= '0' && release[end] <= '9')
            ++end;
    }
    return release.substr(0, end);
}

} // namespace

String processFileName(const Platform::SystemInfo& system) {
    const auto path = system.executablePath();
    if (!path || path->empty())
        return String();
    const std::size_t slash = path->find_last_of('/');
    // "/usr/bin/host" has its last slash at index 8, so the name is taken from index 9: "host". A
    // path without a slash is returned whole.
    return String(slash == std::string::npos ? *path : path->substr(slash + 1));
}

String versionString(const String& name, const Platform::SystemInfo& system) {
    const auto text = system.executableVersionText(name.toStdString());
    if (!text || text->empty())
        return String();
    return String(*text);
}

String moduleDescription(const Platform::SystemInfo& system) {
    const String description = versionString("FileDescription", system);
    if (!description.isEmpty())
        return description;
    return processFileName(system);
}

String moduleVersion(const Platform::SystemInfo& system) {
    const String version = versionString("FileVersion", system);
    if (!version.isEmpty())
        return version.replace(", ", ".");
    const auto fixed = system.executableFixedVersion();
    if (!fixed)
        return String();
    return String("%1.%2.%3.%4")
        .arg(static_cast<unsigned int>((*fixed)[0]))
        .arg(static_cast<unsigned int>((*fixed)[1]))
        .arg(static_cast<unsigned int>((*fixed)[2]))
        .arg(static_cast<unsigned int>((*fixed)[3]));
}

unsigned int cpuCount(const Platform::SystemInfo& system) {
    const auto count = system.usableProcessorCount();
    // An unknown count and a count of 0 both become 1; TaskQueue relies on this when it sizes its
    // pool from here.
    return count && *count > 0 ? *count : 1;
}

std::int64_t physicalMemoryMB(const Platform::SystemInfo& system) {
    const auto bytes = system.physicalMemoryBytes();
    if (!bytes)
        return 0;
    // For example, 8,589,934,592 bytes divide to about 8589.93 and round to 8590.
    return roundToInt(static_cast<float>(*bytes) / 1000000.0f);
}

std::pair<std::int32_t, std::int32_t> desktopSize(const Platform::SystemInfo& system) {
    const auto extent = system.desktopExtent();
    if (!extent || extent->width < 0 || extent->height < 0)
        return {0, 0};
    // Height comes first: a desktop 1920 wide and 1080 high gives {1080, 1920}, so callers must
    // not unpack it as width and height.
    return {extent->height, extent->width};
}

String osName(bool native, const Platform::SystemInfo& system) {
    const auto kernel = system.kernelIdentity();
    String name = kernel && !kernel->system.empty() ? String(kernel->system) : String("Unknown");
    if (kernel) {
        const std::string version = majorMinorOf(kernel->release);
        if (!version.empty())
            name += String(" ") + String(version);
    }
    // With native set and no kernel identity the architecture is empty, and the whole result is
    // "Unknown|32/64?".
    const std::string architecture =
        native ? (kernel ? kernel->machine : std::string()) : system.processArchitecture();
    return name + widthOf(architecture);
}

std::int64_t roundToInt(float x) noexcept {
    // The cast below truncates toward zero, so the half is added away from zero: 2.5 becomes 3.0
    // and gives 3, -2.5 becomes -3.0 and gives -3.
    const float shifted = x >= 0.0f ? x + 0.5f : x - 0.5f;
    // Out of range has no integer: saturate rather than overflow; NaN is 0.
    constexpr float kLimit = 9223372036854775808.0f; // 2^63
    if (std::isnan(shifted))
        return 0;
    // The largest int64 has no exact float, but 2^63 does, so the test is >= against that power;
    // casting such a value would be undefined.
    if (shifted >= kLimit)
        return std::numeric_limits<std::int64_t>::max();
    if (shifted <= -kLimit)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(shifted);
}

// Must stay out of line: the skip count of 1 below assumes that this function has a frame of its
// own. A null addresses also returns 0.
__attribute__((noinline)) unsigned int captureStackTrace(unsigned int capacity, void** addresses,
                                                         const void* stopAddress) {
    if (capacity == 0 || !addresses)
        return 0;
    // One slot is kept for the closing null, and the cap of 1024 bounds both the conversion to int
    // and the allocation.
    const int wanted = static_cast<int>(std::min(capacity - 1, 1024u));
    // Gathered aside, so that nothing after the stop address is written.
    std::vector<void*> chain(static_cast<std::size_t>(wanted));
    // One frame to leave out: our own return into the caller.
    const int found = Platform::callerReturnAddresses(chain.data(), wanted, 1);
    int count = 0;
    while (count < found) {
        addresses[count] = chain[static_cast<std::size_t>(count)];
        ++count;
        // Tested after the store, so the stop address is itself the last one kept. With capacity 5
        // and three frames found, slots 0 to 2 are filled, slot 3 is null and the result is 4.
        if (stopAddress && addresses[count - 1] == stopAddress)
            break;
    }
    addresses[count] = nullptr;
    return static_cast<unsigned int>(count) + 1;
}

} // namespace Util
