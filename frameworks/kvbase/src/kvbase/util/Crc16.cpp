/*
 * Computes a 16-bit checksum a byte at a time through a table built at compile time. The one-shot
 * function and the running Crc16 share foldAll, so both give the same result for the same bytes.
 */
#include "kvbase/util/Crc16.h"

#include <array>

namespace Util {
namespace {

// Entry i is what eight single-bit steps make of the byte i. For i = 1 the first step gives
// 0xA001, and seven more lead to 0xC0C1, as asserted below.
constexpr std::array<std::uint16_t, 256> makeTable() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned int i = 0; i < 256; ++i) {
        std::uint16_t remainder = static_cast<std::uint16_t>(i);
        for (int bit = 0; bit < 8; ++bit) {
            remainder = (remainder & 1u) ? static_cast<std::uint16_t>((remainder >> 1) ^ 0xA001u)
                                         : static_cast<std::uint16_t>(remainder >> 1);
        }
        table[i] = remainder;
    }
    return table;
}

constexpr std::array<std::uint16_t, 256> kTable = makeTable();
static_assert(kTable[1] == 0xC0C1 && kTable[2] == 0xC181 && kTable[255] == 0x4040);

inline std::uint16_t fold(std::uint16_t crc, std::uint8_t byte) noexcept {
    return static_cast<std::uint16_t>(kTable[(crc ^ byte) & 0xFFu] ^ (crc >> 8));
}

std::uint16_t foldAll(std::uint16_t crc, const void* data, std::uint32_t length) noexcept {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::uint32_t i = 0; i < length; ++i) {
        crc = fold(crc, bytes[i]);
    }
    return crc;
}

} // namespace

std::uint16_t crc16(const void* data, std::uint32_t length) noexcept {
    // Null gives 0, the same as a length of 0.
    if (data == nullptr) {
        return 0;
    }
    return foldAll(0, data, length);
}

void Crc16::update(std::uint8_t byte) noexcept {
    value = fold(value, byte);
}

void Crc16::update(const void* data, std::uint32_t length) noexcept {
    if (data == nullptr) {
        return;
    }
    value = foldAll(value, data, length);
}

} // namespace Util
