#pragma once

#include "kvbase/util/checked_value.h"
#include "kvbase/util/noncopyable.h"

#include <cstdint>
#include <memory>
#include <random>

namespace Util {

// Uniform random floats in [low, high) for the developer console's parameter
// scrambling. The sequence is fixed by the seed, on every machine and every
// run, so a reported seed reproduces a scramble; it is this generator's own
// sequence (a 32-bit Mersenne twister), not that of any vector library.
// Used by one thread at a time; any thread.
class IppRandomState : noncopyable {
public:
    // Seeded with the value, or with the calendar time cut to 32 bits when it
    // is absent. With noState set no generator is made, and next() gives 0.
    IppRandomState(float low, float high, bool noState = false, checked_value<unsigned int> seed = {});
    ~IppRandomState();

    // One float, or 0 without a generator.
    float next() noexcept;

    // Drops the generator; next() gives 0 from then on.
    void release() noexcept;

    unsigned int seed() const noexcept { return m_seed; }
    bool hasState() const noexcept { return m_state != nullptr; }

private:
    struct State {
        std::mt19937 engine;
        float low;
        float high;
    };

    std::uint32_t m_seed;
    std::unique_ptr<State> m_state;
};

} // namespace Util
