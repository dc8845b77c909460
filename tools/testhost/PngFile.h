#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace TestHost {

// Writes 0xAARRGGBB pixels, rows from the top, as an 8-bit RGB PNG file
// (alpha left out). False when the file cannot be written.
bool writeRgbPng(const std::string& path, const std::vector<std::uint32_t>& pixels, std::int32_t width,
                 std::int32_t height);

// Reads an 8-bit-per-sample PNG file of any colour type into 0xAARRGGBB
// pixels, rows from the top (the simplified libpng reader: palettes, grey
// and 16-bit samples are expanded or cut). False when the file is missing
// or not a readable PNG.
bool readArgbPng(const std::string& path, std::vector<std::uint32_t>& pixels, std::int32_t& width,
                 std::int32_t& height);

} // namespace TestHost
