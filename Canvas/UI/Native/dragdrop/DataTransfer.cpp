/*
 * Maps format names to clipboard format ids and back. The two built-in names have fixed ids; other
 * names are prefixed and numbered by one process-wide registry. It keeps a map for lookup by name
 * and a list for lookup by id, which change together under its lock. Nothing is removed, so an id
 * keeps its meaning while the process runs.
 */
#include "Canvas/UI/Native/dragdrop/DataTransfer.h"

#include <map>
#include <mutex>

namespace UI::Native {

namespace {

struct FormatRegistry {
    std::mutex mutex;
    std::map<std::string, std::uint32_t> ids;
    std::vector<std::string> names;
};

FormatRegistry& formatRegistry() {
    static FormatRegistry registry;
    return registry;
}

std::uint32_t registerFormatName(const std::string& fullName) {
    FormatRegistry& registry = formatRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    const auto found = registry.ids.find(fullName);
    if (found != registry.ids.end())
        return found->second;
    // Ids run out at 0xFFFF, as the window system's registered formats do.
    if (registry.names.size() >= 0x10000 - kFirstRegisteredFormat)
        return 0;
    // The id encodes the name's place in the list: the first name gets 0xC000, the second 0xC001.
    // Removing or reordering names would break registeredFormatName.
    const std::uint32_t id = kFirstRegisteredFormat + static_cast<std::uint32_t>(registry.names.size());
    registry.ids.emplace(fullName, id);
    registry.names.push_back(fullName);
    return id;
}

} // namespace

std::uint32_t clipboardFormatForName(const String& name) {
    if (name == "String")
        return kUnicodeTextFormat;
    if (name == "FilePaths")
        return kFileListFormat;
    return registerFormatName(std::string(kFormatRegistrationPrefix) + name.toStdString());
}

FormatEtc formatEtcForName(const String& name) {
    FormatEtc format;
    format.format = clipboardFormatForName(name);
    return format;
}

std::string registeredFormatName(std::uint32_t format) {
    FormatRegistry& registry = formatRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    if (format < kFirstRegisteredFormat || format - kFirstRegisteredFormat >= registry.names.size())
        return {};
    return registry.names[format - kFirstRegisteredFormat];
}

} // namespace UI::Native
