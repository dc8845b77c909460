#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace TestHost {

// Writes 0xAARRGGBB pixels, rows from the top, as an 8-bit RGB PNG file
// (alpha left out). False when the file cannot be written.
bool writeRgbPng(const std::string& path, const std::vector<std::uint32_t>& pixels, std::int32_t width,
                 std::int32_t height);

} // namespace TestHost
