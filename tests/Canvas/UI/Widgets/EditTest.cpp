/*
 * Checks a single-line edit field from typing to drawing, with a scripted platform standing in for
 * the native text entry. A test queues an answer, clicks the field, and then compares the field's
 * text, the entries opened and a string of letters that logs the signals in order. Numeric input
 * runs through a table of cases covering clamping, decimals and hexadecimal. The remaining tests
 * cover painting, deletion during the entry, Alt clicks, keys, elision, alignment and the
 * accessibility answers.
 */
#include "ScriptedEntryPlatform.h"
#include "WidgetFixture.h"

#include "Canvas/UI/Widgets/common/Borders.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/display/Text.h"
#include "Canvas/UI/Widgets/values/Edit.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using WidgetTest::DrawRecorder;
using Kind = WidgetTest::DrawRecorder::Kind;

// Holds one field of 100 x 20 at (10, 10), and logs its signals as letters in events: s for
// editStarted, e for edited, a for altClicked, t for textChanged. One string thus checks which
// signals came, how often and in which order.
class EditTest : public WidgetTest::WidgetFixture {
protected:
    EditTest() {
        // The focus is carried over from the fixture's platform before that is replaced. Pointing
        // platform at the scripted one afterwards makes settings such as platform->alt reach the
        // object that is installed.
        entry->focused = platform->focused;
        UI::Native::PlatformSupport::install(entry);
        platform = entry;
        edit = new UI::SimpleEdit(frame(), nullptr, "Field", "");
        edit->setGeometry(10, 10, 100, 20);
        edit->editStarted.connect([this] { events += "s"; }, observer.trackableInternals());
        edit->edited.connect([this] { events += "e"; }, observer.trackableInternals());
        edit->altClicked.connect([this] { events += "a"; }, observer.trackableInternals());
        edit->textChanged.connect([this] { events += "t"; }, observer.trackableInternals());
    }

    // Clicks the field with a scripted answer of the entry (nullopt cancels).
    void type(std::optional<String> answer) {
        // A cancel queues nothing: the entry then finds no reply when the click opens it.
        if (answer)
            entry->replies.push_back(answer->toStdString());
        click(*edit);
    }
    std::string text() const { return edit->getText().toStdString(); }

    std::shared_ptr<WidgetTest::ScriptedEntryPlatform> entry =
        std::make_shared<WidgetTest::ScriptedEntryPlatform>();
    UI::SimpleEdit* edit = nullptr;
    std::string events;
};

// Pins the defaults of a field that was given no geometry or style, then the painting order:
// background, text, outline.
TEST_F(EditTest, ANewPlainEditIsBlackOnWhiteWithAnOutline) {
    auto* fresh = new UI::SimpleEdit(frame(), nullptr, "Fresh", "Hi");
    EXPECT_EQ(fresh->width(), 100);
    EXPECT_EQ(fresh->height(), 20);
    EXPECT_EQ(fresh->currentCursor().shape(), UI::Cursor::IBeam);
    UI::Text* shown = fresh->textWindow();
    EXPECT_EQ(shown->rect().left, 3);
    // Centres the text on the middle of the 20 pixel height, which is 10.
    EXPECT_EQ(shown->rect().top, 10 - shown->height() / 2);
    EXPECT_EQ(shown->color(), 0xff000000u);
    EXPECT_EQ(fresh->borders().style(), UI::Borders::Outline);
    EXPECT_EQ(fresh->borders().color().valueOr(0), 0xff000000u);

    DrawRecorder dc;
    drawAlone(*fresh, dc);
    ASSERT_GE(dc.ops.size(), 3u);
    EXPECT_EQ(dc.ops.front().kind, Kind::Rect);
    // Rectangle edges are inclusive, so a field of 100 x 20 ends at 99 and 19.
    EXPECT_EQ(dc.ops.front().rect, UI::Rect(0, 99, 0, 19));
    EXPECT_EQ(dc.ops.front().color, 0xffffffffu);
    EXPECT_EQ(dc.ops.front().alpha, 255);
    EXPECT_EQ(dc.of(Kind::Text).size(), 1u);
    EXPECT_EQ(dc.ops.back().color, 0xff000000u) << "the outline last, over the text";
}

// The field starts empty, so the first call is a change, the repeated one is not, and going back
// to empty is again one: two signals for three calls.
TEST_F(EditTest, SetTextSignalsOnlyChanges) {
    edit->setText("abc");
    edit->setText("abc");
    edit->setText("");
    EXPECT_EQ(events, "tt");
    EXPECT_TRUE(entry->opened.empty());
}

TEST_F(EditTest, AConfirmedEntryIsEditedAndACancelledOneChangesNothing) {
    edit->setText("same");
    events.clear();
    type(String("same"));
    EXPECT_EQ(events, "se") << "edited even without a change, never textChanged";
    ASSERT_EQ(entry->opened.size(), 1u);
    // The entry is placed by the middle of the field: 10 + 100 / 2 = 60 and 10 + 20 / 2 = 20.
    EXPECT_EQ(entry->opened[0].point, (UI::Point{60, 20}));
    EXPECT_EQ(entry->opened[0].width.valueOr(-1), 100);
    EXPECT_EQ(entry->opened[0].text, String("same"));
    EXPECT_EQ(frame().focusWindow(), edit);

    events.clear();
    // No reply is queued, so the entry opens and is cancelled: editing starts, but edited does not
    // follow.
    type(std::nullopt);
    EXPECT_EQ(events, "s");
    EXPECT_EQ(text(), "same");
    EXPECT_FALSE(edit->isEditing());

    edit->editable = false;
    type(String("x"));
    // Still the two entries from before: a click on a field that is not editable opens none.
    EXPECT_EQ(entry->opened.size(), 2u);
}

TEST_F(EditTest, WhileTheEntryIsOpenTheFieldNeitherDrawsNorOpensAnother) {
    // Runs from inside the click below, while the entry is open, which is the one moment when
    // isEditing is true here.
    entry->whileOpen = [this] {
        EXPECT_TRUE(edit->isEditing());
        DrawRecorder dc;
        drawAlone(*edit, dc);
        EXPECT_TRUE(dc.ops.empty());
        // Both ways in are tried, a press and a direct call. The single s in events shows that
        // neither began a second edit.
        edit->leftButtonDown(UI::Point{1, 1}, 0);
        edit->beginInLineEdit();
    };
    type(String("x"));
    EXPECT_EQ(entry->opened.size(), 1u);
    EXPECT_EQ(events, "se");
}

// The entry runs a modal loop in which the field may be deleted (its editor
// closed): the confirmed text then goes nowhere.
TEST_F(EditTest, AFieldDeletedWhileItsEntryRunsIsLeftAlone) {
    // The callback clears edit, so the call needs a pointer of its own. After the call field
    // points to a deleted object and must not be used; the checks read just edit and events, which
    // belong to the fixture.
    UI::SimpleEdit* field = edit;
    entry->replies = {"x"};
    entry->whileOpen = [this] {
        delete edit;
        edit = nullptr;
    };
    field->beginInLineEdit();
    EXPECT_EQ(edit, nullptr);
    EXPECT_EQ(events, "s") << "started, never edited";
}

TEST_F(EditTest, StrippedCharactersAreRemovedAndOnlyAsciiIsStripped) {
    edit->setStrippedCharacters(",");
    type(String("1,000"));
    EXPECT_EQ(text(), "1000");

    // 0xC3 leads "é" in UTF-8: stripping it would leave half a character.
    edit->setStrippedCharacters("\xC3,");
    // The lead byte is dropped from the set and the comma is kept, so the next entry loses its
    // comma but not its accented letter.
    EXPECT_EQ(edit->strippedCharacters(), ",");
    type(String("caf\xC3\xA9,s"));
    EXPECT_EQ(text(), "caf\xC3\xA9s");
}

// One row of the table, filled by position. A value of nullopt means that the field must report no
// valid number, while shown is the text expected in the field, which may be non-empty even then.
struct NumericCase {
    const char* typed;
    float minimum, maximum;
    int decimals, maximumDecimals;
    bool adaptive, hex;
    std::optional<float> value;
    const char* shown;
};

class EditNumericTest : public EditTest, public ::testing::WithParamInterface<NumericCase> {};

// Applies the range and format first, since they act when the entry is confirmed. With 0 to 10 and
// one decimal, "12.345" is clamped to 10 and shown as "10.0".
TEST_P(EditNumericTest, ATypedNumberIsClampedAndFormatted) {
    const NumericCase& c = GetParam();
    edit->setRange(c.minimum, c.maximum);
    edit->decimals = c.decimals;
    edit->maximumDecimals = c.maximumDecimals;
    edit->adaptiveDecimals = c.adaptive;
    edit->hexInput = c.hex;
    type(String(c.typed));
    EXPECT_EQ(text(), c.shown);
    // Has to stop the test on a mismatch, so that the number is compared only when both sides have
    // one.
    ASSERT_EQ(edit->value().valid, c.value.has_value());
    if (c.value) {
        EXPECT_FLOAT_EQ(edit->value().value, *c.value);
    }
    // Holds for rejected input as well: a confirmed entry counts as edited whether or not it gave
    // a number.
    EXPECT_EQ(events, "se");
}

// Formatting rounds the text and not the value: 0.0005 capped at two decimals shows "0.00" but is
// still 0.0005. In hexadecimal mode the prefix decides: "0x1FF" is 511 and is clamped to 255, "12"
// is read as decimal, "ff" stays as plain text without a value, and "0xzz" is cleared.
INSTANTIATE_TEST_SUITE_P(Inputs, EditNumericTest,
                         ::testing::Values(
                             // Fixed decimals.
                             NumericCase{"12.345", 0, 10, 1, 2, false, false, 10.0f, "10.0"},
                             NumericCase{"abc", 0, 10, 1, 2, false, false, std::nullopt, ""},
                             NumericCase{"-3", 0, 10, 1, 2, false, false, 0.0f, "0.0"},
                             NumericCase{"4.5", 1, 0, 1, 2, false, false, std::nullopt,
                                         "4.5"}, // numeric input off
                             // Adaptive decimals grow for small values against the range.
                             NumericCase{"0.5", 0, 1, 0, 4, true, false, 0.5f, "0.5"},
                             NumericCase{"0.05", 0, 1, 0, 4, true, false, 0.05f, "0.05"},
                             NumericCase{"0.005", 0, 1, 0, 4, true, false, 0.005f, "0.005"},
                             NumericCase{"0.0005", 0, 1, 0, 4, true, false, 0.0005f, "0.0005"},
                             NumericCase{"1", 0, 1, 0, 4, true, false, 1.0f, "1"},
                             NumericCase{"0.000009", 0, 1, 0, 4, true, false, 0.000009f, "0"},
                             // The float nearest 0.00001 lies below it in double precision.
                             NumericCase{"0.00001", 0, 1, 0, 4, true, false, 0.00001f, "0"},
                             NumericCase{"0.0000101", 0, 1, 0, 4, true, false, 0.0000101f, "0.0000"},
                             // A bound of 10 leaves the scale just below 10 in single precision.
                             NumericCase{"5", 0, 10, 0, 4, true, false, 5.0f, "5.0"},
                             NumericCase{"0.0005", 0, 1, 0, 2, true, false, 0.0005f, "0.00"}, // capped
                             // Hexadecimal entries.
                             NumericCase{"0xff", 0, 255, 1, 2, false, true, 255.0f, "0xFF"},
                             NumericCase{"$1a", 0, 255, 1, 2, false, true, 26.0f, "0x1A"},
                             NumericCase{"0x1FF", 0, 255, 1, 2, false, true, 255.0f, "0xFF"},
                             NumericCase{"0xzz", 0, 255, 1, 2, false, true, std::nullopt, ""},
                             NumericCase{"ff", 0, 255, 1, 2, false, true, std::nullopt, "ff"},
                             NumericCase{"12", 0, 255, 1, 2, false, true, 12.0f, "12.0"}));

// Walks through three states of an Alt click: without a default, with one, and with
// altClickNotifies set. The count of opened entries stays at 1 after the first click.
TEST_F(EditTest, AltAndAClickRestoresTheDefaultWithoutAnEntry) {
    edit->setRange(0, 1);
    edit->decimals = 2;
    edit->setValue(0.25f);
    EXPECT_EQ(text(), "0.25");
    EXPECT_EQ(events, "") << "setValue announces nothing";

    platform->alt = true;
    click(*edit);
    EXPECT_EQ(entry->opened.size(), 1u) << "no default: Alt opens the entry as a plain click";
    events.clear();

    edit->defaultValue = checked_value<float>(0.5f);
    click(*edit);
    EXPECT_EQ(text(), "0.50");
    // Restoring the default reports edited without editStarted, as no entry was opened.
    EXPECT_EQ(events, "e");
    EXPECT_EQ(entry->opened.size(), 1u);

    edit->altClickNotifies = true;
    edit->setValue(0.25f);
    click(*edit);
    // events was not cleared, so the e is from the click before. This click adds just the a and
    // leaves the value at 0.25, so notifying takes the place of restoring the default.
    EXPECT_EQ(events, "ea");
    EXPECT_EQ(text(), "0.25");
}

TEST_F(EditTest, KeypadEnterAndF2OpenTheEntryReturnDoesNot) {
    frame().setFocusWindow(edit);
    // Return is reported as not handled, which leaves it free for others.
    EXPECT_FALSE(key(13));
    EXPECT_TRUE(entry->opened.empty());
    key(UI::Edit::kKeypadEnter);
    key(UI::Edit::kF2);
    // One entry for each of the two keys. Both are cancelled for want of a reply, so the first is
    // closed before the second opens.
    EXPECT_EQ(entry->opened.size(), 2u);
}

TEST_F(EditTest, ElidedTextPutsTheFullTextInTheToolTip) {
    // Set before eliding, so that there is a tooltip of the field's own to bring back at the end.
    UI::setOwnProperty<String>(*edit, "ToolTip", String("Search"));
    edit->setElide(true);
    const std::string longText(40, 'x');
    edit->setText(String(longText));
    EXPECT_TRUE(edit->isElided());
    EXPECT_NE(edit->textWindow()->text().toStdString(), longText);
    // The text has a margin of 3 pixels on both sides, which leaves 94. The 40 characters would
    // need 240 at 6 pixels each.
    EXPECT_LE(edit->textWindow()->textWidth(edit->textWindow()->text()), 100 - 2 * 3);
    EXPECT_EQ(edit->getString("ToolTip").valueOr(String("")).toStdString(), longText);

    edit->setText("short");
    EXPECT_FALSE(edit->isElided());
    EXPECT_EQ(edit->textWindow()->text(), String("short"));
    EXPECT_EQ(edit->getString("ToolTip").valueOr(String("")), String("Search"));
}

// Four characters of 6 pixels make 24: centred they start at (100 - 24) / 2 = 38, right-aligned at
// 100 - 3 - 24 = 73.
TEST_F(EditTest, ADisabledFieldFadesAndTheAlignmentPlacesTheText) {
    edit->setEnabled(false);
    EXPECT_EQ(edit->ownAlpha(), 120);
    edit->setEnabled(true);
    EXPECT_EQ(edit->ownAlpha(), 255);

    edit->setText("abcd");
    const int w = 4 * kCharWidth;
    edit->setAlignment(1);
    EXPECT_EQ(edit->textWindow()->rect().left, (100 - w) / 2);
    edit->setAlignment(2);
    EXPECT_EQ(edit->textWindow()->rect().left, 100 - 3 - w);
    type(String("ab"));
    EXPECT_EQ(entry->opened.back().alignment, 2);
    // The shorter text is placed anew after the entry: 100 - 3 - 12 = 85.
    EXPECT_EQ(edit->textWindow()->rect().left, 100 - 3 - 2 * kCharWidth);
}

} // namespace

namespace {

TEST_F(EditTest, AccessibilityAnswers) {
    struct Case {
        const char* name;
        const char* accessibleName;
    };
    // A last word "Edit" or "Text" is cut in any case of letters, but just once: "Path Edit Text"
    // keeps its "Edit". A name that is nothing but "Edit" stays whole.
    const Case cases[] = {
        {"Search Edit", "Search"}, {"Name Text", "Name"}, {"Path Edit Text", "Path Edit"},
        {"Query EDIT", "Query"},   {"Plain", "Plain"},    {"Edit", "Edit"},
    };
    for (const Case& c : cases) {
        UI::SimpleEdit field(frame(), nullptr, c.name, "");
        EXPECT_EQ(field.accessibleName(), String(c.accessibleName)) << c.name;
    }

    edit->setText("abc");
    EXPECT_EQ(edit->accessibleCurrentValue().value_or(String("-")), String("abc"));
    EXPECT_EQ(edit->accessibleRole(), UI::Accessible::RoleText);
    EXPECT_EQ(edit->accessibleKeyboardShortcut().value_or(String("")), String("Enter"));
    EXPECT_EQ(edit->accessibleDefaultAction().value_or(String("")), String("Edit"));
    EXPECT_FALSE(edit->accessibilityIgnored());

    int notified = 0;
    // Declared after the counter, so it is destroyed before the counter that the connected lambda
    // writes to.
    Trackable token;
    edit->connectAccessibleValueChanged([&] { ++notified; }, token.trackableInternals());
    events.clear();
    edit->setRange(0, 10);
    EXPECT_TRUE(edit->setAccessibleValueFromText(String("12")));
    EXPECT_EQ(text(), "10.0") << "typed by a client as by a user";
    // Unlike a typed entry, this path reports textChanged and has no editStarted, because no entry
    // is opened. The 12 is clamped to the range's 10 first.
    EXPECT_EQ(events, "te");
    EXPECT_GE(notified, 1);
    EXPECT_TRUE(entry->opened.empty());
}

} // namespace
