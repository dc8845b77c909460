/*
 * Exercises the clipboard helpers against a backend living inside the test process. The fixture
 * swaps that backend in before a test and restores the earlier one afterwards, since the helpers
 * all work through one shared backend setting. Most tests write with setData or
 * copyTextToClipboard and read back with getData, getText or getTextStart; a few put items
 * straight into the backend to fix the exact bytes a reader meets.
 */
#include "kvbase/util/Clipboard.h"

#include "platform/InProcessClipboard.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

class RefusingClipboard : public Platform::InProcessClipboard {
public:
    // Reports failure without touching the base class's contents, which is how a clipboard that
    // cannot be taken looks to the helpers.
    bool replaceContents(std::uintptr_t, const std::vector<Item>&) override { return false; }
};

// Each test gets a clipboard of its own and puts the earlier one back.
class Clipboard : public testing::Test {
protected:
    // setBackend hands back the backend it replaces, and that has to be kept here for TearDown.
    void SetUp() override { m_previous = Util::Clipboard::setBackend(m_backend); }
    // Runs even when a test stops at a failed ASSERT or has set yet another backend, so no test
    // has to restore the earlier one itself.
    void TearDown() override { Util::Clipboard::setBackend(m_previous); }

    std::shared_ptr<Platform::InProcessClipboard> m_backend =
        std::make_shared<Platform::InProcessClipboard>();
    const std::uintptr_t m_owner = 0x1234;

private:
    std::shared_ptr<Platform::ClipboardBackend> m_previous;
};

TEST_F(Clipboard, RegisteredFormatsAreStableByName) {
    const auto slider = Util::Clipboard::registerFormat("Quorlan_Audio_SliderValue");
    const auto scrub = Util::Clipboard::registerFormat("Quorlan_Audio_ScrubTextValue");
    // Registered formats start at 0xC000, as on Windows, which keeps them apart from the
    // predefined ones.
    EXPECT_GE(slider, 0xC000u);
    EXPECT_NE(slider, scrub);
    EXPECT_EQ(Util::Clipboard::registerFormat("Quorlan_Audio_SliderValue"), slider);
    // Zero stands for "no format": an empty and a null name both give it.
    EXPECT_EQ(Util::Clipboard::registerFormat(""), 0u);
    EXPECT_EQ(Util::Clipboard::registerFormat(String()), 0u);
}

TEST_F(Clipboard, DataAndTextTravelTogether) {
    const auto format = Util::Clipboard::registerFormat("Quorlan_Audio_SliderValue");
    // The zero in the middle shows that data goes by its length and does not stop at a NUL as text
    // does.
    const Bytes value = {1, 2, 3, 0, 4};
    ASSERT_TRUE(Util::Clipboard::setData(m_owner, format, value, "-6.0 dB"));

    EXPECT_TRUE(Util::Clipboard::hasFormat(format));
    Bytes read;
    Util::Clipboard::getData(m_owner, format, read, 100);
    EXPECT_EQ(read, value);
    EXPECT_EQ(Util::Clipboard::getText(m_owner, 100), "-6.0 dB");
}

TEST_F(Clipboard, SizeLimits) {
    const auto format = Util::Clipboard::registerFormat("Quorlan_Audio_SliderValue");
    ASSERT_TRUE(Util::Clipboard::setData(m_owner, format, Bytes{1, 2, 3, 4}, "abcd"));

    Bytes read = {9};
    // The limit is all or nothing: four bytes under a limit of 3 leave the vector with its 9,
    // while a limit of exactly 4 reads them all.
    Util::Clipboard::getData(m_owner, format, read, 3);
    EXPECT_EQ(read, Bytes{9});
    Util::Clipboard::getData(m_owner, format, read, 4);
    EXPECT_EQ(read, (Bytes{1, 2, 3, 4}));

    // The text counts with its terminator.
    EXPECT_TRUE(Util::Clipboard::getText(m_owner, 4).isNull());
    // "abcd" needs 4 + 1 = 5 bytes, so 4 was too few above.
    EXPECT_EQ(Util::Clipboard::getText(m_owner, 5), "abcd");
}

TEST_F(Clipboard, EmptyDataAndMissingFormatsLeaveTheVectorAlone) {
    // Planted in the backend because setData skips a format that has no bytes.
    m_backend->replaceContents(m_owner, {{0xC000, {}}});
    Bytes read = {7};
    Util::Clipboard::getData(m_owner, 0xC000, read, 100);
    Util::Clipboard::getData(m_owner, 0xC001, read, 100);
    EXPECT_EQ(read, Bytes{7});
    EXPECT_TRUE(Util::Clipboard::getText(m_owner, 100).isNull());
}

TEST_F(Clipboard, TextEndsAtItsFirstNul) {
    m_backend->replaceContents(m_owner, {{Platform::ClipboardBackend::textFormat, {'a', 'b', 0, 'c', 0}}});
    EXPECT_EQ(Util::Clipboard::getText(m_owner, 100), "ab");
    // Data without a terminator loses its last byte to one rather than being
    // read past its end.
    m_backend->replaceContents(m_owner, {{Platform::ClipboardBackend::textFormat, {'x', 'y', 'z'}}});
    EXPECT_EQ(Util::Clipboard::getText(m_owner, 100), "xy");
}

// The start of a text longer than the limit, with its terminator, is read
// where the whole text is refused; a character the limit cuts in two stays
// out, and the text ends at its first NUL as ever.
TEST_F(Clipboard, TheStartOfATextIsAsMuchAsFitsCutWhereACharacterStarts) {
    struct Case {
        // A std::string, so that the case with an inner NUL keeps all five of its bytes.
        std::string stored;
        unsigned int maxBytes;
        const char* start;
    };
    // One byte of each limit goes to the terminator. With 4, "a\xC3\xA9t" has room for three
    // bytes, 'a' and the whole two-byte character; with 3 there is room for two, which would split
    // that character, so only 'a' remains. A limit of 6 leaves five bytes: one three-byte
    // character fits, the second does not. A limit of 1 holds the terminator alone and gives an
    // empty text.
    const Case cases[] = {
        {"abcd", 5, "abcd"},
        {"abcd", 3, "ab"},
        {"a\xC3\xA9t\xC3\xA9", 3, "a"},
        {"a\xC3\xA9t\xC3\xA9", 4, "a\xC3\xA9"},
        {"\xE2\x82\xAC\xE2\x82\xAC", 6, "\xE2\x82\xAC"},
        {std::string("ab\0cd", 5), 4, "ab"},
        {"abcd", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored + " in " + std::to_string(c.maxBytes));
        ASSERT_TRUE(Util::Clipboard::setData(m_owner, {}, {}, String(c.stored)));
        EXPECT_EQ(Util::Clipboard::getTextStart(m_owner, c.maxBytes).toStdString(), c.start);
    }
    // The last case left "abcd" on the clipboard, which needs five bytes.
    EXPECT_TRUE(Util::Clipboard::getText(m_owner, 3).isNull()) << "the whole text is refused";
    Util::Clipboard::setData(m_owner, {}, {}, String());
    EXPECT_TRUE(Util::Clipboard::getTextStart(m_owner, 100).isNull()) << "no text";
}

TEST_F(Clipboard, TextBytesAreNotConverted) {
    // 0xFF never occurs in valid UTF-8, so any conversion on the way would alter it.
    const std::string text = "\xC3\xA9t\xC3\xA9 \xFF";
    ASSERT_TRUE(Util::Clipboard::setData(m_owner, {}, {}, String(text)));
    Bytes raw;
    Util::Clipboard::getData(m_owner, Platform::ClipboardBackend::textFormat, raw, 100);
    Bytes expected(text.begin(), text.end());
    expected.push_back(0);
    EXPECT_EQ(raw, expected);
}

TEST_F(Clipboard, SettingNothingOnlyEmpties) {
    const auto format = Util::Clipboard::registerFormat("Quorlan_Audio_ScrubTextValue");
    ASSERT_TRUE(Util::Clipboard::setData(m_owner, format, Bytes{1}, "text"));
    // Format 0 drops the byte and the null text adds nothing, yet the call succeeds and clears
    // what was there.
    ASSERT_TRUE(Util::Clipboard::setData(m_owner, {}, Bytes{1}, String()));
    EXPECT_FALSE(Util::Clipboard::hasFormat(format));
    EXPECT_FALSE(Util::Clipboard::hasFormat(Platform::ClipboardBackend::textFormat));

    // A format with no bytes is not set either.
    ASSERT_TRUE(Util::Clipboard::setData(m_owner, format, Bytes{}, "t"));
    EXPECT_FALSE(Util::Clipboard::hasFormat(format));
    EXPECT_TRUE(Util::Clipboard::hasFormat(Platform::ClipboardBackend::textFormat));
}

TEST_F(Clipboard, TextReplacesDataOfTheTextFormat) {
    // Data and text both claim the text format here, and the text wins.
    ASSERT_TRUE(
        Util::Clipboard::setData(m_owner, Platform::ClipboardBackend::textFormat, Bytes{'o', 0}, "new"));
    EXPECT_EQ(Util::Clipboard::getText(m_owner, 100), "new");
}

TEST_F(Clipboard, UntakableClipboardIsFalse) {
    Util::Clipboard::setBackend(std::make_shared<RefusingClipboard>());
    EXPECT_FALSE(Util::Clipboard::setData(m_owner, {}, {}, "text"));
}

TEST_F(Clipboard, CopyTextReplacesEverythingWithTheTextAlone) {
    const auto format = Util::Clipboard::registerFormat("Quorlan_Audio_SliderValue");
    ASSERT_TRUE(Util::Clipboard::setData(m_owner, format, Bytes{1, 2}, "old"));

    Util::copyTextToClipboard(m_owner, "line 1\r\nline 2");
    EXPECT_FALSE(Util::Clipboard::hasFormat(format));
    // Read with owner 0, not the owner that wrote it; the line break comes back as the same two
    // characters.
    EXPECT_EQ(Util::Clipboard::getText(0, 100), "line 1\r\nline 2");

    // An empty text empties the clipboard.
    Util::copyTextToClipboard(m_owner, "");
    EXPECT_FALSE(Util::Clipboard::hasFormat(Platform::ClipboardBackend::textFormat));

    // A clipboard that cannot be taken keeps what it held.
    Util::copyTextToClipboard(m_owner, "kept");
    Util::Clipboard::setBackend(std::make_shared<RefusingClipboard>());
    Util::copyTextToClipboard(m_owner, "lost");
    // getText asks whichever backend is set, so the fixture's own must be back before its contents
    // can be checked.
    Util::Clipboard::setBackend(m_backend);
    EXPECT_EQ(Util::Clipboard::getText(m_owner, 100), "kept");
}

} // namespace
