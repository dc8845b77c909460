/*
 * Advances a 32-bit state with each draw, so equal seeds repeat the same sequence.
 */
#include "kvbase/util/Random.h"

#include "kvbase/util/Time.h"

namespace Util {

namespace {

std::uint32_t seedFrom(checked_value<unsigned int> seed) noexcept {
    return seed.valid ? seed.value : static_cast<std::uint32_t>(calendarTime());
}

} // namespace

Random::Random(checked_value<unsigned int> seed) noexcept
    : m_initialSeed(seedFrom(seed))
    , m_seed(m_initialSeed) {}

void Random::reseed(checked_value<unsigned int> seed) noexcept {
    m_initialSeed = seedFrom(seed);
    m_seed = m_initialSeed;
}

unsigned int Random::next() noexcept {
    // Unsigned wrap-around supplies the modulus 2^32. From seed 1 the state becomes 2745024, and
    // the draw is 41.
    m_seed = m_seed * 214013u + 2531011u;
    return (m_seed >> 16) & 0x7FFFu;
}

} // namespace Util
