// The plug-in's core starts (installs its platform, toolkit and product) at
// the first call it gets, whichever entry point that is, not while it is
// loaded. Each case is a fresh process, this program started again with the
// flag below, whose first call into the core is the one under test. The
// core is called directly: the library a host loads answers these two calls
// itself (tests/library/entry).

#include "platform/DynamicLoader.h"
#include "plugincore/HostCallbackRecords.h"
#include "plugincore/PluginCoreCallback.h"
#include "plugincore/PluginDescription.h"
#include "support/ChildProcess.h"
#include "support/FileText.h"
#include "support/TempFolder.h"
#include "support/TempSettingsHome.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace {

constexpr const char* kFirstCallFlag = "--kv-first-call=";

using NameAndVersionFunction = void (*)(std::int32_t*, char*);

// The product's name in its description, read through the plug-in core's
// describe call; empty when the call fails.
std::string describedName(PluginCoreCallbackFunction callback) {
    auto record = std::make_unique<DescribeRecord>();
    std::memset(record.get(), 0, sizeof *record);
    std::strcpy(record->key.name, "De6Redariz");
    record->key.format = 11;
    auto bytes = std::make_unique<std::array<char, 7764>>();
    bytes->fill(0);
    record->description = reinterpret_cast<PluginDescription*>(bytes->data());
    if (callback(1079, 0, 1, nullptr, record.get()) != 0)
        return "";
    return std::string(&(*bytes)[576]);
}

// The device's version as the mixer's entry point answers it; 0 when the
// call fails.
std::int32_t deviceVersion(NameAndVersionFunction nameAndVersion) {
    std::int32_t version = 0;
    char name[32] = {};
    nameAndVersion(&version, name);
    return version;
}

// In the started child: "<library>|<describe, device or both>". "both"
// makes the two first calls at once from two threads.
void runFirstCallChild(const std::string& argument) {
    const auto bar = argument.find('|');
    const std::string library = argument.substr(0, bar);
    const std::string first = argument.substr(bar + 1);
    void* handle = Platform::openLibrary(library);
    const auto callback =
        reinterpret_cast<PluginCoreCallbackFunction>(Platform::librarySymbol(handle, "PluginCoreCallback"));
    const auto nameAndVersion = reinterpret_cast<NameAndVersionFunction>(
        Platform::librarySymbol(handle, "RWDEFGetDeviceNameAndVersion"));
    if (!callback || !nameAndVersion) {
        std::printf("error cannot load %s\n", library.c_str());
        std::fflush(stdout);
        _exit(2);
    }
    std::string name;
    std::int32_t version = 0;
    if (first == "describe") {
        name = describedName(callback);
        version = deviceVersion(nameAndVersion);
    } else if (first == "device") {
        version = deviceVersion(nameAndVersion);
        name = describedName(callback);
    } else {
        std::thread describing([&] { name = describedName(callback); });
        version = deviceVersion(nameAndVersion);
        describing.join();
    }
    std::printf("name %s\nversion %d\n", name.c_str(), version);
    std::fflush(stdout);
    _exit(0);
}

const bool g_firstCallChildDone = [] {
    if (const std::optional<std::string> argument = childArgument(kFirstCallFlag))
        runFirstCallChild(*argument);
    return false;
}();

// The first call: "describe", "device" or "both".
class PluginLibraryStart : public ::testing::TestWithParam<const char*> {
protected:
    TempSettingsHome m_home;
    TestSupport::TempFolder m_folder{"kv-library-start"};
};

TEST_P(PluginLibraryStart, EveryEntryPointAnswersAsTheFirstCall) {
    const std::filesystem::path out = m_folder.path() / "child.out";
    const std::filesystem::path err = m_folder.path() / "child.err";
    {
        ChildProcess child(
            {"/proc/self/exe", std::string(kFirstCallFlag) + KV_PLUGIN_CORE_LIBRARY + "|" + GetParam()},
            out.string(), err.string());
        const std::optional<int> status = child.waitFor(std::chrono::seconds(120));
        ASSERT_TRUE(status.has_value()) << "the child that calls the library did not end within 120 s";
        ASSERT_EQ(*status, 0) << TestSupport::readFileText(err);
    }
    // The product's answers, which only a started core gives: without its
    // start there is no product to describe.
    EXPECT_EQ(TestSupport::readFileText(out), "name De6Redariz\nversion 1000000\n")
        << TestSupport::readFileText(err);
}

INSTANTIATE_TEST_SUITE_P(FirstCalls, PluginLibraryStart, ::testing::Values("describe", "device", "both"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
