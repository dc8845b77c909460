#pragma once

#include <cstddef>
#include <cstdint>

namespace DSP {

// The processing primitives count frames and taps in int and hand the
// vector primitives 32-bit counts and the containers std::size_t.
constexpr std::uint32_t count32(int n) noexcept {
    return static_cast<std::uint32_t>(n);
}

constexpr std::uint32_t count32(std::size_t n) noexcept {
    return static_cast<std::uint32_t>(n);
}

constexpr std::size_t sizeOf(int n) noexcept {
    return static_cast<std::size_t>(n);
}

// The order of the smallest power of two that holds size.
constexpr unsigned orderOf(unsigned size) noexcept {
    unsigned order = 0;
    while ((1u << order) < size)
        ++order;
    return order;
}

constexpr unsigned orderOf(int size) noexcept {
    return size <= 1 ? 0u : orderOf(static_cast<unsigned>(size));
}

} // namespace DSP
