#pragma once

#include "Canvas/UI/Widgets/WidgetFixture.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/Design/Design.h"
#include "Canvas/UI/Design/DesignAid.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/FrameDesign.h"

#include <memory>
#include <optional>
#include <utility>

namespace DesignAidTest {

// A frame's design mode whose on/off state the test sets; everything else
// is the real design mode's.
class SwitchedDesign : public UI::Design {
public:
    using UI::Design::Design;

    void updateActive() override {
        if (forcedOn)
            setActiveFlag(*forcedOn);
        else
            UI::Design::updateActive();
    }
    void force(bool on) {
        forcedOn = on;
        updateActive();
    }

    std::optional<bool> forcedOn;
};

// Canvas services that make the real design aid in the frame the canvas
// gives it, and a switched design mode for every frame.
class DesignAidServices : public UITest::FakeCanvasServices {
public:
    std::unique_ptr<UI::FrameDesign> makeDesign(UI::Frame& frame) override {
        return std::make_unique<SwitchedDesign>(frame);
    }
    std::shared_ptr<UI::DesignAidLink> makeDesignAid(UI::Frame& frame,
                                                     std::shared_ptr<Util::ConfigFile> settings) override {
        designAidFrames.push_back(&frame);
        return std::make_shared<UI::DesignAid>(frame, std::move(settings));
    }
};

// The widget canvas (fixed-metrics font, fake platform, the clock in the
// test's hand) whose design aid is the real one, made on first request in
// the fake host window the canvas asks the platform for. The editor's frame
// (470 x 223, the canvas's main frame) is the one the tests design.
class DesignAidFixture : public WidgetTest::WidgetFixture {
protected:
    DesignAidFixture() {
        UI::CanvasServices::install(designServices);
        editorHost = std::make_unique<UITest::FakeHostWindow>(*canvas, "Editor", UI::Rect(0, 469, 0, 222));
        editorHost->open();
        canvas->setMainFrame(editorHost->frame());
    }
    ~DesignAidFixture() override {
        canvas->setMainFrame(nullptr);
        editorHost.reset();
    }

    UI::Frame& editor() { return *editorHost->frame(); }
    SwitchedDesign& editorDesign() { return static_cast<SwitchedDesign&>(editor().design()); }
    UI::DesignAid& aid() { return *UI::DesignAid::obtain(*canvas); }
    // The fake host window the design aid lives in.
    UITest::FakeHostWindow& aidHost() {
        return static_cast<UITest::FakeHostWindow&>(*aid().frame().hostWindow());
    }
    // Design mode on in the editor, which becomes the live design frame.
    void designEditor() {
        editorDesign().force(true);
        aid().setLiveDesignFrame(&editor());
    }
    UI::Window* editorWindow(const String& name, UI::Window* parent, const UI::Rect& rect) {
        auto* window = new UI::Window(editor(), parent, name);
        window->setGeometry(rect.left, rect.top, static_cast<int>(rect.width()), static_cast<int>(rect.height()));
        return window;
    }

    std::shared_ptr<DesignAidServices> designServices = std::make_shared<DesignAidServices>();
    std::unique_ptr<UITest::FakeHostWindow> editorHost;
};

} // namespace DesignAidTest
