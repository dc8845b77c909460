#pragma once

namespace Platform {

// Where developer diagnostics go (timing reports and the like): text for
// whoever watches the process, not for the user.
//
// Threads: any thread; each write arrives whole.
class DebugOutput {
public:
    virtual ~DebugOutput() = default;
    virtual void write(const char* text) noexcept = 0;
};

// The process's standard error stream.
DebugOutput& debugOutput() noexcept;

} // namespace Platform
