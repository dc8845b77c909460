#pragma once

#include <cstdint>

namespace UITest {

// The kinds of mouse events a frame takes.
constexpr std::int32_t kLeftDown = 0;
constexpr std::int32_t kLeftUp = 1;
constexpr std::int32_t kRightDown = 3;
constexpr std::int32_t kMove = 6;
constexpr std::int32_t kWheel = 7;
constexpr std::uint32_t kLeftButton = 1;

// The kinds of key events a frame takes.
constexpr std::int32_t kKeyDown = 0;
constexpr std::int32_t kKeyUp = 1;
constexpr std::int32_t kCharacter = 2;

} // namespace UITest
