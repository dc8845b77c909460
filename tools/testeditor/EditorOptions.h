#pragma once

#include "EditorProtocol.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace TestEditor {

// The test editor's command line.
struct EditorOptions {
    enum class Signal { Tone, Wav, Ramp };

    std::string endpoint{kDefaultEndpoint};
    std::uint32_t blockSize = kDefaultBlockSize;
    Signal signal = Signal::Tone;
    double toneHz = 440.0;
    std::string wavPath;
    bool busy = false;
    bool silent = false;
    std::optional<std::uint64_t> stallAfter;
    std::optional<MalformedKind> malformed;
    std::string logPath;
    bool help = false;

    // The options, or the first error in words (error is then not empty).
    struct Parsed;
    static Parsed parse(const std::vector<std::string>& args);
    static std::string usage();
};

struct EditorOptions::Parsed {
    EditorOptions options;
    std::string error;
};

} // namespace TestEditor
