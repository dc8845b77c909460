#include "platform/DebugOutput.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Platform {

namespace {

class StandardErrorDebugOutput final : public DebugOutput {
public:
    // One write call per text, so lines from several threads do not
    // interleave inside a line (pipes keep writes up to 4096 bytes whole).
    void write(const char* text) noexcept override {
        if (!text)
            return;
        const char* rest = text;
        std::size_t left = std::strlen(text);
        while (left > 0) {
            const ssize_t written = ::write(STDERR_FILENO, rest, left);
            // A full pipe holds the write; a signal the host's handler takes
            // meanwhile is no reason to drop the line.
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return;
            rest += written;
            left -= static_cast<std::size_t>(written);
        }
    }
};

} // namespace

DebugOutput& debugOutput() noexcept {
    static StandardErrorDebugOutput output;
    return output;
}

} // namespace Platform
