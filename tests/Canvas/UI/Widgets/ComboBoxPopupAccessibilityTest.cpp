/*
 * Checks what an open combo box list tells assistive technology through IAccessible, and what
 * calls on that interface do to the combo box. The fixture installs a recording platform, opens
 * the list and lets the real server tree answer; the tests set the hovered row on the popup and
 * then ask the server. Rows count from 0 in the popup, while child ids count from 1 in the
 * interface and id 0 means the list itself. The creator set is global, so the fixture puts it back
 * afterwards.
 */
#include "WidgetFixture.h"

#include "Canvas/UI/Native/RecordingAccessibilityPlatform.h"

#include "Canvas/UI/Accessible.h"
#include "Canvas/UI/Native/accessibility/AccessibilityServerRootWin32.h"
#include "Canvas/UI/WidgetCreatorSet.h"
#include "Canvas/UI/Widgets/BasicWidgetCreators.h"
#include "Canvas/UI/Widgets/lists/AccessibilityServerComboBoxPopup.h"
#include "Canvas/UI/Widgets/lists/ComboBox.h"
#include "Canvas/UI/Widgets/lists/ComboBoxPopup.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using UI::Native::BStr;
using UI::Native::ComPtr;
using UI::Native::IAccessible;
using UI::Native::Variant;
namespace HR = UI::Native;

constexpr std::int32_t kSelectable = UI::Accessible::StateSelectable;
constexpr std::int32_t kSelected = UI::Accessible::StateSelected;

// A combo box of three items ("One", "Two", "Three") whose popup is open;
// the popup's host window has its client area at (400, 300) of the screen
// and is served by the real tree.
class ComboBoxPopupAccessibilityTest : public WidgetTest::WidgetFixture {
protected:
    // The platform is installed first, so that the combo box and its popup are built with it in
    // place. The canvas gets a copy of the freshly filled creator set, because without a popup
    // creator the combo box would have no list to open.
    ComboBoxPopupAccessibilityTest()
        : saved(UI::basicWidgetCreatorSet()) {
        UI::Native::PlatformSupport::install(access);
        UI::initBasicWidgetCreatorSet();
        canvas->widgetCreators() = UI::basicWidgetCreatorSet();
        combo = new UI::ComboBox(frame(), nullptr, "Mode", "", nullptr);
        combo->setGeometry(30, 10, 100, 20);
        combo->setItems({String("One"), String("Two"), String("Three")});
        open();
    }
    ~ComboBoxPopupAccessibilityTest() override { UI::basicWidgetCreatorSet() = saved; }

    // Opens the list and refreshes the pointers to it; the action test calls it again after a
    // close. The steps sit in a void function because gtest's ASSERT macros cannot be used in a
    // constructor. The screen origin is entered for the popup's own native window, which the
    // location and hit tests depend on.
    void open() {
        combo->openPopup(UI::Point{5, 5}, false);
        popup = combo->popup();
        ASSERT_NE(popup, nullptr);
        UI::Native::HostWindow* host = combo->popupHostWindow();
        ASSERT_NE(host, nullptr);
        access->clientOrigins[host->nativeWindow()] = UI::Point{400, 300};
        client = UI::Native::accessibleObjectOf(popup->frame(), UI::Native::OBJID_CLIENT);
        ASSERT_TRUE(client);
    }
    IAccessible& server() {
        auto* found = access->realRoot->serverOf(*popup);
        EXPECT_NE(found, nullptr);
        return *found;
    }
    void hover(unsigned int row) { popup->setHoveredIndex(row); }

    UI::WidgetCreatorSet saved;
    std::shared_ptr<UITest::AccessiblePlatformSupport> access =
        std::make_shared<UITest::AccessiblePlatformSupport>();
    UI::ComboBox* combo = nullptr;
    UI::ComboBoxPopup* popup = nullptr;
    ComPtr<IAccessible> client;
};

// Items have no accessible objects of their own: asking for one yields S_FALSE and null, and the
// caller goes on asking the list with the item's id.
TEST_F(ComboBoxPopupAccessibilityTest, ItemsAreSimpleChildrenOfThePopup) {
    EXPECT_NE(dynamic_cast<UI::Native::AccessibilityServerComboBoxPopup*>(&server()), nullptr);
    std::int32_t count = 0;
    EXPECT_EQ(server().get_accChildCount(&count), HR::S_OK);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(server().get_accChildCount(nullptr), HR::E_INVALIDARG);
    // The pointer starts out non-null, so the null seen afterwards proves that the call cleared
    // it.
    IAccessible* child = &server();
    EXPECT_EQ(server().get_accChild(Variant::i4(2), &child), HR::S_FALSE);
    EXPECT_EQ(child, nullptr);
    EXPECT_EQ(server().get_accChild(Variant{}, &child), HR::E_INVALIDARG);

    hover(1);
    // What each item id answers; "Two" is the current item.
    struct Case {
        std::int32_t id;
        HR::HResult nameResult;
        const char* name;
        std::int32_t state;
    };
    // Id 4 lies one past the last item. Name and value refuse it, yet default action, description
    // and shortcut answer as they do for a real item, so those three do not depend on the id being
    // in range.
    for (const Case& c :
         {Case{1, HR::S_OK, "One", kSelectable}, Case{2, HR::S_OK, "Two", kSelectable | kSelected},
          Case{3, HR::S_OK, "Three", kSelectable}, Case{4, HR::E_INVALIDARG, "<null>", 0}}) {
        SCOPED_TRACE(c.id);
        BStr name;
        EXPECT_EQ(server().get_accName(Variant::i4(c.id), &name), c.nameResult);
        EXPECT_EQ(name.value_or(String("<null>")), c.name);
        BStr value;
        EXPECT_EQ(server().get_accValue(Variant::i4(c.id), &value), c.nameResult);
        EXPECT_EQ(value.value_or(String("<null>")), c.name);
        BStr action;
        EXPECT_EQ(server().get_accDefaultAction(Variant::i4(c.id), &action), HR::S_OK);
        EXPECT_EQ(action.value_or(String("<null>")), "Select");
        BStr none;
        EXPECT_EQ(server().get_accDescription(Variant::i4(c.id), &none), HR::S_FALSE);
        EXPECT_EQ(server().get_accKeyboardShortcut(Variant::i4(c.id), &none), HR::S_FALSE);
        if (c.nameResult != HR::S_OK)
            continue;
        Variant role;
        EXPECT_EQ(server().get_accRole(Variant::i4(c.id), &role), HR::S_OK);
        EXPECT_EQ(role.lVal, UI::Accessible::RoleListItem);
        Variant state;
        EXPECT_EQ(server().get_accState(Variant::i4(c.id), &state), HR::S_OK);
        EXPECT_EQ(state.lVal, c.state);
    }

    BStr text;
    EXPECT_EQ(server().get_accDefaultAction(Variant::self(), &text), HR::S_OK);
    EXPECT_EQ(text.value_or(String("<null>")), "Select");
    EXPECT_EQ(server().get_accName(Variant{}, &text), HR::E_INVALIDARG);
    Variant role;
    EXPECT_EQ(server().get_accRole(Variant::self(), &role), HR::S_OK);
    EXPECT_EQ(role.lVal, UI::Accessible::RoleList);
}

TEST_F(ComboBoxPopupAccessibilityTest, ValueAndSelectionFollowTheCurrentItem) {
    // With no row hovered the list has no value: S_FALSE and no string. The selection call still
    // succeeds and shows the same state as an empty variant.
    BStr value;
    Variant selection;
    EXPECT_EQ(server().get_accValue(Variant::self(), &value), HR::S_FALSE);
    EXPECT_FALSE(value.has_value());
    EXPECT_EQ(server().get_accSelection(&selection), HR::S_OK);
    EXPECT_EQ(selection.type, Variant::VT_EMPTY);

    // The selection is reported as an id: row 2 plus 1 gives 3.
    hover(2);
    EXPECT_EQ(server().get_accValue(Variant::self(), &value), HR::S_OK);
    EXPECT_EQ(value.value_or(String("<null>")), "Three");
    EXPECT_EQ(server().get_accSelection(&selection), HR::S_OK);
    EXPECT_EQ(selection.type, Variant::VT_I4);
    EXPECT_EQ(selection.lVal, 3);
}

TEST_F(ComboBoxPopupAccessibilityTest, ItemsLie17PixelsApartOnTheScreen) {
    std::int32_t left = 0, top = 0, width = 0, height = 0;
    ASSERT_EQ(server().accLocation(&left, &top, &width, &height, Variant::self()), HR::S_OK);
    const UI::Point origin{left, top};
    EXPECT_GE(origin.x, 400);
    EXPECT_GE(origin.y, 300);

    ASSERT_EQ(server().accLocation(&left, &top, &width, &height, Variant::i4(3)), HR::S_OK);
    // Rect takes left, right, top, bottom, with the last column and row included. Row 2 starts at
    // 1 + 2 * 17 = 35 and ends at 51, which makes it 51 - 35 + 1 = 17 high.
    const UI::Rect row = popup->accessibleItemRect(2);
    EXPECT_EQ(row, UI::Rect(1, 98, 35, 51));
    EXPECT_EQ(left, origin.x + 1);
    EXPECT_EQ(top, origin.y + 35);
    EXPECT_EQ(width, 98);
    EXPECT_EQ(height, 17);
    EXPECT_EQ(server().accLocation(&left, &top, &width, &height, Variant::i4(4)), HR::E_INVALIDARG);
    EXPECT_EQ(server().accLocation(&left, &top, &width, &height, Variant{}), HR::E_INVALIDARG);

    // A hit in a row gives the item's id, one elsewhere in the list gives id 0, and one outside
    // gives S_FALSE with an empty variant. Points are relative to the list: y 17 is still item 1
    // and y 18 already item 2, while y 55 is inside the list but below the last accessible row.
    struct Case {
        int x;
        int y;
        HR::HResult result;
        std::int32_t type;
        std::int32_t id;
    };
    // Rows 1..17, 18..34 and 35..51 of the popup; its rows are 20 pixels
    // high, so the lower part of the list lies under no accessible item.
    for (const Case& c : {Case{5, 1, HR::S_OK, Variant::VT_I4, 1}, Case{5, 17, HR::S_OK, Variant::VT_I4, 1},
                          Case{5, 18, HR::S_OK, Variant::VT_I4, 2}, Case{98, 51, HR::S_OK, Variant::VT_I4, 3},
                          Case{5, 0, HR::S_OK, Variant::VT_I4, 0}, Case{5, 55, HR::S_OK, Variant::VT_I4, 0},
                          Case{5, -3, HR::S_FALSE, Variant::VT_EMPTY, 0}}) {
        SCOPED_TRACE(c.y);
        Variant hit;
        EXPECT_EQ(server().accHitTest(origin.x + c.x, origin.y + c.y, &hit), c.result);
        EXPECT_EQ(hit.type, c.type);
        if (c.type == Variant::VT_I4) {
            EXPECT_EQ(hit.lVal, c.id);
        }
    }
}

TEST_F(ComboBoxPopupAccessibilityTest, TheDefaultActionChoosesAndCloses) {
    // Id 0 acts on the hovered row, an item id on its own row even with nothing hovered. An id
    // past the end fails although row 0 is hovered; it does not fall back to that row.
    struct Case {
        const char* what;
        checked_value<unsigned int> hovered;
        std::int32_t id;
        HR::HResult result;
        int chosen; // -1: nothing chosen, the popup stays open
    };
    for (const Case& c : {Case{"item 2", {}, 2, HR::S_OK, 1}, Case{"the current item", 2u, 0, HR::S_OK, 2},
                          Case{"no current item", {}, 0, HR::E_INVALIDARG, -1},
                          Case{"past the last item", 0u, 4, HR::E_INVALIDARG, -1}}) {
        SCOPED_TRACE(c.what);
        // A pass that chose an item leaves the list closed with its host's close still pending.
        // That close is finished first, then open fetches the popup and its client object again.
        if (!combo->isPopupOpen()) {
            static_cast<UITest::FakeHostWindow*>(combo->popupHostWindow())->deliverClose();
            open();
        }
        popup->setHoveredIndex(c.hovered);
        std::vector<unsigned int> chosen;
        // Declared after the vector and so destroyed before it: the slot writes into the vector
        // and is tied to the watcher.
        Trackable watcher;
        popup->itemChosen.connect([&chosen](unsigned int row) { chosen.push_back(row); },
                                  watcher.trackableInternals());
        EXPECT_EQ(server().accDoDefaultAction(Variant::i4(c.id)), c.result);
        if (c.chosen < 0) {
            EXPECT_TRUE(chosen.empty());
            EXPECT_TRUE(combo->isPopupOpen());
        } else {
            EXPECT_EQ(chosen, std::vector<unsigned int>{unsigned(c.chosen)});
            EXPECT_EQ(combo->selectedIndex().valueOr(9), unsigned(c.chosen));
            EXPECT_FALSE(combo->isPopupOpen());
        }
    }
    EXPECT_EQ(server().accDoDefaultAction(Variant{}), HR::E_INVALIDARG);
}

} // namespace
