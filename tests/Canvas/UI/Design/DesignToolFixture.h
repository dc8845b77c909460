#pragma once

#include "DesignFixture.h"

#include "Canvas/UI/Widgets/WidgetFixture.h"

#include "Canvas/UI/Design/Design.h"
#include "Canvas/UI/Design/DesignAid.h"

#include <memory>

namespace DesignTest {

// A headless canvas with a design aid in a host window of its own. The
// fixture's main frame is the frame under design once a test makes it the
// live design frame; its design mode is the core's inert one, while
// `designedFrame` has the design tools' own. A tool goes into `toolHost`,
// whose native window the tool opens itself.
class DesignToolFixture : public WidgetTest::WidgetFixture {
protected:
    DesignToolFixture()
        : aidHost(*canvas, "Design Aid Host Window")
        , aid(std::make_unique<UI::DesignAid>(*aidHost.frame(), canvas->configFile())) {
        canvas->setMainFrame(&frame());
    }
    ~DesignToolFixture() override {
        // The tool goes first: it observes the aid.
        toolHost.reset();
        aid.reset();
        designedHost.reset();
        canvas->setMainFrame(nullptr);
    }

    UI::Frame& toolFrame() { return *toolHost->frame(); }
    UI::Frame& designedFrame() {
        if (!designedHost) {
            UI::CanvasServices::install(designServices);
            designedHost = std::make_unique<UITest::FakeHostWindow>(*canvas, "Designed");
            designedHost->open();
        }
        return *designedHost->frame();
    }
    // A left click on the middle of a window of the tool's frame.
    void clickTool(const UI::Window& window) {
        toolFrame().handleMouseEvent(UITest::kLeftDown, centre(window), UITest::kLeftButton, 0);
        toolFrame().handleMouseEvent(UITest::kLeftUp, centre(window), 0, 0);
    }

    // A plain window of the main frame.
    UI::Window* window(const char* name, UI::Window* parent = nullptr) {
        auto* made = new UI::Window(frame(), parent, name);
        made->setGeometry(0, 0, 20, 10);
        return made;
    }

    UITest::FakeHostWindow aidHost;
    std::unique_ptr<UI::DesignAid> aid;
    std::shared_ptr<DesignServices> designServices = std::make_shared<DesignServices>();
    std::unique_ptr<UITest::FakeHostWindow> designedHost;
    std::unique_ptr<UITest::FakeHostWindow> toolHost;
};

} // namespace DesignTest
