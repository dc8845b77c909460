// A message box's text wrapped with the font the boxes draw it with
// ("Arial" 11, with its fallback fonts for Hebrew and Arabic): the lines are
// those that measuring each growing line again gives, and a long text costs
// measures in proportion to its length, not to its length times a line's.

#include "FontTestSupport.h"

#include "Canvas/UI/Native/dialogs/MessageBoxLayout.h"

#include "kvtext/Utf8.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using UI::Native::MessageBoxLayout;

std::string utf8(const std::u32string& text) {
    std::string out;
    for (char32_t code : text)
        Util::appendUtf8(out, code);
    return out;
}

// Cuts off after `count` code points, not after whole units: the six-character Hebrew unit gives
// 40 words for 240, but 10000 leaves a remainder of 4 and ends inside a word. `unit` must not be
// empty, since its size is the divisor below.
std::u32string repeated(std::u32string_view unit, std::size_t count) {
    std::u32string made;
    for (std::size_t i = 0; i < count; ++i)
        made.push_back(unit[i % unit.size()]);
    return made;
}

// The wrapping the boxes had: each line grown a word (or a character of a
// word wider than a line) at a time and measured whole each time.
std::size_t nextCharacter(const std::string& text, std::size_t at) {
    // The first byte is stepped over unconditionally, then the continuation bytes (10xxxxxx) after
    // it. For "\xC3\xA9" at 0 the result is 2, so a cut made there never splits a character. `at`
    // must lie inside the text.
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        ++at;
    return at;
}

void breakWordByMeasuring(const std::string& word, const MessageBoxLayout::Measure& measure, int limit,
                          std::vector<std::string>& out) {
    std::size_t start = 0;
    while (start < word.size()) {
        // The first character is taken unmeasured, so a piece is never empty and the loop advances
        // even where the limit is narrower than one character.
        std::size_t end = nextCharacter(word, start);
        while (end < word.size()) {
            const std::size_t next = nextCharacter(word, end);
            // The whole piece is measured again from its start, because kerning and Arabic joining
            // make a line's width differ from the sum of its characters' widths.
            if (measure(String(word.substr(start, next - start))) > limit)
                break;
            end = next;
        }
        out.push_back(word.substr(start, end - start));
        start = end;
    }
}

std::vector<std::string> wrapByMeasuring(const std::string& paragraph,
                                         const MessageBoxLayout::Measure& measure, int limit) {
    std::vector<std::string> out;
    // A paragraph that fits comes back untouched, with its leading and trailing spaces; the loop
    // below would drop some of them.
    if (measure(String(paragraph)) <= limit)
        return {paragraph};
    std::string line;
    std::size_t at = 0;
    while (at < paragraph.size()) {
        const std::size_t space = paragraph.find(' ', at);
        const std::size_t end = space == std::string::npos ? paragraph.size() : space;
        const std::string word = paragraph.substr(at, end - at);
        // Steps over the one space that ended the word. In "a " this puts `at` at the end, so the
        // loop stops and that space is lost; in "a  " the second space makes an empty word that
        // still joins the line.
        at = end == paragraph.size() ? end : end + 1;
        // An empty word comes from a leading space or a doubled one. With nothing on the line yet
        // it is dropped; with text on the line it falls through and adds its space, so doubled
        // spaces inside a line survive.
        if (word.empty() && line.empty())
            continue;
        const std::string joined = line.empty() ? word : line + ' ' + word;
        if (measure(String(joined)) <= limit) {
            line = joined;
            continue;
        }
        if (!line.empty())
            out.push_back(line);
        line.clear();
        if (measure(String(word)) <= limit) {
            line = word;
            continue;
        }
        std::vector<std::string> pieces;
        breakWordByMeasuring(word, measure, limit, pieces);
        // All pieces but the last are finished lines. The last stays open as the current line, so
        // the words that follow can still join it.
        out.insert(out.end(), pieces.begin(), pieces.end() - 1);
        line = pieces.back();
    }
    // Pushed even when empty: a paragraph of nothing but spaces that is too wide gives one empty
    // line, not none.
    out.push_back(line);
    return out;
}

class MessageBoxLayoutTest : public FontTest::FontFixture {
protected:
    // Both callbacks go to the same font and count what they are asked. They capture `this` and
    // read `boxFont` only when called, so a font that could not be made does no harm until a test
    // measures with it.
    MessageBoxLayoutTest()
        : boxFont(UI::CanvasServices::current().makeFont(*canvas, String("Arial"), 11.0f)) {
        measure = [this](const String& line) {
            ++measures;
            measuredBytes += line.length();
            return boxFont->platformTextWidth(line, 1.0f);
        };
        advances = [this](std::u32string_view paragraph) {
            ++layouts;
            return boxFont->platformAdvances(paragraph, 1.0f);
        };
    }

    // Lays out through the counting callbacks. The counters add up over calls, so a test that
    // reads them has to reset them first.
    std::vector<std::string> lines(const std::string& text, int limit) {
        const MessageBoxLayout layout = MessageBoxLayout::make(String(text), measure, advances, limit, false,
                                                               1, MessageBoxLayout::Metrics{});
        std::vector<std::string> found;
        for (const String& line : layout.lines)
            found.push_back(line.toStdString());
        return found;
    }

    std::shared_ptr<UI::Font> boxFont;
    MessageBoxLayout::Measure measure;
    MessageBoxLayout::Advances advances;
    std::size_t measures = 0;
    std::size_t measuredBytes = 0;
    std::size_t layouts = 0;
};

struct Paragraph {
    const char* name;
    std::u32string text;
};

// Ordinary texts of a box, and widths from a button's to a wide box's: the
// same lines as measuring each growing line gives.
TEST_F(MessageBoxLayoutTest, OrdinaryTextsBreakWhereMeasuringEachLineBreaksThem) {
    // Stops here without a font, before the callbacks dereference it.
    ASSERT_TRUE(boxFont && boxFont->renderer()) << "no font for the boxes";
    const Paragraph texts[] = {
        {"Latin",
         U"Quorlan Qx could not display the documentation because it could not find the help "
         U"documentation installed at the expected location.  Reinstall Qx to restore the help files."},
        {"Latin, kerned pairs and a long word", U"AVAVAV To Ty Yo WAVE \"WWWWWWWWWW mmmmmmmmmm @@@@@@@@@@ "
                                                U"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW\" is "
                                                U"not a console command."},
        {"spaces at the ends and in a row", U"  leading and trailing   spaces,  doubled  here   "},
        {"Hebrew",
         U"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD, \u05D6\u05D4\u05D5 \u05DE\u05E9\u05E4\u05D8 "
         U"\u05D0\u05E8\u05D5\u05DA \u05DC\u05D1\u05D3\u05D9\u05E7\u05D4 \u05E9\u05DC "
         U"\u05E9\u05D5\u05E8\u05D5\u05EA "
         U"\u05D1\u05EA\u05D9\u05D1\u05EA \u05D4\u05D4\u05D5\u05D3\u05E2\u05D4."},
        {"Arabic", U"\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645\u060C "
                   U"\u0647\u0630\u0647 "
                   U"\u062C\u0645\u0644\u0629 \u0637\u0648\u064A\u0644\u0629 "
                   U"\u0644\u0627\u062E\u062A\u0628\u0627\u0631 "
                   U"\u0627\u0644\u0623\u0633\u0637\u0631 \u0641\u064A \u0645\u0631\u0628\u0639 "
                   U"\u0627\u0644\u0631\u0633\u0627\u0644\u0629."},
        {"mixed", U"Monitor \u05DE\u05E6\u05D1 \u0633\u0644\u0627\u0645 state 42 \u05D0\u05D1\u05D2 "
                  U"(\u0628\u0628\u0628) "
                  U"is not a console command \u0639\u0631\u0628\u064A \u05E2\u05D1\u05E8\u05D9\u05EA end."},
        {"Hebrew words, repeated", repeated(U"\u05E9\u05DC\u05D5\u05DD\u05D0 ", 240)},
    };
    for (const Paragraph& paragraph : texts) {
        const std::string text = utf8(paragraph.text);
        for (const int limit : {75, 120, 200, 333, 614}) {
            // The expected lines are measured through the same callback as the layout's, so a
            // difference comes from where the lines break and not from the font. The counters mix
            // both sides here and are not read.
            EXPECT_EQ(lines(text, limit), wrapByMeasuring(text, measure, limit))
                << paragraph.name << " at " << limit << " pixels";
        }
    }
}

// Long texts: one layout of each paragraph and a few measures a line, where
// measuring each growing line measured the text hundreds of times over.
// The lines still fit as drawn, each as long as it can be.
TEST_F(MessageBoxLayoutTest, ALongTextIsMeasuredInProportionToItsLength) {
    ASSERT_TRUE(boxFont && boxFont->renderer()) << "no font for the boxes";
    const Paragraph texts[] = {
        {"a 10,000-character Arabic word", repeated(U"\u0628\u0633\u0645", 10000)},
        {"100,000 Latin characters without a space", repeated(U"abcdefghijklmnopqrstuvwxyz", 100000)},
        {"10,000 characters of Hebrew words", repeated(U"\u05E9\u05DC\u05D5\u05DD\u05D0 ", 10000)},
    };
    const int limit = MessageBoxLayout::maxTextWidthFor(1024, 1.0f, true, MessageBoxLayout::Metrics{});
    for (const Paragraph& paragraph : texts) {
        // Reset for each paragraph, right before the one layout whose cost is checked.
        measures = measuredBytes = layouts = 0;
        const std::string text = utf8(paragraph.text);
        const std::vector<std::string> found = lines(text, limit);
        EXPECT_EQ(layouts, 1u) << paragraph.name;
        // The Arabic word is 10,000 characters of two bytes, 20,000 bytes, so at most 80,000 may
        // be measured. Measuring each growing line would exceed that many times over.
        EXPECT_LE(measuredBytes, 4 * text.size()) << paragraph.name << ": " << measures << " measures";
        ASSERT_GT(found.size(), 10u) << paragraph.name;
        // Twenty lines are enough to check the fit. These widths are asked of the font directly,
        // so they leave the counters alone.
        for (std::size_t i = 0; i < std::min<std::size_t>(found.size(), 20); ++i) {
            EXPECT_LE(boxFont->platformTextWidth(String(found[i]), 1.0f), limit)
                << paragraph.name << ", line " << i;
            // A line holding a space may have ended at a word's end, where the next character
            // alone proves nothing, so only pieces of a word are checked. The last line has no
            // follower to borrow a character from.
            if (i + 1 < found.size() && found[i].find(' ') == std::string::npos) {
                // A piece of a word: one more character would not fit.
                const std::string longer =
                    found[i] + found[i + 1].substr(
                                   0, found[i + 1].size() > 1 && (found[i + 1][1] & 0xC0) == 0x80 ? 2 : 1);
                // The borrowed character is two bytes long if the second byte is a continuation
                // byte and one otherwise, which covers the Latin, Hebrew and Arabic used here.
                EXPECT_GT(boxFont->platformTextWidth(String(longer), 1.0f), limit)
                    << paragraph.name << ", line " << i;
            }
        }
    }
}

} // namespace
