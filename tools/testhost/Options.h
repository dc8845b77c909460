#pragma once

#include "plugincore/PluginKey.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace TestHost {

constexpr std::uint32_t kMaxBlockFrames = 65536;

// The test host's command line: what to do, with which instance, and where
// audio and state go.
struct Options {
    bool describe = false;
    bool create = false;
    bool help = false;
    std::int32_t format = 11;
    std::string keyName = "De6Redariz";
    float sampleRate = 48000.0f;
    std::int32_t channels = 1;
    int pumpMs = 0;
    double seconds = 0.0;
    std::uint32_t blockFrames = 512;
    bool realtime = false;
    // With realtime: the blocks come this many times faster than the wall
    // clock plays them.
    double speed = 1.0;
    std::string outPath;
    std::string stateInPath;
    std::string stateOutPath;
    std::string library;
    // Open the editor (selector 28/0) in a top-level window of this host.
    bool editor = false;
    // After the editor's first paint, read its window back into this PNG.
    std::string screenshotPath;
    // Console lines sent as custom data (selector 40, code 0x695034AD) once
    // the editor is open, in order.
    std::vector<std::string> consoleLines;
    // With --editor: print how long the open took to its first paint.
    bool timings = false;

    std::uint64_t totalFrames() const {
        return static_cast<std::uint64_t>(std::llround(seconds * static_cast<double>(sampleRate)));
    }
};

// The usage text of --help.
extern const char* const kUsage;

// The channels a channel-configuration code carries: the layouts the plug-in
// knows, as a wrapper's table would list them. 0 for a code it does not know.
std::uint32_t channelCountOf(std::int32_t code);

// Fills options from the arguments (without the program name). Answers an
// error text, or nothing when the arguments are good.
std::optional<std::string> parseOptions(const std::vector<std::string>& arguments, Options& options);

// The plug-in key the options name.
PluginKey makeKey(const Options& options);

} // namespace TestHost
