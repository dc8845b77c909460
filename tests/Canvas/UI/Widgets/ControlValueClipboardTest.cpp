/*
 * Checks how a control's value travels through the clipboard, as raw float bytes in a private
 * format with readable text beside them, and which entries the context menu offers. An in-process
 * clipboard takes the place of the desktop's for each test. Copying writes both forms; pasting
 * looks for the private one first and turns to the text when there is no private payload. The menu
 * is the frame's shared one and is refilled for each opening.
 */
#include "ContextMenuSupport.h"
#include "WidgetFixture.h"

#include "Canvas/UI/Widgets/display/Text.h"
#include "Canvas/UI/Widgets/popups/ControlValueClipboard.h"
#include "Canvas/UI/Widgets/popups/Menu.h"

#include "platform/InProcessClipboard.h"

#include "kvbase/util/Clipboard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

namespace {

const char* const kFormatName = "Quorlan_Audio_SliderValue";

// memcpy keeps the machine's own byte order; the copy test expects 0.5f as 00 00 00 3F, lowest
// byte first.
std::vector<std::uint8_t> bytesOf(float value) {
    std::vector<std::uint8_t> bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

class ControlValueClipboardTest : public WidgetTest::WidgetFixture {
protected:
    ControlValueClipboardTest() {
        Util::Clipboard::setBackend(std::make_shared<Platform::InProcessClipboard>());
    }
    // The backend and the decimal separator are global, so both are reset here, which also happens
    // when an assertion ends a test early.
    ~ControlValueClipboardTest() override {
        Util::Clipboard::setBackend(nullptr);
        String::setDecimalSeparatorForTesting(".");
    }

    // The cast relies on each item's window being a Text, and the menu pointer is null until
    // installMenu has run.
    std::vector<String> menuTexts() const {
        std::vector<String> texts;
        for (const UI::Menu::Item& item : menu->items())
            texts.push_back(static_cast<UI::Text&>(*item.window).text());
        return texts;
    }
    void installMenu() { menu = WidgetTest::installContextMenu(frame()); }

    UI::ControlValueClipboard clipboard{kFormatName};
    UI::Menu* menu = nullptr;
};

TEST_F(ControlValueClipboardTest, CopyPutsTheFloatBytesAndFiveDecimalText) {
    ASSERT_TRUE(clipboard.copy(0, 0.5f));
    std::vector<std::uint8_t> bytes;
    Util::Clipboard::getData(0, clipboard.format(), bytes, 10000);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x00, 0x00, 0x00, 0x3F}));
    EXPECT_EQ(Util::Clipboard::getText(0, 1000), String("0.50000"));
    EXPECT_EQ(clipboard.format(), Util::Clipboard::registerFormat(kFormatName)) << "one id per name";
}

TEST_F(ControlValueClipboardTest, PastePrefersThePrivatePayloadAndFallsBackToText) {
    // The text differs from the payload on purpose: a result of 7 would mean that the text had
    // been read.
    Util::Clipboard::setData(0, clipboard.format(), bytesOf(0.25f), String("7"));
    EXPECT_EQ(clipboard.pasteValue(0).value, 0.25f);

    Util::Clipboard::setData(0, {}, {}, String(" 12.5 "));
    ASSERT_TRUE(clipboard.pasteValue(0).valid);
    EXPECT_EQ(clipboard.pasteValue(0).value, 12.5f);

    Util::Clipboard::setData(0, {}, {}, String("loud"));
    EXPECT_FALSE(clipboard.pasteValue(0).valid);
    Util::Clipboard::setData(0, {}, {}, String(std::string(1000, '1').c_str()));
    EXPECT_FALSE(clipboard.pasteValue(0).valid) << "1000 digits and the terminator exceed the limit";
}

TEST_F(ControlValueClipboardTest, PrivatePayloadsThatOfferNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // NaN and the infinities have the right size but are no finite number. The 10001 zero bytes
    // begin with a valid 0.0f, so their size alone rules them out.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } const cases[] = {
        {"NaN", bytesOf(nan)},
        {"+Inf", bytesOf(inf)},
        {"-Inf", bytesOf(-inf)},
        {"3 bytes", {0x00, 0x00, 0x80}},
        {"10001 bytes", std::vector<std::uint8_t>(10001, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The text beside a bad private payload is not a replacement.
        Util::Clipboard::setData(0, clipboard.format(), c.bytes, String("1.0"));
        EXPECT_FALSE(clipboard.pasteValue(0).valid);
    }
    // Extra bytes after the first four are ignored.
    std::vector<std::uint8_t> longer = bytesOf(2.0f);
    // 10000 bytes is still accepted, one fewer than the refused case above.
    longer.resize(10000, 0xFF);
    Util::Clipboard::setData(0, clipboard.format(), longer, String());
    EXPECT_EQ(clipboard.pasteValue(0).value, 2.0f);
}

TEST_F(ControlValueClipboardTest, TextFollowsTheUsersDecimalSeparator) {
    String::setDecimalSeparatorForTesting(",");
    clipboard.copy(0, -1.25f);
    EXPECT_EQ(Util::Clipboard::getText(0, 1000), String("-1,25000"));
    Util::Clipboard::setData(0, {}, {}, String("12,5"));
    EXPECT_EQ(clipboard.pasteValue(0).value, 12.5f);
}

TEST_F(ControlValueClipboardTest, ContextMenuOffersWhatTheSwitchesAndClipboardAllow) {
    std::vector<unsigned int> chosen;
    const auto onItem = [&](unsigned int id) {
        chosen.push_back(id);
    };
    EXPECT_FALSE(clipboard.openContextMenu(frame(), UI::Point{10, 10}, true, true, onItem, observer))
        << "no shared menu";

    installMenu();
    // Text that is not a number leaves Paste out of the menu, although the switches allow it.
    Util::Clipboard::setData(0, {}, {}, String("words"));
    ASSERT_TRUE(clipboard.openContextMenu(frame(), UI::Point{10, 10}, true, true, onItem, observer));
    EXPECT_EQ(menuTexts(), (std::vector<String>{"Copy", "Edit"}));
    EXPECT_TRUE(menu->isVisible());
    menu->close();

    Util::Clipboard::setData(0, {}, {}, String("3"));
    clipboard.openContextMenu(frame(), UI::Point{10, 10}, true, true, onItem, observer);
    EXPECT_EQ(menuTexts(), (std::vector<String>{"Copy", "Paste", "Edit"}));
    // A left press on the second row chooses Paste.
    mouse(UITest::kLeftDown, at(*menu, UI::Point{5, 22 + 5}), UITest::kLeftButton);
    EXPECT_EQ(chosen, (std::vector<unsigned int>{1u}));

    // The first switch governs Copy and Paste together, the second Edit. With both off the call
    // still returns true, since a shared menu is installed, but that menu is empty and stays
    // hidden.
    clipboard.openContextMenu(frame(), UI::Point{10, 10}, false, true, onItem, observer);
    EXPECT_EQ(menuTexts(), (std::vector<String>{"Edit"}));
    menu->close();

    EXPECT_TRUE(clipboard.openContextMenu(frame(), UI::Point{10, 10}, false, false, onItem, observer));
    EXPECT_EQ(menu->itemCount(), 0u);
    EXPECT_FALSE(menu->isVisible());
}

} // namespace
