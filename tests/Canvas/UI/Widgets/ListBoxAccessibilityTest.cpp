/*
 * Checks what a list box tells assistive technology through the Windows IAccessible interface. The
 * fixture builds a list inside a frame with a known screen position and asks for the frame's
 * accessible object, after which the tests reach the list's server through the platform's tree.
 * Rows have no objects of their own: they are addressed by child ids that start at 1, with 0 for
 * the list itself. Selection, state and screen position are read through those ids and compared
 * with the list.
 */
#include "WidgetFixture.h"

#include "Canvas/UI/Native/RecordingAccessibilityPlatform.h"

#include "Canvas/UI/Accessible.h"
#include "Canvas/UI/Native/accessibility/AccessibilityServerRootWin32.h"
#include "Canvas/UI/WidgetCreatorSet.h"
#include "Canvas/UI/Widgets/BasicWidgetCreators.h"
#include "Canvas/UI/Widgets/lists/AccessibilityServerListBox.h"
#include "Canvas/UI/Widgets/lists/ListBox.h"

#include <gtest/gtest.h>

namespace {

using UI::Native::BStr;
using UI::Native::ComPtr;
using UI::Native::IAccessible;
using UI::Native::Variant;
namespace HR = UI::Native;

// A list of 150 x 100 with five rows ("Row 0" .. "Row 4", 18 pixels each,
// 10 pixels left under them) at (10, 5) of a
// frame whose client area lies at (300, 200) of the screen, served by the
// real tree.
class ListBoxAccessibilityTest : public WidgetTest::WidgetFixture {
protected:
    // The order counts. The shared creator set is copied before it is initialised anew, the
    // platform is installed before the list exists, and the canvas gets its creators before the
    // client object is requested.
    ListBoxAccessibilityTest()
        : saved(UI::basicWidgetCreatorSet()) {
        access->focused = host->nativeWindow();
        access->clientOrigins[host->nativeWindow()] = UI::Point{300, 200};
        UI::Native::PlatformSupport::install(access);
        UI::initBasicWidgetCreatorSet();
        canvas->widgetCreators() = UI::basicWidgetCreatorSet();
        list = new UI::ListBox(frame(), nullptr, "Channels ListBox");
        list->setGeometry(10, 5, 150, 100);
        for (int i = 0; i < 5; ++i)
            list->addItem(String("Row %1").arg(i));
        client = UI::Native::accessibleObjectOf(frame(), UI::Native::OBJID_CLIENT);
    }
    // The creator set is shared by the whole process, so it is put back for the tests that follow.
    ~ListBoxAccessibilityTest() override { UI::basicWidgetCreatorSet() = saved; }

    // Looks the server up anew on each call. It uses EXPECT because the ASSERT macros of
    // GoogleTest work only in functions that return void.
    IAccessible& server() {
        auto* found = access->realRoot->serverOf(*list);
        EXPECT_NE(found, nullptr);
        return *found;
    }
    // Takes a child id and not a row index: 1 is the first row.
    std::int32_t stateOf(std::int32_t id) {
        Variant state;
        EXPECT_EQ(server().get_accState(Variant::i4(id), &state), HR::S_OK);
        return state.lVal;
    }

    // Initialised in the constructor's initialiser list, which runs before the body changes the
    // shared set.
    UI::WidgetCreatorSet saved;
    std::shared_ptr<UITest::AccessiblePlatformSupport> access =
        std::make_shared<UITest::AccessiblePlatformSupport>();
    UI::ListBox* list = nullptr;
    ComPtr<IAccessible> client;
};

TEST_F(ListBoxAccessibilityTest, TheListIsOneLeafWhoseRowsAreSimpleChildren) {
    ASSERT_TRUE(client);
    EXPECT_NE(dynamic_cast<UI::Native::AccessibilityServerListBox*>(&server()), nullptr);
    std::int32_t count = 0;
    EXPECT_EQ(server().get_accChildCount(&count), HR::S_OK);
    EXPECT_EQ(count, 5);
    // Starts as a non-null pointer, so that the null seen below proves the call wrote it.
    IAccessible* child = &server();
    // S_FALSE with a null pointer says that the id is a simple child, to be asked about through
    // its parent.
    EXPECT_EQ(server().get_accChild(Variant::i4(3), &child), HR::S_FALSE);
    EXPECT_EQ(child, nullptr);
    // An empty variant names no child at all and is refused, unlike an id that is merely too
    // large.
    EXPECT_EQ(server().get_accChild(Variant{}, &child), HR::E_INVALIDARG);

    BStr name;
    EXPECT_EQ(server().get_accName(Variant::i4(3), &name), HR::S_OK);
    // Child id 3 is the row at index 2.
    EXPECT_EQ(name.value_or(String("<null>")), "Row 2");
    // There are five rows, so id 9 names none: the call still succeeds, with an empty name.
    EXPECT_EQ(server().get_accName(Variant::i4(9), &name), HR::S_OK);
    EXPECT_EQ(name.value_or(String("<null>")), "");
    EXPECT_EQ(server().get_accName(Variant::self(), &name), HR::S_OK);
    // The list was created as "Channels ListBox"; the type word at the end is left out of the
    // accessible name.
    EXPECT_EQ(name.value_or(String("<null>")), "Channels");
    EXPECT_EQ(server().get_accName(Variant{}, &name), HR::E_INVALIDARG);

    Variant role;
    EXPECT_EQ(server().get_accRole(Variant::i4(1), &role), HR::S_OK);
    EXPECT_EQ(role.lVal, UI::Accessible::RoleListItem);
    EXPECT_EQ(server().get_accRole(Variant::self(), &role), HR::S_OK);
    EXPECT_EQ(role.lVal, UI::Accessible::RoleList);

    BStr text;
    EXPECT_EQ(server().get_accDescription(Variant::i4(1), &text), HR::S_FALSE);
    EXPECT_EQ(server().get_accKeyboardShortcut(Variant::i4(1), &text), HR::S_FALSE);
    EXPECT_EQ(server().get_accDefaultAction(Variant::i4(1), &text), HR::S_FALSE);
    EXPECT_EQ(server().accDoDefaultAction(Variant::i4(1)), HR::DISP_E_MEMBERNOTFOUND);
}

// Follows the selection from none to one row to two rows. The list's own value is the text of the
// selected row, or a fixed phrase when there is none.
TEST_F(ListBoxAccessibilityTest, ValueStateAndSelectionFollowTheList) {
    BStr value;
    EXPECT_EQ(server().get_accValue(Variant::self(), &value), HR::S_OK);
    EXPECT_EQ(value.value_or(String("<null>")), "No selection");
    EXPECT_EQ(server().get_accValue(Variant::i4(2), &value), HR::S_OK);
    EXPECT_EQ(value.value_or(String("<null>")), "Row 1");

    Variant selection;
    EXPECT_EQ(server().get_accSelection(&selection), HR::S_OK);
    // No selection is a success with an empty variant, not an error.
    EXPECT_EQ(selection.type, Variant::VT_EMPTY);
    EXPECT_EQ(stateOf(1), std::int32_t(UI::Accessible::StateSelectable));

    list->selectItem(0, false);
    EXPECT_EQ(server().get_accSelection(&selection), HR::S_OK);
    EXPECT_EQ(selection.type, Variant::VT_I4);
    // Row index 0 is reported as child id 1.
    EXPECT_EQ(selection.lVal, 1);
    EXPECT_EQ(stateOf(1), std::int32_t(UI::Accessible::StateSelectable | UI::Accessible::StateSelected));
    EXPECT_EQ(server().get_accValue(Variant::self(), &value), HR::S_OK);
    EXPECT_EQ(value.value_or(String("<null>")), "Row 0");

    list->multiSelect = true;
    // Row 0 is deselected first, which leaves exactly rows 1 and 3 selected.
    list->setItemSelected(0, false);
    list->setItemSelected(1, true);
    list->setItemSelected(3, true);
    // One variant of type VT_I4 can name a single row, so two selected rows give an error code.
    // The variant is emptied too, and does not keep the 1 from the call before.
    EXPECT_EQ(server().get_accSelection(&selection), HR::DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(selection.type, Variant::VT_EMPTY);
    EXPECT_EQ(stateOf(4), std::int32_t(UI::Accessible::StateSelectable | UI::Accessible::StateSelected));
}

TEST_F(ListBoxAccessibilityTest, RowsAreLocatedAndHitOnTheScreen) {
    std::int32_t left = 0, top = 0, width = 0, height = 0;
    ASSERT_EQ(server().accLocation(&left, &top, &width, &height, Variant::i4(2)), HR::S_OK);
    const UI::Rect row = list->getItem(1)->frameRect();
    EXPECT_EQ(left, 300 + row.left);
    EXPECT_EQ(top, 200 + row.top);
    // The frame's client area starts at 200, the list 5 below it, and one row of 18 lies above:
    // 223.
    EXPECT_EQ(top, 200 + 5 + 18);
    EXPECT_EQ(width, std::int32_t(row.width()));
    EXPECT_EQ(height, 18);
    // Unlike the name, a location for an id past the last row is refused.
    EXPECT_EQ(server().accLocation(&left, &top, &width, &height, Variant::i4(6)), HR::E_INVALIDARG);

    Variant hit;
    // 40 pixels into the list, with rows of 18, is 2 whole rows and a bit: index 2, so child id 3.
    EXPECT_EQ(server().accHitTest(300 + 20, 200 + 5 + 40, &hit), HR::S_OK);
    EXPECT_EQ(hit.type, Variant::VT_I4);
    EXPECT_EQ(hit.lVal, 3);
    // The list is 100 pixels high, so 105 is outside it.
    EXPECT_EQ(server().accHitTest(300 + 20, 200 + 5 + 105, &hit), HR::S_FALSE) << "below the list";
    EXPECT_EQ(hit.type, Variant::VT_EMPTY);
    // Inside the list, under the last row.
    EXPECT_EQ(server().accHitTest(300 + 20, 200 + 5 + 95, &hit), HR::S_OK);
    EXPECT_EQ(hit.type, Variant::VT_I4);
    // The rows end at 5 * 18 = 90, so a point at 95 hits the list itself, which is id 0.
    EXPECT_EQ(hit.lVal, 0);
}

// Makes sure that a hit takes visibility into account. The point 2 pixels into the list lies in
// row 25, but also in the place that row 0 still holds from before the scrolling.
TEST_F(ListBoxAccessibilityTest, RowsScrolledAwayAreNotHit) {
    for (int i = 5; i < 40; ++i)
        list->addItem(String("Row %1").arg(i));
    // Row 30 ends the view: rows 25 (its top 8 pixels cut) to 30 show, and
    // rows 0 to 4 keep their old places under them.
    list->scrollToItem(30u);
    Variant hit;
    EXPECT_EQ(server().accHitTest(300 + 20, 200 + 5 + 2, &hit), HR::S_OK);
    ASSERT_EQ(hit.type, Variant::VT_I4);
    // Guards the subtraction below: an id of 0 would become a huge unsigned index.
    ASSERT_GT(hit.lVal, 0);
    EXPECT_TRUE(list->getItem(static_cast<unsigned int>(hit.lVal - 1))->isVisible());
    // The view starts at 31 * 18 - 100 = 458, so the point is at 460. 460 / 18 gives index 25,
    // which is child id 26.
    EXPECT_EQ(hit.lVal, 26);
}

} // namespace
