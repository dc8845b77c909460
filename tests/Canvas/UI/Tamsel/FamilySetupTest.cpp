/*
 * Checks how the family plugs into the two places that make windows: the factory, which maps
 * layout type names to classes, and the creator sets, whose slots make standard widgets. One table
 * of names and classes drives the registration tests, both from name to class and back from a
 * window to its name. The slot tests call the family's set directly and compare it with the basic
 * set, and the last test looks at the mix a canvas holds after the family is installed. Types have
 * to be registered before a window can be created by name.
 */
#include "Canvas/UI/Widgets/WidgetFixture.h"

#include "Canvas/UI/Tamsel/FamilySetup.h"
#include "Canvas/UI/Tamsel/backgrounds/BackgroundTexture.h"
#include "Canvas/UI/Tamsel/backgrounds/Box.h"
#include "Canvas/UI/Tamsel/backgrounds/ControlBackground.h"
#include "Canvas/UI/Tamsel/backgrounds/GradientBackground.h"
#include "Canvas/UI/Tamsel/backgrounds/PopoverBackground.h"
#include "Canvas/UI/Tamsel/backgrounds/SimpleOverlay.h"
#include "Canvas/UI/Tamsel/backgrounds/XYMeterBackground.h"
#include "Canvas/UI/Tamsel/buttons/CheckBox.h"
#include "Canvas/UI/Tamsel/buttons/ExportFormatOnOffButton.h"
#include "Canvas/UI/Tamsel/buttons/GradientOnOffButton.h"
#include "Canvas/UI/Tamsel/buttons/GroupCheckBox.h"
#include "Canvas/UI/Tamsel/buttons/MouseOverButton.h"
#include "Canvas/UI/Tamsel/buttons/MouseOverOnOffButton.h"
#include "Canvas/UI/Tamsel/buttons/OnOffPushButton.h"
#include "Canvas/UI/Tamsel/buttons/PushButton.h"
#include "Canvas/UI/Tamsel/buttons/RadioButton.h"
#include "Canvas/UI/Tamsel/buttons/SmallOnOffButton.h"
#include "Canvas/UI/Tamsel/buttons/SmallPushButton.h"
#include "Canvas/UI/Tamsel/lists/ComboBox.h"
#include "Canvas/UI/Tamsel/lists/ListBox.h"
#include "Canvas/UI/Tamsel/panels/DialogButtonGroup.h"
#include "Canvas/UI/Tamsel/panels/FocusIndicator.h"
#include "Canvas/UI/Tamsel/panels/ProgressBar.h"
#include "Canvas/UI/Tamsel/panels/Tab.h"
#include "Canvas/UI/Tamsel/panels/TabView.h"
#include "Canvas/UI/Tamsel/panels/ToolTip.h"
#include "Canvas/UI/Tamsel/sliders/Slider.h"
#include "Canvas/UI/Tamsel/sliders/SliderGroup.h"
#include "Canvas/UI/Tamsel/sliders/SnapSlider.h"
#include "Canvas/UI/Tamsel/text/EditBox.h"
#include "Canvas/UI/Tamsel/text/Label.h"
#include "Canvas/UI/Tamsel/text/MultiText.h"
#include "Canvas/UI/Tamsel/text/OrlinScrubText.h"
#include "Canvas/UI/Tamsel/text/SearchEditBox.h"
#include "Canvas/UI/WidgetCreatorSet.h"
#include "Canvas/UI/Widgets/BasicWidgetCreators.h"
#include "Canvas/UI/Widgets/display/MultiText.h"
#include "Canvas/UI/Widgets/display/WindowStack.h"
#include "Canvas/UI/Widgets/popups/SimpleToolTip.h"
#include "Canvas/UI/Widgets/scrolling/Splitter.h"
#include "Canvas/UI/WindowFactory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace {

using UITest::FakeHostWindow;

// Gives the tests a canvas with the basic creators and no family yet, so a test that needs the
// family's types registers them or installs the family itself.
class FamilySetupTest : public WidgetTest::WidgetFixture {
protected:
    // The shared basic set is copied before it is initialised again, so the destructor can put
    // back what was there before the test.
    FamilySetupTest()
        : saved(UI::basicWidgetCreatorSet()) {
        UI::initBasicWidgetCreatorSet();
        // The canvas gets its own copy, so later changes to its slots leave the shared set as it
        // is.
        canvas->widgetCreators() = UI::basicWidgetCreatorSet();
    }
    ~FamilySetupTest() override { UI::basicWidgetCreatorSet() = saved; }

    UI::WindowFactory& factory() { return canvas->windowFactory(); }

    // A window of the type made in the main frame, or null.
    UI::Window* create(const char* typeName) {
        // An unknown type name gives null, so callers check the result before using it.
        return factory().create(typeName, frame(), nullptr, String("Made"));
    }

    const UI::WidgetCreatorSet saved;
};

// The layout types the family registers, with the class each makes.
struct FamilyType {
    const char* typeName;
    // Holds the exact class, to be compared with the typeid of the window that was made.
    std::type_index windowClass;
};
// A type added to the family's registration needs a row here, since one test compares the
// factory's names with this table as a whole. That test also fixes the count at 36 and the last
// two positions, and another derives its expected growth from the table's size.
const FamilyType kFamilyTypes[] = {
    {"Tamsel BackgroundTexture", typeid(UI::Tamsel::BackgroundTexture)},
    {"Tamsel Box", typeid(UI::Tamsel::Box)},
    {"Tamsel CheckBox", typeid(UI::Tamsel::CheckBox)},
    {"Tamsel Group CheckBox", typeid(UI::Tamsel::GroupCheckBox)},
    {"Tamsel ComboBox", typeid(UI::Tamsel::ComboBox)},
    {"Tamsel ControlBackground", typeid(UI::Tamsel::ControlBackground)},
    {"Tamsel DialogButtonGroup", typeid(UI::Tamsel::DialogButtonGroup)},
    {"Tamsel EditBox", typeid(UI::Tamsel::EditBox)},
    {"Tamsel ExportFormatOnOffButton", typeid(UI::Tamsel::ExportFormatOnOffButton)},
    {"Tamsel GradientBackground", typeid(UI::Tamsel::GradientBackground)},
    {"Tamsel GradientOnOffButton", typeid(UI::Tamsel::GradientOnOffButton)},
    {"Tamsel Label", typeid(UI::Tamsel::Label)},
    {"Tamsel LinkButton", typeid(UI::Tamsel::LinkButton)},
    {"Tamsel ListBox", typeid(UI::Tamsel::ListBox)},
    {"Tamsel MouseOverButton", typeid(UI::Tamsel::MouseOverButton)},
    {"Tamsel MultiText", typeid(UI::Tamsel::MultiText)},
    {"Tamsel MouseOverOnOffButton", typeid(UI::Tamsel::MouseOverOnOffButton)},
    {"Tamsel OnOffPushButton", typeid(UI::Tamsel::OnOffPushButton)},
    {"Tamsel PopoverBackground", typeid(UI::Tamsel::PopoverBackground)},
    {"Tamsel ProgressBar", typeid(UI::Tamsel::ProgressBar)},
    {"Tamsel PushButton", typeid(UI::Tamsel::PushButton)},
    {"Tamsel RadioButton", typeid(UI::Tamsel::RadioButton)},
    {"Tamsel SearchEditBox", typeid(UI::Tamsel::SearchEditBox)},
    {"Tamsel SimpleOverlay", typeid(UI::Tamsel::SimpleOverlay)},
    {"Tamsel Slider", typeid(UI::Tamsel::Slider)},
    {"Tamsel SnapSlider", typeid(UI::Tamsel::SnapSlider)},
    {"Tamsel SliderGroup", typeid(UI::Tamsel::SliderGroup)},
    {"Tamsel SmallOnOffButton", typeid(UI::Tamsel::SmallOnOffButton)},
    {"Tamsel SmallPushButton", typeid(UI::Tamsel::SmallPushButton)},
    {"Tamsel Tab", typeid(UI::Tamsel::Tab)},
    {"Tamsel TabView", typeid(UI::Tamsel::TabView)},
    {"Tamsel XYMeterBackground", typeid(UI::Tamsel::XYMeterBackground)},
    {"Window", typeid(UI::Window)},
    {"Window Stack", typeid(UI::WindowStack)},
    {"Orlin Scrub Text", typeid(UI::OrlinScrubText)},
    {"Tamsel MoreOnOffButton", typeid(UI::Tamsel::MoreOnOffButton)},
};

// Goes both ways for each row: the name makes a window, and that window is looked up again to get
// the name under which it would be written. The way back works because no class appears under two
// names in the table.
TEST_F(FamilySetupTest, EachTypeMakesItsClassAndTheClassIsWrittenUnderItsName) {
    UI::Tamsel::registerWindowTypes(factory());
    for (const FamilyType& type : kFamilyTypes) {
        UI::Window* window = create(type.typeName);
        ASSERT_NE(window, nullptr) << type.typeName;
        // Dereferencing the pointer gives the dynamic type, so a subclass of the expected class
        // would fail here where a dynamic_cast would let it pass.
        EXPECT_EQ(std::type_index(typeid(*window)), type.windowClass) << type.typeName;
        EXPECT_EQ(window->getName(), "Made");
        const checked_value<String> written = factory().typeName(window);
        ASSERT_TRUE(written.valid) << type.typeName;
        EXPECT_EQ(written.value, type.typeName);
    }
}

// Uses a factory of its own instead of the canvas's, so the comparison also shows that a new
// factory brings no types with it.
TEST(FamilyTypes, AFreshFactoryKnowsExactlyTheFamilysTypesInByteOrder) {
    UI::WindowFactory fresh;
    UI::Tamsel::registerWindowTypes(fresh);
    std::vector<std::string> expected;
    for (const FamilyType& type : kFamilyTypes)
        expected.emplace_back(type.typeName);
    // Only the expected names are sorted. The factory's are taken in the order it lists them, so
    // the comparison checks that order too.
    std::sort(expected.begin(), expected.end());
    const auto namesOf = [](const UI::WindowFactory& factory) {
        std::vector<std::string> names;
        for (const auto& entry : factory.names())
            names.push_back(entry.first.toStdString());
        return names;
    };
    const std::vector<std::string> names = namesOf(fresh);
    EXPECT_EQ(names, expected);
    // Stops the test before the fixed indexes below could run past the end.
    ASSERT_EQ(names.size(), 36u);
    EXPECT_EQ(names.front(), "Orlin Scrub Text");
    // 'O' sorts before 'T' and 'T' before 'W', so the 33 names starting with "Tamsel" fill
    // positions 1 to 33. "Window" comes before "Window Stack" because it is a prefix of it.
    EXPECT_EQ(names[34], "Window");
    EXPECT_EQ(names[35], "Window Stack");

    UI::Tamsel::registerWindowTypes(fresh);
    EXPECT_EQ(namesOf(fresh), names) << "registering again adds nothing";
}

// The size is read straight after creation, with no geometry set, so these are the values the
// constructors leave behind.
TEST_F(FamilySetupTest, ButtonTypesStartAtTheirOwnSizes) {
    UI::Tamsel::registerWindowTypes(factory());
    struct Case {
        const char* typeName;
        int width; // 0: any
        int height;
        bool heightLocked;
    };
    const Case cases[] = {
        {"Tamsel LinkButton", 20, 8, true},
        {"Tamsel SmallOnOffButton", 25, 25, false},
        {"Tamsel MoreOnOffButton", 0, 25, true},
    };
    for (const Case& c : cases) {
        UI::Window* window = create(c.typeName);
        ASSERT_NE(window, nullptr) << c.typeName;
        // A zero width in the table skips this check; the type's height and lock are still
        // compared.
        if (c.width != 0) {
            EXPECT_EQ(window->width(), c.width) << c.typeName;
        }
        EXPECT_EQ(window->height(), c.height) << c.typeName;
        EXPECT_EQ(window->heightLocked(), c.heightLocked) << c.typeName;
    }
}

// Shows that an earlier registration wins on both keys. The test ties the name "Window Stack" to
// the plain window class first, which blocks one family type by its name and another by its class.
TEST_F(FamilySetupTest, RegisteringTwiceAddsNothingAndAnEarlierNameKeepsItsCreator) {
    int earlierMade = 0;
    ASSERT_TRUE(factory().registerCreator(
        "Window Stack",
        [&earlierMade](UI::Frame& f, UI::Window* parent, const String& name) -> UI::Window* {
            ++earlierMade;
            return new UI::Window(f, parent, name);
        },
        typeid(UI::Window)));
    // Taken after the earlier registration, so "Window Stack" is already part of the count.
    const std::size_t before = factory().names().size();

    UI::Tamsel::registerWindowTypes(factory());
    const std::size_t once = factory().names().size();
    UI::Tamsel::registerWindowTypes(factory());
    EXPECT_EQ(factory().names().size(), once);

    // "Window Stack" was known; "Window" is refused as its class already
    // carries the earlier name; every other type is new.
    EXPECT_EQ(once, before + std::size(kFamilyTypes) - 2);
    EXPECT_FALSE(factory().isRegistered("Window"));
    // Nothing has called the creator until now: registering just stores it. A count of 1 therefore
    // means that this call reached the earlier creator.
    create("Window Stack");
    EXPECT_EQ(earlierMade, 1);
}

// The result says whether the name can be used afterwards, not whether something was added. That
// is why the repeated call with the same name and class still gives true.
TEST_F(FamilySetupTest, OneTypeReportsWhetherTheFactoryKnowsItAfterwards) {
    EXPECT_TRUE(UI::Tamsel::registerWindowType<UI::WindowStack>(factory(), "Window Stack"));
    EXPECT_TRUE(UI::Tamsel::registerWindowType<UI::WindowStack>(factory(), "Window Stack"))
        << "known already";
    // A class carries one name in the factory. A second name for it is refused and stays unknown,
    // because the way back from a window to its type name would otherwise be ambiguous.
    EXPECT_FALSE(UI::Tamsel::registerWindowType<UI::WindowStack>(factory(), "Pages")) << "class has a name";
    EXPECT_FALSE(factory().isRegistered("Pages"));
}

// The altered names differ in case, by a trailing space or by a missing space. None of them is
// folded or trimmed into a match, so creating by them gives null.
TEST_F(FamilySetupTest, TypeNamesMatchExactly) {
    UI::Tamsel::registerWindowTypes(factory());
    for (const char* altered : {"tamsel label", "TAMSEL LABEL", "Tamsel Label ", "TamselLabel", "window"}) {
        EXPECT_FALSE(factory().isRegistered(altered)) << altered;
        EXPECT_EQ(create(altered), nullptr) << altered;
    }
}

// Calls the slots of the family's set directly, so the result doesn't depend on what a canvas has
// installed. Slots are tested for a creator before they are called.
TEST_F(FamilySetupTest, TheFamilyFillsTheFocusIndicatorToolTipAndSplitterSlots) {
    const UI::WidgetCreatorSet& family = UI::Tamsel::widgetCreatorSet();
    ASSERT_TRUE(family.focusIndicator);
    ASSERT_TRUE(family.toolTip);
    ASSERT_TRUE(family.splitter);
    ASSERT_TRUE(family.pushButton);
    ASSERT_TRUE(family.checkBox);
    // This slot is expected to stay empty.
    EXPECT_FALSE(family.reserved);

    UI::FocusIndicator* indicator = family.focusIndicator(frame(), nullptr);
    EXPECT_NE(dynamic_cast<UI::Tamsel::FocusIndicator*>(indicator), nullptr);
    UI::Window* tip = family.toolTip(frame());
    EXPECT_NE(dynamic_cast<UI::Tamsel::ToolTip*>(tip), nullptr);
    EXPECT_EQ(tip->parent(), nullptr);
    auto* parent = new UI::Window(frame(), nullptr, "Parent");
    auto* splitter = dynamic_cast<UI::Splitter*>(family.splitter(frame(), parent, "Split", 1, true));
    ASSERT_NE(splitter, nullptr);
    EXPECT_EQ(splitter->parent(), parent);
    // The last text passed in goes unused: the caption is "Reset" and no label window is made.
    auto* button = dynamic_cast<UI::Tamsel::PushButton*>(
        family.pushButton(frame(), parent, "Reset", "Reset", "Ignored"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->style, UI::Tamsel::PushButton::Light);
    EXPECT_EQ(button->captionText(), String("Reset"));
    EXPECT_EQ(button->labelWindow(), nullptr);
    auto* box = dynamic_cast<UI::Tamsel::CheckBox*>(family.checkBox(frame(), parent, "Box", "Label"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->label()->text(), String("Label"));
    // Both flags have to be off for a check box made through the slot.
    EXPECT_FALSE(box->inverted || box->pulseLabel);
}

// Both sets make a UI::Splitter; only what it draws tells the family's plain
// white bar from the basic set's grey one.
TEST_F(FamilySetupTest, TheFamilysSplitterIsThePlainWhiteBar) {
    struct Case {
        const char* set;
        // Refers to the live sets instead of copying them. The basic one was filled by the
        // fixture's constructor.
        const UI::WidgetCreatorSet& creators;
        std::uint32_t fill;
    };
    const Case cases[] = {
        {"family", UI::Tamsel::widgetCreatorSet(), 0xFFFFFFFFu},
        {"basic", UI::basicWidgetCreatorSet(), 0xFFA0A0A0u},
    };
    auto* parent = new UI::Window(frame(), nullptr, "Parent");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        UI::Window* splitter = c.creators.splitter(frame(), parent, "Split", 0, false);
        ASSERT_NE(dynamic_cast<UI::Splitter*>(splitter), nullptr);
        // A size of 3 by 40 gives the fill a known extent. Rectangles here are written left,
        // right, top, bottom with inclusive edges, so the expected one runs from 0 to 2 across and
        // from 0 to 39 down.
        splitter->setGeometry(0, 0, 3, 40);
        WidgetTest::DrawRecorder drawn;
        drawAlone(*splitter, drawn);
        const std::vector<WidgetTest::DrawRecorder::Op> fills =
            drawn.of(WidgetTest::DrawRecorder::Kind::Rect);
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_EQ(fills[0].rect, UI::Rect(0, 2, 0, 39));
        EXPECT_EQ(fills[0].color, c.fill);
        delete splitter;
    }
}

// Installing changes some slots of the canvas and leaves others: the focus indicator becomes the
// family's, the tool tip stays basic and the edit-box slot stays empty. The types are registered
// in the canvas's factory in the same step.
TEST_F(FamilySetupTest, SwitchingOnGivesNewFramesTheFamilysIndicatorAndLeavesTheOtherSlots) {
    UI::Tamsel::installOnCanvas(*canvas);

    // The frame is opened after the family was installed, so its indicator is made with the
    // canvas's changed slots.
    FakeHostWindow second(*canvas, "Second");
    second.open();
    ASSERT_NE(second.frame(), nullptr);
    EXPECT_NE(dynamic_cast<UI::Tamsel::FocusIndicator*>(second.frame()->focusIndicator()), nullptr);

    // This is the canvas's own set, in contrast to the family's set that the last check reads.
    const UI::WidgetCreatorSet& own = canvas->widgetCreators();
    UI::Window* tip = own.toolTip(frame());
    EXPECT_NE(dynamic_cast<UI::SimpleToolTip*>(tip), nullptr) << "the tool-tip slot keeps the basic creator";
    EXPECT_FALSE(own.editBox);
    EXPECT_TRUE(factory().isRegistered("Tamsel Label"));
    EXPECT_TRUE(UI::Tamsel::widgetCreatorSet().toolTip) << "the family's set is only read";
}

} // namespace
