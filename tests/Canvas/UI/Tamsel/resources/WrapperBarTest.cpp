/*
 * Builds a wrapper bar of 470 by 223 pixels from resources packed into the test program and reads
 * back what it shows. The fixture works in a fixed order: it loads the archive, hands the style
 * sheet found there to the canvas, and then makes the bar, so the sheet is in place before the
 * first widget of the bar exists. The tests send no input; they look at the header, the order and
 * place of the button groups, the pictures of the image buttons and the fixed sizes.
 */
#include "WrapperBarStandIn.h"

#include "Canvas/UI/Widgets/WidgetFixture.h"

#include "Canvas/UI/Native/png/Image.h"
#include "Canvas/UI/Tamsel/buttons/MouseOverButton.h"
#include "Canvas/UI/Widgets/display/Bitmap.h"
#include "Canvas/UI/Widgets/display/Text.h"

#include "params/StyleSheet.h"

#include "kvbase/util/ResourceArchive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

using ::testing::ElementsAre;

namespace {

// Not called anywhere here. Its address is what the archive's load is given, as a place inside
// this program.
void anchorOfTheWrapperBarTests() {}

// The wrapper bar over the editor's own resources: the archive packed into
// this program and the style sheet in it.
class WrapperBarTest : public WidgetTest::WidgetFixture {
protected:
    WrapperBarTest() {
        Util::ResourceArchive& archive = Util::ResourceArchive::instance();
        EXPECT_TRUE(archive.load(reinterpret_cast<const void*>(&anchorOfTheWrapperBarTests), "KvResEmbed"));
        const Util::ResourceArchive::Bytes sheet = archive.find("UI/StyleSheet.json");
        // A constructor cannot use the ASSERT macros, so a missing sheet is recorded as a failure
        // and the test below on the same pointer keeps the null data from being read.
        EXPECT_NE(sheet.data, nullptr);
        if (sheet.data) {
            // The size is passed along with the bytes, so the sheet needs no terminating zero.
            const String text(std::string(reinterpret_cast<const char*>(sheet.data), sheet.size));
            EXPECT_TRUE(canvas->styleSheet()->load(text, canvas->propertySerialization()));
        }
        bar = std::make_unique<WrapperBarStandIn>(frame(), 470, 223);
    }
    // The bar stands on the fixture's frame, so it goes before the base class takes that frame
    // down.
    ~WrapperBarTest() override { bar.reset(); }

    std::unique_ptr<WrapperBarStandIn> bar;
};

TEST_F(WrapperBarTest, TheHeaderShowsTheLogoTitleAndTint) {
    UI::Tamsel::ModuleWrapper& wrapper = *bar->wrapper;
    EXPECT_EQ(wrapper.getName(), String("Plugin Wrapper"));
    // The order is left, right, top, bottom, and the right and bottom are inclusive: a width of
    // 470 ends at 469 and a height of 223 at 222.
    EXPECT_EQ(wrapper.rect(), UI::Rect(0, 469, 0, 222));
    // The property's own type is already a checked value and the read wraps it in another, hence
    // the two layers in the expected value.
    EXPECT_EQ(wrapper.getProperty<checked_value<unsigned int>>("Module Wrapper Tint Color"),
              checked_value<checked_value<unsigned int>>(checked_value<unsigned int>(0xFF808A84u)));
    UI::Bitmap& logo = wrapper.headerImage();
    // Fatal, because the lines below read through the image pointer.
    ASSERT_TRUE(logo.image());
    EXPECT_EQ(logo.image()->name(), String("png/QxLogo.png"));
    EXPECT_TRUE(logo.isVisible());
    EXPECT_GT(logo.width(), 0);
    EXPECT_EQ(logo.width(), logo.image()->width());
    EXPECT_EQ(logo.rect().left, 10);
    EXPECT_EQ(wrapper.headerTitleText().text(), String("Monitor"));
    // The mask drops the top byte, so just the lower three bytes of the title's colour are
    // compared with those of the tint 0xFF808A84.
    EXPECT_EQ(wrapper.headerTitleText().color() & 0xFFFFFFu, 0x808A84u);
}

TEST_F(WrapperBarTest, TheGroupsHoldTheirButtons) {
    UI::Tamsel::ModuleWrapper& wrapper = *bar->wrapper;
    EXPECT_THAT(wrapper.headerLeftWindows(),
                ElementsAre(&wrapper.headerImage(), bar->help, bar->options, bar->history, bar->presets));
    EXPECT_THAT(wrapper.headerRightWindows(), ElementsAre(bar->bypass));
    EXPECT_THAT(wrapper.footerRightWindows(), ElementsAre(bar->reset));
    // The buttons follow the logo from left to right, each inside the band.
    int previousRight = wrapper.headerImage().rect().right;
    for (UI::Window* button : wrapper.headerLeftWindows()) {
        if (button == &wrapper.headerImage())
            continue;
        // The right edge is inclusive, so the next button has to start at least one column later:
        // after a right edge of 49, a left edge of 50 passes and 49 fails.
        EXPECT_GT(button->rect().left, previousRight) << button->getName().toStdString();
        EXPECT_LE(button->rect().bottom, 39);
        previousRight = button->rect().right;
    }
    EXPECT_EQ(wrapper.takeLastHeaderLeftWindow(), bar->presets);
}

// The button is a pointer to member, resolved against the bar of the running test. A null base
// means that the name of the normal picture is not checked for that case.
struct ButtonCase {
    const char* name;
    UI::Tamsel::MouseOverButton* WrapperBarStandIn::*button;
    UI::Tamsel::MouseOverButton::Style style;
    const char* base;
};

TEST_F(WrapperBarTest, TheImageButtonsLoadTheirSets) {
    const ButtonCase cases[] = {
        {"Help Button", &WrapperBarStandIn::help, UI::Tamsel::MouseOverButton::HelpHover,
         "png/Help/QuestionMark"},
        {"Options Button", &WrapperBarStandIn::options, UI::Tamsel::MouseOverButton::WrenchHover, nullptr},
        {"Presets Button", &WrapperBarStandIn::presets, UI::Tamsel::MouseOverButton::Presets,
         "png/CommonControls/Presets"},
        {"History Button", &WrapperBarStandIn::history, UI::Tamsel::MouseOverButton::History,
         "png/CommonControls/History"},
    };
    for (const ButtonCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The raw pointer is needed because unique_ptr has no operator for pointers to members.
        UI::Tamsel::MouseOverButton& button = *(bar.get()->*c.button);
        EXPECT_EQ(button.getName(), String(c.name));
        // No case expects Override, so a style property without a value falls back to it and fails
        // the comparison.
        EXPECT_EQ(button.getProperty<UI::Tamsel::MouseOverButton::Style>("Style").valueOr(
                      UI::Tamsel::MouseOverButton::Override),
                  c.style);
        const std::shared_ptr<UI::Image>& normal = button.notPressedWithoutMouseOver;
        ASSERT_TRUE(normal);
        if (c.base) {
            // The base "png/Help/QuestionMark" gives "png/Help/QuestionMarkNormal.png".
            EXPECT_EQ(normal->name(), String(std::string(c.base) + "Normal.png"));
        }
        // Every state's picture is found in the archive.
        for (const std::shared_ptr<UI::Image>& image :
             {button.notPressedWithoutMouseOver, button.notPressedWithMouseOver,
              button.pressedWithoutMouseOver, button.pressedWithMouseOver}) {
            ASSERT_TRUE(image);
            EXPECT_GT(image->width(), 0) << image->name().toStdString();
        }
        EXPECT_EQ(button.width(), normal->width());
    }
}

TEST_F(WrapperBarTest, BypassAndResetHaveTheirSizes) {
    EXPECT_EQ(bar->bypass->getName(), String("Bypass Button"));
    EXPECT_EQ(bar->bypass->width(), 80);
    EXPECT_EQ(bar->bypass->height(), 25);
    // 469 is the last column of the bar, so the button ends at 459 and, being 80 wide, starts at
    // 380.
    EXPECT_EQ(bar->bypass->rect().right, 469 - 10);
    EXPECT_EQ(bar->reset->width(), 62);
    EXPECT_EQ(bar->reset->height(), 25);
    EXPECT_FALSE(bar->reset->isVisible());
    EXPECT_EQ(bar->reset->toolTipText(), String("Reset all settings to default values"));
    EXPECT_EQ(bar->bypass->toolTipText(), String("Bypass plug-in processing"));
}

} // namespace
