#include "FamilyFixture.h"

#include "Canvas/UI/Widgets/ModuleWrapperSheet.h"

#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/Native/png/Image.h"
#include "Canvas/UI/Tamsel/panels/ModuleWrapper.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/display/Bitmap.h"
#include "Canvas/UI/Widgets/display/Box.h"
#include "Canvas/UI/Widgets/display/Text.h"

#include <gtest/gtest.h>

namespace {

using CheckedColor = checked_value<unsigned int>;

class TamselModuleWrapperTest : public FamilyTest::FamilyFixture {
protected:
    TamselModuleWrapperTest() { EXPECT_TRUE(WidgetTest::loadModuleWrapperSheet(*canvas)); }

    UI::Tamsel::ModuleWrapper& makeWrapper(checked_value<String> image) {
        wrapper = new UI::Tamsel::ModuleWrapper(frame(), nullptr, "Plugin Wrapper", image);
        wrapper->setGeometry(0, 0, 470, 223);
        return *wrapper;
    }
    // The RGB of the logo's top-left pixel as drawn.
    static std::uint32_t logoRgb(const UI::Bitmap& logo) {
        return logo.image()->bitmapForScale(1.0f)->row(0)[0] & 0xFFFFFFu;
    }

    UI::Tamsel::ModuleWrapper* wrapper = nullptr;
};

TEST_F(TamselModuleWrapperTest, TheTitleFollowsTheLogo) {
    makeWrapper(images.add("Logo", 60, 20, 0xFFFFFFFF));
    wrapper->setHeaderTitle("Monitor");
    UI::Bitmap& logo = wrapper->headerImage();
    UI::Text& title = wrapper->headerTitleText();
    ASSERT_EQ(wrapper->headerLeftWindows().size(), 1u);
    EXPECT_EQ(wrapper->headerLeftWindows().front(), &logo);
    EXPECT_EQ(logo.getName(), String("Plugin Wrapper Header Image"));
    EXPECT_EQ(title.getName(), String("Plugin Wrapper Header Title"));
    EXPECT_EQ(title.parent(), &wrapper->headerBox());
    EXPECT_EQ(logo.rect(), UI::Rect(10, 69, 10, 29));
    // Bottom-left corner 10 right of the logo's right edge, 4 below its
    // bottom edge (the anchor is the first row beyond the title).
    EXPECT_EQ(title.rect().left, 79);
    EXPECT_EQ(title.rect().bottom + 1, 33);
    EXPECT_GT(title.width(), 0);

    // A longer title keeps its anchor.
    const int shortWidth = title.width();
    wrapper->setHeaderTitle("Monitor of the editor");
    EXPECT_GT(title.width(), shortWidth);
    EXPECT_EQ(title.rect().left, 79);
    EXPECT_EQ(title.rect().bottom + 1, 33);
}

// Buttons kept in the header's left row, after the logo, push the title
// along instead of lying under it.
TEST_F(TamselModuleWrapperTest, TheTitleFollowsTheButtonsOfTheLeftRow) {
    makeWrapper(images.add("RowLogo", 60, 20, 0xFFFFFFFF));
    wrapper->setHeaderTitle("Monitor");
    auto* button = new UI::Window(frame(), wrapper, "Help Button");
    button->setGeometry(0, 0, 24, 24);
    wrapper->addHeaderLeftWindow(button);
    EXPECT_EQ(button->rect().left, 79);
    UI::Text& title = wrapper->headerTitleText();
    EXPECT_EQ(title.rect().left, button->rect().right + 10);
    EXPECT_EQ(title.rect().bottom + 1, 33);
    // Taken out again, the row ends at the logo.
    EXPECT_EQ(wrapper->takeLastHeaderLeftWindow(), button);
    EXPECT_EQ(title.rect().left, 79);
}

TEST_F(TamselModuleWrapperTest, WithoutALogoTheTitleSitsAtTheLeft) {
    makeWrapper({});
    wrapper->setHeaderTitle("Monitor");
    UI::Text& title = wrapper->headerTitleText();
    EXPECT_FALSE(wrapper->headerImage().isVisible());
    EXPECT_EQ(title.rect().left, 10);
    EXPECT_EQ(title.rect().top, 20 - title.height() / 2);
    // A logo given later takes the title along.
    wrapper->setHeaderImage(images.add("LateLogo", 30, 20, 0xFFFFFFFF));
    EXPECT_TRUE(wrapper->headerImage().isVisible());
    EXPECT_EQ(title.rect().left, 49);
}

TEST_F(TamselModuleWrapperTest, TheTintRecoloursLogoAndTitle) {
    makeWrapper(images.add("TintLogo", 20, 20, 0xFFFFFFFF));
    EXPECT_EQ(logoRgb(wrapper->headerImage()), 0x808A84u);
    EXPECT_EQ(wrapper->headerTitleText().color() & 0xFFFFFFu, 0x808A84u);

    EXPECT_TRUE(
        UI::setOwnProperty<CheckedColor>(*wrapper, "Module Wrapper Tint Color", CheckedColor(0xFF102030u)));
    EXPECT_EQ(logoRgb(wrapper->headerImage()), 0x102030u);
    EXPECT_EQ(wrapper->headerTitleText().color() & 0xFFFFFFu, 0x102030u);

    // No colour keeps the last tint.
    EXPECT_TRUE(UI::setOwnProperty<CheckedColor>(*wrapper, "Module Wrapper Tint Color", {}));
    EXPECT_EQ(logoRgb(wrapper->headerImage()), 0x102030u);
    EXPECT_EQ(wrapper->headerTitleText().color() & 0xFFFFFFu, 0x102030u);

    // A new logo takes the wrapper's tint, when it has one.
    EXPECT_TRUE(
        UI::setOwnProperty<CheckedColor>(*wrapper, "Module Wrapper Tint Color", CheckedColor(0xFF405060u)));
    wrapper->setHeaderImage(images.add("NewLogo", 20, 20, 0xFFFFFFFF));
    EXPECT_EQ(logoRgb(wrapper->headerImage()), 0x405060u);
}

TEST_F(TamselModuleWrapperTest, AMissingLogoIsEmptyAndHarmless) {
    makeWrapper(String("png/NoSuchLogo.png"));
    EXPECT_EQ(wrapper->headerImage().width(), 0);
    EXPECT_EQ(wrapper->headerImage().height(), 0);
    wrapper->setHeaderTitle("Monitor");
    EXPECT_EQ(wrapper->headerTitleText().rect().left, 9 + 10);
}

TEST_F(TamselModuleWrapperTest, TheBandsFollowTheGammaSetting) {
    const auto bands = [this] {
        return std::vector<const UI::Box*>{&wrapper->headerBox(), &wrapper->controlsBox(),
                                           &wrapper->footerBox()};
    };
    publishGamma(0.0f);
    makeWrapper({});
    for (const UI::Box* band : bands())
        EXPECT_FALSE(band->brightness().valid);
    gamma.setValue(50.0f);
    for (const UI::Box* band : bands())
        EXPECT_EQ(band->brightness(), checked_value<float>(50.0f));
    delete wrapper;

    // A setting in force when the wrapper is made applies at once.
    publishGamma(-30.0f);
    makeWrapper({});
    for (const UI::Box* band : bands())
        EXPECT_EQ(band->brightness(), checked_value<float>(-30.0f));
    // The connection ends with the wrapper.
    delete wrapper;
    gamma.setValue(10.0f);
}

} // namespace
