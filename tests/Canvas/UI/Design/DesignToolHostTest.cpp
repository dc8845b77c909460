/*
 * Drives one tool host through its whole life against a fake platform: a maker registered for a
 * tool, the first show that calls it, hiding, showing again, and destruction. Makers are
 * registered on the class, not on a host, so a test registers first and then constructs a host
 * over the fixture's aid. The native side is read back from the fake host window, found by name in
 * the platform's list. Counters in the fixture tell whether a show made the tool anew or reused
 * it.
 */
#include "DesignAidFixture.h"

#include "Canvas/UI/Design/DesignToolHost.h"

#include <string>
#include <vector>

namespace {

using DesignAidTest::DesignAidFixture;
using UI::DesignTool;
using UI::DesignToolHost;

class DesignToolHostTest : public DesignAidFixture {
protected:
    // The registry outlives the test, and the makers of registerPlainTool hold a pointer to this
    // fixture. Left in place, they would be called on a dead object by a later test, and the test
    // that expects no maker would find one.
    ~DesignToolHostTest() override {
        for (DesignTool tool : {DesignTool::PropertyEditor, DesignTool::WindowMaker, DesignTool::WindowTree})
            DesignToolHost::registerMaker(tool, nullptr);
    }

    // Registers a maker that builds a plain window named after the tool and
    // counts its calls.
    void registerPlainTool(DesignTool tool, const String& name) {
        // The name is captured by value because the maker runs later, inside show(), when the
        // String made from the caller's literal is gone.
        DesignToolHost::registerMaker(tool, [this, name](UI::Frame& frame, UI::DesignAid& given) {
            ++made;
            makerAid = &given;
            madeFrames.push_back(&frame);
            return new UI::Window(frame, nullptr, name);
        });
    }
    // Gives the first host window of that name, or null while there is none, so a test calls it
    // after show().
    UITest::FakeHostWindow* hostNamed(const String& name) {
        for (UITest::FakeHostWindow* host : platform->hostWindows)
            if (host->name == name)
                return host;
        return nullptr;
    }

    // Counts over all hosts of one test, so 2 after two shows means that the tool was built again.
    int made = 0;
    UI::DesignAid* makerAid = nullptr;
    std::vector<UI::Frame*> madeFrames;
};

TEST_F(DesignToolHostTest, MakesTheToolOnceInAnOwnedToolWindowNamedAfterIt) {
    registerPlainTool(DesignTool::WindowTree, "Plain Tree");
    DesignToolHost host(DesignTool::WindowTree, aid());

    ASSERT_TRUE(host.show());
    ASSERT_TRUE(host.show());

    EXPECT_EQ(made, 1) << "shown again, not made again";
    EXPECT_EQ(makerAid, &aid());
    UITest::FakeHostWindow* native = hostNamed("Window Tree Host Window");
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(host.hostWindow(), native);
    EXPECT_EQ(madeFrames.front(), native->frame());
    EXPECT_TRUE(native->frame()->design().isExcluded()) << "design mode never acts on a tool";
    EXPECT_TRUE(native->savedGeometry) << "opened with the geometry saved under its name";
    // The title comes from the tool window's own name, while the host window's name comes from the
    // DesignTool value.
    EXPECT_EQ(native->createdTitle, String("Plain Tree"));
    EXPECT_EQ(native->createdStyle[1], 1) << "a tool window";
    EXPECT_EQ(native->createdStyle[2], 1) << "resizable";
    EXPECT_EQ(native->createdParent, 0u) << "top-level, only owned";
    EXPECT_TRUE(native->isVisible());
    ASSERT_NE(host.window(), nullptr);
    EXPECT_EQ(host.window()->getName(), String("Plain Tree"));
    EXPECT_EQ(host.window()->width(), native->frame()->rect().width()) << "the tool fills its frame";
}

// Its window went with a lost connection to the display: shown again, the
// tool is made again in a new one.
TEST_F(DesignToolHostTest, AToolWhoseWindowWentIsMadeAgain) {
    registerPlainTool(DesignTool::WindowTree, "Plain Tree");
    DesignToolHost host(DesignTool::WindowTree, aid());
    ASSERT_TRUE(host.show());
    UITest::FakeHostWindow* first = hostNamed("Window Tree Host Window");
    ASSERT_NE(first, nullptr);
    // Drops the native window underneath the host, without hide() or the close box being involved.
    first->loseNativeWindow();
    EXPECT_FALSE(host.isShown());

    ASSERT_TRUE(host.show());
    EXPECT_EQ(made, 2);
    ASSERT_NE(host.hostWindow(), nullptr);
    EXPECT_NE(host.hostWindow()->nativeWindow(), 0u);
    EXPECT_TRUE(host.isShown());
}

TEST_F(DesignToolHostTest, TheHostWindowNamesFollowTheTool) {
    const struct {
        DesignTool tool;
        const char* name;
    } cases[] = {
        {DesignTool::PropertyEditor, "Property Editor Host Window"},
        {DesignTool::WindowMaker, "Window Maker Host Window"},
        {DesignTool::WindowTree, "Window Tree Host Window"},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(DesignToolHost::hostWindowName(entry.tool), String(entry.name));
}

TEST_F(DesignToolHostTest, AToolThatOpensItsOwnHostWindowKeepsItsGeometry) {
    DesignToolHost::registerMaker(DesignTool::WindowMaker, [](UI::Frame& frame, UI::DesignAid&) {
        auto* window = new UI::Window(frame, nullptr, "Own Opener");
        // The maker opens the host window itself, at 100 x 100 (10 to 109 and 20 to 119, both ends
        // included). show() must then leave the title and rectangle alone instead of opening it a
        // second time with its own.
        frame.hostWindow()->createWithSavedGeometry(0, 0, "Own Title", UI::Rect(10, 109, 20, 119), false,
                                                    false, UI::Native::WindowStyleFlags{}, false, true);
        return window;
    });
    DesignToolHost host(DesignTool::WindowMaker, aid());
    ASSERT_TRUE(host.show());
    UITest::FakeHostWindow* native = hostNamed("Window Maker Host Window");
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(native->createdTitle, String("Own Title"));
    EXPECT_EQ(native->createdRect, UI::Rect(10, 109, 20, 119));
}

TEST_F(DesignToolHostTest, NothingOpensWithoutAMakerOrAWindow) {
    // Holds only while no earlier test has left a PropertyEditor maker behind.
    DesignToolHost unregistered(DesignTool::PropertyEditor, aid());
    EXPECT_FALSE(unregistered.show());
    EXPECT_FALSE(unregistered.exists());
    EXPECT_EQ(unregistered.hostWindow(), nullptr);

    // A maker that runs but returns null counts as a failed show, and the host window prepared for
    // it must not stay.
    DesignToolHost::registerMaker(DesignTool::PropertyEditor,
                                  [](UI::Frame&, UI::DesignAid&) { return nullptr; });
    DesignToolHost empty(DesignTool::PropertyEditor, aid());
    EXPECT_FALSE(empty.show());
    EXPECT_EQ(empty.hostWindow(), nullptr) << "no host window is kept for a tool that was not made";
    EXPECT_FALSE(empty.isShown());
    empty.hide();
}

TEST_F(DesignToolHostTest, TheCloseBoxOnlyHidesAndTellsTheOwner) {
    registerPlainTool(DesignTool::WindowTree, "Plain Tree");
    DesignToolHost host(DesignTool::WindowTree, aid());
    int closed = 0;
    host.onClosed = [&closed] {
        ++closed;
    };
    ASSERT_TRUE(host.show());
    // Kept to compare addresses later: the same pointer after closing shows that the window was
    // hidden, not rebuilt.
    UI::Window* window = host.window();

    host.closeBoxPressed();
    EXPECT_FALSE(host.isShown());
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(host.window(), window) << "the tool and its state survive";

    ASSERT_TRUE(host.show());
    EXPECT_TRUE(host.isShown());
    EXPECT_EQ(made, 1);
}

TEST_F(DesignToolHostTest, TheToolGoesBeforeItsHostWindow) {
    registerPlainTool(DesignTool::WindowTree, "Plain Tree");
    // Declared outside the block because the signals write to it while the host is being destroyed
    // at the block's end.
    std::vector<std::string> order;
    {
        DesignToolHost host(DesignTool::WindowTree, aid());
        ASSERT_TRUE(host.show());
        host.window()->destroyedSignal.connect([&order] { order.push_back("tool"); },
                                               observer.trackableInternals());
        // A window the frame deletes when it goes.
        auto* frameWindow = new UI::Window(*host.hostWindow()->frame(), nullptr, "Frame's Own");
        frameWindow->destroyedSignal.connect([&order] { order.push_back("frame"); },
                                             observer.trackableInternals());
    }
    // The second window dies with the frame, so "tool" coming first shows that the tool was
    // deleted while its frame still stood.
    EXPECT_EQ(order, (std::vector<std::string>{"tool", "frame"}));
}

TEST_F(DesignToolHostTest, AToolDeletedFromOutsideIsMadeAgain) {
    registerPlainTool(DesignTool::WindowTree, "Plain Tree");
    DesignToolHost host(DesignTool::WindowTree, aid());
    ASSERT_TRUE(host.show());
    // The host has to notice this deletion by itself; a stale pointer would make exists() true and
    // the next show() use a dead window.
    delete host.window();
    EXPECT_FALSE(host.exists());
    ASSERT_TRUE(host.show());
    EXPECT_EQ(made, 2);
}

TEST_F(DesignToolHostTest, ToolsAreOwnedByTheEditorsTopLevelWindow) {
    // The walk goes from the main frame's window through 7001 to 7002, which has no parent and is
    // therefore the owner.
    const UI::Native::WindowHandle editor = canvas->mainFrame()->nativeWindow();
    platform->parents[editor] = 7001;
    platform->parents[7001] = 7002;
    EXPECT_EQ(DesignToolHost::ownerWindowOf(*canvas), 7002u);

    // 7002 now leads back to the start. Which window is returned is left open; the walk only has
    // to end with a real handle.
    platform->parents[7002] = editor;
    EXPECT_NE(DesignToolHost::ownerWindowOf(*canvas), 0u) << "a cycle ends the walk";
}

} // namespace
