/*
 * Checks how a frame collects dirty rectangles, paints them in passes, reacts to size and scale
 * changes, and finds its layout files. Invalidating a region adds it to the dirty list and may ask
 * the fake host for an update; deliverUpdate() then runs the pass, and the fake draw context
 * records the fills and the rectangles presented. The layout tests go through fake services that
 * record each load and save, and depend on the override folder held by the process-wide resource
 * archive. Tests that change process-wide values have to put them back.
 */
#include "CanvasFixture.h"

#include "Canvas/UI/Frame.h"
#include "Canvas/UI/HotDraw.h"
#include "Canvas/UI/Window.h"

#include "kvbase/util/ResourceArchive.h"
#include "params/UI/CoordinateRange.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <thread>

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using UITest::RecordingWindow;

namespace {

class FramePaintingTest : public UITest::CanvasFixture {
protected:
    // Painting is switched on and the first full repaint is run off, so each test begins with an
    // empty dirty list and empty records.
    FramePaintingTest() {
        frame().setPaintingEnabled(true);
        settle();
    }

    // Paints what is pending and forgets what the fakes recorded.
    void settle() {
        // The pass has to run before the clearing, since it writes to the very records that are
        // emptied below.
        host->deliverUpdate();
        host->drawContext.events.clear();
        host->drawContext.fills.clear();
        host->drawContext.presented.clear();
        host->updatesPosted = 0;
        host->updateRequests = 0;
        log.clear();
    }
};

// Regions to invalidate in order, and the dirty list they must leave. The order of the expected
// list counts too.
struct MergeCase {
    std::vector<UI::Rect> invalidated;
    std::vector<UI::Rect> expected;
};

class DirtyMergeTest : public FramePaintingTest, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(DirtyMergeTest, TouchingRegionsMergeWhenTheirUnionWastesLittle) {
    // False means that no update is asked for: only the bookkeeping of the list is of interest
    // here.
    for (const UI::Rect& r : GetParam().invalidated)
        frame().invalidate(r, false);
    EXPECT_EQ(frame().dirtyRects(), GetParam().expected);
}

// Two regions merge if they touch and their union is smaller than twice the sum of their areas. At
// the corner case the union is 11 * 11 = 121 against 2 * (100 + 1) = 202, so they merge. For the
// diagonal neighbours it is 400 against 2 * 200 = 400, and equal is not enough. A merged region is
// compared with the others again, which is how the bridge ends as a single rectangle.
INSTANTIATE_TEST_SUITE_P(
    Cases, DirtyMergeTest,
    ::testing::Values(
        // Side by side: one rectangle.
        MergeCase{{UI::Rect(0, 9, 0, 9), UI::Rect(10, 19, 0, 9)}, {UI::Rect(0, 19, 0, 9)}},
        // A one-pixel gap: two.
        MergeCase{{UI::Rect(0, 9, 0, 9), UI::Rect(0, 9, 11, 20)},
                  {UI::Rect(0, 9, 0, 9), UI::Rect(0, 9, 11, 20)}},
        // Touching, but the union (10100 pixels) is not below twice the parts (400).
        MergeCase{{UI::Rect(0, 99, 0, 0), UI::Rect(100, 100, 0, 99)},
                  {UI::Rect(0, 99, 0, 0), UI::Rect(100, 100, 0, 99)}},
        // Touching at a corner counts.
        MergeCase{{UI::Rect(0, 9, 0, 9), UI::Rect(10, 10, 10, 10)}, {UI::Rect(0, 10, 0, 10)}},
        // Diagonal neighbours waste as much as they hold: kept apart.
        MergeCase{{UI::Rect(0, 9, 0, 9), UI::Rect(10, 19, 10, 19)},
                  {UI::Rect(0, 9, 0, 9), UI::Rect(10, 19, 10, 19)}},
        // A bridge joins both neighbours into the first.
        MergeCase{{UI::Rect(0, 9, 0, 9), UI::Rect(20, 29, 0, 9), UI::Rect(10, 19, 0, 9)},
                  {UI::Rect(0, 29, 0, 9)}},
        // Clipped to the frame; wholly outside or empty is nothing.
        MergeCase{{UI::Rect(190, 250, 90, 120), UI::Rect(300, 310, 0, 9), UI::Rect(5, 4, 0, 9)},
                  {UI::Rect(190, 199, 90, 99)}}));

// One rectangle lies beyond the 200 by 100 frame and the other is inverted. Both ask for an
// update, but with nothing left to paint the host must not be bothered.
TEST_F(FramePaintingTest, InvalidationOutsideTheFrameAsksForNoUpdate) {
    frame().invalidate(UI::Rect(500, 510, 0, 9), true);
    frame().invalidate(UI::Rect(9, 0, 0, 9), true);
    EXPECT_TRUE(frame().dirtyRects().empty());
    EXPECT_EQ(host->updateRequests, 0);
}

// The three regions lie too far apart to merge, so all of them stay in the list. Only the first
// request posts an update, and the one pass presents all three together.
TEST_F(FramePaintingTest, UpdateRequestsCoalesceIntoOnePass) {
    frame().invalidate(UI::Rect(0, 9, 0, 9), true);
    frame().invalidate(UI::Rect(50, 59, 0, 9), true);
    frame().invalidate(UI::Rect(100, 109, 0, 9), true);
    EXPECT_EQ(host->updatesPosted, 1);
    host->deliverUpdate();
    EXPECT_THAT(
        host->drawContext.presented,
        ElementsAre(ElementsAre(UI::Rect(0, 9, 0, 9), UI::Rect(50, 59, 0, 9), UI::Rect(100, 109, 0, 9))));
    EXPECT_TRUE(frame().dirtyRects().empty());
    EXPECT_FALSE(host->updatePending);
}

// Three windows give three reasons: Left meets the dirty rectangle, Right lies elsewhere, and
// Hidden has Left's place but is not visible. Only Left may draw, and its clip is cut down to the
// dirty part.
TEST_F(FramePaintingTest, APassDrawsOnlyTopLevelWindowsMeetingADirtyRectangleThenPresents) {
    auto* left = make("Left", nullptr, UI::Rect(0, 49, 0, 49));
    auto* right = make("Right", nullptr, UI::Rect(100, 149, 0, 49));
    auto* hidden = make("Hidden", nullptr, UI::Rect(0, 49, 0, 49));
    hidden->hide();
    settle();

    frame().invalidate(UI::Rect(10, 19, 10, 19), true);
    host->deliverUpdate();
    EXPECT_THAT(log, ElementsAre("Left draw at 0,0 clip [(10,10)-(19,19) 10x10]"));
    EXPECT_THAT(host->drawContext.events, ElementsAre("resize", "fill", "present"));
    ASSERT_EQ(host->drawContext.fills.size(), 1u);
    // The background is filled only within the dirty rectangle, not over the whole frame.
    EXPECT_EQ(host->drawContext.fills[0].rect, UI::Rect(10, 19, 10, 19));
    EXPECT_EQ(host->drawContext.fills[0].color, 0xFF000000u);
    EXPECT_THAT(host->drawContext.updateRegions.back(), std::nullopt);
    delete left;
    delete right;
    delete hidden;
}

// With the background colour unset the pass still runs and presents, but the fill step drops out.
TEST_F(FramePaintingTest, WithoutABackgroundTheUncoveredPartsAreLeftAlone) {
    frame().setBackgroundColor({});
    frame().invalidate(UI::Rect(10, 19, 10, 19), true);
    host->deliverUpdate();
    EXPECT_THAT(host->drawContext.events, ElementsAre("resize", "present"));
}

// A window that, while drawing, invalidates a region of the frame.
class InvalidatingWindow : public UI::Window {
public:
    InvalidatingWindow(UI::Frame& frame, UI::Rect target)
        : UI::Window(frame, nullptr, "Invalidating")
        , m_target(target) {}
    void draw(UI::DrawContext& dc) override {
        // Disarmed before invalidating, so it happens a single time; otherwise every draw of this
        // window would ask for yet another pass.
        if (armed) {
            armed = false;
            frame().invalidate(m_target, true);
        }
        UI::Window::draw(dc);
    }
    bool armed = true;

private:
    UI::Rect m_target;
};

// The region is added while the pass is working through the list. It must neither be lost when the
// pass clears what it painted nor be drawn in the same pass, so the frame has to keep it apart and
// ask for a new update.
TEST_F(FramePaintingTest, InvalidationDuringAPassIsPaintedByTheNextOne) {
    auto* window = new InvalidatingWindow(frame(), UI::Rect(150, 159, 50, 59));
    window->setGeometry(0, 0, 50, 50);
    // Making and placing the window has already left its area dirty, so this pass draws it without
    // a further invalidate().
    host->deliverUpdate();
    EXPECT_THAT(frame().dirtyRects(), ElementsAre(UI::Rect(150, 159, 50, 59)));
    EXPECT_TRUE(host->updatePending);
    host->deliverUpdate();
    EXPECT_TRUE(frame().dirtyRects().empty());
    EXPECT_EQ(host->drawContext.presented.back(), std::vector<UI::Rect>{UI::Rect(150, 159, 50, 59)});
    delete window;
}

// A pass that cannot paint must leave the list alone. Clearing it would lose the region for good,
// as nobody would invalidate it again once painting is back on.
TEST_F(FramePaintingTest, APassWithoutPaintingOrDrawContextKeepsTheDirtyList) {
    frame().setPaintingEnabled(false);
    frame().invalidate(UI::Rect(0, 9, 0, 9), true);
    host->deliverUpdate();
    EXPECT_THAT(frame().dirtyRects(), ElementsAre(UI::Rect(0, 9, 0, 9)));
    EXPECT_THAT(host->drawContext.events, IsEmpty());
}

// This paints at once, without deliverUpdate(). The region nevertheless stays in the dirty list,
// so the next regular pass paints it a second time.
TEST_F(FramePaintingTest, PaintingNowKeepsTheRegionForTheNextSystemPass) {
    frame().invalidateAndPaintNow(UI::Rect(0, 9, 0, 9));
    EXPECT_THAT(host->drawContext.events, ElementsAre("resize", "fill", "present"));
    EXPECT_THAT(frame().dirtyRects(), ElementsAre(UI::Rect(0, 9, 0, 9)));
    frame().invalidateAndPaintNow(UI::Rect(300, 309, 0, 9)); // outside: nothing
    EXPECT_EQ(host->drawContext.presented.size(), 1u);
}

// The host changes its scale without telling the frame, and the next pass finds out. Although a
// single pixel was invalidated, the whole frame is presented, and its rectangle is the same as
// before because frame coordinates do not depend on the scale.
TEST_F(FramePaintingTest, AScaleChangeTellsEveryWindowChildrenFirstAndRepaintsTheFrame) {
    auto* parent = make("P", nullptr, UI::Rect(0, 49, 0, 49));
    make("A", parent, UI::Rect(0, 9, 0, 9));
    make("B", parent, UI::Rect(20, 29, 0, 9));
    settle();
    host->scale = 2.0f;
    frame().invalidate(UI::Rect(0, 0, 0, 0), true);
    host->deliverUpdate();
    std::vector<std::string> notices;
    // The repaint logs draw lines as well, so only the scale notices are picked out. Their order
    // is children before parent, and among the children the top-most first.
    for (const std::string& line : log) {
        if (line.find("scaleChanged") != std::string::npos)
            notices.push_back(line);
    }
    EXPECT_THAT(notices, ElementsAre("B scaleChanged", "A scaleChanged", "P scaleChanged"));
    EXPECT_THAT(host->drawContext.presented.back(), ElementsAre(UI::Rect(0, 199, 0, 99)));
    EXPECT_EQ(host->drawContext.scaleFactor(), 2.0f);
    delete parent;
}

// The text flasher's switch is the process's, read by the paint passes of
// every user-interface thread. A pass that repaints unwashed (here the one
// after the flasher was switched on) keeps its own texts unwashed, and
// leaves the switch as it is for a text that another thread draws meanwhile.
TEST_F(FramePaintingTest, AnUnwashedPassKeepsTheTextFlasherOnForOtherThreads) {
    class Probe : public UI::Window {
    public:
        using UI::Window::Window;
        // Runs in the middle of the pass, from within draw(), where the state that the pass sets
        // up can be observed.
        std::function<void()> onDraw;
        void draw(UI::DrawContext& dc) override {
            if (onDraw)
                onDraw();
            UI::Window::draw(dc);
        }
    };
    auto* probe = new Probe(frame(), nullptr, "Probe");
    probe->setGeometry(0, 0, 50, 50);
    settle();
    bool washedHere = true;
    bool switchElsewhere = false;
    // The drawing thread asks whether its texts are washed, while a second thread reads the raw
    // switch. Joining inside the callback makes sure that the reading happens during the pass and
    // that its result can be used afterwards.
    probe->onDraw = [&] {
        washedHere = UI::hotDrawTextFlashOn();
        std::thread other([&] { switchElsewhere = UI::hotDrawTextOnly; });
        other.join();
    };
    UI::hotDrawMode = 3;
    UI::hotDrawTextOnly = true;
    frame().invalidate(UI::Rect(10, 19, 10, 19), true);
    host->deliverUpdate();
    // Both switches are global to the process. They are put back before anything is checked, so
    // that later tests do not inherit them.
    UI::hotDrawMode = 0;
    UI::hotDrawTextOnly = false;
    EXPECT_FALSE(washedHere) << "the unwashed pass's own texts";
    EXPECT_TRUE(switchElsewhere) << "the switch as another thread reads it during the pass";
    EXPECT_FALSE(UI::hotDrawTextFlashOn()) << "switched off";
    delete probe;
}

// Switching the flasher on has its own pass: the full frame is painted once with just the
// background fill, so that no older wash remains. From then on each dirty region gets a second
// fill on top after its windows have drawn.
TEST_F(FramePaintingTest, TheFlasherRepaintsOnceWhenSwitchedThenWashesEachRegionAfterTheWindows) {
    auto* window = make("W", nullptr, UI::Rect(0, 49, 0, 49));
    settle();
    UI::hotDrawMode = 3;
    frame().invalidate(UI::Rect(10, 19, 10, 19), true);
    host->deliverUpdate();
    // The switch: the whole frame once, unwashed.
    EXPECT_THAT(host->drawContext.presented.back(), ElementsAre(UI::Rect(0, 199, 0, 99)));
    EXPECT_EQ(host->drawContext.fills.size(), 1u);

    // Clears the records but leaves the flasher on, so that the next pass is an ordinary one with
    // it active.
    settle();
    frame().invalidate(UI::Rect(10, 19, 10, 19), true);
    host->deliverUpdate();
    UI::hotDrawMode = 0;
    EXPECT_THAT(host->drawContext.events, ElementsAre("resize", "fill", "fill", "present"));
    EXPECT_THAT(log, ElementsAre("W draw at 0,0 clip [(10,10)-(19,19) 10x10]"));
    const std::uint32_t wash = host->drawContext.fills.back().color;
    // The mask leaves out the one byte that may vary from wash to wash; all other bits are fixed.
    // The next check asks that byte to be at least 50, so the wash stays visible.
    EXPECT_EQ(wash & 0xFF00FFFFu, 0xFF000000u);
    EXPECT_GE((wash >> 16) & 0xFF, 50u);
    delete window;
}

// A request posted before attaching belongs to the earlier native window. The frame has the host
// forget it, marks its whole area dirty and asks anew; if it still counted the old request as
// pending, no further update would be posted.
TEST_F(FramePaintingTest, AttachingForgetsThePendingRequestAndRepaintsEverything) {
    frame().invalidate(UI::Rect(0, 9, 0, 9), true);
    // Compared as a difference, since the fixture's own opening may already have counted.
    const int forgotten = host->forgottenRequests;
    host->open();
    EXPECT_EQ(host->forgottenRequests, forgotten + 1);
    EXPECT_THAT(frame().dirtyRects(), ElementsAre(UI::Rect(0, 199, 0, 99)));
    EXPECT_TRUE(host->updatePending);
}

// The overlay starts at 10 by 10 pixels and is stretched to the new frame size of 300 by 150, so
// that it goes on covering everything below it.
TEST_F(FramePaintingTest, TheFrameRectKeepsAnInstalledOverlayCoveringTheFrame) {
    auto* overlay = make("Overlay", nullptr, UI::Rect(0, 9, 0, 9));
    frame().setModalOverlay(overlay);
    frame().setFrameRect(UI::Rect(0, 299, 0, 149));
    EXPECT_EQ(overlay->rect(), UI::Rect(0, 299, 0, 149));
    frame().setFrameRect(UI::Rect(10, 0, 0, 0)); // inverted: a single pixel
    EXPECT_EQ(frame().size(), (UI::Size{1, 1}));
    delete overlay;
}

// The host may ask for any size: the frame's stays in the coordinate range.
TEST_F(FramePaintingTest, AFrameRectAtTheEndsOfTheIntRangeStaysInTheCoordinateRange) {
    // Both sides span 2^31 pixels, one more than an int can hold: 0 to 2147483647 across and
    // -2147483648 to -1 down. Computing right - left + 1 in int would overflow, so the size must
    // be limited without doing that.
    frame().setFrameRect(UI::Rect(0, std::numeric_limits<int>::max(), std::numeric_limits<int>::min(), -1));
    EXPECT_EQ(frame().size(), (UI::Size{UI::kCoordinateLimit, UI::kCoordinateLimit}));
}

// Adds control over the override folder. The archive is a single object for the whole process, so
// the destructor switches the override off again for the tests that follow.
class LayoutFileTest : public FramePaintingTest {
protected:
    ~LayoutFileTest() override { Util::ResourceArchive::instance().setSettings("", false); }
    void overrideFolder(const String& folder) { Util::ResourceArchive::instance().setSettings(folder, true); }
};

// The fake services write a location as folder, bar, path, and a load succeeds only if that string
// is listed as existing. The layout name is turned into a path by adding UI/Layout/ in front and
// .layout behind.
TEST_F(LayoutFileTest, WithoutAnOverrideFolderLayoutsComeFromTheArchive) {
    auto* window = make("W", nullptr, UI::Rect(0, 9, 0, 9));
    services->existingLayouts = {"<archive>|UI/Layout/Layout_MainWindow.layout"};
    EXPECT_TRUE(window->loadLayout("Layout_MainWindow"));
    EXPECT_THAT(services->loads, ElementsAre("<archive>|UI/Layout/Layout_MainWindow.layout"));
    EXPECT_THAT(services->loadTargets, ElementsAre(window));
    EXPECT_FALSE(window->loadLayout(""));
    EXPECT_EQ(services->loads.size(), 1u);
    delete window;
}

// The first call finds the file in the override folder and stops there. The second finds it
// missing and falls back to the archive, so two calls make three load attempts.
TEST_F(LayoutFileTest, TheOverrideFolderIsTriedFirst) {
    overrideFolder("/tmp/override/");
    frame().setLayoutKey("Layout_MainWindow");
    services->existingLayouts = {"/tmp/override/|UI/Layout/Layout_MainWindow.layout",
                                 "<archive>|UI/Layout/Layout_MainWindow.layout"};
    EXPECT_TRUE(frame().loadLayout());
    services->existingLayouts = {"<archive>|UI/Layout/Layout_MainWindow.layout"};
    EXPECT_TRUE(frame().loadLayout());
    EXPECT_THAT(services->loads, ElementsAre("/tmp/override/|UI/Layout/Layout_MainWindow.layout",
                                             "/tmp/override/|UI/Layout/Layout_MainWindow.layout",
                                             "<archive>|UI/Layout/Layout_MainWindow.layout"));
    // A null target stands for the frame itself, in contrast to a window loading its own layout.
    EXPECT_THAT(services->loadTargets, ElementsAre(nullptr, nullptr, nullptr));
}

TEST_F(LayoutFileTest, AFrameWithoutALayoutKeyReadsNothing) {
    EXPECT_FALSE(frame().loadLayout());
    EXPECT_FALSE(frame().saveLayout());
    EXPECT_THAT(services->loads, IsEmpty());
}

// Loading can fall back to the archive, but saving cannot: without an override folder in force it
// fails and writes nothing.
TEST_F(LayoutFileTest, SavingWritesOnlyBelowASetOverrideFolder) {
    auto* window = make("W", nullptr, UI::Rect(0, 9, 0, 9));
    window->setLayoutName("Layout_Panel");
    EXPECT_FALSE(window->saveLayout(true));
    overrideFolder("");
    EXPECT_FALSE(window->saveLayout(true));
    EXPECT_THAT(services->saves, IsEmpty());

    overrideFolder("/tmp/override");
    EXPECT_TRUE(window->saveLayout(false));
    EXPECT_TRUE(window->saveLayout(true));
    EXPECT_THAT(services->saves, ElementsAre("/tmp/override|UI/Layout/Layout_Panel.layout",
                                             "/tmp/override|UI/Layout/Layout_Panel.layout"));
    // The argument selects what is written: false turns off position, size and properties alike,
    // true turns them all on. The file is written in both cases.
    const auto& none = services->saveOptions[0];
    EXPECT_FALSE(none.x || none.y || none.width || none.height || none.properties);
    const auto& all = services->saveOptions[1];
    EXPECT_TRUE(all.x && all.y && all.width && all.height && all.properties);
    delete window;
}

class LayoutNameTest : public LayoutFileTest, public ::testing::WithParamInterface<std::string> {};

// The override folder is set, so a refusal can only be due to the name. Window and frame are both
// tried, because each takes its name from a different setter.
TEST_P(LayoutNameTest, ANameThatIsNotAPlainRelativePathWritesNothing) {
    overrideFolder("/tmp/override/");
    auto* window = make("W", nullptr, UI::Rect(0, 9, 0, 9));
    window->setLayoutName(String(GetParam()));
    EXPECT_FALSE(window->saveLayout(true));
    frame().setLayoutKey(String(GetParam()));
    EXPECT_FALSE(frame().saveLayout());
    EXPECT_THAT(services->saves, IsEmpty());
    delete window;
}

// Parts such as .. could lead out of the layout folder. The last name is built with an explicit
// length of 8, because a plain literal would end at the zero character and leave Layout, which is
// a valid name.
INSTANTIATE_TEST_SUITE_P(Names, LayoutNameTest,
                         ::testing::Values("", "/etc/passwd", "../outside", "Dialogs/../../outside",
                                           "Dialogs/.", "./Layout", "Dialogs//Layout", "Dialogs/",
                                           "Dialogs\\Layout", std::string("Layout\0x", 8)));

// The counterpart to the refused names: a slash between ordinary parts is allowed and becomes a
// subfolder.
TEST_F(LayoutFileTest, ANameWithFoldersBelowTheLayoutFolderIsWritten) {
    overrideFolder("/tmp/override/");
    auto* window = make("W", nullptr, UI::Rect(0, 9, 0, 9));
    window->setLayoutName("Dialogs/Layout_About");
    EXPECT_TRUE(window->saveLayout(true));
    EXPECT_THAT(services->saves, ElementsAre("/tmp/override/|UI/Layout/Dialogs/Layout_About.layout"));
    delete window;
}

} // namespace
