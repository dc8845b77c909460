/*
 * Supplies a complete plug-in for the window tests. SetUp() registers a maker for the factory,
 * create() asks the plug-in core for an instance, and the factory provides the definition, the
 * transform with its one parameter and, on openEditor(), the recording window. Tests call create()
 * and then openEditor() inside onUserInterfaceThread(), because the run loop, the window system
 * and the windows belong to that thread. The instance is destroyed there too, before the thread
 * ends.
 */
#pragma once

#include "support/FakeWindowSystem.h"
#include "support/TempSettingsHome.h"

#include "plugincore/ui/MainPluginWindow.h"

#include "Canvas/UI/Canvas.h"
#include "dsp/dispatcher/ElementDispatcher.h"
#include "dsp/set/DSPSetImpl.h"
#include "kvbase/util/Time.h"
#include "platform/PerformanceCounter.h"
#include "platform/RunLoop.h"
#include "platform/WindowSystem.h"
#include "plugincore/HostCallbackRecords.h"
#include "plugincore/ParamSetImpl.h"
#include "plugincore/Plugin.h"
#include "plugincore/PluginCoreCallback.h"
#include "plugincore/PluginDefinition.h"
#include "plugincore/PluginFactory.h"
#include "plugincore/TransformBase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// A small product whose editor is a main plug-in window that records its
// hooks, on a window system without a display: each test runs on a thread
// of its own, so that its run loop and window-system connection start fresh
// and end with it.
namespace WindowTest {

constexpr std::int32_t kEditorWidth = 200;
constexpr std::int32_t kEditorHeight = 100;

// A name's position is its value: 0 is Off, 1 is On and 2 is Auto. The range given at registration
// has to end at the last index.
inline const char* const kModeNames[] = {"Off", "On", "Auto"};

// One element, "Switch", with an enum parameter "Mode".
class SwitchElement : public DSP::ElementDispatcher {
public:
    SwitchElement(DSP::ElementHost* host, float rate, unsigned channelConfig)
        : DSP::ElementDispatcher(host, String("Switch"), rate, channelConfig, 0, 0, 1) {
        // The range 0 to 2 covers the three names. Handing out the address of mode is fine at this
        // point, since members are initialised before the constructor's body runs.
        RegisterEnumParam(0, String("Mode"), {0u, 2u}, 0u, kModeNames, &mode);
        FinishParamRegistration();
    }
    bool CanReconfigure(float, unsigned) override { return false; }

    unsigned mode = 0;
};

class SwitchSet : public DSP::DSPSetImpl {
public:
    explicit SwitchSet(DSP::ElementHost* host)
        : DSP::DSPSetImpl(host) {}
    void Prepare(float sampleRate, unsigned channelConfig) override {
        // Fills element, through which a test reaches the parameter's own controller without going
        // by a key path.
        CreateElement(String("Switch"), element, sampleRate, channelConfig);
    }
    std::shared_ptr<SwitchElement> element;
};

class SwitchTransform : public DSP::TransformBase {
public:
    explicit SwitchTransform(Plugin& plugin)
        : DSP::TransformBase(&plugin)
        , m_set(&plugin) {
        // Called from the body and not earlier, because setupSet() works on m_set, which exists
        // only once the initialisers have run.
        setup(plugin.sampleRate(), plugin.channelConfiguration());
    }
    // The index is ignored: this transform has one set and one parameter set, and gives them for
    // whatever index is asked.
    DSP::DSPSetBase& dspSet(std::int32_t) override { return m_set; }
    DSP::ParamSetBase& paramSet(std::int32_t) override { return m_params; }
    bool countsLatency(std::int32_t, const String&) override { return true; }
    void setupSet(float sampleRate, std::int32_t channelConfiguration) override {
        m_set.Prepare(sampleRate, static_cast<unsigned>(channelConfiguration));
    }

private:
    SwitchSet m_set;
    DSP::ParamSetImpl m_params;
};

// Some of these values are expected literally by the tests. The product name, the version text
// "2.5" and the build number 41 together make the "Window Product v2.5.41" of the version test,
// and the editor size decides which pixels the paint test looks at.
class WindowDefinition : public PluginDefinition {
public:
    String makerName() const override { return String("Window Maker"); }
    String makerLegalName() const override { return String("Window Maker, Inc."); }
    String bundleIdentifierPrefix() const override { return String("org.example.window"); }
    String productCode() const override { return String("WindowCode"); }
    String productName() const override { return String("Window Product"); }
    String productFullName() const override { return String("The Window Product"); }
    String versionText() const override { return String("2.5"); }
    std::int32_t versionNumber() const override { return 2500; }
    std::int32_t buildNumber() const override { return 41; }
    std::int32_t recordWord1032() const override { return 0; }
    std::int32_t stateVersion() const override { return 1; }
    std::uint32_t formatCodeA() const override { return fourCharCode("WnA1"); }
    String makerAliases() const override { return String("Window"); }
    std::uint32_t makerCodeA() const override { return fourCharCode("WnMk"); }
    String productAliases() const override { return String("Window Product"); }
    std::uint32_t formatCodeB() const override { return fourCharCode("WnB2"); }
    std::uint32_t componentManufacturer() const override { return fourCharCode("WnMk"); }
    std::uint32_t componentSubtype() const override { return fourCharCode("WnSb"); }
    std::uint32_t makerCodeC() const override { return fourCharCode("WnMk"); }
    std::uint32_t formatCodeC() const override { return fourCharCode("WnC3"); }
    std::int32_t editorWidth() const override { return kEditorWidth; }
    std::int32_t editorHeight() const override { return kEditorHeight; }
};

// The main plug-in window with its hooks counted and its protected
// operations in reach.
class RecordingWindow : public UI::MainPluginWindow {
public:
    using UI::MainPluginWindow::handleDeferred;
    using UI::MainPluginWindow::MainPluginWindow;
    using UI::MainPluginWindow::onHostTick;
    using UI::MainPluginWindow::setHtmlHelpContext;
    using UI::MainPluginWindow::showHelp;

    int builds = 0;
    // Counts from construction on, so calls made while the editor opens are included. A test that
    // wants later changes remembers the number first and compares with that.
    int stateChanges = 0;
    int ticks = 0;
    std::vector<bool> deferredModeSwitches;
    std::vector<std::uintptr_t> otherMessages;
    std::vector<std::string> helpFailures;

protected:
    void build() override { ++builds; }
    void onStateChanged() override { ++stateChanges; }
    void tick() override { ++ticks; }
    // Keeps the flags in order of arrival, so a test can check the sequence as well as the number;
    // the second argument is not recorded.
    void modeSwitchedDeferred(bool flag, bool) override { deferredModeSwitches.push_back(flag); }
    bool handleDeferredMessage(std::uintptr_t code, std::intptr_t) override {
        otherMessages.push_back(code);
        return true;
    }
    void helpUnavailable(const String& text) override { helpFailures.push_back(text.toStdString()); }
};

class WindowFactory : public PluginFactory {
public:
    // A reference to the factory's own member, valid only as long as the factory lives.
    const PluginDefinition& definition() const override { return m_definition; }
    std::unique_ptr<DSP::TransformBase> createTransform(Plugin& plugin) override {
        return std::make_unique<SwitchTransform>(plugin);
    }
    std::unique_ptr<PluginEditor> createEditorWindow(const std::shared_ptr<UI::Canvas>& canvas,
                                                     void* parentWindow, std::int32_t x, std::int32_t y,
                                                     Plugin& plugin,
                                                     std::shared_ptr<UI::Frame> frameObject) override {
        return std::make_unique<RecordingWindow>(canvas, parentWindow, x, y, plugin, std::move(frameObject));
    }

private:
    WindowDefinition m_definition;
};

// A millisecond clock the test moves by hand.
class ManualMilliseconds : public Platform::PerformanceCounter {
public:
    std::optional<std::int64_t> count() const noexcept override { return milliseconds.load(); }
    // With 1000 counts to the second one count is a millisecond, so adding 33 to the member below
    // moves the time by 33 ms.
    std::optional<std::int64_t> frequency() const noexcept override { return 1000; }
    std::atomic<std::int64_t> milliseconds{1000000};
};

class MainPluginWindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to be in place before create(). The code passed in is ignored, so whatever product
        // is asked for, a new WindowFactory is the answer.
        PluginFactory::setProductMaker([](std::uint32_t) { return std::make_unique<WindowFactory>(); });
    }
    void TearDown() override { PluginFactory::setProductMaker(nullptr); }

    // The test's body on a user-interface thread of its own, whose window
    // system is a fresh fake; the instance is deleted at the end, there.
    void onUserInterfaceThread(const std::function<void()>& body) {
        // The maker captures this fixture, so it is taken away again below once the thread has
        // ended.
        Platform::WindowSystem::setMaker([this] {
            auto made = std::make_shared<TestSupport::FakeWindowSystem>();
            // A borrowed pointer beside the shared one that is returned. It is meant for use
            // inside the body, while the thread's window system is alive.
            fakeSystem = made.get();
            return made;
        });
        std::thread thread([&] {
            // Asks for the window system at once so that the maker runs now: bodies use fakeSystem
            // before they open an editor, to add a host window for example.
            Platform::WindowSystem::forCurrentThread();
            body();
            // Also reached when an ASSERT fails in the body, since that only returns from the
            // body. The editor and the instance thus end on the thread that made them, while its
            // window system is still there.
            destroy();
            fakeSystem = nullptr;
        });
        // Waiting here is what lets the bodies capture the test's local variables by reference.
        thread.join();
        Platform::WindowSystem::setMaker(nullptr);
    }

    // Selector 1 for the format.
    void create(std::int32_t format = 7) {
        auto record = std::make_unique<CreateRecord>();
        // Fields that are not set below reach the core as zero or null.
        std::memset(record.get(), 0, sizeof(CreateRecord));
        std::strcpy(record->instanceText, "window test");
        record->key.format = format;
        // The core writes the new instance through this pointer, which is how the member gets its
        // value before the cast below.
        record->instanceOut = &instance;
        record->sampleRate = 48000.0f;
        record->channelConfiguration = 1;
        ASSERT_EQ(PluginCoreCallback(PluginCore::kApiVersion, 1, 0, nullptr, record.get()), HostCallbackOk);
        plugin = dynamic_cast<Plugin*>(instance);
        ASSERT_NE(plugin, nullptr);
    }
    void destroy() {
        // The editor is closed first and the instance deleted after it, with selector 7. Both
        // pointers may be null, when create() was never called or when a test deleted the instance
        // itself, and then nothing is done.
        if (plugin)
            plugin->closeEditor(false);
        if (instance) {
            EXPECT_EQ(PluginCoreCallback(PluginCore::kApiVersion, 7, 0, instance, nullptr), HostCallbackOk);
        }
        instance = nullptr;
        plugin = nullptr;
    }

    // The editor as the host opens it, inside parent (none: a window of
    // its own).
    RecordingWindow* openEditor(void* parent = nullptr, std::int32_t x = 0, std::int32_t y = 0) {
        // Null stands for a refused opening, and also for an editor that is not a RecordingWindow.
        // The caller does not delete the result; destroy() closes the editor.
        if (!plugin->openEditor(parent, x, y, 0, 0, true, nullptr, false))
            return nullptr;
        return dynamic_cast<RecordingWindow*>(plugin->editor());
    }

    // Runs what is due on the thread's loop until done() holds, within a
    // bound that only stops a hang.
    static bool runLoopUntil(const std::function<bool()>& done) {
        // This is the loop of the calling thread, so the function has to be called inside the body
        // given to onUserInterfaceThread().
        const std::shared_ptr<Platform::RunLoop> loop = Platform::RunLoop::forCurrentThread();
        // The condition is tested before each pass, so nothing runs when it holds already. After
        // 1000 passes the function gives up and returns false, which callers turn into a failure.
        for (int pass = 0; pass < 1000 && !done(); ++pass)
            loop->runDue();
        return done();
    }

    // For showing that nothing more arrives: there is no condition to wait for then, so a fixed
    // number of passes is run.
    static void runLoopPasses(int passes) {
        const std::shared_ptr<Platform::RunLoop> loop = Platform::RunLoop::forCurrentThread();
        for (int pass = 0; pass < passes; ++pass)
            loop->runDue();
    }

    TempSettingsHome home;
    TestSupport::FakeWindowSystem* fakeSystem = nullptr;
    // The instance as the core gave it; plugin is the same object seen as its derived type. A test
    // that deletes the instance itself has to null both, or destroy() would use them again.
    PluginCore* instance = nullptr;
    Plugin* plugin = nullptr;
};

} // namespace WindowTest
