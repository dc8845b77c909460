/*
 * Exercises the palette editor from its widgets down to the canvas's live palette and the config
 * store. Edits made through a row, the colour dialog or a grabbed pixel reach the live palette at
 * once, while the repaint of the windows waits for a timer tick. Save, load and reset move whole
 * sets of values between the store, the palette and the values the editor started with. Time,
 * pointer, modifier keys and screen pixels are all under the test's control, so nothing depends on
 * a real display. The last test opens the editor through the canvas instead of constructing it
 * directly.
 */
#include "Canvas/UI/Widgets/WidgetFixture.h"

#include "Canvas/UI/Design/DesignCanvasServices.h"
#include "Canvas/UI/Design/PaletteEditor.h"
#include "Canvas/UI/HostWindow.h"
#include "Canvas/UI/Palette.h"
#include "Canvas/UI/Widgets/buttons/CheckBox.h"
#include "Canvas/UI/Widgets/buttons/SimplePushButton.h"
#include "Canvas/UI/Widgets/colorpicker/ColorPicker.h"
#include "Canvas/UI/Widgets/display/Box.h"
#include "Canvas/UI/Widgets/display/Text.h"
#include "Canvas/UI/Widgets/lists/ListBox.h"
#include "Canvas/UI/Widgets/lists/ListBoxItem.h"
#include "Canvas/UI/Widgets/values/Edit.h"

#include "kvbase/util/ConfigFile.h"
#include "params/BoolParamMemory.h"
#include "params/FloatParamMemory.h"
#include "platform/RunLoop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

namespace {

constexpr std::uint32_t kPaletteAccent = 0xFFAA0000u;
// This colour and the next differ only in the top byte, the alpha (0xFF against 0x80). An exact
// comparison keeps them apart; one that ignores alpha treats them as the same colour.
constexpr std::uint32_t kPaletteNavy = 0xFF112233u;
constexpr std::uint32_t kPaletteHalfNavy = 0x80112233u;

// Counts how often the palette editor makes it re-read its colours.
class PaletteRefreshCountingWindow : public UI::Window {
public:
    using UI::Window::Window;
    // Only counts; the base implementation is not called.
    void colorsRefreshed() override { ++refreshes; }
    int refreshes = 0;
};

// The editor in a host window of its own (410 x 400, as the canvas opens
// it), over a palette with one entry of every kind, two names that are also
// entries of a later kind, and three colours that share their RGB; its
// refresh timer runs on a loop under the test's clock, and the colour dialog
// is the standard one.
class PaletteEditorTest : public WidgetTest::WidgetFixture {
protected:
    // The order matters: the dialog builder and the palette are in place before the editor is
    // constructed, because the editor gets its colour dialog from the one and takes its rows and
    // reset values from the other. The counting window sits in the main frame, not the editor's,
    // so a refresh has to cross frames to reach it.
    PaletteEditorTest() {
        // The colour dialog's note is in font 1: the fixed-metrics font too.
        UI::FontSpec spec("Fixed", 12.0f, 1);
        spec.path = WidgetTest::FixedMetricsFontEngine::kPath;
        canvas->setFont(1, std::make_shared<UI::Font>(*canvas, spec));
        UI::ColorPicker::installDialogBuilder();
        auto palette = std::make_unique<UI::Palette>();
        palette->SetColor("Accent", kPaletteAccent);
        palette->SetColor("Background", kPaletteNavy);
        palette->SetColor("Border", kPaletteNavy);
        palette->SetColor("Shade", kPaletteHalfNavy);
        palette->SetAlpha("DimAlpha", 128);
        palette->SetBool("UseGlow", true);
        // The same name as the alpha above. It gets no row of its own but stays in the palette,
        // which the save test relies on; the int "Accent" below is the same case.
        palette->SetBool("DimAlpha", false);
        palette->SetInt("Offset", -7);
        palette->SetInt("Accent", 5);
        canvas->setPalette(std::move(palette));
        painted = new PaletteRefreshCountingWindow(frame(), nullptr, "Painted");

        // Rectangles include both ends, so 0 to 409 and 0 to 399 give 410 x 400, the size the
        // layout test asserts.
        editorHost = std::make_unique<UITest::FakeHostWindow>(*canvas, "PaletteEditor Host Window",
                                                              UI::Rect(0, 409, 0, 399));
        editorHost->open();
        editor = new UI::PaletteEditor(editorFrame(), nullptr, canvas->configFile(), String(), String(),
                                       UI::SimpleTimerServices{loop, nullptr});
        editorFrame().setModalOverlay(editor);
        // Find and grab read pixels through this callback, which looks into the fixture's map. It
        // holds a pointer to the fixture, so the editor must not outlive it.
        editor->setScreenPixelReader([this](UI::Point point) { return pixelAt(point); });
    }
    // The editor goes first, by hand: `screen` is declared after the host and would otherwise be
    // destroyed before the editor that reads it through the callback. The dialog builder is set on
    // the class and would carry over into later tests, so it is cleared too.
    ~PaletteEditorTest() override {
        editorHost.reset();
        UI::Canvas::setColorPickerDialogBuilder(nullptr);
    }

    UI::Frame& editorFrame() { return *editorHost->frame(); }
    UI::ListBox& list() { return editor->list(); }
    Util::ConfigFile& store() { return *canvas->configFile(); }

    // Names in list order, as standard strings so that the matchers can compare and print them.
    std::vector<std::string> rowTexts() {
        std::vector<std::string> texts;
        for (const String& text : list().itemTexts())
            texts.push_back(text.toStdString());
        return texts;
    }
    // A missing name marks the test as failed but does not stop it. The index holds for the
    // current rows only, since searching changes which rows are listed; look it up again after
    // each change.
    unsigned int row(const char* name) {
        const checked_value<unsigned int> found = list().findItem(name);
        EXPECT_TRUE(found.valid) << name;
        return found.value;
    }
    // Names come in row order from the top, not in the order they were clicked.
    std::vector<std::string> selectedRows() {
        std::vector<std::string> names;
        for (unsigned int index = 0; index < list().itemCount(); ++index) {
            if (list().isItemSelected(index))
                names.push_back(list().getItemText(index).toStdString());
        }
        return names;
    }
    // A click on the row, with Ctrl held when adding to the selection.
    void selectRow(const char* name, bool add = false) {
        // The key is released again right after the click, or the next plain click would add to
        // the selection instead of replacing it.
        platform->control = add;
        list().clickItem(row(name));
        platform->control = false;
    }
    // Fetch the entry anew for each use and don't keep the reference across a load, which gives
    // the editor new entries.
    const UI::PaletteEditor::Entry& entry(const char* name) {
        for (const auto& candidate : editor->entries()) {
            if (candidate.name == name)
                return candidate;
        }
        // Something has to be returned for the reference, so the first entry stands in after the
        // failure is recorded; this needs at least one entry.
        ADD_FAILURE() << "no entry " << name;
        return editor->entries().front();
    }

    // Points are in the editor frame's coordinates. The flags carry the buttons held during the
    // event, so a release passes 0.
    bool editorMouse(std::int32_t kind, UI::Point point, std::uint32_t flags = 0) {
        return editorFrame().handleMouseEvent(kind, point, flags, 0);
    }
    void clickEditor(const UI::Window& window) {
        editorMouse(UITest::kLeftDown, centre(window), UITest::kLeftButton);
        editorMouse(UITest::kLeftUp, centre(window));
    }
    // The refresh timer's period passes on the loop.
    void tick() {
        // Advancing the clock alone runs nothing; runDue() is what fires the timers that have come
        // due.
        clock.advanceMs(UI::PaletteEditor::kRefreshIntervalMs);
        loop->runDue();
    }

    std::uint32_t pixelAt(UI::Point point) const {
        const auto it = screen.find({point.x, point.y});
        // The default colour equals no palette entry, even with alpha ignored, so a pixel the test
        // did not set selects no row.
        return it == screen.end() ? 0xFF0A0B0Cu : it->second;
    }

    // Built on the fixture's clock, so the refresh timer waits for tick() and never for real time.
    std::shared_ptr<Platform::RunLoop> loop = Platform::RunLoop::create(clock);
    std::unique_ptr<UITest::FakeHostWindow> editorHost;
    // Not owned here: the editor goes away with the frame of `editorHost`.
    UI::PaletteEditor* editor = nullptr;
    PaletteRefreshCountingWindow* painted = nullptr;
    // Screen pixels find and grab read; every other pixel is 0xFF0A0B0C.
    std::map<std::pair<int, int>, std::uint32_t> screen;
};

TEST_F(PaletteEditorTest, ListsEachNameOnceSortedWithItsValueControl) {
    // Nine values were set, but "Accent" and "DimAlpha" are each set as two kinds, which leaves
    // seven rows.
    EXPECT_THAT(rowTexts(),
                ElementsAre("Accent", "Background", "Border", "DimAlpha", "Offset", "Shade", "UseGlow"));
    // The colour beats the int of the same name, the alpha the bool.
    EXPECT_EQ(entry("Accent").kind, UI::PaletteEditorEntry::KindColor);
    EXPECT_EQ(entry("DimAlpha").kind, UI::PaletteEditorEntry::KindAlpha);

    EXPECT_EQ(list().getItem(row("Shade"))->swatchColor().value, kPaletteHalfNavy);
    // The text splits 0x80112233 into its RGB part and its alpha; the swatch keeps the whole
    // value.
    EXPECT_EQ(list().getItem(row("Shade"))->displayText(), "Shade: 0x112233 (alpha: 0x80)");
    ASSERT_NE(list().getItem(row("DimAlpha"))->scrubText(), nullptr);
    ASSERT_NE(list().getItem(row("Offset"))->scrubText(), nullptr);
    ASSERT_NE(list().getItem(row("UseGlow"))->checkBox(), nullptr);
    EXPECT_TRUE(list().getItem(row("UseGlow"))->checkBox()->isChecked());

    // Nothing selected yet: only "Find color" works.
    EXPECT_FALSE(editor->setColorButton().isEnabled());
    EXPECT_FALSE(editor->grabButton().isEnabled());
    EXPECT_FALSE(editor->resetItemButton().isEnabled());
    EXPECT_TRUE(editor->findButton().isEnabled());
    EXPECT_TRUE(editor->autoSelectCheckBox().isChecked());
    EXPECT_FALSE(editor->swatch().isVisible());
}

TEST_F(PaletteEditorTest, LaysItsChildrenOutFromTheBottomAndLeftEdges) {
    ASSERT_EQ(editor->width(), 410);
    ASSERT_EQ(editor->height(), 400);
    const auto rectOf = [](const UI::Window& window) {
        return window.rect();
    };
    EXPECT_EQ(rectOf(list()), UI::Rect(10, 399, 10, 289));
    EXPECT_EQ(editor->searchLabel().rect().top, 297);
    EXPECT_EQ(editor->searchEdit().rect().left, editor->searchLabel().rect().right + 5);
    // The edit's height is measured, not assumed, and the button row below is checked relative to
    // its bottom edge.
    const int buttonTop = editor->searchEdit().rect().bottom + 6;
    // The four buttons are 70 wide with 5 pixels between them: 10 to 79, 85 to 154, 160 to 229,
    // 235 to 304.
    EXPECT_EQ(rectOf(editor->setColorButton()), UI::Rect(10, 79, buttonTop, buttonTop + 19));
    EXPECT_EQ(rectOf(editor->resetItemButton()), UI::Rect(85, 154, buttonTop, buttonTop + 19));
    EXPECT_EQ(rectOf(editor->findButton()), UI::Rect(160, 229, buttonTop, buttonTop + 19));
    EXPECT_EQ(rectOf(editor->grabButton()), UI::Rect(235, 304, buttonTop, buttonTop + 19));
    // The swatch keeps its locked 25 x 25, centred on "Grab color".
    EXPECT_EQ(rectOf(editor->swatch()), UI::Rect(310, 334, buttonTop - 2, buttonTop + 22));
    EXPECT_EQ(rectOf(editor->autoSelectCheckBox()), UI::Rect(10, 23, buttonTop + 30, buttonTop + 43));
    // The lower row is 20 high and ends at 394, which leaves 5 pixels below it in a height of 400;
    // its right end at 399 leaves 10 in a width of 410.
    EXPECT_EQ(rectOf(editor->loadButton()), UI::Rect(330, 399, 375, 394));
    EXPECT_EQ(rectOf(editor->saveButton()), UI::Rect(255, 324, 375, 394));
    EXPECT_EQ(rectOf(editor->resetAllButton()), UI::Rect(180, 249, 375, 394));
}

TEST_F(PaletteEditorTest, SearchIgnoresAsciiCaseAndMatchesAnywhere) {
    // "alpha" finds "DimAlpha" but not "Shade", although that row displays "(alpha: 0x80)": the
    // search looks at names, not at the displayed text.
    const struct {
        const char* search;
        std::vector<std::string> rows;
    } cases[] = {
        {"", {"Accent", "Background", "Border", "DimAlpha", "Offset", "Shade", "UseGlow"}},
        {"b", {"Background", "Border"}},
        {"OR", {"Border"}},
        {"or", {"Border"}},
        {"alpha", {"DimAlpha"}},
        {"zzz", {}},
    };
    for (const auto& c : cases) {
        // Setting the text is enough to filter the list; no tick is needed before the rows are
        // read.
        editor->searchEdit().setText(c.search);
        EXPECT_EQ(rowTexts(), c.rows) << c.search;
    }
}

TEST_F(PaletteEditorTest, SelectionDecidesTheButtonsAndTheCount) {
    // With auto-select on, clicking "Background" would bring in "Border" as well, and the third
    // case would count four colours instead of three.
    editor->autoSelectCheckBox().setChecked(false);
    // One colour row in the selection is enough for the colour buttons, and any row for "reset
    // item". The count covers colours only and appears from two upwards, so "Offset" with "Accent"
    // shows no text.
    const struct {
        std::vector<const char*> rows;
        bool colorButtons;
        bool resetItem;
        const char* count;
    } cases[] = {
        {{"Accent"}, true, true, ""},
        {{"Accent", "Shade"}, true, true, "2 colors selected"},
        {{"Accent", "Background", "Shade"}, true, true, "3 colors selected"},
        {{"DimAlpha", "UseGlow"}, false, true, ""},
        {{"Offset", "Accent"}, true, true, ""},
    };
    for (const auto& c : cases) {
        // The first click of a case goes without Ctrl and so replaces the selection left by the
        // case before.
        bool add = false;
        for (const char* name : c.rows) {
            selectRow(name, add);
            add = true;
        }
        EXPECT_EQ(editor->setColorButton().isEnabled(), c.colorButtons) << c.rows.front();
        EXPECT_EQ(editor->grabButton().isEnabled(), c.colorButtons) << c.rows.front();
        EXPECT_EQ(editor->resetItemButton().isEnabled(), c.resetItem) << c.rows.front();
        EXPECT_EQ(editor->countLabel().text(), c.count) << c.rows.front();
    }
}

TEST_F(PaletteEditorTest, AutoSelectTakesEveryRowOfTheIdenticalColourOnly) {
    // One plain click takes both rows, since "Background" and "Border" are both 0xFF112233.
    selectRow("Background");
    // "Shade" has the same RGB but another alpha: not the same colour.
    EXPECT_THAT(selectedRows(), ElementsAre("Background", "Border"));
    EXPECT_EQ(editor->countLabel().text(), "2 colors selected");
    // The picker already holds the selected colour, before the dialog is opened.
    EXPECT_EQ(editor->colorPicker()->color(), kPaletteNavy);

    editor->autoSelectCheckBox().setChecked(false);
    selectRow("Border");
    EXPECT_THAT(selectedRows(), ElementsAre("Border"));
}

TEST_F(PaletteEditorTest, CancelInTheDialogRestoresTheSelectedColoursAndAcceptKeepsThem) {
    selectRow("Background");
    clickEditor(editor->setColorButton());
    ASSERT_TRUE(editor->colorDialogHost()->isVisible());

    UI::ColorPicker& picker = *editor->colorPicker();
    // The dialog works on the live palette: both selected colours change at once, before anything
    // is accepted, and the row swatches follow.
    picker.applyColor(0xFF00FF00u, true);
    EXPECT_EQ(canvas->getPaletteColor("Background").value, 0xFF00FF00u);
    EXPECT_EQ(canvas->getPaletteColor("Border").value, 0xFF00FF00u);
    EXPECT_EQ(list().getItem(row("Border"))->swatchColor().value, 0xFF00FF00u);
    EXPECT_EQ(canvas->getPaletteColor("Shade").value, kPaletteHalfNavy);

    // Cancel has to restore three places: the palette, the row's swatch and the editor's own
    // entry. An entry left behind would disagree with the palette.
    picker.cancelButton()->simulateClick();
    EXPECT_EQ(canvas->getPaletteColor("Background").value, kPaletteNavy);
    EXPECT_EQ(canvas->getPaletteColor("Border").value, kPaletteNavy);
    EXPECT_EQ(list().getItem(row("Border"))->swatchColor().value, kPaletteNavy);
    EXPECT_EQ(entry("Border").color, kPaletteNavy);

    // Opening the dialog again remembers the colours afresh; the same picker object serves both
    // rounds, so the reference stays good.
    clickEditor(editor->setColorButton());
    picker.applyColor(0xFF0000FFu, true);
    picker.acceptButton()->simulateClick();
    // Accepting forgets the remembered colours, so a later cancel has no old value to bring back.
    EXPECT_TRUE(editor->rememberedColors().empty());
    EXPECT_EQ(canvas->getPaletteColor("Background").value, 0xFF0000FFu);
}

TEST_F(PaletteEditorTest, RowValuesAreRoundedAndClampedIntoTheLivePalette) {
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. Alphas are held within 0 to 255,
    // so 300 gives 255 and -3 gives 0; the large int is cut to 8388607, which is 2^23 - 1.
    const struct {
        const char* name;
        float value;
        std::int32_t expected;
    } cases[] = {
        {"DimAlpha", 300.0f, 255}, {"DimAlpha", -3.0f, 0}, {"DimAlpha", 2.5f, 3},
        {"Offset", 2.5f, 3},       {"Offset", -2.5f, -3},  {"Offset", 9000000.0f, 8388607},
    };
    for (const auto& c : cases) {
        // The params hold floats for alphas and ints alike, and setting one reaches the palette
        // without a tick. The name then decides which getter reads the result back.
        entry(c.name).valueParam->setValue(c.value);
        const std::int32_t live = std::string(c.name) == "DimAlpha" ? canvas->getPaletteAlpha(c.name).value
                                                                    : canvas->getPaletteInt(c.name).value;
        EXPECT_EQ(live, c.expected) << c.name << " " << c.value;
    }
    list().getItem(row("UseGlow"))->checkBox()->simulateClick();
    EXPECT_FALSE(canvas->getPaletteBool("UseGlow").value);
    // An index past the entries is ignored.
    editor->onEntryValueChanged(editor->entries().size());
}

TEST_F(PaletteEditorTest, AnEditRepaintsEveryWindowOnTheNextTimerTickOnly) {
    // One counting window in the editor's frame and one in the main frame, to show that the
    // refresh reaches both.
    auto* editorChild = new PaletteRefreshCountingWindow(editorFrame(), editor, "Editor Child");
    // Two edits before the tick must give a single refresh, not two.
    entry("DimAlpha").valueParam->setValue(10.0f);
    entry("Offset").valueParam->setValue(3.0f);
    EXPECT_TRUE(editor->refreshPending());
    EXPECT_EQ(painted->refreshes, 0);

    tick();
    EXPECT_EQ(painted->refreshes, 1);
    EXPECT_EQ(editorChild->refreshes, 1);
    EXPECT_FALSE(editor->refreshPending());

    // With nothing pending, the next period must leave the windows alone.
    tick();
    EXPECT_EQ(painted->refreshes, 1);
}

TEST_F(PaletteEditorTest, SaveWritesTheEnableFlagAndOneValuePerEntry) {
    clickEditor(editor->saveButton());
    EXPECT_EQ(store().getUInt("Palette/CustomPaletteEnable", 0), 1u);
    std::vector<String> names;
    store().values(names, "Palette");
    std::vector<std::string> stored;
    for (const String& name : names)
        stored.push_back(name.toStdString());
    // Ten names: the flag and all nine values. "Bool.DimAlpha" and "Int.Accent" are written
    // although no row shows them, so saving is not limited to what is listed.
    EXPECT_THAT(stored, UnorderedElementsAre("CustomPaletteEnable", "Color.Accent", "Color.Background",
                                             "Color.Border", "Color.Shade", "Alpha.DimAlpha", "Bool.UseGlow",
                                             "Bool.DimAlpha", "Int.Offset", "Int.Accent"));
}

TEST_F(PaletteEditorTest, LoadShowsTheLoadedValuesAndCancelKeepsThem) {
    selectRow("Accent");
    clickEditor(editor->setColorButton());
    // The store is filled by hand with the flag and just two of the nine values, so the load
    // changes "Accent" and "DimAlpha".
    store().setBool("Palette/CustomPaletteEnable", true);
    store().setString("Palette/Color.Accent", "#00FF00");
    store().setUInt("Palette/Alpha.DimAlpha", 40);

    clickEditor(editor->loadButton());
    // The stored text carries no alpha; the colour comes out opaque.
    EXPECT_EQ(canvas->getPaletteColor("Accent").value, 0xFF00FF00u);
    EXPECT_EQ(list().getItem(row("Accent"))->swatchColor().value, 0xFF00FF00u);
    EXPECT_EQ(entry("DimAlpha").valueParam->getValue(), 40.0f);
    // Loading refreshes the windows at once, without waiting for the timer as a single edit does.
    EXPECT_EQ(painted->refreshes, 1);

    // The dialog was still open over the old selection.
    editor->colorPicker()->cancelButton()->simulateClick();
    // The colour remembered when the dialog opened was the one from before the load. Cancel must
    // not write it back over the loaded one.
    EXPECT_EQ(canvas->getPaletteColor("Accent").value, 0xFF00FF00u);

    selectRow("Accent");
    clickEditor(editor->setColorButton());
    editor->colorPicker()->applyColor(0xFF0000FFu, true);
    editor->colorPicker()->cancelButton()->simulateClick();
    // For a dialog opened after the load, cancel returns to the loaded colour, not to the one the
    // editor started with.
    EXPECT_EQ(canvas->getPaletteColor("Accent").value, 0xFF00FF00u);

    // The rows are the new entries' own: editing one still reaches the palette.
    entry("DimAlpha").valueParam->setValue(77.0f);
    EXPECT_EQ(canvas->getPaletteAlpha("DimAlpha").value, 77);
}

TEST_F(PaletteEditorTest, ResetsReturnToTheValuesTheEditorOpenedWith) {
    store().setBool("Palette/CustomPaletteEnable", true);
    store().setString("Palette/Color.Accent", "#00FF00");
    store().setUInt("Palette/Alpha.DimAlpha", 40);
    // Loading first makes the current values differ from the opening ones, so a reset that went
    // back to the loaded values would show up below.
    clickEditor(editor->loadButton());

    selectRow("Accent");
    selectRow("DimAlpha", true);
    // Covers two kinds in one go: the colour returns from the loaded green, the alpha from 40 to
    // 128.
    clickEditor(editor->resetItemButton());
    EXPECT_EQ(canvas->getPaletteColor("Accent").value, kPaletteAccent);
    EXPECT_EQ(list().getItem(row("Accent"))->swatchColor().value, kPaletteAccent);
    EXPECT_EQ(canvas->getPaletteAlpha("DimAlpha").value, 128);

    entry("Offset").valueParam->setValue(12.0f);
    // Unlike "reset item", this needs no selection; "Offset" goes from 12 back to -7.
    clickEditor(editor->resetAllButton());
    EXPECT_EQ(canvas->getPaletteInt("Offset").value, -7);
    // Resetting all also clears the stored palette. The flag reads false although the fallback is
    // true, and the colour yields its fallback because the value is gone.
    EXPECT_FALSE(store().getBool("Palette/CustomPaletteEnable", true));
    EXPECT_EQ(store().getString("Palette/Color.Accent", "gone"), "gone");
}

TEST_F(PaletteEditorTest, FindSelectsTheRowsOfTheColourUnderThePointerWhateverTheirAlpha) {
    // This is the position on the screen, which is where the pixel is read. The points in the
    // mouse events below are frame coordinates and only drive the drag, which is why (5, 5) still
    // finds the colour at (500, 300).
    platform->pointer = UI::Point{500, 300};
    screen[{500, 300}] = kPaletteNavy;

    // A press without its release, since the drag lasts as long as the button is held. The drag
    // mode is 0 when idle, 1 for find and 2 for grab.
    editorMouse(UITest::kLeftDown, centre(editor->findButton()), UITest::kLeftButton);
    ASSERT_EQ(editor->dragMode(), 1);
    // The capture belongs to the editor, not the button, so moves keep reaching it wherever the
    // pointer goes.
    EXPECT_EQ(editorFrame().captureWindow(), editor);
    EXPECT_TRUE(editor->findButton().isPressed);
    EXPECT_EQ(editor->currentCursor().shape(), UI::Cursor::Cross);

    // Another drag cannot start over this one.
    editor->startGrab();
    EXPECT_EQ(editor->dragMode(), 1);

    editorMouse(UITest::kMove, UI::Point{5, 5}, UITest::kLeftButton);
    // "Shade" is included here, unlike in auto-select: the match compares RGB and leaves out the
    // alpha.
    EXPECT_THAT(selectedRows(), ElementsAre("Background", "Border", "Shade"));
    EXPECT_TRUE(editor->swatch().isVisible());
    EXPECT_EQ(editor->swatch().color(), kPaletteNavy);
    EXPECT_EQ(editor->colorText().text(), "0x112233");

    // A neighbouring pixel counts when the one under the pointer matches nothing.
    platform->pointer = UI::Point{20, 20};
    // The pixel at (20, 20) itself is unset and matches nothing; this one lies diagonally beside
    // it.
    screen[{21, 19}] = kPaletteAccent;
    editorMouse(UITest::kMove, UI::Point{6, 6}, UITest::kLeftButton);
    EXPECT_THAT(selectedRows(), ElementsAre("Accent"));
    // The text shows the colour that matched, not that of the pixel right under the pointer.
    EXPECT_EQ(editor->colorText().text(), "0xAA0000");

    // Letting go has to undo all that the press set up: drag mode, capture, pressed look, swatch,
    // text and cursor.
    editorMouse(UITest::kLeftUp, UI::Point{6, 6});
    EXPECT_EQ(editor->dragMode(), 0);
    EXPECT_EQ(editorFrame().captureWindow(), nullptr);
    EXPECT_FALSE(editor->findButton().isPressed);
    EXPECT_FALSE(editor->swatch().isVisible());
    EXPECT_EQ(editor->colorText().text(), "");
    EXPECT_EQ(editor->currentCursor().shape(), UI::Cursor::Arrow);
}

TEST_F(PaletteEditorTest, GrabSetsTheSelectedColoursToThePixelUnderThePointer) {
    // Grab needs a selected colour, since its button is disabled without one.
    selectRow("Accent");
    platform->pointer = UI::Point{40, 40};
    screen[{40, 40}] = 0xFF445566u;
    editorMouse(UITest::kLeftDown, centre(editor->grabButton()), UITest::kLeftButton);
    ASSERT_EQ(editor->dragMode(), 2);
    editorMouse(UITest::kMove, UI::Point{5, 5}, UITest::kLeftButton);
    // The palette already changes during the move, before the button is released.
    EXPECT_EQ(canvas->getPaletteColor("Accent").value, 0xFF445566u);
    EXPECT_EQ(list().getItem(row("Accent"))->swatchColor().value, 0xFF445566u);
    EXPECT_EQ(canvas->getPaletteColor("Background").value, kPaletteNavy);
    editorMouse(UITest::kLeftUp, UI::Point{5, 5});
    EXPECT_EQ(editor->dragMode(), 0);
}

TEST_F(PaletteEditorTest, ARightClickOnSaveExportsOnlyWithCtrlShiftAndAlt) {
    const auto rightClickSave = [this] {
        editorMouse(3, centre(editor->saveButton()), 4);
        editorMouse(4, centre(editor->saveButton()));
    };
    // Two of the three keys must not be enough; the clipboard stays empty.
    platform->control = true;
    platform->shift = true;
    rightClickSave();
    EXPECT_TRUE(clipboard->items().empty());

    // Ctrl and Shift are still held from above, so this completes the three.
    platform->alt = true;
    rightClickSave();
    EXPECT_FALSE(clipboard->items().empty());
}

TEST_F(PaletteEditorTest, TheCanvasOpensTheDesignToolsEditorOnceInItsOwnHostWindow) {
    // Hands the canvas's request for a palette editor on to the design tools' services; the rest
    // stays with the fake.
    class EditorServices : public UITest::FakeCanvasServices {
    public:
        UI::Window* makePaletteEditor(UI::Frame& frame, std::shared_ptr<Util::ConfigFile> settings) override {
            return design.makePaletteEditor(frame, std::move(settings));
        }
        UI::DesignCanvasServices design;
    };
    UI::CanvasServices::install(std::make_shared<EditorServices>());
    // The fixture already made a host window with the same name as the editor's, so only those
    // added from here on are counted.
    const std::size_t hostsBefore = platform->hostWindows.size();
    canvas->showPaletteEditor(frame());
    canvas->showPaletteEditor(frame());
    // The editor's host and the colour dialog's (with its lists' popups);
    // the second call only shows the first again.
    std::multimap<std::string, UITest::FakeHostWindow*> made;
    for (std::size_t i = hostsBefore; i < platform->hostWindows.size(); ++i)
        made.emplace(platform->hostWindows[i]->name.toStdString(), platform->hostWindows[i]);
    ASSERT_EQ(made.count("PaletteEditor Host Window"), 1u);
    ASSERT_EQ(made.count("ColorPicker Host Window"), 1u);
    UITest::FakeHostWindow& editorWindow = *made.find("PaletteEditor Host Window")->second;
    EXPECT_EQ(editorWindow.createdTitle, "Palette Editor");
    EXPECT_TRUE(editorWindow.isVisible());
    // The colour dialog's window is made along with the editor but stays hidden until it is asked
    // for.
    EXPECT_FALSE(made.find("ColorPicker Host Window")->second->isVisible());
    auto* opened = dynamic_cast<UI::PaletteEditor*>(editorWindow.frame()->modalOverlay());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->enableKey(), "Palette/CustomPaletteEnable");
    EXPECT_EQ(opened->paletteKey(), "Palette");
}

} // namespace
