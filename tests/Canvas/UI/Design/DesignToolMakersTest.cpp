#include "DesignToolFixture.h"

#include "Canvas/UI/Design/DesignToolHost.h"
#include "Canvas/UI/Design/DesignTools.h"
#include "Canvas/UI/Design/WindowMaker.h"
#include "Canvas/UI/Design/WindowTree.h"
#include "Canvas/UI/Frame.h"

#include <gtest/gtest.h>

namespace {

using UI::DesignTool;
using UI::DesignToolHost;

class DesignToolMakersTest : public DesignTest::DesignToolFixture {
protected:
    // The tools registered as the library registers them.
    DesignToolMakersTest() { UI::installDesignTools(); }
    // Registration is shared by the whole process, so the makers are taken out again for tests
    // that expect none or bring their own.
    ~DesignToolMakersTest() override {
        DesignToolHost::registerMaker(DesignTool::WindowTree, nullptr);
        DesignToolHost::registerMaker(DesignTool::WindowMaker, nullptr);
        DesignToolHost::registerMaker(DesignTool::PropertyEditor, nullptr);
    }
};

// The design aid's host makes each tool in its own host window, and the
// tool opens that window at its own default place and size.
TEST_F(DesignToolMakersTest, EachToolOpensItsOwnHostWindow) {
    struct Case {
        DesignTool tool;
        const char* hostName;
        const char* title;
        UI::Rect defaultRect;
        int minimumWidth, minimumHeight;
    };
    // Rectangles include both ends: the tree opens at 650 x 400 (75 to 724, 200 to 599), the
    // window maker at 300 x 150, which is exactly its minimum.
    const Case cases[] = {
        {DesignTool::WindowTree, "Window Tree Host Window", "Window Tree", UI::Rect(75, 724, 200, 599), 320,
         200},
        {DesignTool::WindowMaker, "Window Maker Host Window", "Window Maker", UI::Rect(250, 549, 325, 474),
         300, 150},
    };
    for (const Case& c : cases) {
        DesignToolHost host(c.tool, *aid);
        ASSERT_TRUE(host.show()) << c.title;
        auto* native = static_cast<UITest::FakeHostWindow*>(host.hostWindow());
        EXPECT_EQ(native->name, String(c.hostName));
        EXPECT_EQ(native->createdTitle, String(c.title));
        EXPECT_EQ(native->createdRect, c.defaultRect) << c.title;
        // A minimum that was never set reads as 0 and so fails here.
        EXPECT_EQ(native->minimumWidth.valueOr(0), c.minimumWidth) << c.title;
        EXPECT_EQ(native->minimumHeight.valueOr(0), c.minimumHeight) << c.title;
        EXPECT_TRUE(native->visible) << c.title;
        EXPECT_EQ(native->frame()->modalOverlay(), host.window()) << c.title;
    }
}

TEST_F(DesignToolMakersTest, TheDesignAidFindsTheTreesRowCommands) {
    DesignToolHost host(DesignTool::WindowTree, *aid);
    ASSERT_TRUE(host.show());
    auto* commands = dynamic_cast<UI::WindowTreeCommands*>(host.window());
    ASSERT_NE(commands, nullptr);
    UI::Window* first = window("First");
    UI::Window* second = window("Second");
    aid->setLiveDesignFrame(&frame());
    // With nothing selected the first call lands on the first row; the next one moves on from
    // there.
    commands->selectNextRow();
    EXPECT_EQ(aid->selectedWindows(), (std::vector<UI::Window*>{first}));
    commands->selectNextRow();
    EXPECT_EQ(aid->selectedWindows(), (std::vector<UI::Window*>{second}));
}

} // namespace
