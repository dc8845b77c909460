/*
 * Drives a ScrubText through drags, keys, wheel, clicks, typed entry and the context menu, and
 * compares the value it leaves in its parameter. Two records tell how it got there: the
 * parameter's log, with b and e around a gesture and =value for each write, and the undo texts the
 * widget announces. A scripted platform answers the value entry and an in-process backend serves
 * the clipboard, so no user input is needed. Later tests cover the logarithmic steps and the
 * drawing.
 */
#include "ContextMenuSupport.h"
#include "RecordingParams.h"
#include "ScriptedEntryPlatform.h"
#include "WidgetFixture.h"

#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/popups/Menu.h"
#include "Canvas/UI/Widgets/values/ScrubText.h"

#include "platform/InProcessClipboard.h"

#include "kvbase/util/Clipboard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using WidgetTest::RecordingFloatParam;
using Range = value_range<float>;

constexpr std::uint32_t kScrubUpKey = 0x26;
constexpr std::uint32_t kScrubHomeKey = 0x24;
constexpr std::int32_t kScrubRightPress = 3;

class ScrubTextTest : public WidgetTest::WidgetFixture {
protected:
    // The focus state is copied over before entry replaces the fixture's platform, since the old
    // one is no longer reachable through platform afterwards. The clipboard backend is static,
    // which is why the destructor clears it: copied data would otherwise reach the next test.
    ScrubTextTest() {
        entry->focused = platform->focused;
        platform = entry;
        UI::Native::PlatformSupport::install(platform);
        Util::Clipboard::setBackend(std::make_shared<Platform::InProcessClipboard>());
    }
    ~ScrubTextTest() override { Util::Clipboard::setBackend(nullptr); }

    // Binds a scrub text to p and collects its undo texts. The UndoPrefix property supplies the
    // "Freq" in front of them, and the log is cleared last so that nothing written during set-up
    // counts in a test.
    UI::ScrubText* make(RecordingFloatParam& p) {
        auto* scrub = new UI::ScrubText(frame(), nullptr, "Freq", &p);
        scrub->move(20, 40);
        scrub->undoPointSignal.connect([this](const String& text) { undo.push_back(text.toStdString()); },
                                       observer.trackableInternals());
        UI::setOwnProperty<String>(*scrub, "UndoPrefix", String("Freq"));
        p.log.clear();
        return scrub;
    }
    // The modifiers apply to the move (Shift at the press swaps values).
    void drag(UI::ScrubText& scrub, int dx, int dy, std::uint32_t flags = 0) {
        // Press, one move and release, so the whole offset arrives as a single step. The press
        // carries no modifier flags.
        const UI::Point from = centre(scrub);
        mouse(UITest::kLeftDown, from, UITest::kLeftButton);
        moveTo(UI::Point{from.x + dx, from.y + dy}, UITest::kLeftButton | flags);
        releaseAt(UI::Point{from.x + dx, from.y + dy}, flags);
    }
    void installMenu() { menu = WidgetTest::installContextMenu(frame()); }
    void choose(unsigned int item) { WidgetTest::chooseMenuItem(frame(), *menu, item); }

    std::shared_ptr<WidgetTest::ScriptedEntryPlatform> entry =
        std::make_shared<WidgetTest::ScriptedEntryPlatform>();
    UI::Menu* menu = nullptr;
    std::vector<std::string> undo;
};

TEST_F(ScrubTextTest, TheRangeSetsDecimalsAndSensitivity) {
    struct Case {
        float min, max, value;
        int decimals;
        float sensitivity;
        const char* shown;
    };
    // The sensitivity is no fixed share of the span: 0 to 0.2 and 0 to 1 both get 0.01, with two
    // decimals.
    const Case cases[] = {
        {0.0f, 1.0f, 0.5f, 2, 0.01f, "0.50"},   {20.0f, 20000.0f, 440.0f, 0, 10.0f, "440"},
        {0.0f, 100.0f, 12.5f, 1, 1.0f, "12.5"}, {0.0f, 10.0f, 3.0f, 2, 0.1f, "3.00"},
        {0.0f, 0.2f, 0.1f, 2, 0.01f, "0.10"},   {-0.1f, 0.1f, 0.0f, 2, 0.01f, "0.00"},
    };
    for (const Case& c : cases) {
        RecordingFloatParam p(c.value, Range{c.min, c.max}, "");
        UI::ScrubText* scrub = make(p);
        EXPECT_EQ(scrub->decimals(), c.decimals) << c.max;
        EXPECT_FLOAT_EQ(scrub->dragSensitivity(), c.sensitivity) << c.max;
        EXPECT_EQ(scrub->displayText(), String(c.shown));
        // Deleted while its parameter is still alive, as p goes out of scope at the end of each
        // pass.
        delete scrub;
    }
}

TEST_F(ScrubTextTest, ADragIsOneGestureAndRightOrUpIncreases) {
    RecordingFloatParam p(0.5f, Range{0.0f, 1.0f}, "");
    UI::ScrubText* scrub = make(p);
    EXPECT_EQ(scrub->width(), 30);
    EXPECT_EQ(scrub->height(), 14);
    // Ten pixels at 0.01 each add 0.1 to 0.5.
    drag(*scrub, 10, 0);
    EXPECT_FLOAT_EQ(p.getValue(), 0.6f);
    EXPECT_EQ(p.log.front(), 'b');
    EXPECT_EQ(p.log.back(), 'e');
    EXPECT_EQ(std::count(p.log.begin(), p.log.end(), 'b'), 1);
    EXPECT_EQ(undo, (std::vector<std::string>{"Freq: 0.60"}));
    EXPECT_EQ(frame().captureWindow(), nullptr);

    // The 10 pixels right add 0.1 and the 10 down take it away, so the gesture ends on its
    // starting value.
    drag(*scrub, 10, 10);
    EXPECT_FLOAT_EQ(p.getValue(), 0.6f) << "right and down cancel";
    EXPECT_EQ(undo.size(), 1u) << "no change, no undo point";

    // Up is negative y: 3 pixels x 0.01 x 10 adds 0.3.
    drag(*scrub, 0, -3, kShift);
    EXPECT_FLOAT_EQ(p.getValue(), 0.9f) << "Shift: ten times";
    // Would add 5.0 without the clamp.
    drag(*scrub, 50, 0, kShift);
    EXPECT_FLOAT_EQ(p.getValue(), 1.0f) << "clamped";
}

TEST_F(ScrubTextTest, TypedValuesTakeHertzAndKilo) {
    RecordingFloatParam p(440.0f, Range{20.0f, 20000.0f}, "");
    UI::ScrubText* scrub = make(p);
    // One reply answers each opening, in this order. The k multiplies by 1000 in either case, with
    // or without Hz, and blanks around the number are ignored.
    entry->replies = {"1.5kHz", "not a number", "  30000 ", "2K"};
    for (int i = 0; i < 4; ++i)
        scrub->openValueEditor();
    ASSERT_EQ(entry->opened.size(), 4u);
    EXPECT_EQ(entry->opened[0].text, String("440"));
    EXPECT_EQ(entry->opened[0].alignment, 1);
    EXPECT_EQ(entry->opened[0].width.valueOr(0), 40);
    // The entry is placed on the middle of the shown text: "440" is 18 pixels wide, which gives x
    // = 20 + 9 = 29.
    EXPECT_EQ(entry->opened[0].point, (UI::Point{20 + 3 * kCharWidth / 2, 40 + 6}));
    EXPECT_FLOAT_EQ(p.getValue(), 2000.0f);
    EXPECT_EQ(undo, (std::vector<std::string>{"Freq: 1500", "Freq: 20000", "Freq: 2000"}))
        << "1500, nothing for the text, 30000 clamped, 2K";
    // Three complete gestures for four entries: the text that is no number opens none.
    EXPECT_EQ(p.log, "b=1500.000000eb=20000.000000eb=2000.000000e");
}

// The entry runs a modal loop in which the scrub text may be deleted (its
// editor closed): the confirmed text then goes nowhere.
TEST_F(ScrubTextTest, AScrubTextDeletedWhileItsEntryRunsStoresNothing) {
    RecordingFloatParam p(440.0f, Range{20.0f, 20000.0f}, "");
    UI::ScrubText* scrub = make(p);
    entry->replies = {"2K"};
    // Captured by reference, so that the callback can clear the test's own pointer as it deletes
    // the widget. openValueEditor() is still on the stack at that moment and must not touch the
    // widget when the entry returns.
    entry->whileOpen = [&scrub] {
        delete scrub;
        scrub = nullptr;
    };
    scrub->openValueEditor();
    EXPECT_EQ(scrub, nullptr);
    EXPECT_FLOAT_EQ(p.getValue(), 440.0f);
    EXPECT_EQ(p.log, "");
    EXPECT_TRUE(undo.empty());
}

// The third argument of key() marks a repeat of a held key. A plain step is 1 and a Shift step 10,
// so the hold runs 5, 6, 7, 17, and the release closes the gesture and announces once, with the
// last value.
TEST_F(ScrubTextTest, KeysStepInsideOneGesturePerHold) {
    RecordingFloatParam p(5.0f, Range{0.0f, 100.0f}, "");
    UI::ScrubText* scrub = make(p);
    frame().setFocusWindow(scrub);
    key(kScrubUpKey);
    key(kScrubUpKey, 0, true);
    key(kScrubUpKey, kShift, true);
    keyUp(kScrubUpKey);
    EXPECT_FLOAT_EQ(p.getValue(), 17.0f);
    EXPECT_EQ(p.log, "b=6.000000=7.000000=17.000000e") << "the gesture opens before the first step";
    EXPECT_EQ(undo, (std::vector<std::string>{"Freq: 17.0"}));

    key(kScrubHomeKey);
    keyUp(kScrubHomeKey);
    EXPECT_FLOAT_EQ(p.getValue(), 0.0f) << "Home: the minimum";
    // Alt with an arrow is reported as not handled.
    EXPECT_FALSE(key(kScrubUpKey, kAlt));
}

TEST_F(ScrubTextTest, ShiftClickSwapsWithThePreviousValueAndAltClickResets) {
    RecordingFloatParam p(0.25f, Range{0.0f, 1.0f}, "");
    UI::ScrubText* scrub = make(p);
    click(*scrub, kShift);
    EXPECT_FLOAT_EQ(p.getValue(), 0.25f) << "no previous value yet: a plain press";
    // Adds 50 x 0.01 = 0.5 and leaves 0.25 as the previous value. Each Shift click then exchanges
    // the two, so a second click undoes the first.
    drag(*scrub, 50, 0);
    EXPECT_FLOAT_EQ(p.getValue(), 0.75f);
    undo.clear();
    click(*scrub, kShift);
    EXPECT_FLOAT_EQ(p.getValue(), 0.25f);
    click(*scrub, kShift);
    EXPECT_FLOAT_EQ(p.getValue(), 0.75f);
    EXPECT_EQ(undo, (std::vector<std::string>{"Freq: 0.25", "Freq: 0.75"}));

    // Alt is read from the platform and not from the mouse flags, so it is set there before a
    // plain click.
    platform->alt = true;
    click(*scrub);
    EXPECT_FLOAT_EQ(p.getValue(), 0.25f) << "the default";
    // A reset also remembers the value it replaced, so a Shift click could bring it back.
    EXPECT_FLOAT_EQ(scrub->previousValue().value, 0.75f);
}

TEST_F(ScrubTextTest, RatioReadouts) {
    struct Case {
        float value;
        const char* shown;
    };
    // Between 0 and 1 the reciprocal is shown in parentheses, 1 / 0.25 = 4.00. Zero has no
    // reciprocal and is shown as it stands, as are negative values.
    const Case cases[] = {{0.25f, "(4.00):1"}, {2.0f, "2.00:1"}, {0.0f, "0.00:1"}, {-0.5f, "-0.50:1"}};
    for (const Case& c : cases) {
        RecordingFloatParam p(c.value, Range{-1.0f, 2.0f}, "");
        UI::ScrubText* scrub = make(p);
        UI::setOwnProperty<String>(*scrub, "Ratio Suffix", String(":1"));
        UI::setOwnProperty<bool>(*scrub, "Ratio Control", true);
        EXPECT_EQ(scrub->displayText(), String(c.shown)) << c.value;
        delete scrub;
    }
}

TEST_F(ScrubTextTest, WheelNotchesFollowTheSensitivityAndMultiplier) {
    RecordingFloatParam p(0.5f, Range{0.0f, 1.0f}, "");
    UI::ScrubText* scrub = make(p);
    int wheeled = 0;
    scrub->wheelChanged.connect([&] { ++wheeled; }, observer.trackableInternals());
    // A delta of 120 is one notch and moves by the drag sensitivity, 0.01.
    frame().handleMouseEvent(UITest::kWheel, centre(*scrub), 0, 120);
    EXPECT_FLOAT_EQ(p.getValue(), 0.51f);
    UI::setOwnProperty<float>(*scrub, "Wheel Delta Multiplier", 3.0f);
    // Multiplier and Shift combine: 0.01 x 3 x 10 = 0.3, taken from 0.51.
    frame().handleMouseEvent(UITest::kWheel, centre(*scrub), kShift, -120);
    EXPECT_FLOAT_EQ(p.getValue(), 0.21f);
    EXPECT_EQ(wheeled, 2);
    scrub->wheelEnabled = false;
    frame().handleMouseEvent(UITest::kWheel, centre(*scrub), 0, 120);
    EXPECT_FLOAT_EQ(p.getValue(), 0.21f);
}

TEST_F(ScrubTextTest, CopyAndPaste) {
    RecordingFloatParam p(0.5f, Range{0.0f, 20.0f}, "");
    UI::ScrubText* scrub = make(p);
    installMenu();
    // The menu is filled at each right press from what the clipboard holds then, so every check of
    // itemCount() needs a new press.
    ASSERT_TRUE(mouse(kScrubRightPress, centre(*scrub)));
    ASSERT_EQ(menu->itemCount(), 1u) << "Copy only: nothing to paste";
    choose(0);
    std::vector<std::uint8_t> bytes;
    Util::Clipboard::getData(0, scrub->clipboardFormat(), bytes, 10000);
    // The raw payload is the float 0.5, 0x3F000000, lowest byte first. A text copy goes beside it.
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x00, 0x00, 0x00, 0x3F}));
    EXPECT_EQ(Util::Clipboard::getText(0, 1000), String("0.50000"));

    // No format and no bytes: Paste has to work from the text alone.
    Util::Clipboard::setData(0, {}, {}, String("12.5"));
    mouse(kScrubRightPress, centre(*scrub));
    ASSERT_EQ(menu->itemCount(), 2u);
    choose(1);
    // The log holds nothing but the paste, so the earlier Copy wrote no value.
    EXPECT_EQ(p.log, "b=12.500000e");
    EXPECT_EQ(undo, (std::vector<std::string>{"Freq: 12.5"}));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<std::uint8_t> nanBytes(4);
    std::memcpy(nanBytes.data(), &nan, 4);
    // The text beside it is a valid number, yet Paste stays away: a payload in the widget's own
    // format decides over the text.
    Util::Clipboard::setData(0, scrub->clipboardFormat(), nanBytes, String("1.0"));
    mouse(kScrubRightPress, centre(*scrub));
    EXPECT_EQ(menu->itemCount(), 1u) << "a NaN payload offers no Paste";
}

} // namespace

namespace {

// Steps are counted on a scale of 0 to 100 laid evenly over the logarithm of the range.
// logarithmicIncrement() returns the change and not the new value, so the case's value is added
// before comparing. For the range from 0, 50 units is halfway from 1 to 101 in the logarithm, the
// square root of 101 or about 10.05, and taking the 1 off again gives 9.05.
TEST_F(ScrubTextTest, LogarithmicStepsFollowTheDecades) {
    struct Case {
        float min, max, value, units, expected;
    };
    const Case cases[] = {
        // A third of the 0..100 scale is one decade of 20 .. 20000.
        {20.0f, 20000.0f, 20.0f, 100.0f / 3.0f, 200.0f},
        {20.0f, 20000.0f, 2000.0f, -100.0f / 3.0f, 200.0f},
        {20.0f, 20000.0f, 20.0f, 0.0f, 20.0f},
        // A range from 0 works on 1 .. 101.
        {0.0f, 100.0f, 0.0f, 50.0f, std::sqrt(101.0f) - 1.0f},
    };
    for (const Case& c : cases) {
        RecordingFloatParam p(c.value, Range{c.min, c.max}, "");
        UI::ScrubText* scrub = make(p);
        // The tolerance grows with the expected value, plus a small fixed part for results near
        // zero.
        EXPECT_NEAR(c.value + scrub->logarithmicIncrement(c.units), c.expected, c.expected * 1e-4f + 1e-4f)
            << c.value << " + " << c.units;
        delete scrub;
    }

    RecordingFloatParam p(20.0f, Range{20.0f, 20000.0f}, "");
    UI::ScrubText* scrub = make(p);
    scrub->logarithmic = true;
    // With logarithmic set, the key step is in units of that scale too, so one Up goes from 20 to
    // 200.
    scrub->keyStepSize = 100.0f / 3.0f;
    frame().setFocusWindow(scrub);
    key(0x26);
    keyUp(0x26);
    EXPECT_NEAR(p.getValue(), 200.0f, 0.05f);
    EXPECT_EQ(scrub->displayText(), String("200")) << "adaptive decimals: none at a tenth of the top";
}

} // namespace

namespace {

TEST_F(ScrubTextTest, DrawingPlacesTheTextAndFadesItWhenDisabled) {
    RecordingFloatParam p(0.5f, Range{0.0f, 1.0f}, "");
    UI::ScrubText* scrub = make(p);
    // The size given here is ignored and stays 30; setWidth() is what changes it.
    scrub->setGeometry(20, 40, 60, 14);
    ASSERT_EQ(scrub->width(), 30) << "the size is locked";
    scrub->setWidth(60);
    scrub->alignment = 1;
    scrub->dottedUnderline = true;
    WidgetTest::DrawRecorder dc;
    drawAlone(*scrub, dc);
    const int w = 4 * kCharWidth; // "0.50"
    const std::vector<WidgetTest::DrawRecorder::Op> texts = dc.of(WidgetTest::DrawRecorder::Kind::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, String("0.50"));
    EXPECT_EQ(texts[0].point, (UI::Point{(60 - w) / 2, 0}));
    EXPECT_EQ(texts[0].alpha, 255);
    // One text op and 24 / 2 = 12 dots.
    EXPECT_EQ(dc.ops.size(), 1u + std::size_t(w / 2)) << "a dot every second pixel under the text";
    // The edges go left, right, top, bottom: 38 to 61 spans the 24 pixels of text, and 42 to 51 is
    // the widget's rows 40 to 53 less two at each end.
    EXPECT_EQ(scrub->focusRect(), UI::Rect(20 + (60 - w) / 2, 20 + (60 - w) / 2 + w - 1, 42, 40 + 13 - 2));

    scrub->setEnabled(false);
    // The recorder is reused, so its old ops must go first, or at(0) would find the text of the
    // enabled paint.
    dc.clearOps();
    drawAlone(*scrub, dc);
    EXPECT_EQ(dc.of(WidgetTest::DrawRecorder::Kind::Text).at(0).alpha, 136);
    scrub->hideTextWhenDisabled = true;
    dc.clearOps();
    drawAlone(*scrub, dc);
    EXPECT_TRUE(dc.of(WidgetTest::DrawRecorder::Kind::Text).empty());
}

} // namespace
