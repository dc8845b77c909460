/*
 * Drives a tab inside a panel and checks its caption child, its clicks and its stretched
 * background. Properties and setActive change the tab's state; the tests read the result back from
 * the caption's colour and position, from recorded draw calls or from a bitmap. A click is only
 * announced through the signal, and setActive is what switches the tab here. The background tests
 * vary three things in turn: the two image properties, the active state and the tab's size against
 * the margins.
 */
#include "ArchiveImages.h"
#include "WidgetFixture.h"

#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/Native/drawing/MemoryDrawContext.h"
#include "Canvas/UI/Native/pixels/DIBSection.h"
#include "Canvas/UI/Widgets/buttons/Tab.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/display/Text.h"

#include <gtest/gtest.h>

namespace {

using UI::Tab;
using WidgetTest::DrawRecorder;
using Kind = WidgetTest::DrawRecorder::Kind;

constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
constexpr std::uint32_t kGrey = 0xFFAFAFAFu;

class TabTest : public WidgetTest::WidgetFixture {
protected:
    TabTest() {
        panel = new UI::Window(frame(), nullptr, "Panel");
        panel->setGeometry(0, 0, 300, 100);
        tab = new Tab(frame(), panel, "First", String("One"));
        tab->setGeometry(10, 5, 60, 20);
        tab->clicked.connect([this] { ++clicks; }, observer.trackableInternals());
    }
    // The body runs before the images member and the base fixture are destroyed, so the panel goes
    // while both still exist.
    ~TabTest() override { delete panel; }

    // The sizes of the background images drawn.
    std::vector<UI::Size> backgrounds() {
        DrawRecorder dc;
        drawAlone(*tab, dc);
        std::vector<UI::Size> found;
        for (const DrawRecorder::Op& op : dc.of(Kind::Image))
            found.push_back(op.size);
        return found;
    }
    // The colour the tab paints in its bottom-right corner, away from the
    // caption.
    std::uint32_t cornerColor() {
        // Paints into real pixels because the recorded sizes cannot tell the active image from the
        // inactive one. At scale 1 a window unit is one pixel, so the last pixel is at width - 1,
        // height - 1.
        UI::MemoryDrawContext context("tab");
        context.resize(UI::Size{tab->width(), tab->height()}, 1.0f);
        context.setOrigin(UI::Point{});
        context.setClipRect(UI::Rect(0, tab->width() - 1, 0, tab->height() - 1));
        tab->draw(context);
        return context.bitmap()->pixel(tab->width() - 1, tab->height() - 1) | 0xFF000000u;
    }
    std::uint32_t captionColor() const { return tab->captionWindow()->color(); }

    WidgetTest::ArchiveImages images{home.root()};
    UI::Window* panel = nullptr;
    Tab* tab = nullptr;
    int clicks = 0;
};

TEST_F(TabTest, TheCaptionIsAnUnsavedChildThatFollowsTheProperties) {
    UI::Text* caption = tab->captionWindow();
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->getName(), String("Tab Text"));
    EXPECT_EQ(caption->parent(), tab);
    EXPECT_EQ(caption->text(), String("One"));
    EXPECT_EQ(caption->layoutOrigin(), UI::Window::InternalPart);
    EXPECT_EQ(tab->layoutOrigin(), UI::Window::LayoutCreated);

    UI::setOwnProperty<String>(*tab, "Caption", String("Two"));
    EXPECT_EQ(caption->text(), String("Two"));

    // Measured after the caption became "Two", so that the later checks see only what the offsets
    // do.
    const UI::Size size{caption->width(), caption->height()};
    UI::setOwnProperty<int>(*tab, "Caption X Offset", 7);
    EXPECT_EQ(caption->rect().left, 7);
    EXPECT_EQ(caption->rect().top, 0);
    UI::setOwnProperty<int>(*tab, "Caption Y Offset", 3);
    EXPECT_EQ(caption->rect().left, 7) << "the x offset is kept";
    EXPECT_EQ(caption->rect().top, 3);
    EXPECT_EQ(caption->width(), size.width);
    EXPECT_EQ(caption->height(), size.height);
}

TEST_F(TabTest, TheCaptionIsWhiteOnlyWhileActiveAndEnabled) {
    EXPECT_EQ(captionColor(), kGrey);
    tab->setActive(true);
    EXPECT_EQ(captionColor(), kWhite);
    tab->setEnabled(false);
    EXPECT_EQ(captionColor(), kGrey);
    // Disabling leaves the active state alone, so enabling is enough to bring the white back.
    tab->setEnabled(true);
    EXPECT_EQ(captionColor(), kWhite) << "without another setActive";
    EXPECT_TRUE(tab->isActive());
}

TEST_F(TabTest, SettingTheSameStateTwiceRepaintsOnce) {
    frame().setPaintingEnabled(true);
    // Clears what is already dirty, so that the rectangles found next come from setActive.
    host->deliverUpdate();
    tab->setActive(true);
    EXPECT_FALSE(frame().dirtyRects().empty());
    host->deliverUpdate();
    tab->setActive(true);
    EXPECT_TRUE(frame().dirtyRects().empty());
}

TEST_F(TabTest, PressKeypadEnterAndSimulationClickButNeverSwitch) {
    press(*tab);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(release(*tab)) << "the release is not handled";
    tab->simulateClick();
    EXPECT_EQ(clicks, 2);
    EXPECT_TRUE(tab->keyDown(Tab::kKeypadEnter, 0, false));
    // A carriage return, unlike the keypad's Enter, is left unhandled, so the count stays at 3.
    EXPECT_FALSE(tab->keyDown('\r', 0, false));
    EXPECT_EQ(clicks, 3);
    EXPECT_FALSE(tab->isActive());
}

TEST_F(TabTest, TheBackgroundIsStretchedToTheTabAndTheActiveOneFallsBackToTheInactive) {
    EXPECT_TRUE(backgrounds().empty()) << "no images yet";

    const String active = images.add("TabOn", 6, 6, 0xFF0000FFu);
    const String inactive = images.add("TabOff", 6, 6, 0xFF00FF00u);
    // Margins of 2 on each side need at least 4 pixels each way; the last resize, to a width of 3,
    // goes below that.
    for (const char* margin :
         {"Image Margin Left", "Image Margin Right", "Image Margin Top", "Image Margin Bottom"})
        UI::setOwnProperty<unsigned int>(*tab, margin, 2u);

    UI::setOwnProperty<String>(*tab, "Image Active", active);
    EXPECT_TRUE(backgrounds().empty()) << "an active image alone draws nothing";

    UI::setOwnProperty<String>(*tab, "Image Active", String(""));
    UI::setOwnProperty<String>(*tab, "Image Inactive", inactive);
    using Sizes = std::vector<UI::Size>;
    tab->setActive(true);
    EXPECT_EQ(backgrounds(), (Sizes{{60, 20}}));
    EXPECT_EQ(cornerColor(), 0xFF00FF00u) << "the inactive image stands in";

    UI::setOwnProperty<String>(*tab, "Image Active", active);
    tab->setGeometry(10, 5, 80, 22);
    EXPECT_EQ(backgrounds(), (Sizes{{80, 22}}));
    EXPECT_EQ(cornerColor(), 0xFF0000FFu);
    // The resize came while the tab was active, yet the inactive image is drawn at 80 x 22 too.
    tab->setActive(false);
    EXPECT_EQ(backgrounds(), (Sizes{{80, 22}}));
    EXPECT_EQ(cornerColor(), 0xFF00FF00u);

    // Narrower than the margins: the last rendering stays.
    tab->setGeometry(10, 5, 3, 22);
    EXPECT_EQ(backgrounds(), (Sizes{{80, 22}}));
}

} // namespace
