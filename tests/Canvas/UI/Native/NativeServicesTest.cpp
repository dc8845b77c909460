/*
 * Checks several small services behind the native windows: reading a confirmed text entry, fitting
 * a rectangle to the work area, ending main and nested modal loops, and choosing cursor pictures.
 * Most tests are tables of direct calls. The loop tests add a target to the current thread's run
 * loop, post messages to it and then run a loop, which delivers them. The run loop and the
 * registered main window outlive a single test, so these tests remove their targets and
 * registration before their locals go.
 */
#include "Canvas/UI/Native/NativePlatformSupport.h"
#include "Canvas/UI/Native/dialogs/TextEntryPopup.h"
#include "Canvas/UI/Native/windows/ApplicationMainWindow.h"
#include "Canvas/UI/Native/windows/CursorImages.h"
#include "Canvas/UI/Native/windows/ModalLoop.h"

#include "platform/RunLoop.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// A confirmed entry's read: what fits replaces the caller's text, what does
// not leaves it as it was and reports failure.
TEST(TextEntryRead, TextsOverTheLimitAreRefusedAndTheCallersTextStays) {
    struct Case {
        const char* name;
        std::u32string typed;
        bool accepted;
        String result;
    };
    // The pair case has kMaxUnits / 2 + 1 characters of two UTF-16 units each: two units over an
    // even limit, one over an odd one. Counting characters instead of units would accept it.
    const Case cases[] = {
        {"a number", U"12", true, String("12")},
        {"an empty entry confirms empty", U"", true, String()},
        {"exactly the limit", std::u32string(UI::Native::TextEntryPopup::kMaxUnits, U'x'), true,
         String(std::string(UI::Native::TextEntryPopup::kMaxUnits, 'x'))},
        {"one unit more", std::u32string(UI::Native::TextEntryPopup::kMaxUnits + 1, U'x'), false, String("old")},
        // Beyond the first plane a character counts two units.
        {"pairs count twice", std::u32string(UI::Native::TextEntryPopup::kMaxUnits / 2 + 1, U'\U0001F3B5'), false,
         String("old")},
        {"e acute", U"\u00E9", true, String("\xC3\xA9")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts non-empty, so an entry that was refused ("old" stays) can be told from one that
        // was confirmed empty.
        String text("old");
        EXPECT_EQ(UI::Native::TextEntryPopup::acceptTypedText(c.typed, text), c.accepted);
        EXPECT_EQ(text, c.result);
    }
}

// Host windows open clamped to the work area: too large a rectangle is cut
// to it and moved inside.
TEST(WorkAreaClamp, ShrinksAndMovesIntoTheArea) {
    // Edges are inclusive, so this area is 1024 by 768.
    const UI::Rect area(0, 1023, 0, 767);
    struct Case {
        const char* name;
        UI::Rect rect;
        UI::Rect expected;
    };
    // Size is kept where it fits: 900 to 1099 is 200 wide, so a right edge of 1023 puts the left
    // at 824, and 700 to 799 is 100 high and lands on 668 to 767. The whole int range is 2^32
    // wide, which an int cannot hold, so the clamp must cope with sizes beyond int.
    const Case cases[] = {
        {"1200 wide comes back 1024 at x 0", UI::Rect(100, 1299, 10, 309), UI::Rect(0, 1023, 10, 309)},
        {"left of the area moves right", UI::Rect(-50, 149, 10, 109), UI::Rect(0, 199, 10, 109)},
        {"right of it moves left", UI::Rect(900, 1099, 700, 799), UI::Rect(824, 1023, 668, 767)},
        {"inside stays", UI::Rect(10, 409, 20, 319), UI::Rect(10, 409, 20, 319)},
        // A stored or requested rectangle may lie at the ends of the int range.
        {"from the far corners of the int range",
         UI::Rect(std::numeric_limits<int>::min(), std::numeric_limits<int>::min() + 99,
                  std::numeric_limits<int>::max() - 99, std::numeric_limits<int>::max()),
         UI::Rect(0, 99, 668, 767)},
        {"the whole int range",
         UI::Rect(std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                  std::numeric_limits<int>::min(), std::numeric_limits<int>::max()),
         area},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UI::Native::clampRectToArea(c.rect, area), c.expected);
    }
    EXPECT_EQ(UI::Native::clampRectToArea(UI::Rect(5, 9, 5, 9), UI::Rect()), UI::Rect(5, 9, 5, 9))
        << "an empty area leaves the rectangle alone";
}

// Counts its destructions in the caller's variable, which must outlive the table.
class CountedTable : public UI::Native::AcceleratorTable {
public:
    explicit CountedTable(int& destroyed)
        : m_destroyed(destroyed) {}
    ~CountedTable() override { ++m_destroyed; }

private:
    int& m_destroyed;
};

TEST(ApplicationMainWindow, AReplacedAcceleratorTableIsDestroyedOnce) {
    UI::ApplicationMainWindow window(42);
    int destroyed = 0;
    window.setAcceleratorTable(std::make_unique<CountedTable>(destroyed));
    window.setAcceleratorTable(std::make_unique<CountedTable>(destroyed));
    // The second table replaced the first, and only the first is gone; the window owns the second
    // until it is replaced in turn.
    EXPECT_EQ(destroyed, 1);
    // Also needed for the order of destruction: `window` is declared before `destroyed` and so
    // goes after it. Without this call the last table would count into a variable that no longer
    // exists.
    window.setAcceleratorTable(nullptr);
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(window.acceleratorTable(), nullptr);
}

TEST(ApplicationMainWindow, OnlyItsOwnNativeWindowEndsTheMainLoop) {
    UI::ApplicationMainWindow window(42);
    // The notice of a destroyed window below carries only a handle, so the registration is what
    // makes 42 the main window's.
    UI::ApplicationMainWindow::setRegistered(&window);
    // Another window's end, then (delivered by the running loop) its own.
    const std::shared_ptr<Platform::RunLoop> loop = Platform::RunLoop::forCurrentThread();
    std::vector<UI::Native::WindowHandle> ended;
    const Platform::RunLoop::TargetId target =
        loop->addTarget([&ended](std::uint32_t, std::uintptr_t window, std::intptr_t) {
            ended.push_back(window);
            UI::ApplicationMainWindow::nativeWindowDestroyed(window);
        });
    // Posted before any loop runs, so both wait in the queue. 43 comes first to show that the loop
    // goes on after another window's end; if it did not, 42 would be missing from `ended`.
    ASSERT_TRUE(loop->post(target, 1, 43));
    ASSERT_TRUE(loop->post(target, 1, 42));
    EXPECT_EQ(UI::Native::ModalLoop::runMain(), 0);
    EXPECT_EQ(ended, (std::vector<UI::Native::WindowHandle>{43, 42})) << "the loop outlived the other window";

    // No loop is running now, so the quit has to be remembered until the next one starts.
    UI::ApplicationMainWindow::nativeWindowDestroyed(42);
    EXPECT_EQ(UI::Native::ModalLoop::runMain(), 0) << "the quit asked before the loop ends it at once";
    // The target's function refers to `ended` and the registration points to `window`, both
    // locals, so neither may stay behind.
    loop->removeTarget(target);
    UI::ApplicationMainWindow::setRegistered(nullptr);
}

// A modal loop inside another, both on this thread: an end asked from the
// inner one for the loops deeper than a depth ends those, innermost first,
// and nothing else; once they have returned, loops run as before.
TEST(ModalLoopEnd, EndsTheLoopsDeeperThanTheDepthGivenAndNoOthers) {
    using UI::Native::ModalLoop;
    const std::shared_ptr<Platform::RunLoop> loop = Platform::RunLoop::forCurrentThread();
    // Depth 1 is the outer loop and depth 2 the inner. Ending those deeper than 0 stops both;
    // deeper than 1 stops the inner alone, and the outer goes on until its own condition holds.
    const struct {
        int endDeeperThan;
        std::vector<std::string> log;
    } cases[] = {
        {0, {"inner runs at depth 2", "inner ended", "outer ended before its own end"}},
        {1, {"inner runs at depth 2", "inner ended", "outer ended by its own end"}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.endDeeperThan);
        std::vector<std::string> log;
        bool outerDone = false;
        // Declared before it is assigned because the function given to addTarget captures it by
        // reference and posts to it.
        Platform::RunLoop::TargetId target = 0;
        target = loop->addTarget([&](std::uint32_t message, std::uintptr_t, std::intptr_t) {
            // Message 1 is handled inside the outer loop and starts the inner one. Message 2 is
            // posted first, so it is the inner loop that delivers it.
            if (message == 1) {
                loop->post(target, 2);
                ModalLoop::runUntil([&] {
                    // The condition may be asked many times; the check for an empty log records
                    // the depth once.
                    if (ModalLoop::depth() == 2 && log.empty())
                        log.push_back("inner runs at depth 2");
                    // Never true, so the inner loop can end only through endLoopsDeeperThan.
                    return false;
                });
                log.push_back("inner ended");
                // Message 3 lets the outer loop end by itself. When the outer loop is ended too,
                // it returns before this message is delivered, and `outerDone` is still false.
                loop->post(target, 3);
            } else if (message == 2) {
                ModalLoop::endLoopsDeeperThan(each.endDeeperThan);
            } else {
                outerDone = true;
            }
        });
        ASSERT_TRUE(loop->post(target, 1));
        ModalLoop::runUntil([&] { return outerDone; });
        log.push_back(outerDone ? "outer ended by its own end" : "outer ended before its own end");
        EXPECT_EQ(log, each.log);
        EXPECT_EQ(ModalLoop::depth(), 0);
        // No end lingers for the next loop.
        ModalLoop::runUntil([&] { return outerDone; });
        EXPECT_TRUE(outerDone);
        // The target's function holds references to this round's locals, so it must go before they
        // do.
        loop->removeTarget(target);
    }
}

TEST(CursorPictures, SystemShapesByNameDrawnShapesByBitmapTheRestAsTheArrow) {
    EXPECT_EQ(UI::Native::cursorPictureFor(UI::Cursor::IBeam).name, Platform::CursorName::Text);
    EXPECT_EQ(UI::Native::cursorPictureFor(UI::Cursor::ArrowWE).name, Platform::CursorName::SizeWE);
    // None of these has a system shape of its own or a drawn picture, so each falls back to the
    // arrow without a bitmap.
    for (auto shape : {UI::Cursor::Lasso, UI::Cursor::MagicWand, UI::Cursor::Custom, UI::Cursor::Arrow}) {
        const UI::Native::CursorPicture picture = UI::Native::cursorPictureFor(shape);
        EXPECT_EQ(picture.name, Platform::CursorName::Arrow) << shape;
        EXPECT_FALSE(picture.bitmap) << shape;
    }
    // Compares pointers: both shapes give the very same bitmap, not two equal ones.
    EXPECT_EQ(UI::Native::drawnCursor(UI::Cursor::HandGrabOpen), UI::Native::drawnCursor(UI::Cursor::HandGrabClosed))
        << "the two hands share one picture";
}

// Pixel kinds of a drawn picture: transparent, black, white, inverting.
char kindAt(const Platform::CursorBitmap& bitmap, int x, int y) {
    // A row is 32 pixels in 4 bytes, leftmost pixel in the highest bit. Pixel (15, 6) is in byte 6
    // * 4 + 1 = 25, bit 7 - 7 = 0. x and y must lie within 0 to 31.
    const std::size_t byte = static_cast<std::size_t>(y * 4 + x / 8);
    const int bit = 7 - x % 8;
    const bool andBit = (bitmap.andPlane[byte] >> bit) & 1;
    const bool xorBit = (bitmap.xorPlane[byte] >> bit) & 1;
    // The usual reading of the two planes: AND keeps the screen's pixel and XOR then flips it, so
    // 1/0 is transparent, 1/1 inverts, 0/0 is black and 0/1 is white.
    return andBit ? (xorBit ? 'I' : '.') : (xorBit ? 'W' : 'B');
}

TEST(CursorPictures, TheDrawnBeamsAndCrossHaveTheirStrokesAndHotSpots) {
    const Platform::CursorBitmap* hBeam = UI::Native::drawnCursor(UI::Cursor::HBeam);
    ASSERT_NE(hBeam, nullptr);
    EXPECT_EQ(std::make_pair(hBeam->hotX, hBeam->hotY), std::make_pair(8, 3));
    EXPECT_EQ(kindAt(*hBeam, 0, 0), 'I');
    EXPECT_EQ(kindAt(*hBeam, 0, 3), '.') << "the end strokes leave row 3 open";
    EXPECT_EQ(kindAt(*hBeam, 7, 3), 'I');
    EXPECT_EQ(kindAt(*hBeam, 15, 6), 'I');
    EXPECT_EQ(kindAt(*hBeam, 16, 3), '.');

    const Platform::CursorBitmap* cross = UI::Native::drawnCursor(UI::Cursor::CustomCross);
    ASSERT_NE(cross, nullptr);
    EXPECT_EQ(std::make_pair(cross->hotX, cross->hotY), std::make_pair(6, 6));
    int inverting = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            inverting += kindAt(*cross, x, y) == 'I';
    EXPECT_EQ(inverting, 25) << "13 + 13 pixels sharing the centre";

    // An invisible cursor is a real picture with every pixel transparent; a null pointer would
    // mean that the shape has no drawn picture.
    const Platform::CursorBitmap* blank = UI::Native::drawnCursor(UI::Cursor::Blank);
    ASSERT_NE(blank, nullptr);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(kindAt(*blank, x, y), '.');

    const Platform::CursorBitmap* zoomIn = UI::Native::drawnCursor(UI::Cursor::ZoomIn);
    const Platform::CursorBitmap* zoomOut = UI::Native::drawnCursor(UI::Cursor::ZoomOut);
    ASSERT_TRUE(zoomIn && zoomOut);
    // The two pictures are told apart at (5, 3), which only the plus fills; (3, 5) is on the bar.
    EXPECT_EQ(kindAt(*zoomIn, 5, 3), 'B') << "the plus's upright";
    EXPECT_EQ(kindAt(*zoomOut, 5, 3), 'W') << "only the bar";
    EXPECT_EQ(kindAt(*zoomOut, 3, 5), 'B');
}

} // namespace
