// Where the device finds the engine library, and what every entry point
// answers when there is none: the engine is absent on a plain machine.

#include "ReWireFixture.h"

#include "plugincore/PluginDefinition.h"
#include "plugincore/PluginFactory.h"
#include "plugincore/ReWireDevice.h"
#include "plugincore/ReWireEngine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using ReWire::ReWireEngine;
using ReWireTest::FakeEngineLibrary;
using ReWireTest::openRecord;

// Adds nothing to the mixer fixture. Its fresh settings home holds no engine settings, so a test
// starts from the default lookup unless it writes some.
class ReWireWithoutEngine : public ReWireTest::MixerFixture {};

// With no setting written, the path is built from the same maker and product names as the settings
// key, here "Fake Maker" and "FakeCode" under /opt.
TEST_F(ReWireWithoutEngine, LooksInTheDefaultInstallFolder) {
    const PluginDefinition& definition = PluginFactory::definitionFor(ReWire::deviceKey());
    EXPECT_EQ(ReWireEngine::enginePath(definition), String("/opt/Fake Maker/FakeCode/ReWire.so"));
    EXPECT_EQ(ReWireEngine::settingsKey(definition), String(ReWireTest::kSettingsKey));
}

// The open fails, and the device stays without a link until it is closed.
TEST_F(ReWireWithoutEngine, EveryEntryPointAnswersAsADeviceWithoutPanel) {
    // Loaded only so that its control block can be watched. No setting points at it, so openCalls
    // must still be 0 at the end.
    FakeEngineLibrary engine(KV_FAKE_REWIRE_ENGINE);
    ASSERT_NE(engine.state(), nullptr);

    const ReWire::OpenRecord record = openRecord(44100);
    EXPECT_EQ(RWDEFOpenDevice(&record), ReWireEngine::kEngineMissing);
    // A failed open still leaves the device open, so the second try is turned away without a new
    // engine lookup. Only RWDEFCloseDevice makes another attempt possible.
    EXPECT_EQ(RWDEFOpenDevice(&record), ReWire::kDeviceAlreadyOpen);
    EXPECT_EQ(RWDEFIsCloseOK(), 1);
    EXPECT_EQ(RWDEFIsPanelAppLaunched(), 0);
    EXPECT_EQ(RWDEFLaunchPanelApp(), 1);
    EXPECT_EQ(RWDEFQuitPanelApp(), ReWire::kQuitAnswer);
    ReWireTest::Block block;
    block.input->tempo = 120000;
    RWDEFDriveAudio(block.input.get(), &block.output);
    EXPECT_EQ(block.output.eventCount, 0u);
    RWDEFIdle();
    ReWire::AudioInfoRecord info{};
    info.sampleRate = 48000;
    RWDEFSetAudioInfo(&info);
    RWDEFCloseDevice();
    EXPECT_EQ(RWDEFLaunchPanelApp(), ReWire::kLaunchWithoutDevice);
    EXPECT_EQ(RWDEFQuitPanelApp(), ReWire::kQuitWithoutDevice);
    EXPECT_EQ(RWDEFOpenDevice(&record), ReWireEngine::kEngineMissing) << "a closed device is opened anew";
    EXPECT_EQ(engine.state()->openCalls, 0) << "the fake engine is not where the product looks";
}

TEST_F(ReWireWithoutEngine, ADeviceWithoutAnEngineCallsNothingAndAnswersTheDefaults) {
    // Built directly instead of through the entry points, so that hasLink and linkState can be
    // read. The unique_ptr hands the engine over to the device.
    ReWire::ReWireDevice device(String("sig"), std::make_unique<ReWireEngine>(String()));
    EXPECT_EQ(device.open(openRecord(44100)), ReWireEngine::kEngineMissing);
    EXPECT_FALSE(device.hasLink());
    device.idle();
    EXPECT_EQ(device.linkState(), ReWire::ReWireDevice::kNoPanel);
    EXPECT_TRUE(device.isCloseOK());
    EXPECT_FALSE(device.isPanelAppLaunched());
    EXPECT_EQ(device.launchPanelApp(), 1);
    device.close();
}

TEST_F(ReWireWithoutEngine, AnUnloadedEngineAnswersEveryCallItself) {
    ReWireEngine engine(String("/nonexistent/ReWire.so"));
    EXPECT_FALSE(engine.load());
    EXPECT_FALSE(engine.isLoaded());
    // The handle is not null but points to no link, so each call has to answer before it would use
    // the handle.
    ReWireEngine::LinkHandle link = reinterpret_cast<ReWireEngine::LinkHandle>(0x1);
    std::uint16_t count = 7;
    std::uint8_t buffer[24];
    EXPECT_EQ(engine.open(), ReWireEngine::kEngineMissing);
    EXPECT_EQ(engine.createLink(String("x"), 0, nullptr, link), ReWireEngine::kEngineMissing);
    EXPECT_EQ(engine.checkConnection(link), ReWireEngine::kEngineMissing);
    EXPECT_EQ(engine.doesMessageFit(link, 0, 24), ReWireEngine::kEngineMissing);
    EXPECT_EQ(engine.send(link, 0, 24, buffer), ReWireEngine::kEngineMissing);
    EXPECT_EQ(engine.bytesAvailable(link, 1, count), ReWireEngine::kEngineMissing);
    EXPECT_EQ(engine.read(link, 1, count, buffer), ReWireEngine::kEngineMissing);
    EXPECT_EQ(engine.destroyLink(link), ReWireEngine::kEngineMissing);
    EXPECT_EQ(engine.close(), ReWireEngine::kEngineMissing);
}

// Engine paths the device must not load, each with the library whose
// control block shows whether anything was called.
struct RefusedPath {
    // Becomes the suffix of the test's name, so it must be unique and hold only letters and
    // digits.
    const char* name;
    // A function instead of a string, so the path is worked out when the test runs; relativeToHere
    // depends on the current folder at that moment.
    std::string (*path)();
    const char* watched;
};

// Leads to the real fake library from the current folder, so a refusal cannot be put down to a
// missing file.
std::string relativeToHere() {
    return std::filesystem::relative(KV_FAKE_REWIRE_ENGINE, std::filesystem::current_path()).string();
}
// A name without a slash would make the dynamic loader search its own folders instead of one that
// the settings name.
std::string bareName() {
    return std::filesystem::path(KV_FAKE_REWIRE_ENGINE).filename().string();
}
// Absolute, so it passes the path check and fails only at loading.
std::string missingFile() {
    return "/nonexistent/folder/ReWire.so";
}
// Absolute and loadable, as the test's own look at its control block shows, yet the device must
// refuse it as a whole.
std::string withoutOneFunction() {
    return KV_FAKE_REWIRE_ENGINE_PARTIAL;
}

class ReWireRefusedPaths : public ReWireTest::MixerFixture,
                           public ::testing::WithParamInterface<RefusedPath> {};

TEST_P(ReWireRefusedPaths, LeaveTheDeviceWithoutAnEngine) {
    // Comes before the open because its constructor resets the counters; opened later, it would
    // wipe the very calls the test looks for.
    FakeEngineLibrary watched(GetParam().watched);
    ASSERT_NE(watched.state(), nullptr);
    const std::string path = GetParam().path();
    setEnginePath(path);
    const PluginDefinition& definition = PluginFactory::definitionFor(ReWire::deviceKey());
    // A path without a leading slash is already dropped at lookup and gives null. Absolute paths
    // get through and fail at the open. The call to front needs a path that is not empty.
    if (path.front() != '/') {
        EXPECT_TRUE(ReWireEngine::enginePath(definition).isNull());
    }

    const ReWire::OpenRecord record = openRecord(44100);
    EXPECT_EQ(RWDEFOpenDevice(&record), ReWireEngine::kEngineMissing) << path;
    EXPECT_EQ(watched.state()->openCalls, 0);
    EXPECT_EQ(watched.state()->createCalls, 0);
    EXPECT_EQ(watched.state()->closeCalls, 0);
    EXPECT_EQ(RWDEFIsPanelAppLaunched(), 0);
}

INSTANTIATE_TEST_SUITE_P(Paths, ReWireRefusedPaths,
                         ::testing::Values(RefusedPath{"Relative", &relativeToHere, KV_FAKE_REWIRE_ENGINE},
                                           RefusedPath{"BareName", &bareName, KV_FAKE_REWIRE_ENGINE},
                                           RefusedPath{"Missing", &missingFile, KV_FAKE_REWIRE_ENGINE},
                                           RefusedPath{"WithoutOneFunction", &withoutOneFunction,
                                                       KV_FAKE_REWIRE_ENGINE_PARTIAL}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReWireWithoutEngine, FindsTheEngineInTheInstallFolderSetting) {
    FakeEngineLibrary engine(KV_FAKE_REWIRE_ENGINE);
    ASSERT_NE(engine.state(), nullptr);
    const std::filesystem::path folder = home.root() / "install";
    std::filesystem::create_directories(folder);
    // The link gives the fake library the file name that the lookup appends to the folder. The
    // loader recognises the same file behind it and shares the instance already loaded, so the
    // control block held here sees the device's calls.
    std::filesystem::create_symlink(KV_FAKE_REWIRE_ENGINE, folder / "ReWire.so");
    Util::ConfigFile(ReWireTest::kSettingsKey).setString("InstallPath", String(folder.string()));

    const PluginDefinition& definition = PluginFactory::definitionFor(ReWire::deviceKey());
    EXPECT_EQ(ReWireEngine::enginePath(definition), String((folder / "ReWire.so").string()));
    const ReWire::OpenRecord record = openRecord(44100);
    EXPECT_EQ(RWDEFOpenDevice(&record), 1);
    EXPECT_EQ(engine.state()->openCalls, 1);

    // The engine path setting wins over the install folder.
    RWDEFCloseDevice();
    // The install folder still holds a working engine, so the missing answer shows that a bad path
    // setting does not fall back to it. The close before this is needed, since an open device
    // would answer kDeviceAlreadyOpen.
    setEnginePath("/nonexistent/ReWire.so");
    EXPECT_EQ(RWDEFOpenDevice(&record), ReWireEngine::kEngineMissing);
    EXPECT_EQ(engine.state()->openCalls, 1);
}

} // namespace
