/*
 * Drives a WindowMaker inside a fake host window, against a window factory that each test fills
 * itself. A test that needs types registers them before it calls openMaker(), then acts through
 * clicks, the combo box, a committed name or the design aid's selection and signals. Results are
 * read back from the maker's example items, its parent text and the enabled state of its controls.
 * The later tests follow one creation from the name through the wait for a placement to the reset,
 * and then check the layout at the opening size.
 */
#include "DesignToolFixture.h"
#include "ShownLayout.h"

#include "Canvas/UI/Design/ExampleWindowItem.h"
#include "Canvas/UI/Design/WindowMaker.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Widgets/buttons/SimplePushButton.h"
#include "Canvas/UI/Widgets/display/Text.h"
#include "Canvas/UI/Widgets/lists/ComboBox.h"
#include "Canvas/UI/Widgets/scrolling/ScrollView.h"
#include "Canvas/UI/Widgets/values/Edit.h"
#include "Canvas/UI/WindowFactory.h"

#include <gtest/gtest.h>

#include <string>
#include <typeindex>
#include <vector>

namespace {

using UI::ExampleWindowItem;
using UI::WindowMaker;

// One window class per registered name, made at the size the test asks.
template <int N>
class SizedWindow : public UI::Window {
public:
    SizedWindow(UI::Frame& frame, UI::Window* parent, const String& name, int width, int height)
        : UI::Window(frame, parent, name) {
        setSize(width, height);
    }
};

class WindowMakerTest : public DesignTest::DesignToolFixture {
protected:
    // Each name in a test needs its own N, because typeid then gives the factory a different
    // type_index for each. The size is no part of the type: it travels in the lambda's captures.
    template <int N>
    void registerType(const char* typeName, int width = 40, int height = 12) {
        canvas->windowFactory().registerCreator(
            typeName,
            [width, height](UI::Frame& frame, UI::Window* parent, const String& name) -> UI::Window* {
                return new SizedWindow<N>(frame, parent, name, width, height);
            },
            std::type_index(typeid(SizedWindow<N>)));
    }
    // Registers a name whose creator returns null, so the type can be listed but has no example to
    // show. ExampleWindowItem only lends a type_index that no SizedWindow shares.
    void registerNothingMaker(const char* typeName) {
        canvas->windowFactory().registerCreator(
            typeName, [](UI::Frame&, UI::Window*, const String&) -> UI::Window* { return nullptr; },
            std::type_index(typeid(ExampleWindowItem)));
    }

    // The fake host is made before the maker, which is built in the tool frame. The height of 300
    // is twice the opening height, so tests about the default size must set the geometry again.
    WindowMaker& openMaker() {
        toolHost = std::make_unique<UITest::FakeHostWindow>(*canvas, "Window Maker Host Window",
                                                            UI::Rect(0, 299, 0, 299));
        maker = new WindowMaker(toolFrame(), aid.get());
        maker->setGeometry(0, 0, 300, 300);
        return *maker;
    }

    std::vector<std::string> itemTypes() const {
        std::vector<std::string> types;
        for (const ExampleWindowItem* item : maker->examples())
            types.push_back(item->windowType().toStdString());
        return types;
    }
    // Has the same order as itemTypes(), so comparing the whole vector also proves that no second
    // item stays highlighted.
    std::vector<bool> highlights() const {
        std::vector<bool> on;
        for (const ExampleWindowItem* item : maker->examples())
            on.push_back(item->isSelected());
        return on;
    }
    // Goes through the accessible value, which the maker takes as a committed name.
    void commitName(const char* name) { maker->nameEdit().setAccessibleValueFromText(name); }

    WindowMaker* maker = nullptr;
};

// The names are registered out of order and differ in case: 'S' (0x53) sorts before 'b' (0x62),
// and 'b' before 's' (0x73).
TEST_F(WindowMakerTest, ListsTheFactoryTypesInByteOrderWithTheFirstChosen) {
    registerType<1>("slider");
    registerType<2>("Slider");
    registerType<3>("button");
    openMaker();

    EXPECT_EQ(itemTypes(), (std::vector<std::string>{"Slider", "button", "slider"}));
    ASSERT_EQ(maker->typeCombo().itemCount(), 3u);
    EXPECT_EQ(maker->typeCombo().itemText(1), String("button"));
    EXPECT_EQ(maker->typeCombo().selectedText(), String("Slider"));
    EXPECT_EQ(maker->chosenType(), String("Slider"));
    EXPECT_EQ(highlights(), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(maker->examples()[1]->getName(), String("Example Item button"));
    // Rect takes left, right, top, bottom with inclusive edges: 10 to 289 is 280 pixels, which
    // leaves 10 on either side of the 300.
    EXPECT_EQ(maker->examplesView().rect(), UI::Rect(10, 289, 105, 289));

    EXPECT_EQ(toolHost->createdTitle, String("Window Maker"));
    // 250 to 549 is 300 pixels and 325 to 474 is 150, the same as the minimum size below.
    EXPECT_EQ(toolHost->createdRect, UI::Rect(250, 549, 325, 474));
    EXPECT_EQ(toolHost->minimumWidth.valueOr(0), 300);
    EXPECT_EQ(toolHost->minimumHeight.valueOr(0), 150);
    EXPECT_TRUE(toolFrame().isDesignExcluded());
    EXPECT_EQ(toolFrame().backgroundColor().valueOr(0), WindowMaker::kBackgroundColor);
    EXPECT_EQ(toolFrame().focusOrder(),
              (std::vector<UI::Window*>{&maker->typeCombo(), &maker->nameEdit(), &maker->createButton()}));
}

TEST_F(WindowMakerTest, ItemAndComboChooseTheSameType) {
    registerType<1>("A");
    registerType<2>("B");
    registerType<3>("C");
    openMaker();

    clickTool(*maker->examples()[2]);
    EXPECT_EQ(maker->chosenType(), String("C"));
    EXPECT_EQ(maker->typeCombo().selectedText(), String("C"));
    EXPECT_EQ(highlights(), (std::vector<bool>{false, false, true}));

    // Index 1 is "B" in the sorted list; the highlight has to move although no item was clicked.
    maker->typeCombo().chooseItem(1);
    EXPECT_EQ(maker->chosenType(), String("B"));
    EXPECT_EQ(highlights(), (std::vector<bool>{false, true, false}));
}

TEST_F(WindowMakerTest, ExamplesAreShownSmallAndUnmakeableTypesByNameOnly) {
    struct Case {
        const char* type;
        int exampleWidth, exampleHeight; // 0: the factory makes nothing
        int shownWidth, shownHeight;
        int itemHeight;
    };
    // Width and height are limited separately, to 100 and 25, with no common scale: 150 x 40
    // becomes 100 x 25. The row is the shown height plus 10, but at least 20: 25 + 10 = 35, while
    // 8 + 10 = 18 gives 20.
    const Case cases[] = {
        {"a big", 150, 40, 100, 25, 35},
        {"b small", 30, 8, 30, 8, 20},
        {"c tall", 60, 25, 60, 25, 35},
        {"d none", 0, 0, 0, 0, 20},
    };
    registerType<1>("a big", 150, 40);
    registerType<2>("b small", 30, 8);
    registerType<3>("c tall", 60, 25);
    registerNothingMaker("d none");
    openMaker();

    // The loop pairs examples and cases by index, which works because the type names are already
    // in byte order.
    ASSERT_EQ(maker->examples().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const ExampleWindowItem& item = *maker->examples()[i];
        EXPECT_EQ(item.height(), c.itemHeight) << c.type;
        EXPECT_EQ(item.typeText().text(), String(c.type));
        EXPECT_EQ(item.typeText().rect().left, 5) << c.type;
        EXPECT_EQ(item.typeText().rect().top, (c.itemHeight - item.typeText().height()) / 2) << c.type;
        if (!c.exampleWidth) {
            EXPECT_EQ(item.example(), nullptr) << c.type;
            continue;
        }
        ASSERT_NE(item.example(), nullptr) << c.type;
        const UI::Window& example = *item.example();
        EXPECT_EQ(example.getName(), String("Example Window"));
        EXPECT_EQ(example.width(), c.shownWidth) << c.type;
        EXPECT_EQ(example.height(), c.shownHeight) << c.type;
        // Right-aligned with a 5-pixel margin.
        EXPECT_EQ(example.rect().left, item.width() - c.shownWidth - 5) << c.type;
        // The top margin is fixed, not centred: the 8-pixel example in its 20-pixel row has 5
        // pixels above and 7 below.
        EXPECT_EQ(example.rect().top, 5) << c.type;
    }
}

TEST_F(WindowMakerTest, ItemsFillWhiteOrGreyByChoice) {
    registerType<1>("A");
    registerType<2>("B");
    openMaker();
    for (ExampleWindowItem* item : maker->examples()) {
        WidgetTest::DrawRecorder recorder;
        drawAlone(*item, recorder);
        // front() needs at least one drawing operation. The background must come first, or it
        // would cover the text and the example.
        ASSERT_FALSE(recorder.ops.empty());
        EXPECT_EQ(recorder.ops.front().color, item->isSelected() ? ExampleWindowItem::kSelectedColor
                                                                 : ExampleWindowItem::kBackgroundColor);
    }
}

TEST_F(WindowMakerTest, ParentTextFollowsTheDesignSelection) {
    registerType<1>("A");
    openMaker();
    // The "%2" must come through unchanged when the name is put into the parent text.
    UI::Window* first = window("Panel %2");
    UI::Window* second = window("Other");

    struct Case {
        std::vector<UI::Window*> selection;
        const char* text;
        UI::Window* parent;
    };
    const Case cases[] = {
        {{}, "No parent (select a window to use it as a parent)", nullptr},
        {{first}, "Parent: Panel %2", first},
        {{first, second}, "No parent (select one window to use it as a parent)", nullptr},
    };
    // The cases share one maker, so the last one also shows that a second selected window takes
    // the parent away again.
    for (const Case& c : cases) {
        aid->setSelection(c.selection);
        EXPECT_EQ(maker->parentText().text(), String(c.text));
        EXPECT_EQ(maker->newParent(), c.parent);
    }

    // A parent deleted before "Create" is forgotten.
    aid->setSelection({second});
    delete second;
    EXPECT_EQ(maker->newParent(), nullptr);
}

TEST_F(WindowMakerTest, OnlyACommittedNameEnablesCreate) {
    registerType<1>("A");
    openMaker();
    EXPECT_FALSE(maker->createButton().isEnabled());
    // Committing an empty name is not enough, neither at first nor after a valid one.
    commitName("");
    EXPECT_FALSE(maker->createButton().isEnabled());
    commitName("Knob");
    EXPECT_TRUE(maker->createButton().isEnabled());
    commitName("");
    EXPECT_FALSE(maker->createButton().isEnabled());
}

TEST_F(WindowMakerTest, WithoutRegisteredTypesNothingCanBeCreated) {
    openMaker();
    EXPECT_EQ(maker->parentText().text(), String("No window factory classes have been registered."));
    EXPECT_EQ(
        maker->parentText().toolTipText(),
        String("To create windows dynamically, you must register their classes with the window factory.\n"
               "See Canvas/UI/WindowFactoryRegistration for an example of how to do this."));
    EXPECT_FALSE(maker->nameEdit().isEnabled());
    EXPECT_FALSE(maker->createButton().isEnabled());
    EXPECT_TRUE(maker->examples().empty());
}

TEST_F(WindowMakerTest, CreateWaitsForThePlacementAndThenStartsOver) {
    registerType<1>("Knob %1");
    openMaker();
    // Create needs a live design frame; without one the click would change nothing, as the next
    // test shows.
    aid->setLiveDesignFrame(&designedFrame());
    commitName("Gain %2");

    // An unrelated design change leaves the idle maker alone.
    aid->designChanged.emit();
    EXPECT_EQ(maker->nameEdit().getText(), String("Gain %2"));

    clickTool(maker->createButton());
    EXPECT_EQ(maker->parentText().text(), String("Click to place the new Knob %1 'Gain %2'"));
    EXPECT_FALSE(maker->typeCombo().isEnabled());
    EXPECT_FALSE(maker->nameEdit().isEnabled());
    EXPECT_FALSE(maker->createButton().isEnabled());

    // Stands in for the placement. The same signal left the name alone while the maker was idle;
    // now it ends the wait, clears the name and keeps the chosen type.
    aid->designChanged.emit();
    EXPECT_TRUE(maker->typeCombo().isEnabled());
    EXPECT_TRUE(maker->nameEdit().isEnabled());
    EXPECT_EQ(maker->nameEdit().getText(), String(""));
    EXPECT_FALSE(maker->createButton().isEnabled());
    EXPECT_EQ(maker->chosenType(), String("Knob %1"));
}

TEST_F(WindowMakerTest, CreateDoesNothingWithoutAFrameToPlaceInto) {
    registerType<1>("A");
    openMaker();
    commitName("New");
    clickTool(maker->createButton());
    // The maker does not start waiting: the controls stay enabled and the name stays committed.
    EXPECT_TRUE(maker->nameEdit().isEnabled());
    EXPECT_TRUE(maker->createButton().isEnabled());
    EXPECT_EQ(maker->parentText().text(), String("No parent (select a window to use it as a parent)"));
}

// At the size it opens at, what the maker shows neither overlaps nor runs
// past its edges, and its texts are whole; so are the examples' rows.
TEST_F(WindowMakerTest, AtItsDefaultSizeNothingShownMeetsAnotherOrIsCut) {
    registerType<1>("Knob");
    // Larger than the 100 x 25 an example may take, so a shrunken example is checked too.
    registerType<2>("Wide Meter", 160, 40);
    WindowMaker& tool = openMaker();
    tool.setGeometry(0, 0, 300, 150);
    DesignTest::expectSoundLayout(tool, 300, 150);
    // The check above counts the scroll view as one control and does not look inside it, so the
    // rows are checked here, each against its own frame rectangle.
    for (ExampleWindowItem* item : tool.examples()) {
        SCOPED_TRACE(item->windowType().toStdString());
        std::vector<UI::Window*> inside;
        for (UI::Window* child : item->childList())
            DesignTest::collectShown(*child, inside);
        DesignTest::expectSoundLayout(inside, item->frameRect());
    }
}

} // namespace
