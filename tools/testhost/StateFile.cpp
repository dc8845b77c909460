/*
 * Moves a plug-in's state between a file and an instance. For a restore the caller first reads the
 * file and asks for the state version, then hands both to restoreState. For a save the size is
 * asked for, the bytes are fetched, and the file is written last. Trouble with the file is thrown
 * as FileFailed, a refusal by the plug-in as CallFailed.
 */
#include "StateFile.h"

#include "platform/ReplaceFile.h"
#include "plugincore/HostCallbackRecords.h"
#include "plugincore/PluginDescription.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>
#include <system_error>

namespace TestHost {

std::vector<std::uint8_t> readStateFile(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error)
        throw FileFailed("cannot read the state file '" + path + "': " + error.message());
    // Tested before the buffer is made, so that a huge file does not decide how much memory is
    // taken.
    if (size > kMaxStateFileBytes)
        throw FileFailed("the state file '" + path + "' is larger than " +
                         std::to_string(kMaxStateFileBytes >> 20) + " MiB");
    std::ifstream file(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    // A file that has become shorter since its size was taken also ends here, because an
    // incomplete read sets the stream's fail state.
    if (!file ||
        !file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        throw FileFailed("cannot read the state file '" + path + "': " + std::strerror(errno));
    return bytes;
}

void writeStateFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    if (!Platform::replaceFile(path,
                               std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                               Platform::FileMode::AsChosen))
        throw FileFailed("cannot write the state file '" + path + "': " + std::strerror(errno));
}

// Works without an instance: selector 0 gets a null one and fills the description that the record
// points to.
std::int32_t stateVersionOf(PluginCoreCallbackFunction callback, const PluginKey& key) {
    DescribeRecord record{};
    record.key = key;
    auto description = std::make_unique<PluginDescription>();
    std::memset(description.get(), 0, sizeof *description);
    record.description = description.get();
    expectOk(callback(kApi, 0, 1, nullptr, &record), "describing the plug-in", 0);
    return description->stateVersion;
}

void restoreState(const PluginInstance& instance, std::int32_t version, const std::string& path,
                  std::vector<std::uint8_t>& bytes, std::ostream& out) {
    StateRecord record{};
    record.operation = 3;
    record.size = static_cast<std::int32_t>(bytes.size());
    record.bytes = bytes.data();
    record.version = version;
    expectOk(instance.call(31, 1, &record), "restoring the state", 31);
    // A restore can fail in two ways, by an error code or by an OK with this field set, so both
    // are tested.
    if (record.failed)
        throw CallFailed("the plug-in could not restore the state in '" + path + "'");
    out << "Restored the state from " << path << " (" << bytes.size() << " bytes)\n";
}

void saveState(const PluginInstance& instance, const std::string& path, std::ostream& out) {
    StateRecord size{};
    size.operation = 0;
    expectOk(instance.call(31, 1, &size), "asking for the state's size", 31);
    // The size comes from the plug-in and is bounded before it sizes the buffer. Reading has the
    // same limit, so a saved file is not too large to be read back.
    if (size.size <= 0 || static_cast<std::uintmax_t>(size.size) > kMaxStateFileBytes)
        throw CallFailed("the plug-in gave a state size of " + std::to_string(size.size) + " bytes");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size.size));
    StateRecord copy{};
    copy.operation = 2;
    copy.size = size.size;
    copy.bytes = bytes.data();
    expectOk(instance.call(31, 1, &copy), "saving the state", 31);
    if (copy.failed)
        throw CallFailed("the plug-in could not save its state");
    // Reached only after the plug-in has delivered the bytes, so a refused save leaves an existing
    // file as it was.
    writeStateFile(path, bytes);
    out << "Saved the state to " << path << " (" << bytes.size() << " bytes)\n";
}

} // namespace TestHost
