/*
 * Opens a combo box's popup on an X display and reads the window back through the xwininfo tool,
 * so the checks see what the X server holds rather than the toolkit's own record. The canvas gets
 * the Tamsel popup creator before the combo box is made. The test then waits for the host window
 * to be mapped, opens the popup, compares its place and size, and closes it.
 */
#include "Canvas/UI/Widgets/x11/WidgetOnXFixture.h"

#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/windows/NativeHostWindow.h"
#include "Canvas/UI/Tamsel/FamilySetup.h"
#include "Canvas/UI/Tamsel/lists/ComboBox.h"
#include "Canvas/UI/WidgetCreatorSet.h"
#include "kvbase/util/ConfigFile.h"
#include "kvbase/util/Trackable.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using UI::Native::NativeHostWindow;
using WidgetTest::valueAfter;

class TamselComboBoxOnX : public WidgetTest::WidgetOnXFixture {
protected:
    void SetUp() override {
        WidgetOnXFixture::SetUp();
        // A skip or a fatal failure in the base SetUp returns from that function alone, so this
        // one has to stop by itself.
        if (IsSkipped() || HasFatalFailure())
            return;
        canvas->widgetCreators().comboBoxPopup = UI::Tamsel::widgetCreatorSet().comboBoxPopup;
    }
    void TearDown() override {
        host.reset();
        WidgetOnXFixture::TearDown();
    }

    // The window is looked up by its title, the combo box's name followed by "Popup".
    std::string popupInfo() { return output("xwininfo -name 'Family Popup'"); }
    bool popupViewable() { return popupInfo().find("IsViewable") != std::string::npos; }

    std::shared_ptr<Util::ConfigFile> settings =
        std::make_shared<Util::ConfigFile>(String("Quorlan/X Tests"));
    std::unique_ptr<NativeHostWindow> host;
    const Trackable lifetime;
};

TEST_F(TamselComboBoxOnX, PopupIsAnOverrideRedirectWindowFourPixelsBelow) {
    auto frame = std::make_unique<UI::Frame>(*canvas, UI::Point{}, String("Tamsel Combo Frame"),
                                             UI::Rect(0, 239, 0, 99));
    // Kept because the frame's ownership moves into the host window on the next line.
    UI::Frame* main = frame.get();
    host = std::make_unique<NativeHostWindow>(*canvas, "Tamsel Combo", std::move(frame), settings, system);
    bool mapped = false;
    host->mapped.connect([&mapped] { mapped = true; }, lifetime.trackableInternals());
    // The inclusive edges 40 to 279 and 60 to 159 make 240 by 100, the size the frame was given.
    host->create(0, 0, "Tamsel Combo", UI::Rect(40, 279, 60, 159), false, true,
                 UI::Native::WindowStyleFlags{0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0}, false);
    ASSERT_TRUE(pumpUntil([&mapped] { return mapped; }));
    main->setPaintingEnabled(true);
    auto* combo =
        new UI::Tamsel::ComboBox(*main, nullptr, "Family", String(), nullptr, UI::Tamsel::ComboBox::Normal);
    combo->setGeometry(10, 10, 150, 21);
    for (const char* item : {"One", "Two", "Three"})
        combo->addItem(item);

    combo->openPopup(UI::Point{5, 5}, false);
    ASSERT_TRUE(pumpUntil([&] { return combo->isPopupOpen() && popupViewable(); }));
    const std::string info = popupInfo();
    EXPECT_NE(info.find("Override Redirect State: yes"), std::string::npos) << info;
    const UI::Point client = host->frame()->clientScreenPosition();
    EXPECT_EQ(valueAfter(info, "Absolute upper-left X:"), client.x + 10) << info;
    // Down from the client area's origin come the combo box's top 10, its height 21 and the gap of
    // 4, so the popup starts 35 rows below.
    EXPECT_EQ(valueAfter(info, "Absolute upper-left Y:"), client.y + 10 + 21 + 4) << info;
    EXPECT_EQ(valueAfter(info, "Height:"), 3 * 21) << info;

    combo->closePopup();
    EXPECT_TRUE(pumpUntil([&] { return !popupViewable(); }));
}

} // namespace
