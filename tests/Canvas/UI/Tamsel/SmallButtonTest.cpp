/*
 * Tests two small buttons that draw stretchable pictures as their faces, one a plain push button
 * and the other bound to a bool parameter. The fixture supplies the face pictures, a caption font
 * and two palette colours before any button exists. `drawOf` reduces a draw to the face's size and
 * alpha and the caption's colour. Which of several faces was used is found from the faces
 * themselves, since a draw leaves the chosen one rendered at the button's size.
 */
#include "FamilyFixture.h"

#include "Canvas/UI/Widgets/RecordingParams.h"

#include "Canvas/UI/FontSpec.h"
#include "Canvas/UI/Native/png/Image.h"
#include "Canvas/UI/Native/text/Font.h"
#include "Canvas/UI/Palette.h"
#include "Canvas/UI/Tamsel/buttons/SmallOnOffButton.h"
#include "Canvas/UI/Tamsel/buttons/SmallPushButton.h"
#include "Canvas/UI/Widgets/common/StretchableBits.h"

#include <gtest/gtest.h>

namespace {

using UI::Tamsel::SmallOnOffButton;
using UI::Tamsel::SmallPushButton;
using Kind = FamilyTest::DrawRecorder::Kind;

const std::uint32_t kGreyFace = 0xFF808080u;
const std::uint32_t kGreyPressedFace = 0xFF606060u;
const std::uint32_t kBlueFace = 0xFF0000C0u;
const std::uint32_t kBluePressedFace = 0xFF000080u;

// Whether a face has been stretched to `size` (a face renders at its
// source's 8 x 8 until a draw asks for another size).
bool stretchedTo(const std::unique_ptr<UI::StretchableBits>& face, UI::Size size) {
    // A missing face or one not yet rendered counts as not stretched, so the cases without blue
    // faces can use the same checks.
    return face && face->renderedImage() && face->renderedImage()->size() == size;
}

class SmallButtonTest : public FamilyTest::FamilyFixture {
protected:
    SmallButtonTest() {
        // The border pixels differ from the centre, to see the margins kept.
        const auto face = [](std::uint32_t color) {
            // The white border is two pixels wide on each side, which leaves a 4 by 4 centre in
            // the face colour.
            return [color](int x, int y) { return (x < 2 || y < 2 || x > 5 || y > 5) ? 0xFFFFFFFFu : color; };
        };
        images.addNamed("png/PushButton_StretchableBits/Unpressed.png", 8, 8, face(kGreyFace));
        images.addNamed("png/PushButton_StretchableBits/Pressed.png", 8, 8, face(kGreyPressedFace));
        images.addNamed("png/PushButton_StretchableBits/Blue_Unpressed.png", 8, 8, face(kBlueFace));
        images.addNamed("png/PushButton_StretchableBits/Blue_Pressed.png", 8, 8, face(kBluePressedFace));
        // The caption's font 2, the fixture's own fixed-metrics font.
        UI::FontSpec spec("Fixed", 12.0f, 1);
        spec.path = WidgetTest::FixedMetricsFontEngine::kPath;
        canvas->setFont(2, std::make_shared<UI::Font>(*canvas, spec));
        canvas->palette()->SetColor("ButtonTextColor", 0xFFA0A0A0u);
        canvas->palette()->SetColor("SecondaryTextColor", 0xFF303030u);
    }

    // The defaults mean that nothing was drawn: a face size of 0 by 0 tells a button without a
    // face from one with a face.
    struct Drawn {
        UI::Size faceSize{0, 0};
        std::uint8_t faceAlpha = 0;
        std::uint32_t captionColor = 0;
    };
    Drawn drawOf(UI::Window& button) {
        FamilyTest::DrawRecorder dc;
        dc.setOrigin(UI::Point{});
        button.draw(dc);
        Drawn drawn;
        const auto faces = dc.of(Kind::Image);
        if (!faces.empty()) {
            // Only the first image and the first text count, which is enough for buttons with one
            // face and one caption.
            drawn.faceSize = faces.front().size;
            drawn.faceAlpha = faces.front().alpha;
        }
        const auto texts = dc.of(Kind::Text);
        if (!texts.empty())
            drawn.captionColor = texts.front().color;
        return drawn;
    }

    WidgetTest::RecordingBoolParam value{false};
};

TEST_F(SmallButtonTest, ThePushButtonStretchesItsFaceWithFixedBorders) {
    auto* button = new SmallPushButton(frame(), panel, "Small", String("Go"));
    button->setGeometry(0, 0, 60, 20);
    Drawn drawn = drawOf(*button);
    EXPECT_EQ(drawn.faceSize, UI::Size(60, 20));
    EXPECT_EQ(drawn.captionColor, 0xFFA0A0A0u);
    EXPECT_EQ(button->captionFont(), 2u);
    button->setPressed(true);
    // The pressed face is a different picture and has to be stretched on its own.
    EXPECT_EQ(drawOf(*button).faceSize, UI::Size(60, 20));
}

TEST_F(SmallButtonTest, TheOnOffButtonFaceFollowsValueAndPress) {
    struct Case {
        // Any value other than 0 leaves out the blue faces. Such a button has no face at all while
        // it is on, but still uses the grey ones while it is off.
        std::int32_t noBlueFaces;
        bool on;
        bool pressed;
        // 0 none, 1 grey, 2 grey pressed, 3 blue, 4 blue pressed
        int face;
        // The caption depends on the press alone: the button text colour when up, the secondary
        // text colour when down, whatever the value and even without a face.
        std::uint32_t caption;
    };
    const Case cases[] = {
        {0, false, false, 1, 0xFFA0A0A0u}, {0, false, true, 2, 0xFF303030u},
        {0, true, false, 3, 0xFFA0A0A0u},  {0, true, true, 4, 0xFF303030u},
        {1, true, false, 0, 0xFFA0A0A0u},  {1, true, true, 0, 0xFF303030u},
        {1, false, false, 1, 0xFFA0A0A0u},
    };
    for (const Case& c : cases) {
        // The value is set before the button is built, so the button must read it at construction
        // and not wait for a change.
        value.setValue(c.on);
        // Each case needs a new button, because a face stays at its stretched size after a draw
        // and would be taken for the current one in the next case.
        auto* button = new SmallOnOffButton(frame(), panel, "Small", String("On"), &value, c.noBlueFaces);
        EXPECT_EQ(button->rect(), UI::Rect(0, 24, 0, 24));
        button->setPressed(c.pressed);
        const Drawn drawn = drawOf(*button);
        const std::string label = "noBlue " + std::to_string(c.noBlueFaces) + " on " + std::to_string(c.on) +
                                  " pressed " + std::to_string(c.pressed);
        EXPECT_EQ(drawn.faceSize, c.face != 0 ? UI::Size(25, 25) : UI::Size(0, 0)) << label;
        const UI::Size whole(25, 25);
        // The four checks together show that the expected face was stretched and that the other
        // three were not. For case value 0 none may be.
        EXPECT_EQ(stretchedTo(button->unpressedFace, whole), c.face == 1) << label;
        EXPECT_EQ(stretchedTo(button->pressedFace, whole), c.face == 2) << label;
        EXPECT_EQ(stretchedTo(button->blueUnpressedFace, whole), c.face == 3) << label;
        EXPECT_EQ(stretchedTo(button->bluePressedFace, whole), c.face == 4) << label;
        EXPECT_EQ(button->blueUnpressedFace == nullptr, c.noBlueFaces != 0) << label;
        EXPECT_EQ(drawn.captionColor, c.caption) << label;
        delete button;
    }
}

TEST_F(SmallButtonTest, DisabledButtonsDrawAt119) {
    auto* push = new SmallPushButton(frame(), panel, "Push");
    auto* onOff = new SmallOnOffButton(frame(), panel, "OnOff", String(""), &value);
    // The push button is given a size, while the on/off button already starts at 25 by 25.
    push->setGeometry(0, 0, 30, 20);
    // The casts give the list a single element type, which the loop needs to treat both classes
    // alike.
    for (UI::Window* button : {static_cast<UI::Window*>(push), static_cast<UI::Window*>(onOff)}) {
        button->setEnabled(false);
        EXPECT_EQ(button->propertyAlpha(), 119) << button->getName().toStdString();
        // The face is drawn at the same alpha the property reports, so the fade is applied once
        // and not again for the picture.
        EXPECT_EQ(drawOf(*button).faceAlpha, 119) << button->getName().toStdString();
        button->setEnabled(true);
        // Enabling the button again must bring back full strength, not leave the faded value
        // behind.
        EXPECT_EQ(button->propertyAlpha(), 255) << button->getName().toStdString();
    }
}

} // namespace
