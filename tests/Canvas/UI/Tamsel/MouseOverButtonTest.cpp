/*
 * Checks a button that has an image and a colour overlay for each mix of pressed and pointer-over.
 * A style or a set of custom images fills those eight properties, and the tests read them back as
 * arrays in a fixed order through imagesOf and overlaysOf. Other tests cover the size taken from
 * an image, the palette colours of the tab styles, images set by hand under Override, and the text
 * form of a style.
 */
#include "Canvas/UI/Widgets/ArchiveImages.h"
#include "Canvas/UI/Widgets/WidgetFixture.h"

#include "Canvas/UI/Tamsel/buttons/MouseOverButton.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/Native/png/Image.h"
#include "Canvas/UI/Palette.h"
#include "params/PropertySerialization.h"

#include <boost/any.hpp>

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

using UI::Tamsel::MouseOverButton;
using Color = checked_value<unsigned int>;

// The tests use this order as an index: 0 pressed, 1 pressed with the pointer over, 2 not pressed,
// 3 not pressed with the pointer over. Index 2 is thus the normal image.
const char* const kImageProperties[] = {
    "Image Button Pressed Without Mouse Over",
    "Image Button Pressed With Mouse Over",
    "Image Button Not Pressed Without Mouse Over",
    "Image Button Not Pressed With Mouse Over",
};
// Same order as kImageProperties, so one index means the same state in both arrays.
const char* const kOverlayProperties[] = {
    "Color Overlay For Button Pressed Without Mouse Over",
    "Color Overlay For Button Pressed With Mouse Over",
    "Color Overlay For Button Not Pressed Without Mouse Over",
    "Color Overlay For Button Not Pressed With Mouse Over",
};
const char* const kAutoResize = "Auto-resize when \"Not Pressed Without Mouse Over\" image is changed.";

class MouseOverButtonTest : public WidgetTest::WidgetFixture {
protected:
    MouseOverButton* make(MouseOverButton::Style style, const MouseOverButton::CustomImages& custom = {}) {
        return new MouseOverButton(frame(), nullptr, "Icon", style, custom);
    }
    // A property that is absent shows up as "?", which differs from the empty string of an image
    // that is not set.
    static std::array<std::string, 4> imagesOf(const MouseOverButton& button) {
        std::array<std::string, 4> names;
        for (std::size_t i = 0; i < names.size(); ++i)
            names[i] = button.getProperty<String>(kImageProperties[i]).valueOr(String("?")).toStdString();
        return names;
    }
    // The fallback 0xDEAD keeps a missing property apart from Color{}, the value expected when no
    // overlay is set.
    static std::array<Color, 4> overlaysOf(const MouseOverButton& button) {
        std::array<Color, 4> colors;
        for (std::size_t i = 0; i < colors.size(); ++i)
            colors[i] = button.getProperty<Color>(kOverlayProperties[i]).valueOr(Color(0xDEADu));
        return colors;
    }
    static void setStyle(MouseOverButton& button, MouseOverButton::Style style) {
        UI::setOwnProperty<MouseOverButton::Style>(button, "Style", style);
    }

    WidgetTest::ArchiveImages images{home.root()};
};

TEST_F(MouseOverButtonTest, AnImageSetStyleNamesItsFourImages) {
    struct Case {
        MouseOverButton::Style style;
        std::array<std::string, 4> expected;
    };
    const Case cases[] = {
        {MouseOverButton::Close,
         {"png/CloseButtonPressed.png", "png/CloseButtonMouseOverPressed.png", "png/CloseButtonNormal.png",
          "png/CloseButtonMouseOverNormal.png"}},
        {MouseOverButton::HelpHover,
         {"png/Help/QuestionMarkPressed.png", "png/Help/QuestionMarkMouseOverPressed.png",
          "png/Help/QuestionMarkNormal.png", "png/Help/QuestionMarkMouseOverNormal.png"}},
        {MouseOverButton::WrenchHover,
         {"png/Options/GearPressed.png", "png/Options/GearMouseOverPressed.png", "png/Options/GearNormal.png",
          "png/Options/GearMouseOverNormal.png"}},
        {MouseOverButton::Presets,
         {"png/CommonControls/PresetsPressed.png", "png/CommonControls/PresetsMouseOverPressed.png",
          "png/CommonControls/PresetsNormal.png", "png/CommonControls/PresetsMouseOverNormal.png"}},
        {MouseOverButton::History,
         {"png/CommonControls/HistoryPressed.png", "png/CommonControls/HistoryMouseOverPressed.png",
          "png/CommonControls/HistoryNormal.png", "png/CommonControls/HistoryMouseOverNormal.png"}},
    };
    for (const Case& c : cases) {
        MouseOverButton* button = make(c.style);
        EXPECT_EQ(imagesOf(*button), c.expected) << c.style;
        EXPECT_TRUE(button->getProperty<bool>(kAutoResize).valueOr(false));
        delete button;
    }
    // The solid and hover variants share their images.
    const auto images = [this](MouseOverButton::Style style) {
        MouseOverButton* button = make(style);
        const auto names = imagesOf(*button);
        delete button;
        return names;
    };
    EXPECT_EQ(images(MouseOverButton::HelpSolid), images(MouseOverButton::HelpHover));
    EXPECT_EQ(images(MouseOverButton::WrenchSolid), images(MouseOverButton::WrenchHover));
}

TEST_F(MouseOverButtonTest, TheButtonTakesTheSizeOfItsNormalImage) {
    MouseOverButton::CustomImages custom;
    // Width and height differ, so swapping them would fail. The custom image takes the place of
    // Close's normal image, and the button becomes 17 by 19.
    custom.image = images.add("Sized", 17, 19, 0xFF808080u);
    custom.valid = true;
    MouseOverButton* button = make(MouseOverButton::Close, custom);
    EXPECT_EQ(button->width(), 17);
    EXPECT_EQ(button->height(), 19);
    EXPECT_EQ(button->notPressedWithoutMouseOver->width(), 17);
}

TEST_F(MouseOverButtonTest, TabStylesTintOneImageWithPaletteColours) {
    MouseOverButton* plain = make(MouseOverButton::TabExpand);
    EXPECT_EQ(imagesOf(*plain)[0], "png/MainWindow/ICO TabExpand.png");
    EXPECT_EQ(imagesOf(*plain)[3], "png/MainWindow/ICO TabExpand.png");
    EXPECT_TRUE(plain->getProperty<bool>("Use Color Overlays For Button States").valueOr(false));
    EXPECT_EQ(overlaysOf(*plain), (std::array<Color, 4>{})) << "an empty palette gives no overlay";

    // The palette is filled before the second button is made, since that button's overlays are
    // expected to come from it. The hover colour goes to states 0 and 3 and the active colour to 1
    // and 2: a pressed button shows hover until the pointer is over it, and a button not pressed
    // shows active until then.
    canvas->palette()->SetColor("TabButtonHoverColor", 0xFF112233u);
    canvas->palette()->SetColor("TabButtonActiveColor", 0xFF445566u);
    MouseOverButton* coloured = make(MouseOverButton::TabCollapse);
    EXPECT_EQ(imagesOf(*coloured)[2], "png/MainWindow/ICO TabCollapse.png");
    EXPECT_EQ(overlaysOf(*coloured), (std::array<Color, 4>{Color(0xFF112233u), Color(0xFF445566u),
                                                           Color(0xFF445566u), Color(0xFF112233u)}));
}

TEST_F(MouseOverButtonTest, OverrideKeepsImagesSetByHandUntilAnotherStyle) {
    MouseOverButton* button = make(MouseOverButton::Close);
    // Override loads no images of its own. The four from Close stay, so after index 2 is replaced
    // by hand, index 0 still names Close's pressed image. Choosing Close again writes over the
    // image set by hand.
    setStyle(*button, MouseOverButton::Override);
    UI::setOwnProperty<String>(*button, kImageProperties[2], String("png/Mine.png"));
    EXPECT_EQ(imagesOf(*button)[2], "png/Mine.png");
    EXPECT_EQ(imagesOf(*button)[0], "png/CloseButtonPressed.png");
    setStyle(*button, MouseOverButton::Close);
    EXPECT_EQ(imagesOf(*button)[2], "png/CloseButtonNormal.png");
}

TEST_F(MouseOverButtonTest, AStyleBeyondTheTableSetsNoImageButStillAutoResizes) {
    MouseOverButton* button = make(MouseOverButton::Override);
    EXPECT_EQ(imagesOf(*button), (std::array<std::string, 4>{"", "", "", ""}));
    // The fallback true is the opposite of the expected value, so a missing property cannot pass
    // for one that is false. The check after Style(20) falls back to false for the same reason.
    EXPECT_FALSE(button->getProperty<bool>(kAutoResize).valueOr(true)) << "Override touches nothing";
    // Style 20 has no row of images, so the names stay empty, but unlike Override it still turns
    // auto-resize on.
    setStyle(*button, MouseOverButton::Style(20));
    EXPECT_EQ(imagesOf(*button), (std::array<std::string, 4>{"", "", "", ""}));
    EXPECT_TRUE(button->getProperty<bool>(kAutoResize).valueOr(false));
}

TEST_F(MouseOverButtonTest, ACustomImageSetWinsOverTheStyle) {
    MouseOverButton::CustomImages custom;
    custom.image = String("png/Custom.png");
    // Two of the four colours are given; the other two states expect an unset Color, while the one
    // image serves all four.
    custom.pressedWithMouseOverColor = 0xFF0000FFu;
    custom.notPressedWithoutMouseOverColor = 0xFF00FF00u;
    custom.valid = true;
    MouseOverButton* button = make(MouseOverButton::Close, custom);
    EXPECT_EQ(imagesOf(*button), (std::array<std::string, 4>{"png/Custom.png", "png/Custom.png",
                                                             "png/Custom.png", "png/Custom.png"}));
    EXPECT_EQ(overlaysOf(*button),
              (std::array<Color, 4>{Color{}, Color(0xFF0000FFu), Color(0xFF00FF00u), Color{}}));
    EXPECT_TRUE(button->getProperty<bool>("Use Color Overlays For Button States").valueOr(false));
}

TEST_F(MouseOverButtonTest, LayoutsNameTheStyleInAnyLetterCase) {
    // The button is made just for what it leaves on the canvas: the MouseOverButtonStyle
    // converter, which is used below after the button is gone.
    delete make(MouseOverButton::HelpSolid);
    const Util::PropertySerialization& types = canvas->propertySerialization();
    for (const char* text : {"presets", "PRESETS", "Presets"}) {
        const boost::any value = types.deserializeValue(String("MouseOverButtonStyle"), String(text));
        ASSERT_FALSE(value.empty()) << text;
        EXPECT_EQ(boost::any_cast<MouseOverButton::Style>(value), MouseOverButton::Presets);
    }
    // Letter case is ignored but a trailing space is not; a refused text gives an empty any.
    EXPECT_TRUE(types.deserializeValue(String("MouseOverButtonStyle"), String("Presets ")).empty());
    EXPECT_EQ(types.serializeValue(String("MouseOverButtonStyle"), boost::any(MouseOverButton::Presets))
                  .valueOr(String()),
              String("Presets"));
}

} // namespace
