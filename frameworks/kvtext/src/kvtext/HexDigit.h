#pragma once

// Hexadecimal digits as the system reads them in the texts it keeps and
// exchanges (binary settings values, escaped bytes of a URI, UUIDs): either
// case is taken.
//
// Stateless; any thread may call.
namespace Util {

// The value of a hexadecimal digit; -1 for any other character.
constexpr int hexDigitValue(char c) noexcept {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace Util
