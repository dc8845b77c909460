/*
 * Exercises a button that switches a boolean parameter, from the click through the undo text to
 * the picture drawn. The base fixture ties one button to a recording parameter, counts toggled
 * signals and collects undo texts. A second fixture adds a pulse image and a timer, moves the
 * clock in small ticks and reads the overlay's alpha from the recorded drawing. The button
 * registers with its timer while the parameter is on, so lifetime matters in both directions:
 * tests delete the button first and the timer first. Further tests cover stretchable images and a
 * button with no parameter.
 */
#include "ArchiveImages.h"
#include "RecordingParams.h"
#include "WidgetFixture.h"

#include "Canvas/UI/Widgets/buttons/OnOffButton.h"
#include "Canvas/UI/Widgets/common/PulseOverlayTimer.h"
#include "Canvas/UI/Widgets/common/StretchableBits.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"

#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/Native/png/Image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using WidgetTest::DrawRecorder;
using Kind = WidgetTest::DrawRecorder::Kind;

// The button starts off, at columns 20 to 49 and rows 20 to 39, with "Bypass" as its undo prefix.
class OnOffButtonTest : public WidgetTest::WidgetFixture {
protected:
    // The prefix is set here so that the tests see undo texts such as "Bypass: On" without further
    // setup.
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

    // Archive pictures for the tests; add returns the name that goes into the image properties.
    WidgetTest::ArchiveImages images{home.root()};
    WidgetTest::RecordingBoolParam bypass{false};
    UI::OnOffButton* button = nullptr;
    // Counts toggled signals, which stay apart from undo texts: a click with alt gives the second
    // without the first.
    int toggles = 0;
    std::vector<std::string> undo;
};

// The log is compared after the first click only, as later edits would add to it. The undo texts
// carry the new value, so two clicks give On and then Off.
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

// The point 150, 90 is outside the button. The value changes on a release over the button, so
// letting go elsewhere cancels the click.
TEST_F(OnOffButtonTest, AReleaseOutsideDoesNothing) {
    press(*button);
    releaseAt(UI::Point{150, 90});
    EXPECT_FALSE(bypass.getValue());
    EXPECT_EQ(toggles, 0);
    EXPECT_TRUE(undo.empty());
}

// The parameter was built with false as its default. The first click goes back from true to false
// and announces it. The modifier stays down for the second click, which finds nothing to change.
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
    // Painting first empties the dirty region, so what is dirty afterwards comes from the
    // parameter change.
    frame().paint(true);
    bypass.setValue(true);
    EXPECT_FALSE(frame().dirtyRects().empty());
    EXPECT_TRUE(undo.empty());
    EXPECT_EQ(toggles, 0);
}

// Walks one button through its states, each step building on the last, so the order matters.
// Images follow the state shown, after inversion, while the caption colour follows the parameter
// itself.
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

    // The parameter is still on here, so inverting must bring up the off image.
    UI::setOwnProperty<bool>(*button, "Inverted", true);
    EXPECT_EQ(drawnImage(), off) << "inverted: the off image while the parameter is on";
    UI::setOwnProperty<checked_value<unsigned int>>(*button, "Caption Color (On)",
                                                    checked_value<unsigned int>(0xFF0000FFu));
    button->setCaption("Bypass");
    DrawRecorder dc;
    drawAlone(*button, dc);
    const std::vector<DrawRecorder::Op> texts = dc.of(Kind::Text);
    // Makes sure there is a text before its colour is read.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].color, 0xFF0000FFu) << "the caption follows the parameter, not the inversion";
    UI::setOwnProperty<bool>(*button, "Inverted", false);

    UI::setOwnProperty<String>(*button, "Disabled Bits", disabled);
    button->setEnabled(false);
    EXPECT_EQ(drawnImage(), disabled);
    // Changes the value while the button is disabled; the picture has to keep up with that once an
    // off variant exists.
    bypass.setValue(false);
    EXPECT_EQ(drawnImage(), disabled) << "no off variant: the disabled image";
    UI::setOwnProperty<String>(*button, "Disabled Bits (Off)", disabledOff);
    EXPECT_EQ(drawnImage(), disabledOff);
    // The alpha of a disabled button when no test step has set one.
    EXPECT_EQ(button->ownAlpha(), 135);
}

// The button takes the size of its off image plus the extension in each direction: 20 + 6 gives
// 26, in place of the 30 by 20 from the fixture.
TEST_F(OnOffButtonTest, ClickableAreaExtendsTheOffImage) {
    UI::setOwnProperty<String>(*button, "Off Bits", images.add("Off20", 20, 20, 0xFF000000u));
    UI::setOwnProperty<unsigned int>(*button, "Clickable Area Extension", 6u);
    EXPECT_EQ(button->width(), 26);
    EXPECT_EQ(button->height(), 26);
}

// Registration follows the value, whoever changes it. Phase 1 means lit and 0 means stopped, so
// the phase shows whether the timer still runs for a client.
TEST_F(OnOffButtonTest, ThePulseTimerHasTheButtonWhileTheParameterIsOn) {
    auto* timer = new UI::PulseOverlayTimer(frame(), nullptr, "Pulse");
    button->setPulseTimer(timer);
    EXPECT_FALSE(timer->hasClient(button)) << "off";
    bypass.setValue(true);
    EXPECT_TRUE(timer->hasClient(button)) << "an outside change counts too";
    EXPECT_TRUE(button->isPulseRegistered());
    EXPECT_EQ(timer->phase(), 1) << "an on/off button starts the pulse lit";
    click(*button);
    EXPECT_FALSE(timer->hasClient(button));
    EXPECT_EQ(timer->phase(), 0) << "the last client stops the pulse";
    click(*button);
    ASSERT_TRUE(timer->hasClient(button));
    // Deleted while registered: a button that stayed on the list would leave the timer with a
    // dangling pointer. The timer is still alive, so its phase can be checked.
    delete button;
    button = nullptr;
    EXPECT_EQ(timer->phase(), 0) << "a button leaves the timer when it dies";
    delete timer;
}

// Covers the opposite lifetime, a timer that dies before its button, and the change from one timer
// to another.
TEST_F(OnOffButtonTest, ATimerAttachedWhileOnTakesTheButtonAndOneThatDiesIsForgotten) {
    bypass.setValue(true);
    auto* first = new UI::PulseOverlayTimer(frame(), nullptr, "First Pulse");
    auto* second = new UI::PulseOverlayTimer(frame(), nullptr, "Second Pulse");
    button->setPulseTimer(first);
    EXPECT_TRUE(first->hasClient(button));
    // The button has to leave the old timer before it joins the new one, or it would be a client
    // of both.
    button->setPulseTimer(second);
    EXPECT_FALSE(first->hasClient(button));
    EXPECT_TRUE(second->hasClient(button));

    delete second;
    EXPECT_EQ(button->pulseTimer(), nullptr);
    EXPECT_FALSE(button->isPulseRegistered());
    // Off and on again would register the button anew. Together with the draw this shows that
    // nothing still reaches for the deleted timer.
    bypass.setValue(false);
    bypass.setValue(true);
    DrawRecorder dc;
    drawAlone(*button, dc);
    delete first;
    EXPECT_EQ(button->pulseTimer(), nullptr);
}

// Uses the base fixture's button, which exists before the members below are initialised.
class OnOffButtonPulseTest : public OnOffButtonTest {
protected:
    // Null as the third argument means no pressed pulse image, which is why the pulse does not
    // fade out completely in the dark phase.
    OnOffButtonPulseTest() {
        UI::setOwnProperty<String>(*button, "On Bits", images.add("PulseBase", 30, 20, 0xFF00FF00u));
        button->setPulseImages(UI::Image::create(pulse), UI::Point{4, 5}, nullptr, UI::Point{4, 6});
        button->setPulseTimer(timer);
    }
    // The button goes first, while the timer it may be registered with is still there to leave.
    ~OnOffButtonPulseTest() override {
        delete button;
        button = nullptr;
        delete timer;
    }

    // The clock moves on by ms, the frame ticking every 50 ms as the canvas
    // would.
    void pulseFor(std::int64_t ms) {
        for (std::int64_t done = 0; done < ms; done += 50)
            advance(std::min<std::int64_t>(50, ms - done));
    }

    // The pulse image drawn over the button, if any.
    std::optional<DrawRecorder::Op> drawnPulse() {
        DrawRecorder dc;
        drawAlone(*button, dc);
        for (const DrawRecorder::Op& op : dc.of(Kind::Image))
            if (op.text == pulse || op.text == pressedPulse)
                return op;
        return std::nullopt;
    }

    const String pulse = images.add("Pulse", 10, 6, 0xFFFFFFFFu);
    const String pressedPulse = images.add("PulsePressed", 10, 6, 0xFFEEEEEEu);
    // Made by the member initialiser, so it is ready when the constructor body attaches it.
    UI::PulseOverlayTimer* timer = new UI::PulseOverlayTimer(frame(), nullptr, "Pulse");
};

// The pulse image follows the timer's alpha over the button's own: held
// lit, fading, held dark (where a button without a pressed pulse image
// keeps 95).
TEST_F(OnOffButtonPulseTest, ThePulseImageFollowsTheTimer) {
    EXPECT_FALSE(drawnPulse()) << "off: no pulse";
    bypass.setValue(true);
    // Each wait counts from the step before, so the pulse is looked at 0, 750, 1000, 1600 and 1750
    // ms after the start: lit, halfway down, dark, still dark, halfway up.
    struct Step {
        std::int64_t after;
        int alpha;
    };
    const Step steps[] = {{0, 255}, {750, 128}, {250, 95}, {600, 95}, {150, 128}};
    for (const Step& step : steps) {
        pulseFor(step.after);
        SCOPED_TRACE(step.alpha);
        const std::optional<DrawRecorder::Op> drawn = drawnPulse();
        ASSERT_TRUE(drawn);
        EXPECT_EQ(drawn->text, pulse);
        EXPECT_EQ(drawn->point, (UI::Point{4, 5}));
        EXPECT_EQ(drawn->alpha, step.alpha);
    }

    // The pulse's alpha and the button's own are combined as sum minus 255, with 0 as the floor:
    // 95 + 200 - 255 gives 40, while 95 + 100 - 255 would be -60 and ends at 0.
    button->setAlphaProperty(200);
    pulseFor(1500); // held dark again
    std::optional<DrawRecorder::Op> faded = drawnPulse();
    ASSERT_TRUE(faded);
    EXPECT_EQ(faded->alpha, 95 + 200 - 255) << "over the button's own alpha";
    button->setAlphaProperty(100);
    faded = drawnPulse();
    ASSERT_TRUE(faded);
    EXPECT_EQ(faded->alpha, 0);

    bypass.setValue(false);
    EXPECT_FALSE(drawnPulse());
}

// A pressed image of its own changes two things: the dark phase goes down to 0 instead of 95, and
// pressing swaps both the image and its position, from 4, 5 to 4, 6.
TEST_F(OnOffButtonPulseTest, APressedPulseImageShowsWhilePressedAndLetsThePulseFadeOut) {
    button->setPulseImages(UI::Image::create(pulse), UI::Point{4, 5}, UI::Image::create(pressedPulse),
                           UI::Point{4, 6});
    bypass.setValue(true);
    pulseFor(1100); // held dark
    std::optional<DrawRecorder::Op> drawn = drawnPulse();
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->text, pulse);
    // Even at alpha 0 the pulse is still recorded as drawn; only its alpha says that it cannot be
    // seen.
    EXPECT_EQ(drawn->alpha, 0);
    button->setPressed(true);
    drawn = drawnPulse();
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->text, pressedPulse);
    EXPECT_EQ(drawn->point, (UI::Point{4, 6}));
    pulseFor(1000); // lit again
    drawn = drawnPulse();
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->alpha, 255);
}

// The parameter stays on throughout, so it is the missing timer alone that takes the overlay away.
TEST_F(OnOffButtonPulseTest, NoTimerNoPulse) {
    bypass.setValue(true);
    ASSERT_TRUE(drawnPulse());
    button->setPulseTimer(nullptr);
    EXPECT_FALSE(timer->hasClient(button));
    EXPECT_FALSE(drawnPulse());
}

// Stretchable images take the place of the state's image and are rendered
// at the button's size, again whenever it changes.
TEST_F(OnOffButtonTest, StretchableImagesFollowTheButtonsSize) {
    const String off = images.add("PlainOff", 30, 20, 0xFFFF0000u);
    UI::setOwnProperty<String>(*button, "Off Bits", off);
    // Returns a unique_ptr, so the button takes over the stretchable image that is passed in.
    const auto stretchable = [&](const char* stem, std::uint32_t color) {
        return std::make_unique<UI::StretchableBits>(images.add(stem, 8, 8, color), 2, 2, 2, 2);
    };
    button->setStretchableImages(stretchable("StretchOn", 0xFF00FF00u),
                                 stretchable("StretchOnDown", 0xFF00AA00u), nullptr, nullptr);
    // What is drawn: its name, size and the colour at its centre.
    struct Shown {
        String name;
        UI::Size size{0, 0};
        std::uint32_t centre = 0;
    };
    const auto shown = [&] {
        DrawRecorder dc;
        drawAlone(*button, dc);
        const std::vector<DrawRecorder::Op> found = dc.of(Kind::Image);
        const std::shared_ptr<UI::Image> image = button->currentImage();
        Shown result;
        // Leaves the default result, with an empty name and size 0 by 0, when there is nothing to
        // read a pixel from.
        if (found.empty() || !image || !image->bitmapForScale(1.0f))
            return result;
        result.name = found[0].text;
        result.size = found[0].size;
        result.centre = image->bitmapForScale(1.0f)->pixel(image->width() / 2, image->height() / 2);
        return result;
    };
    EXPECT_EQ(shown().name, off) << "no stretchable off image: the plain one";

    bypass.setValue(true);
    EXPECT_TRUE(shown().name.isEmpty()) << "the rendering, not an archive picture";
    EXPECT_EQ(shown().size, (UI::Size{30, 20})) << "rendered at the button's size";
    EXPECT_EQ(shown().centre, 0xFF00FF00u);
    // Only the size changes here; the earlier 30 by 20 rendering must not be used again.
    button->setSize(50, 24);
    EXPECT_EQ(shown().size, (UI::Size{50, 24}));
    button->setPressed(true);
    EXPECT_EQ(shown().size, (UI::Size{50, 24}));
    EXPECT_EQ(shown().centre, 0xFF00AA00u) << "the pressed one";
}

// The constructor's parameter argument may be left out. The button then keeps a value of its own,
// which starts off and toggles with a click like a connected one.
TEST_F(OnOffButtonTest, WithoutAParameterItTogglesItsOwn) {
    auto* plain = new UI::OnOffButton(frame(), nullptr, "Plain");
    plain->setGeometry(100, 20, 20, 20);
    EXPECT_FALSE(plain->isOn());
    click(*plain);
    EXPECT_TRUE(plain->isOn());
}

} // namespace
