#include "WidgetOnXFixture.h"

#include "Canvas/UI/Widgets/RecordingParams.h"

#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/pixels/ScreenPixel.h"
#include "Canvas/UI/Native/windows/NativeHostWindow.h"
#include "Canvas/UI/Widgets/values/Edit.h"
#include "Canvas/UI/Widgets/values/ScrubText.h"
#include "Canvas/UI/Widgets/values/SimpleSliderGroup.h"
#include "Canvas/UI/Widgets/values/Slider.h"
#include "kvbase/util/Clipboard.h"
#include "kvbase/util/ConfigFile.h"
#include "kvbase/util/ScopeExit.h"
#include "kvbase/util/Trackable.h"
#include "platform/ClipboardBackend.h"
#include "support/KeyboardLayoutScope.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

using UI::Native::NativeHostWindow;
using WidgetTest::RecordingFloatParam;

// The value entry of the controls as a user meets it: the entry over a host
// window on the X display, driven with xdotool once it has the keyboard
// focus. The font has fixed metrics, 6 pixels a character.
class ValueEntryOnX : public WidgetTest::WidgetOnXFixture {
protected:
    void TearDown() override {
        if (typist.joinable())
            typist.join();
        if (watch)
            loop->removeTimer(watch);
        host.reset();
        WidgetOnXFixture::TearDown();
    }

    // A host window of 300 x 200 at (0, 0), shown and mapped.
    UI::Frame& open() {
        host = std::make_unique<NativeHostWindow>(*canvas, String("Entry Test"), nullptr, settings, system);
        bool mapped = false;
        host->mapped.connect([&mapped] { mapped = true; }, lifetime.trackableInternals());
        host->create(0, 0, String("Entry Test"), UI::Rect(0, 299, 0, 199), false, true,
                     UI::Native::WindowStyleFlags{0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0}, false);
        EXPECT_TRUE(pumpUntil([&mapped] { return mapped; }));
        host->frame()->setPaintingEnabled(true);
        return *host->frame();
    }

    // Runs the action on the loop once the entry is on the screen and has
    // the keyboard focus.
    void whenEntryFocused(std::function<void(NativeHostWindow& entry)> action) {
        watch = loop->addTimer(10, [this, action] {
            NativeHostWindow* entry = NativeHostWindow::fromNativeWindow(system->focusedWindow());
            if (!entry || entry->title() != String("Text Entry"))
                return;
            loop->removeTimer(watch);
            watch = 0;
            action(*entry);
        });
    }
    // xdotool's commands on another thread, with $id the entry's window.
    void drive(const NativeHostWindow& entry, const std::string& commands) {
        if (typist.joinable())
            typist.join();
        const std::string id = idText(entry.nativeWindow());
        typist = std::thread([this, id, commands] { typed = output("id=" + id + " && " + commands); });
    }

    std::shared_ptr<Util::ConfigFile> settings =
        std::make_shared<Util::ConfigFile>(String("Quorlan/X Tests"));
    std::unique_ptr<NativeHostWindow> host;
    Platform::RunLoop::TimerId watch = 0;
    std::thread typist;
    std::string typed;
    const Trackable lifetime;
};

// An edit field's entry opens over the field (100 wide) with "abcd" from the
// left inset: the characters' borders at 3, 9, 15, 21 and 27.
TEST_F(ValueEntryOnX, AClickInTheEntryPlacesTheCaretAndADragSelects) {
    struct Case {
        const char* name;
        const char* pointer;
        const char* text;
    };
    const Case cases[] = {
        {"a click nearest the border after b", "mousemove --window $id 16 9 click 1", "abxcd"},
        {"a drag from the start to that border",
         "mousemove --window $id 4 9 mousedown 1 mousemove --window $id 16 9 mouseup 1", "xcd"},
    };
    auto* edit = new UI::SimpleEdit(open(), nullptr, "Name", "");
    edit->setGeometry(20, 20, 100, 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        edit->setText("abcd");
        whenEntryFocused([this, &c](NativeHostWindow& entry) {
            drive(entry, std::string("xdotool ") + c.pointer +
                             " && xdotool key --window $id x Tab 2>/dev/null; xdotool keyup x Tab");
        });
        edit->beginInLineEdit();
        typist.join();
        EXPECT_EQ(edit->getText(), String(c.text)) << typed;
    }
}

// What the screen shows of the entry of an edit field holding "ab"
// (characters at 3 to 8 and 9 to 14, their ink from the top down to row
// 11 or so): first all of it selected, white on blue; after End, black on
// white with the caret right of "b".
TEST_F(ValueEntryOnX, TheScreenShowsTheSelectionAndThenTheCaret) {
    constexpr std::uint32_t kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u, kBlue = 0xFF3399FFu;
    struct Sample {
        const char* what;
        UI::Point at;
        std::uint32_t selected;
        std::uint32_t caretAtEnd;
    };
    const Sample samples[] = {
        {"a", UI::Point{5, 6}, kWhite, kBlack},
        {"below the text", UI::Point{8, 14}, kBlue, kWhite},
        {"right of b", UI::Point{15, 14}, kWhite, kBlack},
        {"beyond the text", UI::Point{20, 14}, kWhite, kWhite},
    };
    auto* edit = new UI::SimpleEdit(open(), nullptr, "Name", "ab");
    edit->setGeometry(20, 20, 100, 20);

    std::string lastSeen;
    const auto shows = [&](const NativeHostWindow& entry, bool caretAtEnd) {
        const UI::Point origin = entry.clientOriginOnScreen();
        lastSeen.clear();
        bool all = true;
        for (const Sample& sample : samples) {
            const std::uint32_t pixel =
                UI::Native::captureScreenPixel(UI::Point{origin.x + sample.at.x, origin.y + sample.at.y});
            char text[64];
            std::snprintf(text, sizeof text, "%s %08X; ", sample.what, pixel);
            lastSeen += text;
            all = all && pixel == (caretAtEnd ? sample.caretAtEnd : sample.selected);
        }
        return all;
    };
    bool sawSelection = false, sawCaret = false;
    const std::uint64_t deadline = loop->nowMs() + 60000;
    whenEntryFocused([&](NativeHostWindow& entry) {
        // Each picture is waited for as it comes to the screen; the deadline
        // only ends an entry that never shows it.
        watch = loop->addTimer(10, [&, window = &entry] {
            if (!sawSelection) {
                sawSelection = shows(*window, false);
                if (sawSelection) {
                    drive(*window, "xdotool key --window $id End; xdotool keyup End");
                    return;
                }
            } else {
                sawCaret = shows(*window, true);
            }
            if (sawCaret || loop->nowMs() > deadline) {
                loop->removeTimer(watch);
                watch = 0;
                drive(*window, "xdotool key --window $id Escape 2>/dev/null; xdotool keyup Escape");
            }
        });
    });
    edit->beginInLineEdit();
    typist.join();
    EXPECT_TRUE(sawSelection) << lastSeen;
    EXPECT_TRUE(sawCaret) << lastSeen;
    EXPECT_EQ(edit->getText(), String("ab"));
}

// What users type into the entry with the keys of their layouts, pressed by
// key code (as in HostWindowOnX.KeysFollowTheLayoutNumLockAndAltGr), Num Lock
// on, Return (36) to end the entry: the keypad's digits and decimal key (the layout's separator, which a
// number takes), AltGr's characters, Ctrl+V where no group has Latin
// letters. The slider shows "20.0", selected; the field "ab", selected.
TEST_F(ValueEntryOnX, TheEntryTakesTheKeypadAltGrAndPasteOfAnyLayout) {
    RecordingFloatParam param(20.0f, value_range<float>{0.0f, 100.0f}, "");
    UI::Frame& frame = open();
    auto* group = new UI::SimpleSliderGroup(frame, nullptr, "Gain", "Gain", 0, &param);
    group->move(20, 40);
    auto* edit = new UI::SimpleEdit(frame, nullptr, "Name", "");
    edit->setGeometry(20, 100, 100, 20);
    Util::Clipboard::setBackend(Platform::makeX11Clipboard());
    const Util::ScopeExit clipboard([] {
        // Taking the selection back ends the xclip that serves it.
        Util::Clipboard::setData(0, {}, {}, String("done"));
        Util::Clipboard::setBackend(nullptr);
    });
    const TestSupport::KeyboardLayoutScope keyboard;

    struct Case {
        const char* layout;
        const char* option;
        const char* keys;
        // The field's text after Return; null for the slider's value.
        const char* text;
        float value;
    };
    const Case cases[] = {
        {"us", "", "87 88 91 84 36", nullptr, 12.5f},
        {"de", "", "87 88 91 84 36", nullptr, 12.5f},
        // End, then the keypad's 7 and 4.
        {"us", "", "115 79 83 36", "ab74", 0.0f},
        {"de", "", "+108 24 -108 36", "@", 0.0f},
        {"tr", "", "+108 24 -108 36", "@", 0.0f},
        {"ru", "", "+37 55 -37 36", "xyz", 0.0f},
        // Scroll Lock switches to the second group, where the key that is Alt
        // in the first is AltGr; and back, once the entry is over.
        {"us,de", "grp:sclk_toggle", "78 +108 24 -108 36 78", "@", 0.0f},
    };
    run("printf xyz | xclip -selection clipboard");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + ": " + c.keys);
        ASSERT_TRUE(keyboard.use(c.layout, c.option));
        ASSERT_TRUE(keyboard.setNumLock(true));
        param.setValue(20.0f);
        edit->setText("ab");
        whenEntryFocused([this, &c](NativeHostWindow& entry) {
            drive(entry, TestSupport::KeyboardLayoutScope::pressCommand(c.keys));
        });
        if (c.text)
            edit->beginInLineEdit();
        else
            group->slider()->openInlineEdit();
        typist.join();
        if (c.text)
            EXPECT_EQ(edit->getText(), String(c.text)) << typed;
        else
            EXPECT_FLOAT_EQ(param.getValue(), c.value) << typed;
    }
}

// F2 opens the entry over the focused slider; once it closes, the slider has
// the focus again and F2 opens it again, as often as the user asks.
TEST_F(ValueEntryOnX, F2AfterTheEntryClosedOpensItAgainOverTheSameControl) {
    RecordingFloatParam param(20.0f, value_range<float>{0.0f, 100.0f}, "");
    UI::Frame& frame = open();
    auto* group = new UI::SimpleSliderGroup(frame, nullptr, "Gain", "Gain", 0, &param);
    group->move(20, 40);
    ASSERT_TRUE(run("xdotool windowfocus --sync " + idText(host->nativeWindow())));
    ASSERT_TRUE(pumpUntil([&] { return system->focusedWindow() == host->nativeWindow(); }));
    group->slider()->takeFocus();
    ASSERT_EQ(frame.focusWindow(), group->slider());

    int opened = 0;
    for (const char* close : {"Escape", "Return", "Escape"}) {
        SCOPED_TRACE(close);
        whenEntryFocused([this, &opened, close](NativeHostWindow& entry) {
            ++opened;
            drive(entry, std::string("xdotool key ") + close);
        });
        const int before = opened;
        ASSERT_TRUE(run("xdotool key F2"));
        ASSERT_TRUE(pumpUntil([&] { return opened > before && frame.focusWindow() == group->slider(); }))
            << "opened " << opened << " times";
        typist.join();
    }
    EXPECT_FLOAT_EQ(param.getValue(), 20.0f);
}

// A timer of the run loop deletes the host window, and with it the control,
// while the control's value entry runs (the editor opened again on another
// thread's request): the entry and the control touch neither again.
TEST_F(ValueEntryOnX, AControlDeletedWithItsWindowWhileItsEntryRunsIsLeftAlone) {
    RecordingFloatParam param(440.0f, value_range<float>{20.0f, 20000.0f}, "");
    struct Case {
        const char* name;
        std::function<void(UI::Frame&)> openEntry;
    };
    const Case cases[] = {
        {"slider",
         [&param](UI::Frame& frame) {
             auto* group = new UI::SimpleSliderGroup(frame, nullptr, "Gain", "Gain", 0, &param);
             group->move(20, 40);
             group->slider()->openInlineEdit();
         }},
        {"scrub text",
         [&param](UI::Frame& frame) {
             auto* scrub = new UI::ScrubText(frame, nullptr, "Freq", &param);
             scrub->move(20, 40);
             scrub->openValueEditor();
         }},
        {"edit field",
         [](UI::Frame& frame) {
             auto* edit = new UI::SimpleEdit(frame, nullptr, "Name", "abcd");
             edit->setGeometry(20, 40, 100, 20);
             edit->beginInLineEdit();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UI::Frame& frame = open();
        whenEntryFocused([this](NativeHostWindow&) { host.reset(); });
        c.openEntry(frame);
        EXPECT_EQ(host, nullptr) << "the timer ran";
        EXPECT_FLOAT_EQ(param.getValue(), 440.0f);
    }
}

} // namespace
