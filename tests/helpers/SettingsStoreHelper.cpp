// A second process for the settings store tests: it uses the process-wide
// store, so it finds its folder through XDG_CONFIG_HOME as set by the test.
//
//   settings_store_helper write <key path> <name> <number>      stores a DWORD
//   settings_store_helper read <key path> <name>                prints a DWORD
//   settings_store_helper write-many <key path> <prefix> <count>
//       stores DWORD i under <prefix><i> for i = 0 .. count-1, one write each
//
// Exit status: 0 done, 1 a write failed (said on stderr, after what the
// store said of it), 2 bad arguments, 3 value absent.
#include "platform/SettingsStore.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

Platform::SettingsValue dword(unsigned long value) {
    Platform::SettingsValue result{Platform::SettingsValueType::DWord, {}};
    for (int i = 0; i < 4; ++i)
        result.bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return result;
}

} // namespace

int main(int argc, char** argv) {
    using Platform::SettingsRoot;
    auto& store = Platform::settingsStore();
    const std::string command = argc > 1 ? argv[1] : "";
    const auto notStored = [&](const std::string& name) {
        std::fprintf(stderr, "%s: %s\\%s was not stored\n", argv[0], argv[2], name.c_str());
        return 1;
    };
    if (command == "write" && argc == 5)
        return store.writeValue(SettingsRoot::CurrentUser, argv[2], argv[3],
                                dword(std::strtoul(argv[4], nullptr, 10)))
                   ? 0
                   : notStored(argv[3]);
    if (command == "read" && argc == 4) {
        auto value = store.readValue(SettingsRoot::CurrentUser, argv[2], argv[3]);
        if (!value || value->type != Platform::SettingsValueType::DWord || value->bytes.size() != 4)
            return 3;
        unsigned long number = 0;
        for (int i = 3; i >= 0; --i)
            number = number << 8 | value->bytes[i];
        std::printf("%lu\n", number);
        return 0;
    }
    if (command == "write-many" && argc == 5) {
        const unsigned long count = std::strtoul(argv[4], nullptr, 10);
        for (unsigned long i = 0; i < count; ++i) {
            if (!store.writeValue(SettingsRoot::CurrentUser, argv[2], argv[3] + std::to_string(i), dword(i)))
                return notStored(argv[3] + std::to_string(i));
        }
        return 0;
    }
    std::fprintf(stderr, "usage: %s write|read|write-many ...\n", argv[0]);
    return 2;
}
