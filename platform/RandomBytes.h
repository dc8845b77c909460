#pragma once

#include <cstddef>
#include <cstdint>

namespace Platform {

// Fills the buffer from the kernel's cryptographic random source. False when
// the source could not give every byte; the buffer's contents are then
// unspecified. Any thread; may block only while the kernel's pool is not yet
// initialised, early in boot.
bool fillRandomBytes(std::uint8_t* data, std::size_t size) noexcept;

} // namespace Platform
