/*
 * Checks an on/off button whose image and caption colours follow the bool parameter, the pressed
 * flag and the pointer. The tests set these through value, setPressed and mouseEnter or
 * mouseLeave, then look at the images recorded when the button is drawn or at the colours of its
 * two texts. The fixture's one parameter is shared with the buttons, so a test can switch a button
 * from outside it. The link and more buttons, which lock their height, are checked last.
 */
#include "FamilyFixture.h"

#include "Canvas/UI/Widgets/RecordingParams.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/display/MultiText.h"
#include "Canvas/UI/Widgets/display/Text.h"

#include "Canvas/UI/Tamsel/buttons/MouseOverOnOffButton.h"

#include <gtest/gtest.h>

namespace {

using UI::Tamsel::LinkButton;
using UI::Tamsel::MoreOnOffButton;
using UI::Tamsel::MouseOverOnOffButton;
using Kind = FamilyTest::DrawRecorder::Kind;

class MouseOverOnOffButtonTest : public FamilyTest::FamilyFixture {
protected:
    String drawnImage(UI::Window& window) {
        // The first image drawn counts as the button's image; an empty name means that nothing was
        // drawn.
        const auto ops = drawnImages(window);
        return ops.empty() ? String("") : ops.front().text;
    }

    WidgetTest::RecordingBoolParam value{false};
};

TEST_F(MouseOverOnOffButtonTest, TheBaseNameChoosesAnImageForEachState) {
    const String base("png/MoOnOff");
    // The colour takes the suffix's second letter, 'f' or 'n', so it separates off images from on
    // images but not the states within each. The checks go by file name instead.
    for (const char* suffix : {"Off", "OffHover", "On", "OnHover", "OffClick", "OnClick"})
        images.addNamed(std::string("png/MoOnOff") + suffix + ".png", 12, 12, 0xFF000000u | suffix[1]);
    auto* button = new MouseOverOnOffButton(frame(), panel, "B", String(), String(), String(), String(), String(),
                                            String(), &value);
    button->setGeometry(0, 0, 40, 20);
    EXPECT_TRUE(drawnImages(*button).empty()) << "no image before a base name";
    // The base name is completed with a suffix for the state and .png, so a pressed button that is
    // off shows png/MoOnOffOffClick.png.
    setOwnProperty<String>(*button, "Image Base Name", base);

    struct Case {
        bool on;
        bool pressed;
        bool over;
        const char* file;
    };
    const Case cases[] = {
        {false, false, false, "png/MoOnOffOff.png"},     {false, false, true, "png/MoOnOffOffHover.png"},
        {true, false, false, "png/MoOnOffOn.png"},       {true, false, true, "png/MoOnOffOnHover.png"},
        {false, true, false, "png/MoOnOffOffClick.png"}, {true, true, true, "png/MoOnOffOnClick.png"},
    };
    // All three inputs are set on each pass, so no case relies on the one before. The last two
    // cases show that a pressed button uses its click image both with and without the pointer over
    // it.
    for (const Case& c : cases) {
        value.setValue(c.on);
        button->setPressed(c.pressed);
        c.over ? button->mouseEnter() : button->mouseLeave();
        EXPECT_EQ(drawnImage(*button), c.file) << c.file;
    }
    // The last case left the button on, pressed and under the pointer, which is why OnClick is the
    // image to be kept.
    setOwnProperty<String>(*button, "Image Base Name", String(""));
    EXPECT_EQ(drawnImage(*button), "png/MoOnOffOnClick.png") << "an empty name keeps the images";
}

TEST_F(MouseOverOnOffButtonTest, WithoutClickImagesThePressedButtonShowsTheHoverImages) {
    const String off = images.add("off", 12, 12, 0xFF111111u);
    const String offHover = images.add("offHover", 12, 12, 0xFF222222u);
    const String on = images.add("on", 12, 12, 0xFF333333u);
    const String onHover = images.add("onHover", 12, 12, 0xFF444444u);
    auto* button = new MouseOverOnOffButton(frame(), panel, "B", off, offHover, on, onHover, String(), String(), &value);
    // The pointer has not entered the button: the hover image comes from the press alone, as the
    // two click names are empty.
    button->setPressed(true);
    EXPECT_EQ(drawnImage(*button), offHover);
    value.setValue(true);
    EXPECT_EQ(drawnImage(*button), onHover);
}

TEST_F(MouseOverOnOffButtonTest, TheImageIsCentredVerticallyAndOptionallyHorizontally) {
    const String small = images.add("small", 12, 12, 0xFF111111u);
    const String tall = images.add("tall", 12, 25, 0xFF111111u);
    struct Case {
        const String& image;
        std::int32_t centred;
        UI::Point at;
    };
    // The button is 40 by 20. A 12 by 12 image goes to y = (20 - 12) / 2 = 4 and, when centred, to
    // x = (40 - 12) / 2 = 14. An image 25 high gives (20 - 25) / 2 = -2, rounded towards zero, so
    // it sticks out at the top and the bottom.
    const Case cases[] = {{small, 0, {0, 4}}, {small, 1, {14, 4}}, {tall, 0, {0, -2}}};
    for (const Case& c : cases) {
        auto* button = new MouseOverOnOffButton(frame(), panel, "B", c.image, c.image, c.image, c.image, String(),
                                                String(), &value, c.centred);
        button->setGeometry(0, 0, 40, 20);
        const auto ops = drawnImages(*button);
        ASSERT_FALSE(ops.empty());
        EXPECT_EQ(ops.front().point, c.at) << c.image.toStdString() << " centred " << c.centred;
        delete button;
    }
}

TEST_F(MouseOverOnOffButtonTest, CaptionColoursFollowValueAndPointer) {
    auto* button = new MouseOverOnOffButton(frame(), panel, "B", String(), String(), String(), String(), String(),
                                            String(), &value);
    struct Case {
        bool on;
        bool over;
        std::uint32_t color;
    };
    // Each row changes one input from the row before, the pointer or the value, so the colour has
    // to follow either one by itself.
    const Case cases[] = {{false, false, 0xFF7E7E7Eu},
                          {false, true, 0xFFFFFFFFu},
                          {true, true, 0xFF41CAFFu},
                          {true, false, 0xFF1EA2C9u}};
    for (const Case& c : cases) {
        c.over ? button->mouseEnter() : button->mouseLeave();
        value.setValue(c.on);
        EXPECT_EQ(button->titleText->color(), c.color) << c.on << c.over;
        EXPECT_EQ(button->subtitleText->color(), c.color) << c.on << c.over;
    }

    // A new colour waits for the next colours refresh.
    setOwnProperty<unsigned int>(*button, "Normal On Color", 0xFF010203u);
    // The button is on and the pointer leaves again, so Normal On Color applies, yet the old
    // 0xFF1EA2C9 shows until colorsRefreshed is called.
    button->mouseEnter();
    button->mouseLeave();
    EXPECT_EQ(button->titleText->color(), 0xFF1EA2C9u);
    button->colorsRefreshed();
    EXPECT_EQ(button->titleText->color(), 0xFF010203u);

    setOwnProperty<String>(*button, "Title", String("Title"));
    setOwnProperty<String>(*button, "Subtitle", String("Sub"));
    EXPECT_EQ(button->titleText->text(), "Title");
    EXPECT_EQ(button->subtitleText->getProperty<String>("Text").valueOr(String("")), "Sub");
}

TEST_F(MouseOverOnOffButtonTest, ADisabledButtonDrawsAt119) {
    auto* button = new MouseOverOnOffButton(frame(), panel, "B");
    button->setEnabled(false);
    EXPECT_EQ(button->drawAlpha(), 119);
    button->setEnabled(true);
    EXPECT_EQ(button->drawAlpha(), 255);
}

TEST_F(MouseOverOnOffButtonTest, TheLinkButtonIsSmallFixedAndShowsItsHoverImage) {
    auto* link = new LinkButton(frame(), panel, "Link", &value);
    EXPECT_EQ(link->width(), 20);
    EXPECT_EQ(link->height(), 8);
    EXPECT_TRUE(link->widthLocked());
    EXPECT_TRUE(link->heightLocked());
    link->mouseEnter();
    ASSERT_TRUE(link->currentImage());
    EXPECT_EQ(link->currentImage()->name(), "png/Link_Off_MouseOver.png");
    // The pressed link keeps its hover image, as the plain button does when it has no click
    // images.
    link->setPressed(true);
    EXPECT_EQ(link->currentImage()->name(), "png/Link_Off_MouseOver.png");
}

TEST_F(MouseOverOnOffButtonTest, TheMoreButtonPutsItsLabelBesideTheIcon) {
    images.addNamed("png/MoreOnOffButton_Icon_Closed.png", 12, 12, 0xFF808080u);
    auto* more = new MoreOnOffButton(frame(), panel, "More", String("Details"), &value);
    EXPECT_EQ(more->height(), 25);
    EXPECT_TRUE(more->heightLocked());
    // The label's name is built from the button's name, More. The icon image is 12 pixels wide and
    // the label begins at 15.
    EXPECT_EQ(more->label->getName(), "More Label");
    EXPECT_EQ(more->label->text(), "Details");
    EXPECT_EQ(more->label->rect().left, 15);
    EXPECT_EQ(more->label->rect().top, 5);
}

} // namespace
