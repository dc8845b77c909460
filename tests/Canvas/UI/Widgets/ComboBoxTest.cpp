/*
 * Drives a combo box and its popup list with keys, presses and parameter changes against a fake
 * platform, and checks selection, signals, drawing and screen position. The main frame and the
 * popup's host are separate native windows: input for the box goes through the fixture's frame,
 * keys for the list through the host's own frame, and screen coordinates link the two. The signals
 * go into one vector, so that their order can be compared. A fake host finishes a close when
 * deliverClose is called, so tests call it where the same list is to open again.
 */
#include "RecordingParams.h"
#include "WidgetFixture.h"

#include "Canvas/UI/WidgetCreatorSet.h"
#include "Canvas/UI/Widgets/BasicWidgetCreators.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/display/Text.h"
#include "Canvas/UI/Widgets/lists/ComboBox.h"
#include "Canvas/UI/Widgets/lists/ComboBoxPopup.h"
#include "Canvas/UI/Widgets/scrolling/ScrollBar.h"
#include "Canvas/UI/Widgets/scrolling/ScrollView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using UITest::FakeHostWindow;

constexpr std::uint32_t kKeyEnter = 13;
constexpr std::uint32_t kKeyEscape = 27;
constexpr std::uint32_t kKeyUp = 38;
constexpr std::uint32_t kKeyDown = 40;
constexpr std::uint32_t kKeypadEnter = 4096;

std::vector<String> texts(std::initializer_list<const char*> list) {
    std::vector<String> out;
    for (const char* text : list)
        out.emplace_back(text);
    return out;
}

// A main frame whose client area sits at (100, 200) on a 1920 x 1080
// screen, and a canvas that makes combo popups with the basic set.
class ComboBoxTest : public WidgetTest::WidgetFixture {
protected:
    ComboBoxTest()
        : saved(UI::basicWidgetCreatorSet()) {
        UI::initBasicWidgetCreatorSet();
        canvas->widgetCreators() = UI::basicWidgetCreatorSet();
        platform->clientOrigins[host->nativeWindow()] = UI::Point{100, 200};
    }
    ~ComboBoxTest() override { UI::basicWidgetCreatorSet() = saved; }

    // Makes a box over columns 30..129 and rows 10..29 of the frame. The signals are connected
    // after construction, so nothing emitted while the parameter is being bound would be logged.
    // Four signals share one vector, which shows their order relative to each other.
    UI::ComboBox* makeCombo(Controller::EnumParam* param = nullptr, const String& label = String("")) {
        auto* combo = new UI::ComboBox(frame(), nullptr, "Mode", label, param);
        combo->setGeometry(30, 10, 100, 20);
        combo->chosen.connect([this] { signals.push_back("chosen"); }, observer.trackableInternals());
        combo->chosenIndex.connect([this](unsigned int i) { signals.push_back("index " + std::to_string(i)); },
                                   observer.trackableInternals());
        combo->chosenAfter.connect([this] { signals.push_back("after"); }, observer.trackableInternals());
        combo->undoPointSignal.connect([this](const String& text) { signals.push_back(text.toStdString()); },
                                       observer.trackableInternals());
        return combo;
    }
    FakeHostWindow& popupHost(UI::ComboBox& combo) {
        return *static_cast<FakeHostWindow*>(combo.popupHostWindow());
    }
    // Keys and clicks inside the popup's own frame.
    bool popupKey(UI::ComboBox& combo, std::uint32_t code) {
        return popupHost(combo).frame()->handleKeyEvent(UITest::kKeyDown, code, 0, 0, false);
    }

    UI::WidgetCreatorSet saved;
    std::vector<std::string> signals;
};

TEST_F(ComboBoxTest, FollowsAndSetsAnEnumParameter) {
    // Item indices count from the minimum of the range: value 3 in 2..4 is item 1, and choosing
    // item 2 writes 2 + 2 = 4.
    WidgetTest::RecordingEnumParam mode(3u, value_range<unsigned int>{2u, 4u}, texts({"A", "B", "C"}));
    UI::ComboBox* combo = makeCombo(&mode);
    // The prefix holds a placeholder of its own. The undo text must come out as "%1: C", which
    // shows that the item text is not substituted into the prefix.
    UI::setOwnProperty<String>(*combo, "UndoPrefix", String("%1"));

    ASSERT_EQ(combo->itemCount(), 3u);
    EXPECT_EQ(combo->itemText(2), "C");
    EXPECT_EQ(combo->selectedText(), "B");
    EXPECT_EQ(combo->defaultIndex().valueOr(9), 1u);
    EXPECT_TRUE(mode.log.empty()) << "binding writes nothing";

    combo->chooseItem(2);
    EXPECT_EQ(mode.getValue(), 4u);
    EXPECT_EQ(mode.log, "b=4e") << "one write, and the echo stops there";
    EXPECT_EQ(signals, (std::vector<std::string>{"chosen", "index 2", "after", "%1: C"}));

    // A change from elsewhere moves the selection without writing back.
    mode.log.clear();
    signals.clear();
    mode.setValue(2u);
    EXPECT_EQ(combo->selectedText(), "A");
    EXPECT_EQ(mode.log, "b=2e");
    EXPECT_TRUE(signals.empty());

    // Choosing what is already the value writes nothing.
    mode.log.clear();
    combo->chooseItem(0);
    EXPECT_EQ(mode.log, "");
}

TEST_F(ComboBoxTest, ADeletedParameterLeavesNoDanglingBinding) {
    // The parameter dies while the combo box still lives, once with the list closed and once with
    // it open. closePopup is called in both passes, so it also runs on a list that was never
    // opened.
    for (bool open : {false, true}) {
        SCOPED_TRACE(open);
        auto mode = std::make_unique<Controller::EnumParamMemory>(3u, value_range<unsigned int>{2u, 4u},
                                                                   texts({"A", "B", "C"}));
        UI::ComboBox* combo = makeCombo(mode.get());
        if (open)
            combo->openPopup(UI::Point{5, 5}, false);
        mode.reset();
        // The view bound a default parameter of its own; a choice goes there.
        EXPECT_NE(combo->param(), nullptr);
        combo->chooseItem(0);
        combo->closePopup();
        delete combo;
    }
}

TEST_F(ComboBoxTest, KeysStepAndWrap) {
    UI::ComboBox* combo = makeCombo();
    combo->setItems(texts({"One", "Two", "Three"}));
    frame().setFocusWindow(combo);

    EXPECT_TRUE(key(kKeyUp));
    EXPECT_EQ(combo->selectedIndex().valueOr(9), 0u) << "nothing selected: the first";
    combo->chooseItem(2);
    signals.clear();
    EXPECT_TRUE(key(kKeyDown));
    EXPECT_EQ(combo->selectedIndex().valueOr(9), 0u);
    EXPECT_EQ(signals, (std::vector<std::string>{"chosen", "index 0", "after"}));

    // With a single item the next index is that item again. The key still counts as handled, but
    // nothing is chosen and no signal is sent.
    combo->setItems(texts({"Only"}));
    combo->chooseItem(0);
    signals.clear();
    EXPECT_TRUE(key(kKeyDown));
    EXPECT_TRUE(signals.empty()) << "a single item never re-chooses itself";

    // The main Enter key is reported as not handled and opens nothing, while the keypad's Enter
    // opens the list.
    EXPECT_FALSE(key(kKeyEnter));
    EXPECT_FALSE(combo->isPopupOpen());
    EXPECT_TRUE(key(kKeypadEnter));
    EXPECT_TRUE(combo->isPopupOpen());
}

TEST_F(ComboBoxTest, SetItemsClearsTheSelectionAndShowsTheCustomText) {
    UI::ComboBox* combo = makeCombo();
    combo->setItems(texts({"One", "Two"}));
    combo->chooseItem(1);
    // Item 1 exists in the new list too, yet the selection is dropped, since an index into the old
    // items says nothing about the new ones. The custom text then fills the place of the missing
    // selection.
    combo->setCustomText("Pick one");
    combo->setItems(texts({"Three", "Four"}));
    EXPECT_FALSE(combo->selectedIndex().valid);
    WidgetTest::DrawRecorder recorder;
    drawAlone(*combo, recorder);
    const auto drawn = recorder.of(WidgetTest::DrawRecorder::Kind::Text);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].text, "Pick one");
    // The text starts 4 pixels in and is centred in the height of 20. The outline is in the box's
    // own coordinates with inclusive edges, so 100 x 20 ends at column 99 and row 19.
    EXPECT_EQ(drawn[0].point, (UI::Point{4, (20 - kLineHeight) / 2}));
    const auto outline = recorder.of(WidgetTest::DrawRecorder::Kind::Rect);
    ASSERT_EQ(outline.size(), 1u);
    EXPECT_EQ(outline[0].rect, UI::Rect(0, 99, 0, 19));
    EXPECT_EQ(outline[0].color, 0xff888888u);

    combo->setItemColors({0xffff0000u});
    EXPECT_TRUE(combo->itemColors().empty()) << "one colour per item or none";
}

TEST_F(ComboBoxTest, AltClickChoosesTheDefaultUnlessItIsCurrent) {
    // The initial value 3 is also the default, item 1, so the first Alt click has nothing to
    // change; it does not open the list either. After the move to item 2 the same click restores 3
    // and sends the usual signals.
    Controller::EnumParamMemory mode(3u, value_range<unsigned int>{2u, 4u}, texts({"A", "B", "C"}));
    UI::ComboBox* combo = makeCombo(&mode);
    platform->alt = true;
    press(*combo);
    release(*combo);
    EXPECT_TRUE(signals.empty());
    EXPECT_FALSE(combo->isPopupOpen());

    combo->chooseItem(2);
    signals.clear();
    press(*combo);
    release(*combo);
    EXPECT_EQ(mode.getValue(), 3u);
    EXPECT_EQ(signals, (std::vector<std::string>{"chosen", "index 1", "after"}));
}

TEST_F(ComboBoxTest, APressOpensBelowAndASecondPressClosesWithoutReopening) {
    UI::ComboBox* combo = makeCombo();
    combo->setItems(texts({"One", "Two", "Three"}));
    // Shadows the fixture's host: from here on the name means the popup's window, not the main
    // one. One reference serves the whole test, because the list reopens in the same host.
    FakeHostWindow& host = popupHost(*combo);
    EXPECT_TRUE(host.popup);

    press(*combo);
    release(*combo);
    ASSERT_TRUE(combo->isPopupOpen()) << "a release without moving leaves it open";
    // Below the combo box: client (100, 200) + (30, 10), one pixel under it.
    EXPECT_EQ(host.createdRect, UI::Rect(130, 229, 231, 290));
    EXPECT_EQ(host.createdTitle, "Mode Popup");
    EXPECT_EQ(host.createdStyle[0], 1);
    EXPECT_EQ(combo->popupScrollView()->width(), 100) << "at least as wide as the combo box";
    EXPECT_EQ(combo->popupScrollView()->height(), 60);
    EXPECT_EQ(host.frame()->focusWindow(), combo->popup());

    press(*combo);
    release(*combo);
    EXPECT_FALSE(combo->isPopupOpen());
    EXPECT_EQ(host.events.back(), "close");
    EXPECT_EQ(frame().focusWindow(), combo);

    // Dismissed from outside (the host lost its grab), the close still
    // pending: the press that did it does not reopen.
    host.deliverClose();
    press(*combo);
    release(*combo);
    ASSERT_TRUE(combo->isPopupOpen());
    host.popupDismissed.emit();
    EXPECT_FALSE(combo->isPopupOpen());
    press(*combo);
    release(*combo);
    EXPECT_FALSE(combo->isPopupOpen());
    host.deliverClose();
    press(*combo);
    EXPECT_TRUE(combo->isPopupOpen());
}

TEST_F(ComboBoxTest, ATallListGetsAHeightOf150AndABar) {
    // Twenty items of 20 pixels make 400, more than the 150 the view may take, so the view stays
    // at 150 and shows its scroll bar.
    UI::ComboBox* combo = makeCombo();
    std::vector<String> many;
    for (int i = 0; i < 20; ++i)
        many.emplace_back(String("Item %1").arg(i));
    combo->setItems(many);
    combo->openPopup(UI::Point{5, 5}, false);
    UI::ScrollView* view = combo->popupScrollView();
    EXPECT_EQ(view->height(), 150);
    EXPECT_EQ(view->contentSize().height, 400);
    ASSERT_NE(view->verticalBar(), nullptr);
    EXPECT_TRUE(view->verticalBar()->isVisible());
    EXPECT_TRUE(combo->popupScrollBarWidth().valid);
}

TEST_F(ComboBoxTest, OpensAboveNearTheBottomOfTheWorkArea) {
    // The work area ends at row 279, eleven short of the 290 that a list below the box would
    // reach. The columns stay the same; rows 231..290 move up by 80 to 151..210.
    platform->workArea = UI::Rect(0, 1919, 0, 279);
    UI::ComboBox* combo = makeCombo();
    combo->setItems(texts({"One", "Two", "Three"}));
    combo->openPopup(UI::Point{5, 5}, false);
    // Below it would end at y 290; moved up by 20 + 60, its bottom row is
    // the combo box's top row (y 210).
    EXPECT_EQ(popupHost(*combo).createdRect, UI::Rect(130, 229, 151, 210));
}

TEST_F(ComboBoxTest, PopupRowsHoverAndKeys) {
    UI::ComboBox* combo = makeCombo();
    combo->setItems(texts({"One", "Two", "Three"}));
    UI::ComboBoxPopup* popup = combo->popup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->preferredSize(), (UI::Size{100, 60}));

    struct Case {
        int y;
        int row;
    };
    // The line at y 0 belongs to no item and y 60 is past the last one. In between the item is y /
    // 20: 19 gives 0, 20 gives 1 and 59 gives 2.
    for (const Case& c : {Case{0, -1}, Case{19, 0}, Case{20, 1}, Case{59, 2}, Case{60, -1}}) {
        SCOPED_TRACE(c.y);
        const checked_value<unsigned int> row = popup->indexAtPoint(UI::Point{5, c.y});
        EXPECT_EQ(row.valid ? int(row.value) : -1, c.row);
    }
    combo->openPopup(UI::Point{5, 5}, false);
    EXPECT_EQ(popup->accessibleItemRect(2), UI::Rect(1, 98, 35, 51)) << "17 apart whatever the row height";
    EXPECT_FALSE(popup->hoveredIndex().valid);
    // With nothing hovered, Up starts at the first row; the next Up wraps to the last row and Down
    // wraps back to the first.
    EXPECT_TRUE(popupKey(*combo, kKeyUp));
    EXPECT_EQ(popup->hoveredIndex().valueOr(9), 0u);
    EXPECT_TRUE(popupKey(*combo, kKeyUp));
    EXPECT_EQ(popup->hoveredIndex().valueOr(9), 2u) << "wraps";
    EXPECT_TRUE(popupKey(*combo, kKeyDown));
    EXPECT_EQ(popup->hoveredIndex().valueOr(9), 0u);
    EXPECT_TRUE(popupKey(*combo, kKeyEnter));
    EXPECT_EQ(combo->selectedIndex().valueOr(9), 0u);
    EXPECT_FALSE(combo->isPopupOpen());

    popupHost(*combo).deliverClose();
    combo->setItems(texts({"One", "Two", "Three"}));
    combo->openPopup(UI::Point{5, 5}, false);
    signals.clear();
    EXPECT_TRUE(popupKey(*combo, kKeyEscape));
    EXPECT_FALSE(combo->isPopupOpen());
    EXPECT_TRUE(signals.empty());
}

TEST_F(ComboBoxTest, TheHoverWaitsForThreePixelsOfMovement) {
    UI::ComboBox* combo = makeCombo();
    combo->setItems(texts({"One", "Two", "Three"}));
    combo->openPopup(UI::Point{5, 5}, false);
    UI::ComboBoxPopup* popup = combo->popup();
    // Compared in the combo box's coordinates: client (100, 200), combo at
    // (30, 10), opened at (5, 5).
    platform->pointer = UI::Point{135 + 1, 215 + 1};
    // Both calls pass the same local point, which lies in row 1 (25 / 20). What differs is the
    // platform's pointer: one pixel from the opening point it leaves the hover unset, ten pixels
    // away it lets the hover through.
    popup->mouseMove(UI::Point{5, 25}, 0);
    EXPECT_FALSE(popup->hoveredIndex().valid);
    platform->pointer = UI::Point{135 + 10, 215 + 10};
    popup->mouseMove(UI::Point{5, 25}, 0);
    EXPECT_EQ(popup->hoveredIndex().valueOr(9), 1u);
}

TEST_F(ComboBoxTest, PressDragReleaseChoosesTheRowUnderThePointer) {
    UI::ComboBox* combo = makeCombo();
    combo->setItems(texts({"One", "Two", "Three"}));
    press(*combo);
    ASSERT_TRUE(combo->isPopupOpen());
    // The box captures the mouse on the press, so the moves and the release reach it although the
    // pointer is over the list's window.
    EXPECT_EQ(frame().captureWindow(), combo);
    // The popup's frame lies on the screen where its host was created.
    FakeHostWindow& host = popupHost(*combo);
    // Without this origin the screen point could not be turned into a popup row. Combo y 46 is 200
    // + 10 + 46 = 256 on the screen, and 256 - 231 = 25 in the popup, which is row 1.
    platform->clientOrigins[host.nativeWindow()] = UI::Point{130, 231};
    // Row 1 of the popup: combo y 21 + 25.
    const UI::Point overRowOne = at(*combo, UI::Point{10, 21 + 25});
    moveTo(overRowOne);
    releaseAt(overRowOne);
    EXPECT_EQ(combo->selectedIndex().valueOr(9), 1u);
    EXPECT_FALSE(combo->isPopupOpen());
    EXPECT_EQ(frame().captureWindow(), nullptr);
}

// On a display of scale 2 the combo box (30, 10, 100 x 20 in the frame) is
// at (160, 220) on the screen, 200 x 40 there.
class ComboBoxAtScaleTwo : public ComboBoxTest {
protected:
    UI::ComboBox* makeScaledCombo() {
        host->scale = 2.0f;
        UI::ComboBox* combo = makeCombo();
        popupHost(*combo).scale = 2.0f;
        combo->setItems(texts({"One", "Two", "Three"}));
        return combo;
    }
};

TEST_F(ComboBoxAtScaleTwo, TheListOpensUnderItsBoxOrAboveIt) {
    // The created rectangle has its corner in screen pixels but its size in frame pixels. For the
    // list below, the corner is 100 + 2 * 30 = 160 and 200 + 2 * 31 = 262, while columns 160..259
    // are still 100 wide.
    const struct Case {
        const char* what;
        int workAreaBottom;
        UI::Rect created;
    } cases[] = {
        // One frame pixel under the box: frame (30, 31), 100 x 60.
        {"below", 1079, UI::Rect(160, 259, 262, 321)},
        // Its 120 screen rows would end at 381: above, its last row the
        // box's top row (frame -49 .. 10).
        {"above near the bottom of the work area", 379, UI::Rect(160, 259, 102, 161)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fit is judged in screen pixels: 262 + 120 - 1 = 381 passes 379, so the list moves up
        // by 80 frame pixels, to 200 + 2 * (31 - 80) = 102.
        platform->workArea = UI::Rect(0, 1919, 0, c.workAreaBottom);
        UI::ComboBox* combo = makeScaledCombo();
        combo->openPopup(UI::Point{5, 5}, false);
        EXPECT_EQ(popupHost(*combo).createdRect, c.created);
        delete combo;
    }
}

TEST_F(ComboBoxAtScaleTwo, PressDragReleaseChoosesTheRowUnderThePointer) {
    UI::ComboBox* combo = makeScaledCombo();
    press(*combo);
    ASSERT_TRUE(combo->isPopupOpen());
    FakeHostWindow& host = popupHost(*combo);
    // Combo y 46 is frame y 56 and screen y 200 + 2 * 56 = 312. Less 262 and divided by 2 that is
    // 25, row 1; left undivided, 50 would fall into row 2.
    platform->clientOrigins[host.nativeWindow()] = UI::Point{160, 262};
    // Row 1 of the popup: combo y 21 + 25, frame pixels both.
    const UI::Point overRowOne = at(*combo, UI::Point{10, 21 + 25});
    moveTo(overRowOne);
    releaseAt(overRowOne);
    EXPECT_EQ(combo->selectedIndex().valueOr(9), 1u);
    EXPECT_FALSE(combo->isPopupOpen());
}

TEST_F(ComboBoxTest, TheLabelSitsLeftAndGoesWithTheComboBox) {
    auto* parent = new UI::Window(frame(), nullptr, "Panel");
    parent->setGeometry(0, 0, 200, 100);
    // The label becomes a child of the same parent, a sibling of the box. The parent would
    // therefore keep it after the box is gone, unless the box takes it along when it is destroyed.
    auto* combo = new UI::ComboBox(frame(), parent, "Mode", "Mode:", nullptr);
    combo->setGeometry(80, 10, 100, 20);
    UI::Text* label = combo->label();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->parent(), parent);
    EXPECT_EQ(label->getName(), "Mode Label Text");
    EXPECT_EQ(label->toolTipSource(), combo);
    // The box starts at column 80; a gap of 3 leaves the label's last column at 76.
    EXPECT_EQ(label->rect().right, 80 - 3 - 1);
    EXPECT_EQ(combo->labelText(), "Mode:");

    delete combo;
    for (UI::Window* child : parent->childList())
        EXPECT_NE(child->getName(), "Mode Label Text") << "no orphan label";

    // The parent may take the label first; the combo box then leaves it.
    auto* second = new UI::ComboBox(frame(), parent, "Second", "Second:", nullptr);
    delete second->label();
    EXPECT_EQ(second->label(), nullptr);
    delete second;
}

TEST_F(ComboBoxTest, CreatorsAndPopupFlag) {
    const UI::WidgetCreatorSet& basic = UI::basicWidgetCreatorSet();
    ASSERT_TRUE(basic.comboBox);
    ASSERT_TRUE(basic.comboBoxPopup);
    Controller::EnumParamMemory mode(0u, texts({"A", "B"}));
    UI::Window* made = basic.comboBox(frame(), nullptr, "Made", "", &mode);
    auto* combo = dynamic_cast<UI::ComboBox*>(made);
    ASSERT_NE(combo, nullptr);
    // The dynamic_cast above would also accept a derived class; typeid rules that out.
    EXPECT_EQ(typeid(*combo), typeid(UI::ComboBox)) << "the base class itself";
    ASSERT_NE(dynamic_cast<UI::ComboBoxPopup*>(combo->popup()), nullptr);
    EXPECT_EQ(combo->popup()->parent(), combo->popupScrollView());
    EXPECT_EQ(combo->popup()->getName(), "Made Popup");

    // With 1 as the last argument no popup is made, but the host still is, so a list can be built
    // in that host and handed over with setPopup.
    auto* bare = new UI::ComboBox(frame(), nullptr, "Bare", "", nullptr, {}, 1);
    EXPECT_EQ(bare->popup(), nullptr);
    auto* popup = new UI::ComboBoxPopup(*bare->popupHostWindow(), *bare);
    bare->setPopup(popup);
    EXPECT_EQ(bare->popup(), popup);

    // Changes the canvas's copy and leaves the global set alone. With no creator there is no list,
    // and a press neither opens anything nor causes an event on the host.
    canvas->widgetCreators().comboBoxPopup = nullptr;
    UI::ComboBox* without = makeCombo();
    without->setItems(texts({"One"}));
    EXPECT_EQ(without->popup(), nullptr);
    press(*without);
    EXPECT_FALSE(without->isPopupOpen());
    EXPECT_TRUE(popupHost(*without).events.empty());
}

TEST_F(ComboBoxTest, AccessibilityReadsAndSetsTheSelectionByName) {
    Controller::EnumParamMemory mode(3u, value_range<unsigned int>{2u, 4u}, texts({"Alpha", "Beta", "Gamma"}));
    // The accessible name leaves out the " ComboBox" ending of the window's name.
    auto* combo = new UI::ComboBox(frame(), nullptr, "Mode ComboBox", "", &mode);
    EXPECT_EQ(combo->accessibleName(), "Mode");
    EXPECT_EQ(combo->accessibleRole(), UI::Accessible::RoleComboBox);
    EXPECT_FALSE(combo->accessibilityIgnored());
    EXPECT_EQ(combo->accessibleCurrentValue().value_or(String("?")), "Beta");
    EXPECT_EQ(combo->accessibleDefaultAction().value_or(String("?")), "Expand");
    EXPECT_EQ(combo->accessibleKeyboardShortcut().value_or(String("?")), "Enter");

    int notified = 0;
    combo->connectAccessibleValueChanged([&notified] { ++notified; }, observer.trackableInternals());
    // Part of an item's text is enough and case does not count: GAM finds Gamma, item 2, and
    // writes 4 with one notification. A name that matches no item returns false and leaves the
    // value as it was.
    EXPECT_TRUE(combo->setAccessibleValueFromText("GAM"));
    EXPECT_EQ(mode.getValue(), 4u);
    EXPECT_EQ(notified, 1);
    EXPECT_FALSE(combo->setAccessibleValueFromText("Delta"));
    EXPECT_EQ(mode.getValue(), 4u);

    combo->setItems(texts({"One"}));
    EXPECT_EQ(combo->accessibleCurrentValue().value_or(String("?")), "No selection");
    ASSERT_NE(combo->popup(), nullptr);
    EXPECT_EQ(combo->popup()->accessibleRole(), UI::Accessible::RoleList);
}

} // namespace
