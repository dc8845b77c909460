// A second process for the settings store tests: it uses the process-wide
// store, so it finds its folder through XDG_CONFIG_HOME as set by the test.
//
//   settings_store_helper write <key path> <name> <number>      stores a DWORD
//   settings_store_helper read <key path> <name>                prints a DWORD
//   settings_store_helper write-many <key path> <prefix> <count>
//       stores DWORD i under <prefix><i> for i = 0 .. count-1, one write each
//   settings_store_helper gated-write-many <key path> <name> <count> <gate fd> <told fd> <exit bound ms>
//       behind a disk that holds every replacement until the gate (a pipe's
//       reading end) reaches its end, stores DWORD i under <name> for
//       i = 1 .. count, says "calls returned" on <told fd> and returns from
//       main, leaving the rest to the exit, which waits at most the bound
//
// A write is done once it is on disk: the helper waits for the process's
// writer before it says so.
//
// Exit status: 0 done, 1 a write failed (said on stderr, after what the
// store said of it), 2 bad arguments, 3 value absent.
#include "platform/ReplaceFile.h"
#include "platform/SettingsStore.h"
#include "platform/WriteBehind.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <unistd.h>

namespace {

int g_gate = -1;

bool gatedReplace(const std::string& path, std::string_view bytes) {
    char unused = 0;
    while (::read(g_gate, &unused, 1) < 0 && errno == EINTR) {
    }
    return Platform::replaceFile(path, bytes, Platform::FileMode::Private);
}

bool written() {
    return Platform::flushWritesBehind(Platform::kWritesBehindExitBound);
}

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
                                dword(std::strtoul(argv[4], nullptr, 10))) &&
                       written()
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
        return written() ? 0 : notStored(argv[3] + std::string("*"));
    }
    if (command == "gated-write-many" && argc == 8) {
        g_gate = std::atoi(argv[5]);
        Platform::setOwnFileReplacer(&gatedReplace);
        Platform::setWritesBehindExitBound(std::chrono::milliseconds(std::atol(argv[7])));
        const unsigned long count = std::strtoul(argv[4], nullptr, 10);
        for (unsigned long i = 1; i <= count; ++i) {
            if (!store.writeValue(SettingsRoot::CurrentUser, argv[2], argv[3], dword(i)))
                return notStored(argv[3]);
        }
        const std::string_view told = "calls returned\n";
        return ::write(std::atoi(argv[6]), told.data(), told.size()) == static_cast<ssize_t>(told.size()) ? 0
                                                                                                          : 1;
    }
    std::fprintf(stderr, "usage: %s write|read|write-many|gated-write-many ...\n", argv[0]);
    return 2;
}
