/*
 * Takes the main plug-in window through its life on the fake window system: opening with and
 * without a host window, ticks, deferred messages, painting, opacity, help and teardown. Each test
 * hands a body to onUserInterfaceThread(), creates the instance there, opens the editor or builds
 * a window by hand, and calls the window's operations. The results are read from the counters of
 * RecordingWindow and from what the fake recorded. Messages the window posts arrive only when the
 * test runs the thread's loop, so the tests for them wait for a condition before they compare.
 */
#include "MainPluginWindowFixture.h"

#include "plugincore/ui/MainPluginWindowNativeState.h"

#include "Canvas/UI/CanvasServices.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/FrameDesign.h"
#include "Canvas/UI/Native/dialogs/MessageBoxes.h"
#include "Canvas/UI/Native/windows/NativeHostWindow.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/display/Text.h"
#include "Canvas/UI/Widgets/lists/ComboBox.h"
#include "Canvas/UI/Window.h"

#include "kvbase/util/SystemInfo.h"
#include "params/EnumParam.h"
#include "params/KeyValueCoding.h"

#include <boost/any.hpp>

#include <optional>
#include <string>
#include <vector>

namespace {

using WindowTest::MainPluginWindowFixture;
using WindowTest::RecordingWindow;

// The host's window messages the editor answers.
constexpr std::int32_t kPaint = 15;
constexpr std::int32_t kEraseBackground = 20;
constexpr std::int32_t kSetCursor = 32;

// A window of the host's, which holds the editor when it gives one.
constexpr Platform::WindowId kHostWindow = 0x77;

class MainPluginWindowTest : public MainPluginWindowFixture {
protected:
    void TearDown() override {
        // The tick test installs a clock that is its own local variable, so the pointer must not
        // stay installed for the tests after it.
        Util::setPerformanceCounter(nullptr);
        MainPluginWindowFixture::TearDown();
    }

    // The native window the editor shows its frame in.
    static Platform::WindowId nativeWindowOf(RecordingWindow& window) {
        return static_cast<Platform::WindowId>(window.hostWindow()->nativeWindow());
    }
};

// A display that makes no window for the editor (its parent is of a visual
// the picture cannot be drawn in): no editor, rather than one nobody sees.
TEST_F(MainPluginWindowTest, NoEditorOpensWhereTheDisplayMakesNoWindow) {
    onUserInterfaceThread([&] {
        create();
        // The fake has to know the host's window before the editor is opened inside it.
        fakeSystem->addForeignWindow(kHostWindow, 0, {100, 100, 640, 480});
        fakeSystem->refuseWindows = true;
        EXPECT_EQ(openEditor(reinterpret_cast<void*>(kHostWindow)), nullptr);
        EXPECT_EQ(plugin->editor(), nullptr);
        // The same instance tries again, which shows that the failed opening left nothing behind
        // that blocks the next one.
        fakeSystem->refuseWindows = false;
        RecordingWindow* window = openEditor(reinterpret_cast<void*>(kHostWindow));
        ASSERT_NE(window, nullptr) << "the next opening makes its window";
        EXPECT_NE(nativeWindowOf(*window), 0u);
    });
}

// An instance deleted with its editor open takes the editor's windows with
// it: the frame goes, and no frame is made in its place for a window that
// goes too (a teardown may run as the process ends, after the services that
// make frames are gone).
TEST_F(MainPluginWindowTest, ADeleteWithTheEditorOpenMakesNoFrame) {
    // Counts a request and then passes it to the base class, so frames get their usual design and
    // the editor opens as it would without the counter.
    struct CountingServices : UI::CanvasServices {
        std::unique_ptr<UI::FrameDesign> makeDesign(UI::Frame& frame) override {
            ++made;
            return UI::CanvasServices::makeDesign(frame);
        }
        std::atomic<int> made{0};
    };
    const auto services = std::make_shared<CountingServices>();
    // Installed before the thread starts and taken away after it has ended, so the opening and the
    // teardown both go through the counter.
    UI::CanvasServices::install(services);
    onUserInterfaceThread([&] {
        create();
        ASSERT_NE(openEditor(), nullptr);
        // Opening the editor may make designs of its own, so only the difference from here on says
        // something about the teardown.
        const int before = services->made;
        // Deletes the instance directly, with the editor still open. Leaving this to destroy()
        // would not test the case, because that closes the editor first.
        EXPECT_EQ(PluginCoreCallback(PluginCore::kApiVersion, 7, 0, instance, nullptr), HostCallbackOk);
        // Both pointers are dead now; nulling them keeps destroy(), which runs after the body,
        // from closing and deleting a second time.
        instance = nullptr;
        plugin = nullptr;
        EXPECT_EQ(services->made - before, 0) << "the teardown made frames";
    });
    UI::CanvasServices::install(nullptr);
}

TEST_F(MainPluginWindowTest, NewWindowsOfTheFrameStartRedAsDoTexts) {
    onUserInterfaceThread([&] {
        create();
        RecordingWindow* window = openEditor();
        ASSERT_NE(window, nullptr);
        UI::Frame& frame = window->frame();
        EXPECT_EQ(frame.defaultColors(), UI::MainPluginWindow::kDefaultColors);

        auto* plain = new UI::Window(frame, nullptr, String("Plain"));
        // Opaque red, with the alpha in the top byte. It is read once from the cached color and
        // once as a property, so the two have to agree.
        EXPECT_EQ(plain->colorCache(), 0xFFFF0000u);
        EXPECT_EQ(plain->getProperty<unsigned int>(String("Color")).valueOr(0), 0xFFFF0000u);
        auto* text = new UI::Text(frame, nullptr, String("Words"), String("Hello"));
        EXPECT_EQ(text->color(), 0xFFFF0000u);
    });
}

TEST_F(MainPluginWindowTest, LayoutsReachTheElementsParametersThroughTheDspKey) {
    onUserInterfaceThread([&] {
        create();
        RecordingWindow* window = openEditor();
        ASSERT_NE(window, nullptr);
        UI::Canvas& canvas = *window->canvas();
        const boost::any stored = canvas.valueForKey(String("dsp"));
        // The cast succeeds only for exactly the type that was stored. Had the window stored a
        // pointer to a derived set class, the result would be null even though that class offers
        // the same interface.
        Controller::KeyValueCoding* const* set = boost::any_cast<Controller::KeyValueCoding*>(&stored);
        ASSERT_NE(set, nullptr) << "the DSP set is stored as the key-value interface itself";
        // Converted to the interface before comparing, since that part of the object need not
        // start at the address of the set itself.
        EXPECT_EQ(*set, static_cast<Controller::KeyValueCoding*>(&plugin->dspSet()));

        // The cast holds because the one set SwitchTransform gives out is a SwitchSet.
        auto& element = static_cast<WindowTest::SwitchSet&>(plugin->dspSet()).element;
        ASSERT_TRUE(element);
        Controller::EnumParam* mode = element->GetEnumController(String("Mode"));
        ASSERT_NE(mode, nullptr);
        // The path ends at the parameter that stands for "Mode" whatever
        // element a re-setup makes: it follows the element's controller.
        const boost::any found = canvas.valueForKeyPath(String("dsp.Switch.Mode"));
        Controller::EnumParam* const* param = boost::any_cast<Controller::EnumParam*>(&found);
        ASSERT_NE(param, nullptr);
        ASSERT_NE(*param, nullptr);

        // A choice in the editor's layout, bound by its key path alone.
        auto* combo = new UI::ComboBox(window->frame(), nullptr, String("Mode Choice"), String(""));
        // Setting the property is all the test does to connect the box; the controller, the items
        // and the selection checked below have to follow from it.
        UI::setOwnProperty<String>(*combo, String("Controller Key Path"), String("dsp.Switch.Mode"));
        EXPECT_EQ(combo->controller(), *param);
        // One item for each name in kModeNames, so index 2 is "Auto".
        ASSERT_EQ(combo->itemCount(), 3u);
        EXPECT_EQ(combo->itemText(2), String("Auto"));
        // The value is set on the element's own controller and not on the parameter found by the
        // path, so both the parameter and the box have to follow the change.
        mode->setValue(2u);
        EXPECT_EQ((*param)->getValue(), 2u);
        EXPECT_EQ(combo->selectedText(), String("Auto"));
    });
}

TEST_F(MainPluginWindowTest, WhatTheCanvasHoldsUnderTheDspKeyStays) {
    onUserInterfaceThread([&] {
        create();
        auto canvas = std::make_shared<UI::Canvas>(String("Own"), 1, 0, String(), String("UI/Layout"),
                                                   UI::StringCacheSettings{});
        // Stored before the window is made, as the window must find the key already taken.
        canvas->setValueForKey(String("dsp"), boost::any(std::string("elsewhere")));
        {
            // Built directly instead of through openEditor(), so that the test can hand in its own
            // canvas. The window ends with the block, before the canvas variable does.
            RecordingWindow window(canvas, nullptr, 0, 0, *plugin, nullptr);
            const boost::any stored = canvas->valueForKey(String("dsp"));
            const std::string* text = boost::any_cast<std::string>(&stored);
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(*text, "elsewhere");
        }
    });
}

TEST_F(MainPluginWindowTest, TickComesAtMostOnceIn33Milliseconds) {
    // Declared outside the body so that it outlives the thread, whose teardown may still ask for
    // the time.
    WindowTest::ManualMilliseconds clock;
    Util::setPerformanceCounter(&clock);
    onUserInterfaceThread([&] {
        create();
        RecordingWindow* window = openEditor();
        ASSERT_NE(window, nullptr);
        // Each row moves the clock and gives the total of ticks after one more host call. The host
        // calls at 0, 32, 33, 53, 73 and 573 ms, and ticks are due at 0, 33, 73 and 573. At 73 the
        // last call was 20 ms ago but the last tick 40, so it ticks; the long gap at the end
        // brings a single tick, with no catching up.
        const struct {
            std::int64_t advanceMs;
            int ticks;
        } steps[] = {
            {0, 1},            // the first host tick
            {32, 1},           // too soon
            {1, 2},            // 33 since the last tick
            {20, 2},  {20, 3}, // counted from the tick, not from the host's last call
            {500, 4},
        };
        for (const auto& step : steps) {
            clock.milliseconds += step.advanceMs;
            window->onHostTick();
            EXPECT_EQ(window->ticks, step.ticks) << "after " << clock.milliseconds.load() << " ms";
        }
    });
}

TEST_F(MainPluginWindowTest, TheFirstTickDrawsTheHostsWindowAgainOnce) {
    onUserInterfaceThread([&] {
        create();
        fakeSystem->addForeignWindow(kHostWindow, 0, {100, 100, 640, 480});
        RecordingWindow* window = openEditor(reinterpret_cast<void*>(kHostWindow));
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(fakeSystem->redrawnTrees.empty()) << "not before the first tick";
        for (int tick = 0; tick < 3; ++tick)
            window->onHostTick();
        // The whole list is compared, so a redraw at the second or third tick would fail as an
        // extra entry.
        EXPECT_EQ(fakeSystem->redrawnTrees, std::vector<Platform::WindowId>{kHostWindow});
    });
}

TEST_F(MainPluginWindowTest, AWindowOfItsOwnHasNoHostWindowToDraw) {
    onUserInterfaceThread([&] {
        create();
        RecordingWindow* window = openEditor();
        ASSERT_NE(window, nullptr);
        // Two calls, so that neither the first tick nor a later one may ask for a redraw.
        window->onHostTick();
        window->onHostTick();
        EXPECT_TRUE(fakeSystem->redrawnTrees.empty());
    });
}

TEST_F(MainPluginWindowTest, AHistoryChangeReachesTheWindowOnceAndMayComeAgain) {
    onUserInterfaceThread([&] {
        create();
        RecordingWindow* window = openEditor();
        ASSERT_NE(window, nullptr);
        // Opening may already have caused state changes, so the checks below count from this
        // number and not from zero.
        const int opened = window->stateChanges;
        plugin->historyChanged();
        plugin->historyChanged(); // still pending: posts nothing more
        // Waits until the count moves at all; whether it moved by exactly one is checked after the
        // extra passes.
        ASSERT_TRUE(runLoopUntil([&] { return window->stateChanges > opened; }))
            << "the deferred history message never arrived";
        runLoopPasses(10); // a second message, were there one, arrives now
        EXPECT_EQ(window->stateChanges, opened + 1);

        // Handled: the next change is posted again.
        plugin->historyChanged();
        ASSERT_TRUE(runLoopUntil([&] { return window->stateChanges > opened + 1; }))
            << "the second history message never arrived";
    });
}

TEST_F(MainPluginWindowTest, AModeSwitchArrivesDeferredWithItsFlag) {
    onUserInterfaceThread([&] {
        create();
        RecordingWindow* window = openEditor();
        ASSERT_NE(window, nullptr);
        // Both notices are given before the loop runs. Unlike history changes they are not merged:
        // each keeps its own flag, and they arrive in the order given.
        window->modeSwitchNotice(true);
        window->modeSwitchNotice(false);
        EXPECT_TRUE(window->deferredModeSwitches.empty()) << "only through the run loop";
        ASSERT_TRUE(runLoopUntil([&] { return window->deferredModeSwitches.size() == 2; }))
            << "the deferred mode switches never arrived";
        EXPECT_EQ(window->deferredModeSwitches, (std::vector<bool>{true, false}));
        // Delivery takes the payload out of the store, so none may be left once both messages have
        // arrived.
        EXPECT_EQ(window->pendingDeferredPayloads(), 0u);

        // A type-3 message without its payload does nothing; every other
        // type goes to the product's hook; the answer is always 0.
        EXPECT_EQ(window->handleDeferred(UI::MainPluginWindow::kModeSwitched, 0), 0);
        // No payload was ever kept under this ticket. As with the ticket 0 above, the hook must
        // not be called, which the unchanged size below confirms.
        EXPECT_EQ(window->handleDeferred(UI::MainPluginWindow::kModeSwitched, 12345), 0);
        EXPECT_EQ(window->deferredModeSwitches.size(), 2u);
        EXPECT_EQ(window->handleDeferred(5, 0), 0);
        EXPECT_EQ(window->otherMessages, std::vector<std::uintptr_t>{5});
    });
}

TEST_F(MainPluginWindowTest, ThePaintMessageShowsTheWholeFrameOnceOpened) {
    onUserInterfaceThread([&] {
        create();
        auto canvas = std::make_shared<UI::Canvas>(String("Own"), 1, 0, String(), String("UI/Layout"),
                                                   UI::StringCacheSettings{});
        // Built by hand because openEditor() returns a window that is already opened, and this
        // test needs one before finishOpening().
        RecordingWindow window(canvas, nullptr, 0, 0, *plugin, nullptr);
        // Before the content is built nothing is painted, but the message
        // is taken.
        EXPECT_TRUE(window.handleHostMessage(kPaint));

        window.finishOpening();
        window.frame().setBackgroundColor(0xFF336699u);
        const Platform::WindowId native = nativeWindowOf(window);
        ASSERT_NE(native, 0u);
        // Drops what the opening itself presented, so that what is found afterwards comes from the
        // paint message.
        fakeSystem->presented.clear();
        EXPECT_TRUE(window.handleHostMessage(kPaint));
        ASSERT_FALSE(fakeSystem->presented.empty());
        // The first pixel, the last one at 199,99 and the middle at 100,50: a picture that is too
        // small or shifted would miss at least one of them.
        for (const auto& point :
             {std::pair{0, 0}, std::pair{WindowTest::kEditorWidth - 1, WindowTest::kEditorHeight - 1},
              std::pair{WindowTest::kEditorWidth / 2, WindowTest::kEditorHeight / 2}})
            EXPECT_EQ(fakeSystem->screenPixel(native, point.first, point.second), 0xFF336699u)
                << point.first << "," << point.second;

        EXPECT_TRUE(window.handleHostMessage(kEraseBackground));
        EXPECT_TRUE(window.handleHostMessage(kSetCursor));
        // A number that is none of the three messages above is left to others, which the false
        // answer says.
        EXPECT_FALSE(window.handleHostMessage(5));
    });
}

TEST_F(MainPluginWindowTest, TheVersionTextHasThreeLinesAndNamesAStandaloneHost) {
    // Asked from the running program, so the expected text fits whatever program runs the tests.
    const String host = Util::moduleDescription();
    const String hostVersion = Util::moduleVersion();
    const String system = Util::osName(false);
    // The first line joins the product name, the version text "2.5" and the build number 41 to
    // "Window Product v2.5.41". Format 0 ends it with SA and puts "SA Hook" between the host and
    // its version; format 2 ends it with VST and has no such addition. The third line ends with a
    // line break too.
    const struct {
        std::int32_t format;
        std::string expected;
    } cases[] = {
        {0, "Window Product v2.5.41.WIN64.SA\r\n" + host.toStdString() + " SA Hook " +
                hostVersion.toStdString() + "\r\n" + system.toStdString() + "\r\n"},
        {2, "Window Product v2.5.41.WIN64.VST\r\n" + host.toStdString() + " " + hostVersion.toStdString() +
                "\r\n" + system.toStdString() + "\r\n"},
    };
    // Each format gets a thread and an instance of its own, since the format is fixed when the
    // instance is created.
    for (const auto& c : cases) {
        onUserInterfaceThread([&] {
            create(c.format);
            RecordingWindow* window = openEditor();
            ASSERT_NE(window, nullptr);
            EXPECT_EQ(window->versionInfo().toStdString(), c.expected) << "format " << c.format;
        });
    }
}

TEST_F(MainPluginWindowTest, OnlyHostsNamedWithProAndToolsGetClicksForwardedInTheTwoRealTimeFormats) {
    // The name must contain both words, in either order and in either case: "tools-pro" passes,
    // while "Pro Host" and "Studio Tools" lack one each. The last three rows use a name that would
    // match and fail on the format alone, since only 3 and 4 forward.
    const struct {
        std::int32_t format;
        const char* host;
        bool forwards;
    } cases[] = {
        {3, "Prolab Tools", true},  {4, "PROLABTOOLS.EXE", true}, {3, "tools-pro", true},
        {3, "Pro Host", false},     {4, "Studio Tools", false},   {3, "", false},
        {2, "Prolab Tools", false}, {0, "Prolab Tools", false},   {6, "Prolab Tools", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UI::MainPluginWindow::forwardsClicksToRoot(c.format, String(c.host)), c.forwards)
            << c.format << " " << c.host;

    // This program's own name decides for the window it opens.
    onUserInterfaceThread([&] {
        create(3);
        RecordingWindow* window = openEditor();
        ASSERT_NE(window, nullptr);
        // The name of the test program is not fixed, so the expected value comes from the same
        // rule, whose results the table above has checked.
        EXPECT_EQ(window->hostWindow()->forwardsToRoot(),
                  UI::MainPluginWindow::forwardsClicksToRoot(3, Util::processFileName()));
    });
}

TEST_F(MainPluginWindowTest, OpacityGoesToTheOwnedTopLevelWindowAndIsRecorded) {
    onUserInterfaceThread([&] {
        create();
        RecordingWindow* window = openEditor();
        ASSERT_NE(window, nullptr);
        const Platform::WindowId editor = nativeWindowOf(*window);
        constexpr Platform::WindowId kOwner = 0x88;
        fakeSystem->addForeignWindow(kOwner, 0, {0, 0, 800, 600});
        // The opacity is shown only for a window that has an owner, so the fake is given one; the
        // next test covers the window without.
        fakeSystem->setOwner(editor, kOwner);

        // The rows build on each other, since each call is compared with the alpha recorded by the
        // one before; the second row gets 255 only because it repeats the first. The alpha is
        // percent times 255 over 100: 10 percent gives 25.5, rounded to 26, which is the answer,
        // while the window shows the minimum of 51. Full opacity leaves no value on the window.
        const struct {
            float percent;
            std::uint8_t answer;
            std::optional<std::uint8_t> shown; // the top-level's opacity afterwards
        } steps[] = {
            {10.0f, 26, 51},   // rounded, then never fainter than 51
            {10.0f, 255, 51},  // the same alpha again: nothing done
            {50.0f, 128, 128}, // half away from zero: 127.5 is 128
            {100.0f, 255, std::nullopt},
            {0.0f, 0, 51},
            {-5.0f, 255, std::nullopt}, // a negative percent is opaque
            {250.0f, 255, std::nullopt},
        };
        for (const auto& step : steps) {
            EXPECT_EQ(window->setWindowOpacity(step.percent), step.answer) << step.percent;
            EXPECT_EQ(fakeSystem->opacities[editor], step.shown) << step.percent;
        }
    });
}

TEST_F(MainPluginWindowTest, OpacityWithoutAnOwnerChangesNoWindowButIsRecorded) {
    onUserInterfaceThread([&] {
        create();
        RecordingWindow* window = openEditor();
        ASSERT_NE(window, nullptr);
        // 40 percent of 255 is exactly 102, so no rounding is involved.
        EXPECT_EQ(window->setWindowOpacity(40.0f), 102);
        EXPECT_EQ(window->lastOpacity(), 102);
        EXPECT_TRUE(fakeSystem->opacities.empty());
        // The same percent again answers 255 instead of 102, which shows that the first call was
        // remembered although no window changed.
        EXPECT_EQ(window->setWindowOpacity(40.0f), 255);
    });
}

TEST_F(MainPluginWindowTest, HelpWithoutAContextShowsNothingAndAFailureIsReported) {
    // Lives outside the body because it is filled on the thread and compared after the thread has
    // ended.
    std::vector<std::string> boxes;
    onUserInterfaceThread([&] {
        // Message boxes are scripted per thread: this one's.
        UI::Native::setMessageBoxScript([&](const UI::Native::MessageBoxRequest& request) {
            boxes.push_back(request.caption.toStdString());
            return std::optional<std::int32_t>(UI::Native::AnswerOk);
        });
        create();
        RecordingWindow* window = openEditor();
        ASSERT_NE(window, nullptr);
        // No help context is set yet, so the call must end quietly, with neither a box nor a
        // reported failure.
        window->showHelp(45);
        EXPECT_TRUE(window->helpFailures.empty());
        EXPECT_TRUE(boxes.empty());

        // This product installs no help file, so the topic cannot be shown.
        static const Util::HelpTopic kTopics[] = {{145, "monitor"}};
        // The base 100 and the topic 45 add up to 145, the number in the table's one row. The
        // table is static, so it stays valid for as long as the window may refer to it.
        window->setHtmlHelpContext(RecordingWindow::HtmlHelpContext{100, kTopics});
        window->showHelp(45);
        EXPECT_EQ(window->helpFailures, std::vector<std::string>{""});
        // Taken away on the same thread that set it, as the script belongs to that thread and
        // refers to boxes.
        UI::Native::setMessageBoxScript({});
    });
    EXPECT_EQ(boxes, std::vector<std::string>{"Help Not Found"});
}

} // namespace
