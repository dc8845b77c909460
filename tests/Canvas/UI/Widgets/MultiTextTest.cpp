/*
 * Checks how a text is broken into lines, each shown by its own child window, and where those
 * windows are placed. The make helper builds the widget and shown reads back the text and position
 * of its lines, so most tests compare plain values. The fixture's font is 6 pixels per byte, which
 * makes each break and offset a matter of counting. Beyond wrapping, the tests cover tabs,
 * justification, automatic sizing, when the line windows are rebuilt, and colour, alpha and
 * clicks.
 */
#include "WidgetFixture.h"

#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/display/MultiText.h"
#include "Canvas/UI/Widgets/display/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Its members are public so that the parameterised wrap test below can build on the same helpers.
class MultiTextTest : public WidgetTest::WidgetFixture {
public:
    // The width counts only without autoSize. With it the geometry is left alone, because the
    // widget sizes itself to its text and a fixed size would hide that.
    UI::MultiText* make(const String& text, int width, bool autoSize = false,
                        std::int32_t justification = UI::JustifyLeft) {
        auto* multi = new UI::MultiText(frame(), nullptr, "Caption", text, {}, autoSize, justification);
        if (!autoSize)
            multi->setGeometry(0, 0, width, 100);
        return multi;
    }

    // One line window reduced to its text and top-left corner.
    struct Shown {
        std::string text;
        int x;
        int y;
        bool operator==(const Shown&) const = default;
    };
    // Copies the values out, so the result stays usable after the widget rebuilds its lines and
    // deletes the windows.
    static std::vector<Shown> shown(const UI::MultiText& multi) {
        std::vector<Shown> lines;
        for (std::size_t i = 0; i < multi.lineCount(); ++i) {
            const UI::Text* line = multi.line(i);
            lines.push_back(Shown{line->text().toStdString(), line->rect().left, line->rect().top});
        }
        return lines;
    }
};

// A text, the width to wrap it at and the lines expected from it.
struct WrapCase {
    const char* text;
    int width;
    std::vector<std::string> lines;
};

// Joins the helpers with the parameter interface that TEST_P needs.
class MultiTextWrapTest : public MultiTextTest, public ::testing::WithParamInterface<WrapCase> {};

// At width 60, "hello world" needs 66 pixels, so the line ends at the blank before "world", and
// that blank is dropped. A line feed at the end adds an empty last line, and "\r\n" counts as one
// break. Six two-byte characters need 72 pixels, so five fit and the sixth moves on whole. At
// width 0 the text stays in one piece, tab included.
TEST_P(MultiTextWrapTest, Lines) {
    const WrapCase& c = GetParam();
    UI::MultiText* multi = make(c.text, c.width);
    std::vector<std::string> texts;
    for (const auto& line : shown(*multi))
        texts.push_back(line.text);
    EXPECT_EQ(texts, c.lines);
}

// Every byte is 6 pixels: a width of 60 holds ten.
INSTANTIATE_TEST_SUITE_P(Wrapping, MultiTextWrapTest,
                         ::testing::Values(WrapCase{"", 60, {""}}, WrapCase{"abc\n", 60, {"abc", ""}},
                                           WrapCase{"a\r\nb", 60, {"a", "b"}},
                                           WrapCase{"hello world again", 60, {"hello", "world", "again"}},
                                           // No blank: cut at the last character that fits, no hyphen.
                                           WrapCase{"abcdefghijkl", 60, {"abcdefghij", "kl"}},
                                           // A character wider than the width stays alone on its line.
                                           WrapCase{"ab", 5, {"a", "b"}},
                                           // Two-byte characters are never split.
                                           WrapCase{"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
                                                    60,
                                                    {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "\xC3\xA9"}},
                                           WrapCase{"keeps\ttabs", 0, {"keeps\ttabs"}}));

// Even an empty text keeps one line, so the widget still has a line height to go by and line(0)
// exists.
TEST_F(MultiTextTest, AnEmptyTextHasOneLineWindowOfTheFontsHeight) {
    UI::MultiText* multi = make("", 60);
    ASSERT_EQ(multi->lineCount(), 1u);
    EXPECT_EQ(multi->childNamed("Text 0"), multi->line(0));
    EXPECT_EQ(multi->line(0)->height(), kLineHeight);
    EXPECT_EQ(multi->line(0)->layoutOrigin(), UI::Window::InternalPart);
}

// The tab itself is not shown. It sets the indent for the lines wrapped from the same paragraph: 4
// * 6 + 2 gives 26. The indent is not taken off the wrapping width: "here now" is 48 pixels wide
// and still stays on one line, although only 34 pixels remain to the right of column 26. After the
// line feed the lines start at 0 again.
TEST_F(MultiTextTest, ATabHangsTheWrappedLinesUntilTheNextLineFeed) {
    UI::MultiText* multi = make("Key:\tsome words here now\nnext line goes", 60);
    // Set after construction, so the lines already laid out have to move apart.
    multi->setLineSpacing(2);
    // "Key:" is 24 pixels: the wrapped lines start at 26.
    const int step = kLineHeight + 2;
    const std::vector<Shown> expected = {{"Key:some", 0, 0},
                                         {"words", 26, step},
                                         {"here now", 26, 2 * step},
                                         {"next line", 0, 3 * step},
                                         {"goes", 0, 4 * step}};
    const std::vector<Shown> lines = shown(*multi);
    // Stops here on a different count, since the loop indexes both vectors.
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].text, expected[i].text) << i;
        EXPECT_EQ(lines[i].x, expected[i].x) << i;
        EXPECT_EQ(lines[i].y, expected[i].y) << i;
    }
}

// Covers the three alignments, and the indent together with the right one.
TEST_F(MultiTextTest, Justification) {
    // Width 101 and a line of 42 pixels: centred at 50 - 21.
    UI::MultiText* centred = make("abcdefg", 101, false, UI::JustifyCenter);
    EXPECT_EQ(centred->line(0)->rect().left, 29);
    UI::MultiText* right = make("abcdefg", 101, false, UI::JustifyRight);
    EXPECT_EQ(right->line(0)->rect().left, 101 - 42);
    // The hanging indent pushes a right-justified line past the right edge.
    UI::MultiText* hanging = make("ab:\tcd ef", 30, false, UI::JustifyRight);
    ASSERT_EQ(hanging->lineCount(), 2u);
    // The line would end at column 29; the indent of "ab:", 3 * 6 + 2, moves it on to 49.
    EXPECT_EQ(hanging->line(1)->rect().right, 30 - 1 + 18 + 2);

    // Changing the property places the existing text anew, without a resize.
    UI::setOwnProperty<UI::Justification>(*right, "Justification", UI::JustifyLeft);
    EXPECT_EQ(right->line(0)->rect().left, 0);
}

// The longest line has 33 characters and sets the width, and the two lines set the height. A
// narrower size given afterwards does not bring wrapping back.
TEST_F(MultiTextTest, AutoSizeBreaksOnlyAtLineFeedsAndFitsTheWindow) {
    UI::MultiText* multi = make("a long paragraph that never wraps\nsecond", 0, true);
    ASSERT_EQ(multi->lineCount(), 2u);
    EXPECT_EQ(multi->width(), 33 * kCharWidth);
    EXPECT_EQ(multi->height(), 2 * kLineHeight);
    multi->setGeometry(0, 0, 20, 40);
    EXPECT_EQ(multi->lineCount(), 2u) << "however narrow";
}

// Keeping the windows on a plain move saves the wrapping work. Pointers from line() do not survive
// a rebuild, so the later checks fetch the line again.
TEST_F(MultiTextTest, LinesAreRebuiltOnlyWhenTheSizeChanges) {
    UI::MultiText* multi = make("one two", 60);
    bool deleted = false;
    multi->line(0)->destroyedSignal.connect([&] { deleted = true; }, observer.trackableInternals());
    multi->setGeometry(5, 5, 60, 100);
    EXPECT_FALSE(deleted) << "moved at the same size";
    // Sizes the widget to its content although it was made without autoSize: "one two" is 7
    // characters, so the width drops from 60.
    multi->scaleChanged();
    EXPECT_TRUE(deleted) << "sized to its content and laid out anew";
    EXPECT_EQ(multi->width(), 7 * kCharWidth);
    EXPECT_EQ(multi->childNamed("Text 0"), multi->line(0)) << "numbered from 0 again";
}

// Both the alpha set after construction and the later colour have to reach line windows that
// already exist, since each line draws itself.
TEST_F(MultiTextTest, LinesTakeTheWindowsColourAndAlpha) {
    auto* multi = new UI::MultiText(frame(), nullptr, "Caption", "x\ny", {}, false, 0,
                                    UI::Window::CodeCreated, 0xFF123456u);
    multi->setAlphaProperty(77);
    ASSERT_EQ(multi->lineCount(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(multi->line(i)->color(), 0xFF123456u);
        EXPECT_EQ(multi->line(i)->propertyAlpha(), 77);
    }
    multi->setColor(0xFF654321u);
    EXPECT_EQ(multi->line(1)->color(), 0xFF654321u);
}

// The last constructor argument makes the text lazy. Hidden and resized, it gives up its line
// windows; the count is read again only after show and a draw.
TEST_F(MultiTextTest, ALazyTextHasLinesOnlyWhileVisible) {
    auto* multi =
        new UI::MultiText(frame(), nullptr, "Lazy", "a\nb", {}, false, 0, UI::Window::CodeCreated, {}, true);
    EXPECT_EQ(multi->lineCount(), 2u);
    multi->hide();
    multi->setGeometry(0, 0, 80, 30);
    EXPECT_EQ(multi->lineCount(), 0u);
    multi->show();
    WidgetTest::DrawRecorder dc;
    drawAlone(*multi, dc);
    EXPECT_EQ(multi->lineCount(), 2u);
}

// A caption ignores the mouse by default; clicked fires only after it has been enabled.
TEST_F(MultiTextTest, ClicksOnceEnabled) {
    UI::MultiText* multi = make("click", 60);
    int clicks = 0;
    multi->clicked.connect([&] { ++clicks; }, observer.trackableInternals());
    press(*multi);
    EXPECT_EQ(clicks, 0);
    multi->setEnabled(true);
    press(*multi);
    EXPECT_EQ(clicks, 1);
}

} // namespace
