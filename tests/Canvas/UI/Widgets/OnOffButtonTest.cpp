#include "ArchiveImages.h"
#include "RecordingParams.h"
#include "WidgetFixture.h"

#include "Canvas/UI/Widgets/OnOffButton.h"
#include "Canvas/UI/Widgets/WidgetProperties.h"

#include "Canvas/UI/Native/Image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using WidgetTest::DrawRecorder;
using Kind = WidgetTest::DrawRecorder::Kind;

class OnOffButtonTest : public WidgetTest::WidgetFixture {
protected:
    OnOffButtonTest() {
        button = new UI::OnOffButton(frame(), nullptr, "Bypass Button", &bypass);
        button->setGeometry(20, 20, 30, 20);
        button->toggled.connect([this] { ++toggles; }, observer.trackableInternals());
        button->undoPointSignal.connect([this](const String& text) { undo.push_back(text.toStdString()); },
                                        observer.trackableInternals());
        UI::setOwnProperty<String>(*button, "UndoPrefix", String("Bypass"));
    }

    // The image drawn now, by its archive name.
    String drawnImage() {
        DrawRecorder dc;
        drawAlone(*button, dc);
        const std::vector<DrawRecorder::Op> images = dc.of(Kind::Image);
        return images.empty() ? String("none") : images[0].text;
    }

    WidgetTest::ArchiveImages images{home.root()};
    WidgetTest::RecordingBoolParam bypass{false};
    UI::OnOffButton* button = nullptr;
    int toggles = 0;
    std::vector<std::string> undo;
};

TEST_F(OnOffButtonTest, AClickTogglesOnceAndAnnouncesTheNewValue) {
    click(*button);
    EXPECT_TRUE(bypass.getValue());
    EXPECT_EQ(bypass.log, "b=1e") << "one edit";
    click(*button);
    EXPECT_FALSE(bypass.getValue());
    EXPECT_EQ(toggles, 2);
    EXPECT_EQ(undo, (std::vector<std::string>{"Bypass: On", "Bypass: Off"}));

    UI::setOwnProperty<String>(*button, "UndoPrefix", String(""));
    click(*button);
    EXPECT_TRUE(bypass.getValue()) << "toggles without announcing";
    EXPECT_EQ(undo.size(), 2u);
}

TEST_F(OnOffButtonTest, AReleaseOutsideDoesNothing) {
    press(*button);
    releaseAt(UI::Point{150, 90});
    EXPECT_FALSE(bypass.getValue());
    EXPECT_EQ(toggles, 0);
    EXPECT_TRUE(undo.empty());
}

TEST_F(OnOffButtonTest, AltClickRestoresTheDefaultWithoutToggled) {
    bypass.setValue(true);
    platform->alt = true;
    click(*button);
    EXPECT_FALSE(bypass.getValue());
    EXPECT_EQ(toggles, 0);
    EXPECT_EQ(undo, (std::vector<std::string>{"Bypass: Off"}));
    click(*button);
    EXPECT_EQ(undo.size(), 1u) << "already at the default: nothing to announce";
}

TEST_F(OnOffButtonTest, AnAutomationChangeRepaintsAndAnnouncesNothing) {
    frame().paint(true);
    bypass.setValue(true);
    EXPECT_FALSE(frame().dirtyRects().empty());
    EXPECT_TRUE(undo.empty());
    EXPECT_EQ(toggles, 0);
}

TEST_F(OnOffButtonTest, ImageFollowsTheShownStateCaptionColourTheValue) {
    const String on = images.add("On", 30, 20, 0xFF00FF00u);
    const String off = images.add("Off", 30, 20, 0xFFFF0000u);
    const String onPressed = images.add("OnPressed", 30, 20, 0xFF00AA00u);
    const String disabled = images.add("Disabled", 30, 20, 0xFF555555u);
    const String disabledOff = images.add("DisabledOff", 30, 20, 0xFF333333u);
    UI::setOwnProperty<String>(*button, "On Bits", on);
    UI::setOwnProperty<String>(*button, "Off Bits", off);
    UI::setOwnProperty<String>(*button, "On Bits Pressed", onPressed);
    EXPECT_EQ(drawnImage(), off);
    bypass.setValue(true);
    EXPECT_EQ(drawnImage(), on);
    button->setPressed(true);
    EXPECT_EQ(drawnImage(), onPressed);
    button->setPressed(false);

    UI::setOwnProperty<bool>(*button, "Inverted", true);
    EXPECT_EQ(drawnImage(), off) << "inverted: the off image while the parameter is on";
    UI::setOwnProperty<checked_value<unsigned int>>(*button, "Caption Color (On)",
                                                    checked_value<unsigned int>(0xFF0000FFu));
    button->setCaption("Bypass");
    DrawRecorder dc;
    drawAlone(*button, dc);
    const std::vector<DrawRecorder::Op> texts = dc.of(Kind::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].color, 0xFF0000FFu) << "the caption follows the parameter, not the inversion";
    UI::setOwnProperty<bool>(*button, "Inverted", false);

    UI::setOwnProperty<String>(*button, "Disabled Bits", disabled);
    button->setEnabled(false);
    EXPECT_EQ(drawnImage(), disabled);
    bypass.setValue(false);
    EXPECT_EQ(drawnImage(), disabled) << "no off variant: the disabled image";
    UI::setOwnProperty<String>(*button, "Disabled Bits (Off)", disabledOff);
    EXPECT_EQ(drawnImage(), disabledOff);
    EXPECT_EQ(button->ownAlpha(), 135);
}

TEST_F(OnOffButtonTest, ClickableAreaExtendsTheOffImage) {
    UI::setOwnProperty<String>(*button, "Off Bits", images.add("Off20", 20, 20, 0xFF000000u));
    UI::setOwnProperty<unsigned int>(*button, "Clickable Area Extension", 6u);
    EXPECT_EQ(button->width(), 26);
    EXPECT_EQ(button->height(), 26);
}

TEST_F(OnOffButtonTest, WithoutAParameterItTogglesItsOwn) {
    auto* plain = new UI::OnOffButton(frame(), nullptr, "Plain");
    plain->setGeometry(100, 20, 20, 20);
    EXPECT_FALSE(plain->isOn());
    click(*plain);
    EXPECT_TRUE(plain->isOn());
}

} // namespace
