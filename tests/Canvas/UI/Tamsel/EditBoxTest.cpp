/*
 * Exercises a numeric edit field and the search field built on it: layout, clipboard, context
 * menu, editing and prompt. The fixture installs one context menu on the frame, and a right click
 * on a box fills and opens that menu according to what the clipboard holds. Copying puts the value
 * there in two forms, raw float bytes in a private format and plain text, and pasting reads either
 * one back. Mouse input goes through the frame where routing matters and straight to a handler
 * where a test needs a point or a state the frame would not deliver.
 */
#include "FamilyFixture.h"

#include "Canvas/UI/Widgets/ContextMenuSupport.h"

#include "Canvas/UI/Tamsel/backgrounds/ControlBackground.h"
#include "Canvas/UI/Tamsel/text/EditBox.h"
#include "Canvas/UI/Tamsel/text/SearchEditBox.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/display/Text.h"
#include "Canvas/UI/Widgets/popups/Menu.h"

#include "kvbase/util/Clipboard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using FamilyTest::DrawRecorder;

using UI::Tamsel::EditBox;
using UI::Tamsel::SearchEditBox;

// Copies the float's four bytes in the machine's own order, the form the private clipboard format
// carries.
std::vector<std::uint8_t> editBoxFloatBytes(float value) {
    std::vector<std::uint8_t> bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

class EditBoxTest : public FamilyTest::FamilyFixture {
protected:
    EditBox* makeBox(UI::Point at = UI::Point{10, 10}) {
        auto* box = new EditBox(frame(), panel, "Field", String(""));
        box->move(at.x, at.y);
        return box;
    }
    // The cast is unchecked, so this works only for a menu whose items are Text windows, as the
    // box's Copy and Paste are.
    std::vector<std::string> menuTexts() const {
        std::vector<std::string> texts;
        for (const UI::Menu::Item& item : menu->items())
            texts.push_back(static_cast<UI::Text&>(*item.window).text().toStdString());
        return texts;
    }
    // Takes the point in the window's own coordinates and sends the press through the frame, so
    // the usual routing decides who gets it.
    bool rightClick(const UI::Window& window, UI::Point local) {
        return mouse(UITest::kRightDown, at(window, local), 2);
    }

    // Installed while the fixture is built, before a test body runs. A test that takes it off the
    // frame must put it back.
    UI::Menu* menu = WidgetTest::installContextMenu(frame());
};

TEST_F(EditBoxTest, IsAFixedHeightFieldWithCentredTextOverItsBackground) {
    canvas->setPaletteColor("ListBoxItemTextColor", 0xFFBBC4BEu);
    EditBox* box = makeBox();
    EXPECT_EQ(box->width(), 150);
    EXPECT_EQ(box->height(), 17);
    EXPECT_TRUE(box->heightLocked());
    EXPECT_EQ(box->alignment(), 1);
    EXPECT_EQ(box->margin(), 4);
    EXPECT_EQ(box->childList().front(), box->background()) << "the background is drawn first";
    EXPECT_EQ(box->textWindow()->color(), 0xFFBBC4BEu);

    // The width is taken and the height refused, and the background follows the result: 80 by 17,
    // with inclusive edges at 79 and 16.
    box->setGeometry(10, 10, 80, 40);
    EXPECT_EQ(box->height(), 17) << "the height stays locked";
    EXPECT_EQ(box->background()->rect(), UI::Rect(0, 79, 0, 16));
    box->setValue(2.5f);
    const UI::Text& text = *box->textWindow();
    // Whole-number centring: 17 / 2 is 8, so a text 13 high would start at 8 - 12 / 2 = 2.
    EXPECT_EQ(text.rect().top, 17 / 2 - (text.height() - 1) / 2);
    EXPECT_EQ(text.rect().left, (80 - text.textWidth(text.text())) / 2);
}

TEST_F(EditBoxTest, CopyWritesTheFloatAndItsFiveDecimalText) {
    EditBox* box = makeBox();
    box->setValue(0.5f);
    box->onMenuItem(EditBox::ITEM_COPY);
    std::vector<std::uint8_t> bytes;
    Util::Clipboard::getData(0, box->clipboardFormat(), bytes, 10000);
    // 0.5 is 0x3F000000 as a float, stored here with its lowest byte first.
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x00, 0x00, 0x00, 0x3F}));
    EXPECT_EQ(Util::Clipboard::getText(0, 1000), String("0.50000"));
    EXPECT_EQ(box->clipboardFormat(), Util::Clipboard::registerFormat("Quorlan_Audio_SliderValue"));

    EditBox* empty = makeBox();
    // This copy replaces the 0.50000 left by the first box, so the old text cannot satisfy the
    // check.
    empty->onMenuItem(EditBox::ITEM_COPY);
    EXPECT_EQ(Util::Clipboard::getText(0, 1000), String("0.00000")) << "no value copies 0";
}

struct PasteCase {
    const char* what;
    // Chooses the format the bytes are stored under: the box's private one, or a default id that
    // leaves only the text to be used.
    bool privatePayload;
    std::vector<std::uint8_t> bytes;
    const char* text;
    bool offersPaste;
    // Read only when a paste is offered; in the other rows the box must keep its old value.
    float pasted;
};

class EditBoxPaste : public EditBoxTest, public ::testing::WithParamInterface<PasteCase> {};

TEST_P(EditBoxPaste, OffersPasteOnlyForANumberAndAppliesIt) {
    const PasteCase& c = GetParam();
    EditBox* box = makeBox();
    // No row pastes 7, so finding 7 afterwards means that the value was left alone.
    box->setValue(7.0f);
    int edits = 0;
    box->edited.connect([&] { ++edits; }, observer.trackableInternals());
    // The clipboard is filled before the right click, because the menu decides then whether to
    // offer Paste.
    Util::Clipboard::setData(0, c.privatePayload ? box->clipboardFormat() : Util::Clipboard::FormatId{},
                             c.bytes, c.text ? String(c.text) : String());

    EXPECT_TRUE(rightClick(*box, UI::Point{5, 5}));
    const std::vector<std::string> expected =
        c.offersPaste ? std::vector<std::string>{"Copy", "Paste"} : std::vector<std::string>{"Copy"};
    EXPECT_EQ(menuTexts(), expected);
    EXPECT_TRUE(menu->isVisible());

    // Sent even when the menu offered no Paste, so the box has to check the clipboard again itself
    // and neither change nor signal an edit.
    box->onMenuItem(EditBox::ITEM_PASTE);
    ASSERT_TRUE(box->value().valid);
    EXPECT_EQ(box->value().value, c.offersPaste ? c.pasted : 7.0f);
    EXPECT_EQ(edits, c.offersPaste ? 1 : 0);
}

// The private bytes win over the text: 0.25 is pasted although the text says 9. If they are too
// short or not finite, the text is not tried instead, so "3" is refused with them. Extra bytes are
// ignored: 00 00 80 3F is 1.0 and the two after it do not count. Text that spells a NaN is refused
// like any word.
INSTANTIATE_TEST_SUITE_P(
    Clipboard, EditBoxPaste,
    ::testing::Values(
        PasteCase{"private", true, editBoxFloatBytes(0.25f), "9", true, 0.25f},
        PasteCase{"private_longer_than_four", true, {0, 0, 0x80, 0x3F, 1, 2}, nullptr, true, 1.0f},
        PasteCase{"private_too_short", true, {0, 0, 0x80}, "3", false, 0.0f},
        PasteCase{"private_nan", true, editBoxFloatBytes(std::numeric_limits<float>::quiet_NaN()), "3", false,
                  0.0f},
        PasteCase{"private_infinite", true, editBoxFloatBytes(std::numeric_limits<float>::infinity()),
                  nullptr, false, 0.0f},
        PasteCase{"text", false, {}, "12.5", true, 12.5f},
        PasteCase{"not_a_number", false, {}, "abc", false, 0.0f},
        PasteCase{"text_nan", false, {}, "nan", false, 0.0f}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(EditBoxTest, ARightClickWhileAnotherWindowHoldsTheMouseOpensNothing) {
    EditBox* box = makeBox();
    // While the panel holds the mouse, the box reports the press as handled but leaves the menu
    // empty and hidden.
    frame().setMouseCapture(panel);
    EXPECT_TRUE(box->rightButtonDown(UI::Point{5, 5}, 0));
    EXPECT_TRUE(menu->items().empty());
    EXPECT_FALSE(menu->isVisible());
    frame().releaseMouseCapture();

    frame().setContextMenu(nullptr);
    EXPECT_FALSE(box->rightButtonDown(UI::Point{5, 5}, 0)) << "no context menu passes the click on";
    frame().setContextMenu(menu);
}

TEST_F(EditBoxTest, TheMenuStaysInsideTheFrame) {
    EditBox* box = makeBox(UI::Point{40, 80});
    // The press lands at x = 40 + 145 = 185, too near the frame's right and bottom edges for the
    // menu, which is pushed back to end on the last pixel. The opening point is in the menu's
    // coordinates, so it still marks the spot that was clicked.
    ASSERT_TRUE(rightClick(*box, UI::Point{145, 10}));
    const UI::Size size = frame().size();
    EXPECT_EQ(menu->rect().right, size.width - 1);
    EXPECT_EQ(menu->rect().bottom, size.height - 1);
    ASSERT_TRUE(menu->openingPoint().valid);
    EXPECT_EQ(menu->openingPoint().value.x, 185 - menu->rect().left);

    // Emptied first so that the second opening starts afresh.
    menu->close();
    menu->clear();
    // Called directly because the point is outside the box: 40 - 60 and 80 - 100 both give -20,
    // and the menu is held at 0.
    EXPECT_TRUE(box->rightButtonDown(UI::Point{-60, -100}, 0));
    EXPECT_EQ(menu->rect().left, 0);
    EXPECT_EQ(menu->rect().top, 0);
}

TEST_F(EditBoxTest, ALeftPressSignalsBeforeTheFieldStartsEditing) {
    EditBox* box = makeBox();
    std::vector<bool> editingWhenPressed;
    box->pressedSignal.connect([&] { editingWhenPressed.push_back(box->isEditing()); },
                               observer.trackableInternals());
    // Queued before the click, since the click itself starts the editing that takes this answer.
    platform->textEntryAnswers.push_back(String("3"));
    click(*box);
    // Comparing the whole list also proves that the signal came exactly once.
    EXPECT_EQ(editingWhenPressed, std::vector<bool>{false});
    EXPECT_EQ(box->getText(), String("3"));
}

TEST_F(EditBoxTest, CharacterIndexIsAskedOfTheTextInItsOwnCoordinates) {
    EditBox* box = makeBox();
    box->setText("abcd");
    const UI::Text& text = *box->textWindow();
    const int left = text.rect().left;
    // The points are in the box's coordinates and the answer counts from the text's left edge. One
    // pixel in gives 0, four pixels into the second character already gives 2, and a point past
    // the end gives the length, 4.
    EXPECT_EQ(box->characterIndexAt(UI::Point{left + 1, 5}).valueOr(-1), 0);
    EXPECT_EQ(box->characterIndexAt(UI::Point{left + kCharWidth + 4, 5}).valueOr(-1), 2);
    EXPECT_EQ(box->characterIndexAt(UI::Point{left + 100, 5}).valueOr(-1), 4);
    box->setText("");
    EXPECT_FALSE(box->characterIndexAt(UI::Point{left, 5}).valid);
}

class SearchEditBoxTest : public EditBoxTest {
protected:
    // Registered before a box is built; the icon's 19 pixels are also where the text and the
    // prompt must start.
    SearchEditBoxTest() { images.addNamed(SearchEditBox::kIconName, 19, 19, 0xFF00FF00u); }
};

TEST_F(SearchEditBoxTest, ShowsThePromptAndTheIconWhileEmpty) {
    auto* box = new SearchEditBox(frame(), panel, "Find", String(""));
    UI::Text& prompt = *box->promptText();
    EXPECT_EQ(prompt.text(), String("Search"));
    EXPECT_EQ(prompt.color(), frame().defaultColors()[2]);
    EXPECT_EQ(box->alignment(), 0);
    EXPECT_EQ(box->iconWidth(), 19);
    EXPECT_EQ(box->textWindow()->rect().left, 19);
    EXPECT_EQ(prompt.rect().left, 19);
    EXPECT_EQ(prompt.rect().top, box->textWindow()->rect().top);

    DrawRecorder recorder;
    drawAlone(*box, recorder);
    EXPECT_TRUE(prompt.isVisible());
    std::vector<DrawRecorder::Op> icons;
    for (const DrawRecorder::Op& op : recorder.of(DrawRecorder::Kind::Image))
        if (op.text == String(SearchEditBox::kIconName))
            icons.push_back(op);
    ASSERT_EQ(icons.size(), 1u);
    // Half the field's height of 17 is 8 and half the icon's 19 is 9, both rounded down.
    EXPECT_EQ(icons[0].point, (UI::Point{0, -1})) << "8 - 9: one pixel above the top edge";

    // Visibility is asked only after a draw, so the test does not promise that the prompt changes
    // any earlier.
    box->setText("x");
    drawAlone(*box, recorder);
    EXPECT_FALSE(prompt.isVisible());
    box->setText("");
    drawAlone(*box, recorder);
    EXPECT_TRUE(prompt.isVisible());
}

TEST_F(SearchEditBoxTest, PromptFollowsItsProperties) {
    auto* box = new SearchEditBox(frame(), panel, "Find", String(""));
    // The returned true matters as well: it shows that the box accepted a property of this name
    // and type.
    EXPECT_TRUE(UI::setOwnProperty<String>(*box, "Prompt Text", String("Filter")));
    EXPECT_EQ(box->promptText()->text(), String("Filter"));
    EXPECT_TRUE(UI::setOwnProperty<unsigned int>(*box, "Prompt Color", 0xFF123456u));
    EXPECT_EQ(box->promptText()->color(), 0xFF123456u);
}

} // namespace
