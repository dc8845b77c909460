// Toolkit windows on the desktop's accessibility bus: a window with a label,
// a button and a slider group, read and driven from outside by a screen
// reader's client (pyatspi, tests/scripts/screen_reader_controls.py) while
// this thread runs the loop. The program runs in the private session of
// tests/support/accessibility-session.sh, on the X display of the X tests.

#include "Canvas/UI/Widgets/RecordingParams.h"
#include "Canvas/UI/Widgets/x11/WidgetOnXFixture.h"
#include "support/ChildProcess.h"
#include "support/XWindows.h"

#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/accessibility/DesktopAccessibility.h"
#include "Canvas/UI/Native/dialogs/FileChooser.h"
#include "Canvas/UI/Native/windows/NativeHostWindow.h"
#include "Canvas/UI/Widgets/buttons/Button.h"
#include "Canvas/UI/Widgets/display/Text.h"
#include "Canvas/UI/Widgets/values/SimpleSliderGroup.h"

#include "kvbase/util/ConfigFile.h"
#include "platform/AccessibilityBus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using UI::Native::NativeHostWindow;

std::string fileText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

class ControlsOnTheAccessibilityBus : public WidgetTest::WidgetOnXFixture {
protected:
    void SetUp() override {
        WidgetOnXFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (!std::getenv("KV_ACCESSIBILITY_BUS"))
            GTEST_SKIP() << "needs the private session of tests/support/accessibility-session.sh";
        char pattern[] = "/tmp/kv_accessibility_bus_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        Platform::AccessibilityBus::setMaker(&Platform::makeAtspiBridge);
    }
    void TearDown() override {
        listener.reset();
        host.reset();
        Platform::AccessibilityBus::setMaker({});
        WidgetOnXFixture::TearDown();
        if (!folder.empty())
            fs::remove_all(folder);
    }

    // Shows a host window with the frame and waits until the bridge has
    // registered with the registry.
    void openHost(const char* title, std::unique_ptr<UI::Frame> frame) {
        host = std::make_unique<NativeHostWindow>(*canvas, title, std::move(frame), settings, system);
        bool mapped = false;
        host->mapped.connect([&mapped] { mapped = true; }, lifetime.trackableInternals());
        host->create(0, 0, title, UI::Rect(40, 339, 60, 179), false, true,
                     UI::Native::WindowStyleFlags{0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0}, false);
        ASSERT_TRUE(pumpUntil([&mapped] { return mapped; })) << "waited for the window to be mapped";
        ASSERT_TRUE(pumpUntil([] {
            const auto bus = UI::Native::DesktopAccessibility::busForCurrentThread();
            return bus && bus->isConnected();
        })) << "waited for the bridge to register with the registry";
    }
    // Starts the client that only listens for the first object to take the
    // focus (tests/scripts/screen_reader_focus_listener.py) and waits until
    // it listens.
    void startListener() {
        listener = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/usr/bin/python3",
                                     std::string(KV_TEST_SCRIPTS) + "/screen_reader_focus_listener.py"},
            (folder / "out").string(), (folder / "err").string());
        ASSERT_TRUE(pumpUntil([&] {
            return listenerFinished() || fileText(folder / "out").find("listening") != std::string::npos;
        })) << "waited for the client to listen";
        ASSERT_FALSE(listenerStatus) << fileText(folder / "out") << fileText(folder / "err");
    }
    bool listenerFinished() {
        return (listenerStatus = listener->waitFor(std::chrono::milliseconds(0))).has_value();
    }
    // What the listener printed, once it has ended well.
    ::testing::AssertionResult listenerHeard(const std::string& line) {
        const std::string out = fileText(folder / "out");
        if (listenerStatus.value_or(-1) != 0)
            return ::testing::AssertionFailure() << "the client failed\n" << out << fileText(folder / "err");
        if (out.find(line + "\n") == std::string::npos)
            return ::testing::AssertionFailure() << "the client did not print \"" << line << "\"\n" << out;
        return ::testing::AssertionSuccess();
    }

    fs::path folder;
    std::unique_ptr<ChildProcess> listener;
    std::optional<int> listenerStatus;
    std::shared_ptr<Util::ConfigFile> settings =
        std::make_shared<Util::ConfigFile>(String("Quorlan/X Tests"));
    std::unique_ptr<NativeHostWindow> host;
    const Trackable lifetime;
};

TEST_F(ControlsOnTheAccessibilityBus, AScreenReaderReadsSetsPressesAndFollowsTheFocus) {
    WidgetTest::RecordingFloatParam param(0.5f, value_range<float>{0.0f, 20.0f}, "");
    auto frame =
        std::make_unique<UI::Frame>(*canvas, UI::Point{}, String("Bus Test Frame"), UI::Rect(0, 299, 0, 119));
    UI::Frame* main = frame.get();
    ASSERT_NO_FATAL_FAILURE(openHost("Bus Test", std::move(frame)));
    main->setPaintingEnabled(true);
    auto* status = new UI::Text(*main, nullptr, "Status", "Connected");
    status->setGeometry(10, 10, 100, 20);
    auto* apply = new UI::Button(*main, nullptr, "Apply");
    apply->setGeometry(120, 10, 60, 20);
    int clicks = 0;
    apply->clicked.connect([&clicks] { ++clicks; }, lifetime.trackableInternals());
    auto* gain = new UI::SimpleSliderGroup(*main, nullptr, "Gain", "Gain", 0, &param);
    gain->setGeometry(10, 50, 200, 30);

    ChildProcess client({"/usr/bin/python3", std::string(KV_TEST_SCRIPTS) + "/screen_reader_controls.py",
                         program_invocation_short_name, "Bus Test", idText(host->nativeWindow())},
                        (folder / "out").string(), (folder / "err").string());
    std::optional<int> status_;
    ASSERT_TRUE(pumpUntil([&] {
        return (status_ = client.waitFor(std::chrono::milliseconds(0))).has_value();
    })) << "waited for the client to finish";
    const std::string out = fileText(folder / "out");
    ASSERT_EQ(status_.value_or(-1), 0) << out << fileText(folder / "err");
    EXPECT_NE(out.find("frame frame Bus Test\n"), std::string::npos) << out;
    EXPECT_NE(out.find("control label Status\n"), std::string::npos) << out;
    EXPECT_NE(out.find("control push button Apply\n"), std::string::npos) << out;
    EXPECT_NE(out.find("control slider Gain\n"), std::string::npos) << out;
    EXPECT_NE(out.find("value 0.5 0.0 20.0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("value after set 7.5\n"), std::string::npos) << out;
    EXPECT_NE(out.find("action 1 Press True\n"), std::string::npos) << out;
    EXPECT_NE(out.find("focus "), std::string::npos) << out;
    EXPECT_NE(out.find(" True\n", out.find("focus ")), std::string::npos) << out;
    EXPECT_FLOAT_EQ(param.getValue(), 7.5f);
    ASSERT_TRUE(pumpUntil([&clicks] { return clicks == 1; })) << "waited for the button's click";
}

// A frame that replaces the window's frame while the bridge is registered
// has its tree at once: a client that only listens, and has read nothing,
// hears the focus move in it.
TEST_F(ControlsOnTheAccessibilityBus, AListeningClientHearsTheFocusInAReplacedFrame) {
    ASSERT_NO_FATAL_FAILURE(openHost(
        "Replaced Frame Test",
        std::make_unique<UI::Frame>(*canvas, UI::Point{}, String("First Frame"), UI::Rect(0, 299, 0, 119))));

    auto replacement =
        std::make_unique<UI::Frame>(*canvas, UI::Point{}, String("Second Frame"), UI::Rect(0, 299, 0, 119));
    UI::Frame* second = replacement.get();
    auto* apply = new UI::Button(*second, nullptr, "Apply");
    apply->setGeometry(120, 10, 60, 20);
    host->setFrame(std::move(replacement));
    second->setPaintingEnabled(true);

    ASSERT_NO_FATAL_FAILURE(startListener());
    // The frame shows the focus once its window has the keyboard's.
    const TestSupport::ProgramRun focus =
        TestSupport::runProgram({"xdotool", "windowfocus", "--sync", idText(host->nativeWindow())});
    ASSERT_EQ(focus.status, 0) << focus.errors;
    second->setFocusWindow(apply);
    ASSERT_TRUE(pumpUntil([this] { return listenerFinished(); })) << "waited for the client to finish";
    EXPECT_TRUE(listenerHeard("focus push button Apply"));
}

// A chooser takes the keyboard, and typing goes to its name field: a client
// that only listens hears the focus move to that field.
TEST_F(ControlsOnTheAccessibilityBus, AListeningClientHearsTheChoosersNameFieldTakeTheFocus) {
    ASSERT_NO_FATAL_FAILURE(openHost("Chooser Owner", nullptr));
    ASSERT_NO_FATAL_FAILURE(startListener());

    // Once the client has heard the focus, Escape closes the chooser.
    std::thread closer;
    const Platform::RunLoop::TimerId watch = loop->addTimer(10, [&] {
        if (closer.joinable() || !listenerFinished())
            return;
        closer = std::thread([] { TestSupport::runProgram({"xdotool", "key", "Escape"}); });
    });
    UI::Native::FileDialogRequest request;
    request.owner = host->nativeWindow();
    request.title = String("Choose a File");
    request.initialFolder = String(folder.string());
    const UI::Native::FileDialogAnswer answer = UI::Native::FileChooser::run(request);
    loop->removeTimer(watch);
    if (closer.joinable())
        closer.join();
    EXPECT_FALSE(answer.confirmed);
    EXPECT_TRUE(listenerHeard("focus text File name:"));
}

} // namespace
