/*
 * Exercises an on/off button that takes its four state pictures from a single base name. The tests
 * set that name as a property, put the button into a state and read back the images that one draw
 * records. The picture test fills the fixture's archive before it sets the name, while the
 * missing-picture test names files that were not added. The last test sends mouse events directly,
 * with the fake platform's Alt key held and then released.
 */
#include "FamilyFixture.h"

#include "Canvas/UI/Widgets/common/WidgetProperties.h"

#include "Canvas/UI/Tamsel/buttons/ExportFormatOnOffButton.h"

#include <gtest/gtest.h>

namespace {

using UI::Tamsel::ExportFormatOnOffButton;
using Kind = FamilyTest::DrawRecorder::Kind;

class ExportFormatOnOffButtonTest : public FamilyTest::FamilyFixture {
protected:
    ExportFormatOnOffButton* make() {
        auto* button = new ExportFormatOnOffButton(frame(), panel, "Format");
        button->setGeometry(0, 0, 41, 21);
        return button;
    }
};

TEST_F(ExportFormatOnOffButtonTest, OneBaseNameGivesAnImageForEachState) {
    for (const char* suffix : {"_Off", "_On", "_Off_Pressed", "_On_Pressed"})
        images.addNamed(std::string("png/Format") + suffix + ".png", 20, 10, 0xFF000000u | std::uint8_t(suffix[2]));
    ExportFormatOnOffButton* button = make();
    EXPECT_TRUE(drawnImages(*button).empty()) << "nothing before a base name";
    setOwnProperty<String>(*button, "Image Base Name", String("png/Format"));

    struct Case {
        bool on;
        bool pressed;
        const char* file;
    };
    const Case cases[] = {{false, false, "png/Format_Off.png"},
                          {true, false, "png/Format_On.png"},
                          {false, true, "png/Format_Off_Pressed.png"},
                          {true, true, "png/Format_On_Pressed.png"}};
    for (const Case& c : cases) {
        button->setOn(c.on);
        button->setPressed(c.pressed);
        const auto drawn = drawnImages(*button);
        ASSERT_EQ(drawn.size(), 1u) << c.file;
        EXPECT_EQ(drawn.front().text, c.file);
        // The picture is centred with halves rounded down: (41 - 20) / 2 = 10 and (21 - 10) / 2 =
        // 5.
        EXPECT_EQ(drawn.front().point, UI::Point(10, 5)) << c.file;
    }
    // The loop ended with the button on and pressed, which is why that picture is the one expected
    // to remain.
    setOwnProperty<String>(*button, "Image Base Name", String(""));
    EXPECT_EQ(drawnImages(*button).front().text, "png/Format_On_Pressed.png") << "an empty name keeps them";
}

TEST_F(ExportFormatOnOffButtonTest, MissingPicturesDrawNoImage) {
    ExportFormatOnOffButton* button = make();
    setOwnProperty<String>(*button, "Image Base Name", String("png/NoSuchFormat"));
    EXPECT_TRUE(drawnImages(*button).empty());
    EXPECT_TRUE(button->currentImage()) << "the state still has an image object";
}

TEST_F(ExportFormatOnOffButtonTest, AnAltClickNeitherPressesNorToggles) {
    ExportFormatOnOffButton* button = make();
    platform->alt = true;
    // The press is reported as handled even though it leaves the button unpressed.
    EXPECT_TRUE(button->leftButtonDown(UI::Point{5, 5}, 0));
    EXPECT_FALSE(button->isPressed);
    button->leftButtonUp(UI::Point{5, 5}, 0);
    EXPECT_FALSE(button->isOn());
    platform->alt = false;
    button->leftButtonDown(UI::Point{5, 5}, 0);
    button->leftButtonUp(UI::Point{5, 5}, 0);
    EXPECT_TRUE(button->isOn());
}

} // namespace
