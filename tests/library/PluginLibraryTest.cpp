// The built plug-in library as a wrapper sees it: loaded with the system's
// loader, its exports and its answers read through the binary records.

#include "platform/DynamicLoader.h"
#include "platform/RunLoop.h"
#include "plugincore/HostCallbackRecords.h"
#include "plugincore/PluginCoreCallback.h"
#include "plugincore/PluginDescription.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace {

using TestSupport::commandOutput;

// Opens the built library once for the whole suite and checks it from outside, through its export
// table and through calls to symbols looked up by name. The suite setup fills the shared handle,
// and each test's setup stops that test if loading failed. The tests create no instance, so they
// keep no state in the library that a later one needs. One compares the names the library exports,
// two call its main entry point with a record or with bad arguments, and the last runs the two run
// loop functions on a thread of its own.
class PluginLibrary : public ::testing::Test {
protected:
    static void SetUpTestSuite() { handle = Platform::openLibrary(KV_PLUGIN_LIBRARY); }
    static void TearDownTestSuite() { Platform::closeLibrary(handle); }

    void SetUp() override { ASSERT_NE(handle, nullptr) << "cannot load " << KV_PLUGIN_LIBRARY; }

    // The cast checks nothing: F must match the exported function's real signature, and callers
    // test the result for null before they call it.
    template <typename F>
    static F symbol(const char* name) {
        return reinterpret_cast<F>(Platform::librarySymbol(handle, name));
    }

    static inline void* handle = nullptr;
};

TEST_F(PluginLibrary, ExportsOnlyItsEntryPoints) {
    // The option leaves out symbols the library merely imports, which the dynamic table lists too.
    const std::string listing = commandOutput("nm -D --defined-only '" KV_PLUGIN_LIBRARY "'");
    ASSERT_FALSE(listing.empty());
    std::set<std::string> names;
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        // The name follows the last space, so "0000000000001139 T KvRunLoopGetFd" yields
        // "KvRunLoopGetFd". Without a space, npos + 1 wraps to 0 and the whole line is kept.
        const auto space = line.find_last_of(' ');
        names.insert(line.substr(space + 1));
    }
    // Sets compare equal only if neither has a name the other lacks, so a new export must be added
    // here too; order doesn't matter.
    EXPECT_EQ(names, (std::set<std::string>{"PluginCoreCallback",
                                            "KvRunLoopGetFd",
                                            "KvRunLoopRunDue",
                                            "RWDEFOpenDevice",
                                            "RWDEFCloseDevice",
                                            "RWDEFIsCloseOK",
                                            "RWDEFDriveAudio",
                                            "RWDEFIdle",
                                            "RWDEFSetAudioInfo",
                                            "RWDEFIsPanelAppLaunched",
                                            "RWDEFLaunchPanelApp",
                                            "RWDEFQuitPanelApp",
                                            "RWDEFGetDeviceInfo",
                                            "RWDEFGetDeviceNameAndVersion",
                                            "RWDEFGetDeviceSignature",
                                            "RWDEFGetEventInfo",
                                            "RWDEFGetEventBusInfo",
                                            "RWDEFGetEventChannelInfo",
                                            "RWDEFGetEventControllerInfo",
                                            "RWDEFGetEventNoteInfo"}));
}

TEST_F(PluginLibrary, DescribesTheProductAtTheRecordsOffsets) {
    const auto callback = symbol<PluginCoreCallbackFunction>("PluginCoreCallback");
    ASSERT_NE(callback, nullptr);
    auto record = std::make_unique<DescribeRecord>();
    std::memset(record.get(), 0, sizeof *record);
    std::strcpy(record->key.name, "De6Redariz");
    record->key.format = 11;
    auto bytes = std::make_unique<std::array<std::uint8_t, 7764>>();
    // A nonzero fill shows which bytes the call leaves alone; with zeros, a cleared reserved range
    // would look untouched.
    bytes->fill(0xEE);
    record->description = reinterpret_cast<PluginDescription*>(bytes->data());
    ASSERT_EQ(callback(1079, 0, 1, nullptr, record.get()), 0);

    // Reads up to the first zero byte. The fill holds none, so the call itself must have
    // terminated the text.
    const auto text = [&](std::size_t offset) {
        return std::string(reinterpret_cast<const char*>(&(*bytes)[offset]));
    };
    // Copies the bytes out, because the buffer is a byte array and not an object of the integer
    // type.
    const auto word = [&](std::size_t offset) {
        std::int32_t value;
        std::memcpy(&value, &(*bytes)[offset], 4);
        return value;
    };
    EXPECT_EQ(text(0), "Quorlan");
    EXPECT_EQ(text(64), "Quorlan, Inc.");
    EXPECT_EQ(text(576), "De6Redariz");
    EXPECT_EQ(text(640), "De 6 Redariz");
    EXPECT_EQ(text(704), "De 6 Redariz");
    EXPECT_EQ(text(960), "6.10");
    EXPECT_EQ(word(1024), 6100);
    EXPECT_EQ(word(1028), 2340);
    EXPECT_EQ(word(1032), 4422375);
    EXPECT_EQ(word(1036), 1);
    EXPECT_EQ(word(1048), 0); // VST3
    // The same 470 by 223 that the threads test finds as the open editor's window size.
    EXPECT_EQ(word(1148), 470);
    EXPECT_EQ(word(1152), 223);
    EXPECT_EQ(text(2184), "De6Redariz");
    EXPECT_EQ(static_cast<std::uint32_t>(word(2300)), 0x59713850u);
    EXPECT_EQ(text(3336), "De 6 Redariz\nDe6Redariz\nVa6Zizo\nMo");
    EXPECT_EQ(static_cast<std::uint32_t>(word(6652)), 0x61756D75u); // 'aumu'
    EXPECT_EQ(text(6664), "De 6 Redariz");
    // The reserved ranges keep the wrapper's bytes.
    EXPECT_EQ((*bytes)[1136], 0xEE);
    EXPECT_EQ((*bytes)[2250], 0xEE);
    EXPECT_EQ((*bytes)[6000], 0xEE);
    EXPECT_EQ((*bytes)[6494], 0xEE);
}

TEST_F(PluginLibrary, AnswersTheBoundaryCodes) {
    const auto callback = symbol<PluginCoreCallbackFunction>("PluginCoreCallback");
    ASSERT_NE(callback, nullptr);
    // Differs from the last call below only in the first argument, so that one is judged before
    // whatever answers 5.
    EXPECT_EQ(callback(1078, 0, 0, nullptr, nullptr), 1);
    EXPECT_EQ(callback(1079, 41, 0, nullptr, nullptr), 3);
    // As a signed number this would be -1 and slip under a check of the upper bound alone; it must
    // answer as 41 does.
    EXPECT_EQ(callback(1079, 0xFFFFFFFFu, 0, nullptr, nullptr), 3);
    EXPECT_EQ(callback(1079, 3, 0, nullptr, nullptr), 6);
    EXPECT_EQ(callback(1079, 4, 0, nullptr, nullptr), 6);
    EXPECT_EQ(callback(1079, 5, 0, nullptr, nullptr), 4);
    EXPECT_EQ(callback(1079, 0, 0, nullptr, nullptr), 5);
}

TEST_F(PluginLibrary, RunsItsRunLoopOnTheCallingThread) {
    const auto getFd = symbol<int (*)()>("KvRunLoopGetFd");
    const auto runDue = symbol<int (*)()>("KvRunLoopRunDue");
    ASSERT_NE(getFd, nullptr);
    ASSERT_NE(runDue, nullptr);
    // A fresh thread has nothing queued on its loop, hence -1 from the run and no readable
    // descriptor. Asking twice must give the same descriptor, since a host keeps watching the one
    // it got.
    std::thread host([&] {
        const int fd = getFd();
        EXPECT_GE(fd, 0);
        EXPECT_EQ(getFd(), fd);
        EXPECT_EQ(runDue(), -1);
        EXPECT_FALSE(Platform::waitReadable(fd, 0));
    });
    // The lambda refers to this function's locals, and destroying a thread that is still joinable
    // ends the process.
    host.join();
}

} // namespace
