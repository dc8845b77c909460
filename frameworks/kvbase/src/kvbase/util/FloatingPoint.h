#pragma once

#include <cstdint>

// The denormal guard around processing calls. Denormal floats make the SSE
// unit fall back to microcode, which can cost a hundred times the normal
// time in filters decaying towards silence; processing runs with them
// flushed to zero and puts the caller's mode back afterwards. Both functions
// act on the calling thread's mode only; real-time safe.
namespace Util::FloatingPoint {

// Keeps the thread's MXCSR in saved, then sets flush-to-zero (0x8000), the
// denormal exception mask (0x0100) and denormals-are-zero (0x0040).
void setFlushToZero(std::uint32_t& saved) noexcept;

// Loads the thread's MXCSR from saved, exactly: modes, masks and the sticky
// exception flags the caller had.
void restore(std::uint32_t saved) noexcept;

// Denormals flushed for the guard's lifetime; the caller's mode comes back
// also when an exception passes.
class DenormalGuard {
public:
    DenormalGuard() noexcept { setFlushToZero(m_saved); }
    ~DenormalGuard() { restore(m_saved); }
    DenormalGuard(const DenormalGuard&) = delete;
    DenormalGuard& operator=(const DenormalGuard&) = delete;

private:
    std::uint32_t m_saved = 0;
};

} // namespace Util::FloatingPoint
