#pragma once

#include "PluginInstance.h"
#include "plugincore/PluginCoreCallback.h"

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace TestHost {

// A state or WAV file could not be read or written.
class FileFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The plug-in's state in a file: the blob of selector 31 as it stands, read
// before the instance is made and written when the run ends.

// A state file larger than this is no plug-in's state.
constexpr std::uintmax_t kMaxStateFileBytes = 64u << 20;

// The file's bytes. Throws FileFailed when it cannot be read or is larger
// than kMaxStateFileBytes.
std::vector<std::uint8_t> readStateFile(const std::string& path);

// Replaced whole (Platform::replaceFile), so that a failed save never leaves
// a half-written state where a good one was, and a link at the name is
// replaced, never followed. Throws FileFailed.
void writeStateFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

// The state version the plug-in describes for the key (selector 0), which a
// restore of a saved state passes on. Throws CallFailed.
std::int32_t stateVersionOf(PluginCoreCallbackFunction callback, const PluginKey& key);

// Selector 31, operation 3: restores bytes read from path and says so on
// out. Throws CallFailed when the plug-in refuses them.
void restoreState(const PluginInstance& instance, std::int32_t version, const std::string& path,
                  std::vector<std::uint8_t>& bytes, std::ostream& out);

// Selector 31, operations 0 and 2: saves the instance's state to path and
// says so on out. Throws CallFailed or FileFailed.
void saveState(const PluginInstance& instance, const std::string& path, std::ostream& out);

} // namespace TestHost
