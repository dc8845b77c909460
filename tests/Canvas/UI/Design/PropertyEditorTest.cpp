/*
 * Drives the property editor as a user would and checks both what it shows and what it writes into
 * the windows under design. A test makes windows, gives them properties, selects them through the
 * design aid, finds a row by property name, acts on that row's edit, list, swatch or button, and
 * reads the windows back. An unchanged mixed value writes nothing, and neither does an edit or
 * colour pick whose selection has moved on. Scripts answer the file dialogs and message boxes. Row
 * numbers depend on the selection, so they are looked up after selecting.
 */
#include "PropertyEditorFixture.h"

#include "Canvas/UI/Design/DesignToolHost.h"
#include "Canvas/UI/Design/PropertyEditor.h"
#include "Canvas/UI/FontSpec.h"
#include "Canvas/UI/Native/dialogs/FileDialogs.h"
#include "Canvas/UI/Native/dialogs/MessageBoxes.h"
#include "Canvas/UI/Native/menus/NativePopupMenu.h"
#include "Canvas/UI/Native/png/PngDecoder.h"
#include "Canvas/UI/Native/text/Font.h"
#include "Canvas/UI/Widgets/buttons/PushButton.h"
#include "Canvas/UI/Widgets/buttons/SimplePushButton.h"
#include "Canvas/UI/Widgets/colorpicker/ColorPicker.h"
#include "Canvas/UI/Widgets/display/Text.h"
#include "Canvas/UI/Widgets/lists/ComboBox.h"
#include "Canvas/UI/Widgets/scrolling/ScrollView.h"
#include "Canvas/UI/Widgets/values/Edit.h"

#include "params/KeyValueCoding.h"
#include "params/PropertySerialization.h"
#include "params/UI/ColorString.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using DesignTest::PropertyEditorTest;

using DesignTest::Corner;
using DesignTest::kMixed;

// Rect edges are inclusive: 300 to 499 is 200 pixels, the same as the minimum size. The valueOr(0)
// calls make a minimum that was not set fail the comparison.
TEST_F(PropertyEditorTest, OpensItsHostWindowAsATool) {
    EXPECT_EQ(toolHost->createdTitle, String("Property Editor"));
    EXPECT_EQ(toolHost->createdRect, UI::Rect(300, 499, 300, 499));
    EXPECT_EQ(toolHost->minimumWidth.valueOr(0), 200);
    EXPECT_EQ(toolHost->minimumHeight.valueOr(0), 200);
    EXPECT_EQ(toolHost->frame()->modalOverlay(), editor);
    EXPECT_NE(editor->colorPicker(), nullptr);
}

TEST_F(PropertyEditorTest, SelectionTextAndWindowChoice) {
    UI::Window* a = made("Alpha");
    UI::Window* b = made("Beta");
    UI::Window* c = made("Gamma");
    EXPECT_EQ(editor->selectedWindowText().text(), String("No windows selected"));
    EXPECT_FALSE(editor->selectedWindowsCombo().isVisible());
    EXPECT_TRUE(editor->rowNames().empty());
    EXPECT_FALSE(editor->noPropertiesText().isVisible());
    EXPECT_TRUE(editor->propertiesView().isVisible());

    select({b});
    EXPECT_EQ(editor->selectedWindowText().text(), String("Beta  (Type: UI::Window)"));
    EXPECT_TRUE(editor->selectedWindowText().isVisible());
    EXPECT_GE(rowOf("Color"), 0);

    select({a, b, c});
    UI::ComboBox& combo = editor->selectedWindowsCombo();
    EXPECT_TRUE(combo.isVisible());
    EXPECT_FALSE(editor->selectedWindowText().isVisible());
    ASSERT_EQ(combo.itemCount(), 4u);
    // Item 0 stands for the whole selection and the windows follow in selection order, so three
    // windows give four items and item 2 is Beta.
    EXPECT_EQ(combo.itemText(0), String("All selected windows (3)"));
    EXPECT_EQ(combo.itemText(2), String("Beta"));
    EXPECT_EQ(editor->editedWindows(), (std::vector<UI::Window*>{a, b, c}));
    // Choosing an item narrows the edited windows without losing the selection, since item 0
    // brings all three back.
    combo.chooseItem(2);
    EXPECT_EQ(editor->editedWindows(), (std::vector<UI::Window*>{b}));
    combo.chooseItem(0);
    EXPECT_EQ(editor->editedWindows(), (std::vector<UI::Window*>{a, b, c}));
}

// A property gets a row when all edited windows have it under the same name and with the same
// type. Where their values differ, the row shows the mixed text instead of a value.
TEST_F(PropertyEditorTest, SharedPropertiesOnlyAndMixedValues) {
    UI::Window* a = made("A");
    UI::Window* b = made("B");
    setColorAsLaidOut(*a, 0xFF102030u);
    setColorAsLaidOut(*b, 0xFF405060u);
    a->addProperty<int>("Both Int", "Int", 1);
    b->addProperty<int>("Both Int", "Int", 1);
    b->addProperty<int>("Only Second", "Int", 2);
    a->addProperty<int>("Type Differs", "Int", 3);
    // Both windows hold 3 under this name, so the type alone keeps the property out of the rows.
    b->addProperty<unsigned int>("Type Differs", "UInt", 3u);

    select({a, b});
    EXPECT_EQ(valueOf("Color"), kMixed);
    EXPECT_EQ(valueOf("Both Int"), String("1"));
    EXPECT_EQ(rowOf("Only Second"), -1);
    EXPECT_EQ(rowOf("Type Differs"), -1);
    const int row = rowOf("Color");
    EXPECT_EQ(editor->rowLabel(static_cast<unsigned>(row)).getText(), String("Color (Color)"));
    EXPECT_TRUE(editor->hasRowButtons());
    // "[…]" does not parse as a colour: the swatch stays hidden.
    EXPECT_FALSE(shown(editor->rowSwatch(static_cast<unsigned>(row))));

    // Committing the mixed text unchanged writes nothing.
    typeInto("Color", kMixed);
    EXPECT_EQ(a->color(), 0xFF102030u);
    EXPECT_EQ(b->color(), 0xFF405060u);

    // A real value goes into both at once, and the row reads it back.
    typeInto("Color", String("AABBCC"));
    // Six digits give an opaque colour: "AABBCC" is stored as 0xFFAABBCC, and the row shows it
    // again without the alpha part.
    EXPECT_EQ(a->color(), 0xFFAABBCCu);
    EXPECT_EQ(b->color(), 0xFFAABBCCu);
    EXPECT_EQ(valueOf("Color"), String("AABBCC"));
}

TEST_F(PropertyEditorTest, NothingIsWrittenOnceTheSelectionMoved) {
    UI::Window* a = made("A");
    UI::Window* b = made("B");
    setColorAsLaidOut(*a, 0xFF111111u);
    setColorAsLaidOut(*b, 0xFF222222u);
    select({a});
    const int row = rowOf("Color");
    ASSERT_GE(row, 0);
    // The edit is fetched and started while A is selected, but its text and commit arrive after B
    // is. The reference is used across that change, so the test relies on row widgets outliving a
    // change of selection.
    UI::SimpleEdit& edit = editor->rowValueEdit(static_cast<unsigned>(row));
    edit.editStarted.emit();
    select({b});
    edit.setText(String("123456"));
    edit.edited.emit();
    EXPECT_EQ(a->color(), 0xFF111111u);
    EXPECT_EQ(b->color(), 0xFF222222u);
    // The rows are those of the new selection.
    EXPECT_EQ(valueOf("Color"), String("222222"));
}

// Corner is registered by the fixture as "Test Corner", which gives its row a choice list in place
// of the text edit. The names were registered in the order of the enum values, so index 1 is
// TopRight and item 2 is BottomLeft.
TEST_F(PropertyEditorTest, ChoiceListsWriteEveryEditedWindow) {
    UI::Window* a = made("A");
    UI::Window* b = made("B");
    a->addProperty<Corner>("Corner", "Test Corner", Corner::TopRight);
    b->addProperty<Corner>("Corner", "Test Corner", Corner::TopRight);
    select({a, b});
    const int row = rowOf("Corner");
    ASSERT_GE(row, 0);
    UI::ComboBox& choice = editor->rowChoice(static_cast<unsigned>(row));
    EXPECT_TRUE(shown(choice));
    EXPECT_FALSE(shown(editor->rowValueEdit(static_cast<unsigned>(row))));
    ASSERT_EQ(choice.itemCount(), 3u);
    // 99 is no valid index, so a list without a selected item fails here.
    EXPECT_EQ(choice.selectedIndex().valueOr(99), 1u);
    choice.chooseItem(2);
    // The fallback differs from the expected value, so a property that went missing cannot pass
    // for a written one.
    EXPECT_EQ(a->getProperty<Corner>("Corner").valueOr(Corner::TopLeft), Corner::BottomLeft);
    EXPECT_EQ(b->getProperty<Corner>("Corner").valueOr(Corner::TopLeft), Corner::BottomLeft);
}

TEST_F(PropertyEditorTest, MixedChoiceShowsNoItem) {
    UI::Window* a = made("A");
    UI::Window* b = made("B");
    a->addProperty<Corner>("Corner", "Test Corner", Corner::TopLeft);
    b->addProperty<Corner>("Corner", "Test Corner", Corner::BottomLeft);
    select({a, b});
    const int row = rowOf("Corner");
    ASSERT_GE(row, 0);
    UI::ComboBox& choice = editor->rowChoice(static_cast<unsigned>(row));
    // The windows hold different corners, so no item is selected and the list shows the mixed text
    // as custom text.
    EXPECT_FALSE(choice.selectedIndex().valid);
    EXPECT_EQ(choice.customText(), kMixed);
    // Applying a row with no item chosen must leave both windows alone. The fallback TopRight
    // below is neither window's value, so a lost property would be noticed.
    editor->applyValue(static_cast<unsigned>(row));
    EXPECT_EQ(a->getProperty<Corner>("Corner").valueOr(Corner::TopRight), Corner::TopLeft);
    EXPECT_EQ(b->getProperty<Corner>("Corner").valueOr(Corner::TopRight), Corner::BottomLeft);
}

TEST_F(PropertyEditorTest, ShowsAtMostTheRowsItHas) {
    UI::Window* a = made("A");
    for (int i = 0; i < 120; ++i)
        a->addProperty<int>(String("zz %1").arg(String::number(i, 10, 3u)), "Int", i);
    select({a});
    // The 120 added properties alone are meant to overfill the editor, so the list must stop at
    // exactly kRowCount names.
    ASSERT_EQ(editor->rowNames().size(), UI::PropertyEditor::kRowCount);
    const String last = editor->rowNames().back();
    // Each name must be strictly less than the next in byte order, which also rules out
    // duplicates. The numbers are three characters wide, so their text order is their numeric
    // order.
    for (std::size_t i = 1; i < editor->rowNames().size(); ++i)
        EXPECT_TRUE(std::string(editor->rowNames()[i - 1].c_str()) <
                    std::string(editor->rowNames()[i].c_str()));
    EXPECT_TRUE(std::string(last.c_str()) < std::string("zz 120"));
}

// A pick writes every edited colour at once and remembers the colour from before it began.
// Cancelling puts that colour back, and accepting keeps the picker's current one.
TEST_F(PropertyEditorTest, ColourPickWritesLiveCancelRestoresCloseKeeps) {
    UI::Window* a = made("A");
    setColorAsLaidOut(*a, 0xFF0000FFu);
    select({a});
    const unsigned row = static_cast<unsigned>(rowOf("Color"));
    EXPECT_TRUE(shown(editor->rowSwatch(row)));
    UI::ColorPicker& picker = *editor->colorPicker();

    editor->pickColor(row);
    EXPECT_TRUE(editor->isPicking());
    EXPECT_TRUE(editor->colorPickerHost()->isVisible());
    // The picker's own colour and the one carried by the signal are kept equal, as they would be
    // in a real edit.
    picker.setColor(0xFF00FF00u);
    picker.colorEdited.emit(0xFF00FF00u);
    EXPECT_EQ(a->color(), 0xFF00FF00u);
    picker.setColor(0xFFFF0000u);
    picker.colorEdited.emit(0xFFFF0000u);
    EXPECT_EQ(a->color(), 0xFFFF0000u);
    editor->colorPickerCancelled();
    // Two colours were written during the pick, and cancelling goes back past both to the starting
    // 0xFF0000FF, not to the first edit.
    EXPECT_EQ(a->color(), 0xFF0000FFu);
    EXPECT_FALSE(editor->isPicking());

    editor->pickColor(row);
    picker.setColor(0xFF123456u);
    // The test emits no colorEdited this time, yet after accepting the window holds the colour the
    // picker was set to.
    editor->colorPickerAccepted();
    EXPECT_EQ(a->color(), 0xFF123456u);
    EXPECT_FALSE(editor->isPicking());
}

TEST_F(PropertyEditorTest, AColourPickEndsWhenTheSelectionMoves) {
    UI::Window* a = made("A");
    UI::Window* b = made("B");
    setColorAsLaidOut(*a, 0xFF000001u);
    setColorAsLaidOut(*b, 0xFF000002u);
    select({a});
    editor->pickColor(static_cast<unsigned>(rowOf("Color")));
    select({b});
    // Picker events that arrive after the move must do nothing: the change must not put 0xFFABCDEF
    // into either window, and the cancel must not put A's starting colour into B.
    editor->colorPicker()->setColor(0xFFABCDEFu);
    editor->colorPickerChanged();
    editor->colorPickerCancelled();
    EXPECT_EQ(a->color(), 0xFF000001u);
    EXPECT_EQ(b->color(), 0xFF000002u);
    EXPECT_FALSE(editor->isPicking());
}

// A key-value tree: "Gain" (a float), "Inner" (an object holding "Name",
// a String, and "Level", a float) and "Mute" (a bool).
class TestKeyValues : public Controller::KeyValueCoding {
public:
    // Holds one float and one String, so a filter for "float" has something to keep and something
    // to drop one level down. An unknown key gives an empty any.
    struct Inner : Controller::KeyValueCoding {
        boost::any valueForKey(const String& key) override {
            if (key == String("Level"))
                return 0.5f;
            if (key == String("Name"))
                return String("n");
            return {};
        }
        std::set<String> allKeys() override { return {String("Level"), String("Name")}; }
    } inner;
    boost::any valueForKey(const String& key) override {
        if (key == String("Gain"))
            return 1.0f;
        // boost::any is read back by its exact stored type. The cast stores a base class pointer,
        // because a stored Inner* could not be read as a KeyValueCoding*. It points into this
        // object, which must outlive its use.
        if (key == String("Inner"))
            return static_cast<Controller::KeyValueCoding*>(&inner);
        if (key == String("Mute"))
            return true;
        return {};
    }
    // The set is sorted, which gives the order Gain, Inner, Mute that the expected menus follow.
    std::set<String> allKeys() override { return {String("Gain"), String("Inner"), String("Mute")}; }
};

// Flattens a menu depth first, with a submenu's entries straight after the item that opens it.
// "Inner" with an entry "Level" gives "Inner" and then "Inner/Level". A menu without items gives
// an empty list.
std::vector<std::string> menuLabels(const UI::Native::PopupMenu& menu, const std::string& prefix = "") {
    std::vector<std::string> labels;
    for (const UI::Native::PopupMenuItem& item : menu.items()) {
        labels.push_back(prefix + item.text.c_str());
        if (item.submenu) {
            for (const std::string& inner : menuLabels(*item.submenu, prefix + item.text.c_str() + "/"))
                labels.push_back(inner);
        }
    }
    return labels;
}

TEST_F(PropertyEditorTest, KeyPathMenuOffersKeysOfTheDeclaredType) {
    UI::Window* a = made("A");
    UI::Window* b = made("B");
    for (UI::Window* w : {a, b}) {
        UI::Window::Property* property = w->addProperty<String>("Source", "KeyPath", String(""));
        ASSERT_NE(property, nullptr);
        // The filter belongs to the property, not the editor, so both windows get the same one for
        // the case that selects the two together.
        property->valueTypeFilter = String("float");
    }
    TestKeyValues tree;
    struct Case {
        std::vector<UI::Window*> selection;
        std::vector<std::string> labels;
    };
    // Both windows declare "float": a key of another type is left out and
    // the walk goes on past it.
    const Case cases[] = {
        {{a}, {"Gain", "Inner", "Inner/Level"}},
        {{a, b}, {"Gain", "Inner", "Inner/Level"}},
    };
    for (const Case& c : cases) {
        select(c.selection);
        const int row = rowOf("Source");
        ASSERT_GE(row, 0);
        EXPECT_TRUE(shown(editor->rowKeyPathButton(static_cast<unsigned>(row))));
        std::shared_ptr<UI::Native::PopupMenu> menu =
            editor->buildKeyPathMenu(&tree, static_cast<unsigned>(row), String(""));
        ASSERT_TRUE(menu);
        // "Mute" and "Inner/Name" are missing because they are not floats. "Inner" is no float
        // either, but it stays as the way to "Inner/Level".
        EXPECT_EQ(menuLabels(*menu), c.labels) << c.selection.size();
    }
    // Without a declared type every key is offered.
    a->findProperty("Source")->second.valueTypeFilter = {};
    b->findProperty("Source")->second.valueTypeFilter = {};
    select({a});
    std::shared_ptr<UI::Native::PopupMenu> all =
        editor->buildKeyPathMenu(&tree, static_cast<unsigned>(rowOf("Source")), String(""));
    EXPECT_EQ(menuLabels(*all),
              (std::vector<std::string>{"Gain", "Inner", "Inner/Level", "Inner/Name", "Mute"}));
    // Without a key-value tree there is nothing to walk, and the result is a null pointer rather
    // than an empty menu.
    EXPECT_EQ(editor->buildKeyPathMenu(nullptr, 0, String("")), nullptr);

    // Choosing "Inner/Level" writes the path.
    const std::shared_ptr<Signal<>> level = all->items()[1].submenu->items()[0].chosen;
    ASSERT_TRUE(level);
    level->emit();
    // The stored path joins its keys with a dot. The slash in the labels above comes from
    // menuLabels.
    EXPECT_EQ(a->getString("Source").valueOr(String("")), String("Inner.Level"));
}

TEST_F(PropertyEditorTest, ImageChooserStoresTheResourcePath) {
    UI::Window* a = made("A");
    a->addProperty<String>("Picture", "Image", String(""));
    select({a});
    const unsigned row = static_cast<unsigned>(rowOf("Picture"));
    EXPECT_TRUE(shown(editor->rowImageButton(row)));
    std::vector<UI::Native::FileDialogRequest> requests;
    // The script reads this by reference at the time of each call. While it is empty the script
    // gives a default answer, which counts as a cancelled dialog.
    std::optional<UI::Native::FileDialogAnswer> answer;
    UI::Native::setFileDialogScript([&](const UI::Native::FileDialogRequest& request) {
        requests.push_back(request);
        return std::optional<UI::Native::FileDialogAnswer>(answer.value_or(UI::Native::FileDialogAnswer{}));
    });
    editor->browseForImage(row);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, String("Select an image file"));
    // The fallback "x" tells a property that is still empty from one that no longer exists.
    EXPECT_EQ(a->getString("Picture").valueOr(String("x")), String(""));

    answer = UI::Native::FileDialogAnswer{true, String("/srv/art/"), {String("knob.png")}, 0};
    editor->browseForImage(row);
    // Outside the override folder with no resource folder: kept whole.
    EXPECT_EQ(a->getString("Picture").valueOr(String("")), String("/srv/art/knob.png"));
}

// A picked file larger than any picture the decoder accepts is refused at
// once, with a message that names it, and the property keeps its value.
TEST_F(PropertyEditorTest, AnImageLargerThanTheDecoderAcceptsIsRefused) {
    UI::Window* a = made("A");
    a->addProperty<String>("Picture", "Image", String("old.png"));
    select({a});
    const unsigned row = static_cast<unsigned>(rowOf("Picture"));
    const TestSupport::TempFolder folder("kv-picked-image");
    const std::filesystem::path huge = folder.path() / "huge.png";
    // The stream is a temporary, so it is closed at the end of this statement and the bytes are in
    // the file before it is resized.
    std::ofstream(huge, std::ios::binary) << "\x89PNG";
    // One byte over the limit is the smallest size that must be refused. The message gives it as
    // 265 MiB against 264, so it does not show the same number twice.
    std::filesystem::resize_file(huge, UI::kMaxPngFileBytes + 1);
    UI::Native::setFileDialogScript([&](const UI::Native::FileDialogRequest&) {
        return std::optional<UI::Native::FileDialogAnswer>(UI::Native::FileDialogAnswer{
            true, String(folder.path().string() + "/"), {String("huge.png")}, 0});
    });
    std::vector<std::string> boxes;
    UI::Native::setMessageBoxScript([&](const UI::Native::MessageBoxRequest& request) {
        boxes.push_back(request.caption.toStdString() + ": " + request.text.toStdString());
        return std::optional<std::int32_t>(UI::Native::AnswerOk);
    });
    editor->browseForImage(row);
    // The fixture's destructor resets the file dialog and menu scripts but not this one, which
    // refers to the local boxes. It is cleared before the next ASSERT, because a failed ASSERT
    // leaves the test at once.
    UI::Native::setMessageBoxScript(nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Image Too Large: The image " + huge.string() +
                            " is not loaded: at 265 MiB it is larger than any picture the editor can show "
                            "(264 MiB at most).");
    EXPECT_EQ(a->getString("Picture").valueOr(String("")), String("old.png"));
}

// The 200 characters are there to show that the width of the edit follows the view and not the
// text.
TEST_F(PropertyEditorTest, RowsFitTheViewWidth) {
    UI::Window* a = made("A");
    a->addProperty<String>("Long", "String", String(std::string(200, 'x')));
    select({a});
    const unsigned row = static_cast<unsigned>(rowOf("Long"));
    const int wide = editor->rowValueEdit(row).width();
    editor->setSize(300, 400);
    const int narrow = editor->rowValueEdit(row).width();
    EXPECT_LT(narrow, wide);
    const int labelWidth = editor->rowLabel(row).width();
    // The space kept free at the right is 20 with row buttons and 4 without. In a view 290 wide
    // with buttons and a label of 100, the edit would get 290 - 20 - 100 = 170.
    const int trailing = editor->hasRowButtons() ? 20 : 4;
    EXPECT_EQ(narrow, editor->propertiesView().width() - trailing - labelWidth);
    editor->setSize(2000, 400);
    EXPECT_GT(editor->rowValueEdit(row).width(), narrow);
}

} // namespace

namespace {

// The design aid's tool host makes the editor in the "Property Editor Host
// Window", which the editor opens at its own default place.
TEST_F(PropertyEditorTest, TheDesignAidsToolHostMakesTheEditor) {
    // The tool host finds its editor through a registered maker, so registration must come before
    // show().
    UI::PropertyEditor::registerTool();
    {
        // This host makes a second editor beside the fixture's own. The block destroys it before
        // the maker is removed and while the design aid still exists.
        UI::DesignToolHost host(UI::DesignTool::PropertyEditor, aid());
        ASSERT_TRUE(host.show());
        auto* native = static_cast<UITest::FakeHostWindow*>(host.hostWindow());
        EXPECT_EQ(native->name, String("Property Editor Host Window"));
        EXPECT_EQ(native->createdTitle, String("Property Editor"));
        EXPECT_TRUE(native->visible);
        // Confirms the real type first, since the static_cast below does no check of its own.
        ASSERT_NE(dynamic_cast<UI::PropertyEditor*>(host.window()), nullptr);
        UI::Window* a = made("A");
        select({a});
        EXPECT_EQ(static_cast<UI::PropertyEditor*>(host.window())->selectedWindowText().text(),
                  String("A  (Type: UI::Window)"));
    }
    // The registration is not tied to the fixture, so a null maker takes it back for the tests
    // that follow.
    UI::DesignToolHost::registerMaker(UI::DesignTool::PropertyEditor, nullptr);
}

} // namespace
