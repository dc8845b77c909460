#include "WidgetFixture.h"

#include "Canvas/UI/Native/RecordingAccessibilityPlatform.h"

#include "Canvas/UI/Accessible.h"
#include "Canvas/UI/Native/accessibility/AccessibilityServerRootWin32.h"
#include "Canvas/UI/Widgets/buttons/CheckBox.h"
#include "Canvas/UI/Widgets/buttons/OnOffButton.h"
#include "Canvas/UI/Widgets/buttons/RadioButton.h"
#include "Canvas/UI/Widgets/buttons/SimplePushButton.h"
#include "Canvas/UI/Widgets/display/Text.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace {

using UI::Native::AccessibilityServer;
using UI::Native::BStr;
using UI::Native::Variant;
namespace HR = UI::Native;
namespace A = UI::Accessible;

class WidgetAccessibilityTest : public WidgetTest::WidgetFixture {
protected:
    WidgetAccessibilityTest() {
        access->focused = host->nativeWindow();
        UI::Native::PlatformSupport::install(access);
    }

    // The server a client reaches for the window, the tree built first.
    AccessibilityServer& serverOf(UI::Window& window) {
        // The returned object is not needed; the request comes first so that the root is there to
        // use. The sync then takes in a window made since the last call, before its server is
        // looked up.
        UI::Native::accessibleObjectOf(frame(), UI::Native::OBJID_CLIENT);
        access->realRoot->syncNow();
        AccessibilityServer* server = access->realRoot->serverOf(window);
        EXPECT_NE(server, nullptr) << window.getName().toStdString();
        return *server;
    }

    // Left, top, width and height as a client asks for them.
    static std::vector<int> locationOf(AccessibilityServer& server) {
        // Set to zero so that a failed call still returns defined numbers to the comparison.
        std::int32_t l = 0, t = 0, w = 0, h = 0;
        EXPECT_EQ(server.accLocation(&l, &t, &w, &h, Variant::self()), HR::S_OK);
        return {l, t, w, h};
    }

    std::shared_ptr<UITest::AccessiblePlatformSupport> access =
        std::make_shared<UITest::AccessiblePlatformSupport>();
};

// What each widget tells assistive technology about itself: its type text
// and its value text.
TEST_F(WidgetAccessibilityTest, TypeAndValueTexts) {
    struct Case {
        // A function and not a ready widget, so that a case's widget is made when its turn comes
        // and not while the table is built.
        std::function<UI::Window*()> make;
        const char* type;
        const char* value;
        bool ignored;
    };
    const Case cases[] = {
        {[&] { return new UI::Text(frame(), nullptr, "Status Label", "Connected"); }, "Text", "Connected",
         false},
        {[&] { return new UI::SimplePushButton(frame(), nullptr, "Apply PushButton", "Apply", ""); },
         "PushButton", "Apply", false},
        {[&] {
             auto* box = new UI::CheckBox(frame(), nullptr, "Mute", "Mute");
             box->setChecked(true);
             return box;
         },
         "CheckBox", "1", false},
        {[&] { return new UI::CheckBox(frame(), nullptr, "Solo", "Solo"); }, "CheckBox", "0", false},
        {[&] { return new UI::RadioButton(frame(), nullptr, "Mode", "Stereo"); }, "RadioButton", "", false},
        {[&] { return new UI::OnOffButton(frame(), nullptr, "Bypass Button"); }, "Button", "Bypass Button",
         false},
    };
    for (const Case& c : cases) {
        UI::Window* window = c.make();
        EXPECT_EQ(window->accessibleTypeName(), String(c.type)) << c.type;
        EXPECT_EQ(window->accessibleValue(), String(c.value)) << c.type;
        EXPECT_EQ(window->accessibilityIgnored(), c.ignored) << c.type;
        // Deleted before the next case, so that the widgets of two cases do not stand in the frame
        // together.
        delete window;
    }
}

// The answers a client reads from each widget's server: name, value, role,
// state, keyboard shortcut and default action.
TEST_F(WidgetAccessibilityTest, AnswersPerWidgetClass) {
    // For the three optional texts, nullopt and "" mean different things: nullopt expects S_FALSE
    // and an empty string, while "" expects S_OK with an empty text, as for the push button
    // without a label. The name is the window's name less its ending: "Apply Button PushButton"
    // loses "PushButton", then "Button", and leaves "Apply". Case does not matter, as "Mode
    // button" gives "Mode", but "Status label text" stays whole because "label" is not at its end.
    struct Case {
        std::function<UI::Window*()> make;
        const char* name;
        std::optional<const char*> value;
        std::int32_t role;
        std::uint32_t state;
        std::optional<const char*> shortcut;
        std::optional<const char*> action;
    };
    const std::uint32_t focusable = A::StateFocusable;
    const Case cases[] = {
        // A text takes no input (it is disabled): it reads as read-only.
        {[&] { return new UI::Text(frame(), nullptr, "Status Label", "Connected"); }, "Status", "Connected",
         A::RoleStaticText, A::StateReadOnly, std::nullopt, std::nullopt},
        {[&] { return new UI::Text(frame(), nullptr, "Status label text", "On"); }, "Status label text", "On",
         A::RoleStaticText, A::StateReadOnly, std::nullopt, std::nullopt},
        {[&] { return new UI::SimplePushButton(frame(), nullptr, "Bypass PushButton", "Bypass", ""); },
         "Bypass", "Bypass", A::RolePushButton, focusable, "Enter", "Press"},
        {[&] { return new UI::SimplePushButton(frame(), nullptr, "Mode button", "Stereo", ""); }, "Mode",
         "Stereo", A::RolePushButton, focusable, "Enter", "Press"},
        // Each ending is taken off once, in order.
        {[&] { return new UI::SimplePushButton(frame(), nullptr, "Apply Button PushButton", "", ""); },
         "Apply", "", A::RolePushButton, focusable, "Enter", "Press"},
        {[&] {
             auto* box = new UI::CheckBox(frame(), nullptr, "Mute Button", "Mute");
             box->setChecked(true);
             return box;
         },
         "Mute", "1", A::RoleCheckButton, focusable | A::StateChecked, "Enter", "Press"},
        {[&] { return new UI::CheckBox(frame(), nullptr, "Solo", "Solo"); }, "Solo", "0", A::RoleCheckButton,
         focusable, "Enter", "Press"},
        // A radio button is named by its label.
        {[&] { return new UI::RadioButton(frame(), nullptr, "Mode Button", "Stereo"); }, "Stereo",
         std::nullopt, A::RolePushButton, focusable, std::nullopt, "Press"},
        {[&] { return new UI::OnOffButton(frame(), nullptr, "Bypass Button"); }, "Bypass", std::nullopt,
         A::RolePushButton, focusable, std::nullopt, "Press"},
        {[&] {
             auto* button = new UI::OnOffButton(frame(), nullptr, "Sticky");
             // The mode is the one thing set here, and the expected state already includes
             // pressed; the toggle case below sets isPressed as well.
             button->mode = UI::Button::MODE_STICKY;
             return button;
         },
         "Sticky", std::nullopt, A::RolePushButton, focusable | A::StatePressed, std::nullopt, "Press"},
        {[&] {
             auto* button = new UI::OnOffButton(frame(), nullptr, "Toggle");
             button->mode = UI::Button::MODE_TOGGLEONMOUSEPRESS;
             button->isPressed = true;
             return button;
         },
         "Toggle", std::nullopt, A::RolePushButton, focusable | A::StatePressed, std::nullopt, "Press"},
        {[&] {
             auto* button = new UI::SimplePushButton(frame(), nullptr, "Off", "Off", "");
             // Disabling swaps the focusable state for read-only, while the shortcut and the
             // default action are still reported.
             button->setEnabled(false);
             return button;
         },
         "Off", "Off", A::RolePushButton, A::StateReadOnly, "Enter", "Press"},
    };
    for (const Case& c : cases) {
        UI::Window* window = c.make();
        window->setGeometry(0, 0, 40, 20);
        AccessibilityServer& server = serverOf(*window);
        const std::string label = window->getName().toStdString();
        // The same string serves all the text queries of a case, so a query that ends in S_FALSE
        // must also empty it, or the answer before would show through.
        BStr text;
        EXPECT_EQ(server.get_accName(Variant::self(), &text), HR::S_OK) << label;
        EXPECT_EQ(text, BStr(String(c.name))) << label;
        EXPECT_EQ(server.get_accValue(Variant::self(), &text), c.value ? HR::S_OK : HR::S_FALSE) << label;
        EXPECT_EQ(text, c.value ? BStr(String(*c.value)) : BStr()) << label;
        Variant answer;
        EXPECT_EQ(server.get_accRole(Variant::self(), &answer), HR::S_OK) << label;
        EXPECT_EQ(answer.lVal, c.role) << label;
        EXPECT_EQ(server.get_accState(Variant::self(), &answer), HR::S_OK) << label;
        // The whole state is compared and not single bits, so an extra flag fails as well.
        EXPECT_EQ(static_cast<std::uint32_t>(answer.lVal), c.state) << label;
        EXPECT_EQ(server.get_accKeyboardShortcut(Variant::self(), &text), c.shortcut ? HR::S_OK : HR::S_FALSE)
            << label;
        EXPECT_EQ(text, c.shortcut ? BStr(String(*c.shortcut)) : BStr()) << label;
        EXPECT_EQ(server.get_accDefaultAction(Variant::self(), &text), c.action ? HR::S_OK : HR::S_FALSE)
            << label;
        EXPECT_EQ(text, c.action ? BStr(String(*c.action)) : BStr()) << label;
        // No range for any of them.
        EXPECT_EQ(server.get_accValue(Variant::i4(AccessibilityServer::kRangeMaximumId), &text), HR::S_OK);
        EXPECT_EQ(text, BStr(String())) << label;
        delete window;
    }
}

TEST_F(WidgetAccessibilityTest, TheDefaultActionClicksTheButtonOnce) {
    auto* button = new UI::SimplePushButton(frame(), nullptr, "Apply PushButton", "Apply", "");
    button->setGeometry(10, 10, 40, 20);
    int clicks = 0;
    button->clicked.connect([&] { ++clicks; }, observer.trackableInternals());
    EXPECT_EQ(serverOf(*button).accDoDefaultAction(Variant::self()), HR::S_OK);
    EXPECT_EQ(clicks, 1);
    // The action is a complete click: the signal came once and the button is not left held down.
    EXPECT_FALSE(button->isPressed);

    auto* box = new UI::CheckBox(frame(), nullptr, "Mute", "Mute");
    box->setGeometry(10, 40, 20, 20);
    EXPECT_EQ(serverOf(*box).accDoDefaultAction(Variant::self()), HR::S_OK);
    // For a check box the same action turns the unchecked box on.
    EXPECT_TRUE(box->isChecked());

    auto* text = new UI::Text(frame(), nullptr, "Status", "On");
    // A text has no action to carry out, and the call says so with an error instead of doing
    // nothing quietly.
    EXPECT_EQ(serverOf(*text).accDoDefaultAction(Variant::self()), HR::DISP_E_MEMBERNOTFOUND);
}

TEST_F(WidgetAccessibilityTest, ACheckBoxTakesTrueOrFalseInAnyCase) {
    auto* box = new UI::CheckBox(frame(), nullptr, "Mute", "Mute");
    box->setGeometry(0, 0, 20, 20);
    AccessibilityServer& server = serverOf(*box);
    struct Case {
        const char* text;
        HR::HResult result;
        bool checked;
    };
    // The cases run in order on one box, and a refused text must leave the state of the case
    // before: "yes" leaves it checked after "TRUE", and "1" leaves it unchecked after "False",
    // although "1" is what a checked box reads as. The trailing blank in "true " is enough for a
    // refusal.
    const Case cases[] = {{"TRUE", HR::S_OK, true},           {"yes", HR::E_INVALIDARG, true},
                          {"False", HR::S_OK, false},         {"1", HR::E_INVALIDARG, false},
                          {"true ", HR::E_INVALIDARG, false}, {"true", HR::S_OK, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(server.put_accValue(Variant::self(), c.text), c.result) << c.text;
        EXPECT_EQ(box->isChecked(), c.checked) << c.text;
    }
    // Other widgets take no value.
    auto* button = new UI::SimplePushButton(frame(), nullptr, "Apply", "Apply", "");
    // The text is one a check box would take, so the refusal comes from the kind of widget.
    EXPECT_EQ(serverOf(*button).put_accValue(Variant::self(), "true"), HR::E_INVALIDARG);
}

TEST_F(WidgetAccessibilityTest, AButtonIsLocatedByItsHitRectangle) {
    access->clientOrigins[host->nativeWindow()] = UI::Point{100, 50};
    auto* button = new UI::SimplePushButton(frame(), nullptr, "Apply", "Apply", "");
    button->setGeometry(10, 20, 40, 30);
    AccessibilityServer& server = serverOf(*button);
    // The client origin plus the button's place: 100 + 10 = 110 and 50 + 20 = 70, with the size as
    // set.
    EXPECT_EQ(locationOf(server), (std::vector<int>{110, 70, 40, 30}));
    // The hit rectangle counts from the button's own corner: 110 + 5 = 115 and 70 + 2 = 72. Its
    // edges are inclusive, so 5 to 14 and 2 to 11 are 10 pixels each. The server was fetched
    // before this change, so the location is worked out when it is asked for.
    button->hitRect = UI::Rect(5, 14, 2, 11);
    EXPECT_EQ(locationOf(server), (std::vector<int>{115, 72, 10, 10}));
}

// At scale 2 a place and a size in the frame are twice as many of the
// screen's pixels.
TEST_F(WidgetAccessibilityTest, AtScaleTwoLocationsAreInTheScreensPixels) {
    host->scale = 2.0f;
    access->clientOrigins[host->nativeWindow()] = UI::Point{100, 50};
    auto* button = new UI::SimplePushButton(frame(), nullptr, "Apply", "Apply", "");
    button->setGeometry(10, 20, 40, 30);
    // The origin is already in the screen's pixels and is not scaled: 100 + 10 * 2 = 120 and 50 +
    // 20 * 2 = 90, while the size 40 by 30 becomes 80 by 60.
    EXPECT_EQ(locationOf(serverOf(*button)), (std::vector<int>{120, 90, 80, 60}));
}

} // namespace
