/*
 * Checks how a module wrapper splits its area into header, controls and footer bands and lines up
 * the windows handed to it. Tests call makeWrapper, which loads the style sheet into the fixture's
 * canvas before building the wrapper, then hand over windows from piece and read back rectangles,
 * parents and lists. Expected numbers follow from the sheet's metrics: bands 40 high, padding 10,
 * spacing 10. Rectangles are inclusive, so a 300 wide wrapper ends at column 299. Other tests
 * change a property or the wrapper's size afterwards and expect the layout or colours to follow
 * without a further call.
 */
#include "ModuleWrapperSheet.h"
#include "WidgetFixture.h"

#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/display/Box.h"
#include "Canvas/UI/Widgets/display/ModuleWrapper.h"
#include "params/UI/CoordinateRange.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using CheckedColor = checked_value<unsigned int>;

// Records the tint hook's calls.
class TintLoggingWrapper : public UI::ModuleWrapper {
public:
    using ModuleWrapper::ModuleWrapper;
    // Holds the tints in call order, unset ones included, so a test can compare the whole
    // sequence.
    std::vector<CheckedColor> tints;

protected:
    // Replaces the base hook and does not call it, so the wrapper under test only logs a tint.
    void setTint(checked_value<std::uint32_t> tint) override { tints.push_back(tint); }
};

// Keeps the current wrapper in a member, so a test may ignore what makeWrapper returns and use the
// pointer directly.
class ModuleWrapperTest : public WidgetTest::WidgetFixture {
protected:
    // Loads the sheet first because the wrapper's properties come from it. Passing false suits two
    // cases: a test that wants no sheet at all, and one that has already loaded its own and must
    // not have it replaced.
    TintLoggingWrapper& makeWrapper(bool withSheet = true) {
        if (withSheet) {
            EXPECT_TRUE(WidgetTest::loadModuleWrapperSheet(*canvas));
        }
        wrapper = new TintLoggingWrapper(frame(), nullptr, "Wrapper");
        // Columns 0 to 299 and rows 0 to 199; the expected numbers in the tests below start from
        // this size.
        wrapper->setGeometry(0, 0, 300, 200);
        return *wrapper;
    }
    // The window starts as a child of the frame at 0, 0. Adding it to a band moves it under that
    // band's box, after which its rectangle is relative to the band.
    UI::Window* piece(int width, int height, const char* name = "Piece") {
        auto* window = new UI::Window(frame(), nullptr, name);
        window->setGeometry(0, 0, width, height);
        return window;
    }

    // Null until makeWrapper runs, so a test has to call that first.
    TintLoggingWrapper* wrapper = nullptr;
};

// Header and footer take their heights from the sheet and the controls band gets the rows between
// them: 200 - 40 - 40 leaves 120, rows 40 to 159.
TEST_F(ModuleWrapperTest, TheBandsTileTheWrapper) {
    makeWrapper();
    EXPECT_EQ(wrapper->headerBox().rect(), UI::Rect(0, 299, 0, 39));
    EXPECT_EQ(wrapper->controlsBox().rect(), UI::Rect(0, 299, 40, 159));
    EXPECT_EQ(wrapper->footerBox().rect(), UI::Rect(0, 299, 160, 199));
    EXPECT_EQ(wrapper->headerBox().getName(), String("Wrapper Header Background"));
    EXPECT_EQ(wrapper->controlsBox().getName(), String("Wrapper Controls Background"));
    EXPECT_EQ(wrapper->footerBox().getName(), String("Wrapper Footer Background"));
    // The footer is the last child, drawn over the others.
    EXPECT_EQ(wrapper->childList().back(), &wrapper->footerBox());

    UI::Window* button = piece(24, 20);
    wrapper->addHeaderLeftWindow(button);
    EXPECT_EQ(button->parent(), &wrapper->headerBox());
    // The left edge is the padding, 10, and 10 + 24 - 1 gives 33. Vertically the 20 high button is
    // centred on row 20 of the band: 20 - 10 gives top 10 and bottom 29.
    EXPECT_EQ(button->rect(), UI::Rect(10, 33, 10, 29));
    EXPECT_EQ(button->layoutOrigin(), UI::Window::InternalPart);

    // A new size lays every band out again.
    wrapper->setGeometry(0, 0, 400, 100);
    // With a height of 100 the footer keeps its 40 rows and moves up to row 60, so the controls
    // band shrinks to the 20 rows from 40 to 59.
    EXPECT_EQ(wrapper->controlsBox().rect(), UI::Rect(0, 399, 40, 59));
    EXPECT_EQ(wrapper->footerBox().rect(), UI::Rect(0, 399, 60, 99));
}

// Compares the values that arrived from the sheet, both as properties of the wrapper and as fills
// of the bands. Header and footer share one colour, so only the controls band would show a mix-up
// with its neighbours.
TEST_F(ModuleWrapperTest, TheSheetGivesTheColoursAndMetrics) {
    makeWrapper();
    EXPECT_EQ(wrapper->getProperty<CheckedColor>("Module Wrapper Tint Color"), CheckedColor(0xFF808A84u));
    EXPECT_EQ(wrapper->getProperty<unsigned int>("Module Wrapper Header Height"),
              checked_value<unsigned int>(40));
    EXPECT_EQ(wrapper->headerBox().fillColor(), CheckedColor(0xFF202021u));
    EXPECT_EQ(wrapper->controlsBox().fillColor(), CheckedColor(0xFF141212u));
    EXPECT_EQ(wrapper->footerBox().fillColor(), CheckedColor(0xFF202021u));
    // The border has a width of 1 but no valid colour; the two are kept apart, so the width alone
    // says nothing about the colour.
    EXPECT_FALSE(wrapper->headerBox().borderColor().valid);
    EXPECT_EQ(wrapper->headerBox().borderWidth(), 1u);
}

// Which band and side a row of windows is handed to.
struct RowCase {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*add)(UI::ModuleWrapper&, UI::Window*);
    bool footer;
    // Expected left edges in the order of adding. For right rows they are the right edge minus 29:
    // 289 gives 260, 249 gives 220 and 209 gives 180.
    std::array<int, 3> lefts;
};

// The two directions do not space alike. A left window starts at the previous last column plus 10,
// so 39 + 10 gives 49 and nine columns stay free. A right window ends at the previous left edge
// minus 1 minus 10, so 260 - 11 gives 249 and ten columns stay free.
TEST_F(ModuleWrapperTest, RowsLineUpFromTheirEnds) {
    // Three 30-wide windows: left ones start at 10, 49, 88 (their first
    // column follows the previous one's last after the spacing); right ones
    // end at 289, 249, 209.
    const RowCase rows[] = {
        {"header left", [](UI::ModuleWrapper& w, UI::Window* x) { w.addHeaderLeftWindow(x); }, false, {10, 49, 88}},
        {"header right", [](UI::ModuleWrapper& w, UI::Window* x) { w.addHeaderRightWindow(x); }, false, {260, 220, 180}},
        {"footer left", [](UI::ModuleWrapper& w, UI::Window* x) { w.addFooterLeftWindow(x); }, true, {10, 49, 88}},
        {"footer right", [](UI::ModuleWrapper& w, UI::Window* x) { w.addFooterRightWindow(x); }, true, {260, 220, 180}},
    };
    makeWrapper();
    // One wrapper serves the four rows, so this also shows that the left and right rows of a band
    // do not push each other along.
    for (const RowCase& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<UI::Window*> added;
        for (int i = 0; i < 3; ++i) {
            added.push_back(piece(30, 11));
            row.add(*wrapper, added.back());
        }
        // Picks the band the row should have landed in; the parent check below fails if a window
        // went to the other one.
        UI::Box& band = row.footer ? wrapper->footerBox() : wrapper->headerBox();
        for (std::size_t i = 0; i < added.size(); ++i) {
            EXPECT_EQ(added[i]->parent(), &band);
            EXPECT_EQ(added[i]->rect().left, row.lefts[i]);
            // Centred on row 20 of the 40-high band: 20 - 11 / 2.
            EXPECT_EQ(added[i]->rect().top, 15);
        }
    }
}

// Unlike the windows in the rows, the title ignores the padding and is centred on the whole band:
// (300 - 100) / 2 gives 100 and 20 - 14 / 2 gives 13. It also keeps the CodeCreated origin, where
// an added button becomes an InternalPart.
TEST_F(ModuleWrapperTest, ATitleIsCentredInTheHeader) {
    makeWrapper();
    UI::Window* title = piece(100, 14, "Title");
    wrapper->setHeaderTitleWindow(title);
    EXPECT_EQ(title->parent(), &wrapper->headerBox());
    EXPECT_EQ(title->rect(), UI::Rect(100, 199, 13, 26));
    EXPECT_EQ(title->layoutOrigin(), UI::Window::CodeCreated);
    wrapper->setGeometry(0, 0, 500, 200);
    // The title is centred again for the new width: (500 - 100) / 2 gives 200.
    EXPECT_EQ(title->rect().left, 200);
}

// Bundles adding, taking and listing for one side of the header, so the same steps run against
// both sides.
struct TakeCase {
    const char* name;
    void (*add)(UI::ModuleWrapper&, UI::Window*);
    UI::Window* (*take)(UI::ModuleWrapper&);
    // Returns the wrapper's own list by reference. The lambdas spell out this return type, since a
    // deduced one would return a copy.
    const std::vector<UI::Window*>& (*list)(const UI::ModuleWrapper&);
};

// Taking removes a window from the row's list, last one first, but neither deletes it nor gives it
// another parent. A caller that wants it elsewhere has to move it.
TEST_F(ModuleWrapperTest, TakingTheLastHeaderWindowKeepsItInTheBand) {
    const TakeCase cases[] = {
        {"left", [](UI::ModuleWrapper& w, UI::Window* x) { w.addHeaderLeftWindow(x); },
         [](UI::ModuleWrapper& w) { return w.takeLastHeaderLeftWindow(); },
         [](const UI::ModuleWrapper& w) -> const std::vector<UI::Window*>& { return w.headerLeftWindows(); }},
        {"right", [](UI::ModuleWrapper& w, UI::Window* x) { w.addHeaderRightWindow(x); },
         [](UI::ModuleWrapper& w) { return w.takeLastHeaderRightWindow(); },
         [](const UI::ModuleWrapper& w) -> const std::vector<UI::Window*>& { return w.headerRightWindows(); }},
    };
    makeWrapper();
    for (const TakeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty row answers with null, here before anything was added and again at the end when
        // the last window is gone.
        EXPECT_EQ(c.take(*wrapper), nullptr);
        UI::Window* first = piece(30, 20);
        UI::Window* second = piece(30, 20);
        c.add(*wrapper, first);
        c.add(*wrapper, second);
        // Remembered before the take, so the place of the window added later can be compared with
        // it.
        const UI::Rect secondPlace = second->rect();
        EXPECT_EQ(c.take(*wrapper), second);
        EXPECT_THAT(c.list(*wrapper), ElementsAre(first));
        EXPECT_EQ(second->parent(), &wrapper->headerBox());
        // A window added now takes the freed place.
        UI::Window* third = piece(30, 20);
        c.add(*wrapper, third);
        // The position depends on the list and not on the band's children: the second window is
        // still a child of the header, yet the third gets the same rectangle.
        EXPECT_EQ(third->rect(), secondPlace);
        EXPECT_EQ(c.take(*wrapper), third);
        EXPECT_EQ(c.take(*wrapper), first);
        EXPECT_EQ(c.take(*wrapper), nullptr);
    }
}

// Without a sheet the metrics are not even present as properties. The layout then works with zero
// heights for header and footer, which leaves all 200 rows to the controls band.
TEST_F(ModuleWrapperTest, WithoutASheetTheControlsFillTheWrapper) {
    makeWrapper(false);
    EXPECT_EQ(wrapper->findProperty("Module Wrapper Header Height"), nullptr);
    EXPECT_EQ(wrapper->findProperty("Module Wrapper Footer Spacing"), nullptr);
    EXPECT_EQ(wrapper->headerBox().height(), 0);
    EXPECT_EQ(wrapper->footerBox().height(), 0);
    EXPECT_EQ(wrapper->controlsBox().rect(), UI::Rect(0, 299, 0, 199));
    EXPECT_FALSE(wrapper->controlsBox().fillColor().valid);
    // Windows still line up, from the band's very ends.
    UI::Window* right = piece(30, 10);
    wrapper->addHeaderRightWindow(right);
    // No padding applies, so the window ends at the wrapper's last column, 299, instead of 289.
    EXPECT_EQ(right->rect().right, 299);
}

// The changes build on each other, so their order matters to the expected numbers: the controls
// band ends at row 159 until the footer height changes and at 179 afterwards.
TEST_F(ModuleWrapperTest, PropertyChangesLayOutAndRecolour) {
    makeWrapper();
    UI::Window* left = piece(30, 20);
    UI::Window* footerRight = piece(30, 20);
    wrapper->addHeaderLeftWindow(left);
    wrapper->addFooterRightWindow(footerRight);

    EXPECT_TRUE(UI::setOwnProperty<unsigned int>(*wrapper, "Module Wrapper Header Height", 60));
    EXPECT_EQ(wrapper->headerBox().height(), 60);
    EXPECT_EQ(wrapper->controlsBox().rect(), UI::Rect(0, 299, 60, 159));
    // The taller header has its centre at row 30, and 30 - 20 / 2 gives 20.
    EXPECT_EQ(left->rect().top, 20);
    EXPECT_TRUE(UI::setOwnProperty<unsigned int>(*wrapper, "Module Wrapper Header Padding", 4));
    EXPECT_EQ(left->rect().left, 4);
    EXPECT_TRUE(UI::setOwnProperty<unsigned int>(*wrapper, "Module Wrapper Footer Padding", 0));
    EXPECT_EQ(footerRight->rect().right, 299);
    EXPECT_TRUE(UI::setOwnProperty<unsigned int>(*wrapper, "Module Wrapper Footer Height", 20));
    EXPECT_EQ(wrapper->footerBox().rect(), UI::Rect(0, 299, 180, 199));
    EXPECT_EQ(wrapper->controlsBox().rect(), UI::Rect(0, 299, 60, 179));
    // In a 20 high footer a 20 high window has no room to spare: 10 - 10 gives 0.
    EXPECT_EQ(footerRight->rect().top, 0);

    EXPECT_TRUE(UI::setOwnProperty<CheckedColor>(*wrapper, "Module Wrapper Body Background Color",
                                                 CheckedColor(0xFF010203u)));
    EXPECT_EQ(wrapper->controlsBox().fillColor(), CheckedColor(0xFF010203u));
    // An empty checked value is a real change too: it takes the fill away instead of keeping the
    // sheet's colour.
    EXPECT_TRUE(UI::setOwnProperty<CheckedColor>(*wrapper, "Module Wrapper Header Background Color", {}));
    EXPECT_FALSE(wrapper->headerBox().fillColor().valid);
}

// The style sheet's numbers come in the coordinate range: a spacing at the
// end of the unsigned range lines up a long row without its sums
// overflowing, each window stopping at the coordinate limit.
TEST_F(ModuleWrapperTest, AFooterSpacingAtTheEndOfTheRangeStopsAtTheCoordinateLimit) {
    // Has to match the sheet's text exactly and end with the number, because the two characters
    // replaced below are the last two of this string.
    const std::string normal = R"("Module Wrapper Footer Spacing", "PropertyType": "UInt", "Value": 10)";
    for (const char* spacing : {"21474836", "2147483647", "4294967295"}) {
        SCOPED_TRACE(spacing);
        std::string sheet = WidgetTest::kModuleWrapperSheet;
        const std::size_t at = sheet.find(normal);
        // Stops the test if the sheet's wording has changed; replacing at npos would throw.
        ASSERT_NE(at, std::string::npos);
        sheet.replace(at + normal.size() - 2, 2, spacing);
        ASSERT_TRUE(canvas->styleSheet()->load(String(sheet), canvas->propertySerialization()));
        // False keeps the sheet loaded just above.
        makeWrapper(false);
        // The three spacings read back as the same limit, so the layout never works with the raw
        // number.
        EXPECT_EQ(wrapper->getProperty<unsigned int>("Module Wrapper Footer Spacing"),
                  checked_value<unsigned int>(UI::kCoordinateLimit));
        std::vector<UI::Window*> left;
        std::vector<UI::Window*> right;
        // Enough windows that simply adding up the spacings would run far beyond the limit on both
        // sides.
        for (int i = 0; i < 120; ++i) {
            left.push_back(piece(1, 20));
            wrapper->addFooterLeftWindow(left.back());
            right.push_back(piece(1, 20));
            wrapper->addFooterRightWindow(right.back());
        }
        EXPECT_EQ(left[0]->rect().left, 10);
        // The sum would be 10 + 1 - 1 + the limit, which is past the end, so the window is held at
        // the limit and the later ones stay there with it.
        EXPECT_EQ(left[1]->rect().left, UI::kCoordinateLimit);
        EXPECT_EQ(left.back()->rect().left, UI::kCoordinateLimit);
        EXPECT_EQ(right[0]->rect().left, 289);
        // Still inside the range and therefore exact: the first window starts at 289, so the next
        // ends at 289 - 1 - the limit, and at a width of 1 that is its left edge too. Those
        // further on are held at the negative limit.
        EXPECT_EQ(right[1]->rect().left, 288 - UI::kCoordinateLimit);
        EXPECT_EQ(right.back()->rect().left, -UI::kCoordinateLimit);
        // The next pass loads another sheet and builds a fresh wrapper from it.
        delete wrapper;
    }
}

// The hook reports changes and not the starting value: the sheet does carry a tint, yet the log is
// empty after construction. Unsetting the colour counts as a change and arrives as an empty
// checked value.
TEST_F(ModuleWrapperTest, TheTintHookHearsEveryChange) {
    makeWrapper();
    EXPECT_THAT(wrapper->tints, IsEmpty());
    EXPECT_TRUE(
        UI::setOwnProperty<CheckedColor>(*wrapper, "Module Wrapper Tint Color", CheckedColor(0xFF112233u)));
    EXPECT_TRUE(UI::setOwnProperty<CheckedColor>(*wrapper, "Module Wrapper Tint Color", {}));
    EXPECT_THAT(wrapper->tints, ElementsAre(CheckedColor(0xFF112233u), CheckedColor()));
}

// Brightness set on the wrapper has to be passed on, because the bands are separate boxes that
// hold their own value.
TEST_F(ModuleWrapperTest, BrightnessReachesTheThreeBands) {
    makeWrapper();
    wrapper->setBrightness(50.0f);
    for (const UI::Box* band : {&wrapper->headerBox(), &wrapper->controlsBox(), &wrapper->footerBox()})
        EXPECT_EQ(band->brightness(), checked_value<float>(50.0f));
}

// The wrapper keeps plain pointers to windows that others may delete, so a deletion has to clear
// both the row's list and the title pointer before the next layout walks them.
TEST_F(ModuleWrapperTest, AWindowDeletedEarlyLeavesItsList) {
    makeWrapper();
    UI::Window* first = piece(30, 20);
    UI::Window* second = piece(30, 20);
    UI::Window* title = piece(50, 20);
    wrapper->addHeaderRightWindow(first);
    wrapper->addHeaderRightWindow(second);
    wrapper->setHeaderTitleWindow(title);
    delete first;
    delete title;
    EXPECT_THAT(wrapper->headerRightWindows(), ElementsAre(second));
    EXPECT_EQ(wrapper->headerTitle(), nullptr);
    // The next layout moves the survivor to the front.
    wrapper->setGeometry(0, 0, 310, 200);
    // The survivor now ends at the padding from the new last column: 309 - 10 gives 299. As second
    // in the old row it ended at 249.
    EXPECT_EQ(second->rect().right, 299);
}

} // namespace
