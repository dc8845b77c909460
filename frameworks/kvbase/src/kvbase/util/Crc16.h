#pragma once

#include <cstdint>

namespace Util {

// CRC-16/ARC: reflected polynomial 0xA001, initial value 0, no final XOR.
// The check value of the ASCII bytes "123456789" is 0xBB3D.
//
// Any thread may compute checksums at any time: the lookup table is a
// compile-time constant and a Crc16 belongs to its caller.
std::uint16_t crc16(const void* data, std::uint32_t length) noexcept;

// A running checksum: feeding pieces one after another gives the same value
// as the one-shot checksum of the pieces joined.
struct Crc16 {
    std::uint16_t value = 0;

    void update(std::uint8_t byte) noexcept;
    // A null address leaves the value unchanged whatever the length.
    void update(const void* data, std::uint32_t length) noexcept;
};

} // namespace Util
