/*
 * Asks the accessibility server of an open combo box popup where its rows are, as a screen reader
 * would. The fixture installs a recording platform, opens the popup and requests its client
 * object; the test then finds the popup's server through the real root and compares a row's
 * location with that of the popup itself.
 */
#include "FamilyFixture.h"

#include "Canvas/UI/Native/RecordingAccessibilityPlatform.h"

#include "Canvas/UI/Native/accessibility/AccessibilityServerRootWin32.h"
#include "Canvas/UI/Tamsel/FamilySetup.h"
#include "Canvas/UI/Tamsel/lists/ComboBox.h"
#include "Canvas/UI/Tamsel/lists/ComboBoxPopup.h"
#include "Canvas/UI/Widgets/lists/AccessibilityServerComboBoxPopup.h"

#include <gtest/gtest.h>

namespace {

using UI::Native::IAccessible;
using UI::Native::Variant;
namespace AccessHR = UI::Native;

// An open family popup of three rows, its host's client area at (400, 300),
// served by the real accessibility tree.
class TamselComboBoxAccessibilityTest : public FamilyTest::FamilyFixture {
protected:
    TamselComboBoxAccessibilityTest() {
        UI::Native::PlatformSupport::install(access);
        UI::Tamsel::installOnCanvas(*canvas);
        combo = new UI::Tamsel::ComboBox(frame(), panel, "Mode");
        combo->setGeometry(0, 0, 150, 21);
        combo->setItems({String("One"), String("Two"), String("Three")});
        combo->openPopup(UI::Point{5, 5}, false);
        popup = combo->popup();
        // The popup's host window exists only once the popup is open, so its client origin can be
        // set no earlier than this.
        access->clientOrigins[combo->popupHostWindow()->nativeWindow()] = UI::Point{400, 300};
        client = UI::Native::accessibleObjectOf(popup->frame(), UI::Native::OBJID_CLIENT);
    }

    std::shared_ptr<UITest::AccessiblePlatformSupport> access =
        std::make_shared<UITest::AccessiblePlatformSupport>();
    UI::Tamsel::ComboBox* combo = nullptr;
    UI::ComboBoxPopup* popup = nullptr;
    UI::Native::ComPtr<IAccessible> client;
};

TEST_F(TamselComboBoxAccessibilityTest, RowsAreReportedTwentyOnePixelsApart) {
    ASSERT_NE(dynamic_cast<UI::Tamsel::ComboBoxPopup*>(popup), nullptr);
    IAccessible* server = access->realRoot->serverOf(*popup);
    ASSERT_NE(dynamic_cast<UI::Native::AccessibilityServerComboBoxPopup*>(server), nullptr);
    std::int32_t count = 0;
    EXPECT_EQ(server->get_accChildCount(&count), AccessHR::S_OK);
    EXPECT_EQ(count, 3);

    std::int32_t left = 0, top = 0, width = 0, height = 0;
    ASSERT_EQ(server->accLocation(&left, &top, &width, &height, Variant::self()), AccessHR::S_OK);
    const UI::Point origin{left, top};
    // Child ids count from 1, so 3 is the last of the three rows. Rows start one pixel below the
    // popup's top edge, which puts this one at 1 + 2 * 21 = 43. Measuring from the popup's own
    // origin keeps the check free of the screen position.
    ASSERT_EQ(server->accLocation(&left, &top, &width, &height, Variant::i4(3)), AccessHR::S_OK);
    EXPECT_EQ(left, origin.x);
    EXPECT_EQ(top, origin.y + 43);
    EXPECT_EQ(width, popup->width() - 2);
    EXPECT_EQ(height, 21);
}

} // namespace
