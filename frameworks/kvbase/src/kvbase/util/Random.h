#pragma once

#include "kvbase/util/checked_value.h"

#include <cstdint>

namespace Util {

// The small linear congruential generator the GUI dithers with: the C
// library's classic constants, so a seed gives the same numbers everywhere.
// The difference of two draws times scale() lies between -1 and 1.
// Used by one thread at a time; any thread.
class Random {
public:
    // Seeded with the value, or with the calendar time when it is absent.
    explicit Random(checked_value<unsigned int> seed = {}) noexcept;

    // Starts over: the same choice of seed as the constructor.
    void reseed(checked_value<unsigned int> seed = {}) noexcept;

    // The next number, 0 to 32767.
    unsigned int next() noexcept;

    unsigned int initialSeed() const noexcept { return m_initialSeed; }
    float scale() const noexcept { return m_scale; }

private:
    std::uint32_t m_initialSeed = 0;
    std::uint32_t m_seed = 0;
    float m_scale = 1.0f / 32767.0f;
};

} // namespace Util
