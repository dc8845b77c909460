#pragma once

#include "kvbase/util/String.h"

#include <array>
#include <cstdint>

namespace Util {

// A 16-byte identifier with a fixed 36-character text form: the bytes in
// storage order as upper-case hexadecimal, grouped 8-4-4-4-12. The all-zero
// identifier means "none"; it is what a failed parse gives. A plain value,
// safe to copy between threads.
class Uuid {
public:
    Uuid() = default;
    explicit Uuid(const std::array<std::uint8_t, 16>& bytes)
        : m_bytes(bytes) {}

    // A new random (version 4) identifier. Nothing about the machine, such as
    // a network address, goes into it.
    static Uuid create();

    // Exactly 36 bytes; the characters at 8, 13, 18 and 23 are not looked at;
    // the other 32 must be hexadecimal digits of either case. Anything else
    // gives the all-zero identifier.
    static Uuid fromString(const String& text);

    String toString() const;

    const std::array<std::uint8_t, 16>& bytes() const { return m_bytes; }

    bool operator==(const Uuid& other) const = default;

private:
    std::array<std::uint8_t, 16> m_bytes{};
};

} // namespace Util
