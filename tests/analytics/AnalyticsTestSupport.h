/*
 * Helps analytics tests look at hit bodies and run without the real dispatcher or machine. A body
 * is first split into ordered name and value pairs, which the lookup helpers then search; nothing
 * is decoded on the way, so expectations are written in encoded form. The two classes replace a
 * dispatcher, by recording events under a lock, and the system facts, by returning what the test
 * has set.
 */
#pragma once

#include "analytics/AnalyticsDispatcher.h"
#include "analytics/Event.h"

#include "platform/SystemInfo.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace AnalyticsTest {

// The fields of a form body in their order, still encoded.
using Fields = std::vector<std::pair<std::string, std::string>>;

// Empty pieces are kept: an empty body gives one field with empty name and value, and "a=1&" gives
// "a" plus such an empty field, so a stray separator shows up in a comparison.
inline Fields formFields(const std::string& body) {
    Fields fields;
    std::size_t start = 0;
    // The bound is inclusive so that the piece after a trailing '&' is still read; the last piece
    // sets start to size + 1, which ends the loop.
    while (start <= body.size()) {
        std::size_t end = body.find('&', start);
        if (end == std::string::npos)
            end = body.size();
        const std::string field = body.substr(start, end - start);
        const std::size_t equals = field.find('=');
        // Cuts at the first '=' only, so "cd=b=c" becomes "cd" and "b=c".
        fields.emplace_back(field.substr(0, equals),
                            equals == std::string::npos ? std::string() : field.substr(equals + 1));
        start = end + 1;
    }
    return fields;
}

inline std::vector<std::string> fieldNames(const Fields& fields) {
    std::vector<std::string> names;
    for (const auto& field : fields)
        names.push_back(field.first);
    return names;
}

// Returns the first match when a name repeats, as it does for nested events. An absent field gives
// nullopt, a present but blank one an empty string.
inline std::optional<std::string> fieldValue(const Fields& fields, const std::string& name) {
    for (const auto& [key, value] : fields) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

// Percent-encoding as the hits use it: only letters, digits and escapes.
inline bool isEncoded(const std::string& value) {
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            continue;
        // An escape needs two more characters: "%4" fails at i = 0 because 0 + 2 reaches the size
        // of 2. The cast keeps bytes above 127 from reaching isxdigit as negative values.
        if (c != '%' || i + 2 >= value.size() || !std::isxdigit(static_cast<unsigned char>(value[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(value[i + 2])))
            return false;
        i += 2;
    }
    return true;
}

// Keeps every event it is given.
class RecordingDispatcher : public Analytics::AnalyticsDispatcher {
public:
    bool send(const Analytics::Event& event) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sent.push_back(event);
        return true;
    }
    std::vector<Analytics::Event> sent() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Returns a copy, so the caller can walk it while other threads go on sending.
        return m_sent;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Analytics::Event> m_sent;
};

// Facts as the test states them.
class FakeSystemInfo : public Platform::SystemInfo {
public:
    // Tests overwrite these fields directly; nullopt stands for a fact the system could not
    // supply.
    std::optional<unsigned int> processors = 8u;
    std::optional<std::uint64_t> memory = 16'000'000'000ull;
    std::optional<Platform::DesktopExtent> desktop = Platform::DesktopExtent{1920, 1080};
    std::optional<Platform::KernelIdentity> kernel =
        Platform::KernelIdentity{"Linux", "6.1.0-18-amd64", "x86_64"};

    std::optional<std::string> executablePath() const override { return std::string("/usr/bin/host"); }
    std::optional<std::string> executableVersionText(const std::string&) const override {
        return std::nullopt;
    }
    std::optional<std::array<std::uint16_t, 4>> executableFixedVersion() const override {
        return std::nullopt;
    }
    std::optional<unsigned int> usableProcessorCount() const override { return processors; }
    std::optional<std::uint64_t> physicalMemoryBytes() const override { return memory; }
    std::optional<Platform::DesktopExtent> desktopExtent() const override { return desktop; }
    std::optional<Platform::KernelIdentity> kernelIdentity() const override { return kernel; }
    std::string processArchitecture() const override { return "x86_64"; }
};

// A proxy from the environment would take the loopback requests elsewhere.
inline void clearProxyEnvironment() {
    // The change lasts for the whole process, so make it before other threads may be reading the
    // environment.
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        ::unsetenv(name);
}

} // namespace AnalyticsTest
