#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace TestEditor {

// A WAV file's audio as two channels of floats (a mono file's one channel
// twice). Reads 16-, 24- and 32-bit integer PCM and 32- and 64-bit float, plain
// or in the extensible format; other formats, more than two channels and
// broken headers are refused with the reason. A data chunk longer than the
// file is read as far as the file goes.
//
// Threads: a value; load and parse touch nothing shared.
struct WavFile {
    std::uint32_t sampleRate = 0;
    std::vector<float> left;
    std::vector<float> right;

    // Throws std::runtime_error: "cannot read WAV file '<path>': <reason>".
    static WavFile load(const std::string& path);
    // Throws std::runtime_error with the reason alone.
    static WavFile parse(const std::vector<unsigned char>& bytes);
};

} // namespace TestEditor
