#pragma once

#include "Canvas/UI/Widgets/WidgetFixture.h"

#include "Canvas/UI/Design/Design.h"
#include "Canvas/UI/Design/DesignAid.h"
#include "Canvas/UI/Window.h"

#include "kvbase/util/ConfigFile.h"

#include <memory>
#include <string>
#include <vector>

namespace DesignTest {

// The canvas services of the design tools, over the recording fakes: every
// new frame gets a real UI::Design and the canvas a real UI::DesignAid.
// With realLayouts set, layout files are written by the toolkit's own
// writer.
class DesignServices : public UITest::FakeCanvasServices {
public:
    std::unique_ptr<UI::FrameDesign> makeDesign(UI::Frame& frame) override {
        return std::make_unique<UI::Design>(frame);
    }
    std::shared_ptr<UI::DesignAidLink> makeDesignAid(UI::Frame& frame,
                                                      std::shared_ptr<Util::ConfigFile> settings) override {
        return std::make_shared<UI::DesignAid>(frame, std::move(settings));
    }
    bool saveLayout(const String& baseFolder, const String& relativePath, UI::Frame& frame, UI::Window* window,
                    const LayoutSaveOptions& options) override {
        FakeCanvasServices::saveLayout(baseFolder, relativePath, frame, window, options);
        return realLayouts ? UI::CanvasServices::saveLayout(baseFolder, relativePath, frame, window, options) : true;
    }

    bool realLayouts = false;
};

// A 470 x 223 frame under design (host shown, "RuntimeDesignEnable" set),
// beside the widget fixture's main frame. Modifier keys and the pointer are
// the fake platform's; the clock is the fixture's.
class DesignFixture : public WidgetTest::WidgetFixture {
protected:
    static constexpr int kFrameWidth = 470;
    static constexpr int kFrameHeight = 223;

    DesignFixture() {
        UI::CanvasServices::install(designServices);
        // The hints measure their labels in font 1.
        canvas->setFont(1, std::make_shared<UI::Font>(*canvas, font().spec()));
        setSetting("RuntimeDesignEnable", 1);
        designHost = std::make_unique<UITest::FakeHostWindow>(*canvas, "Designed",
                                                              UI::Rect(0, kFrameWidth - 1, 0, kFrameHeight - 1));
        designHost->open();
        designHost->show(true);
        design = UI::Design::of(*designHost->frame());
        UI::Design::setLogSink([this](const String& line) { logLines.push_back(line.toStdString()); });
    }
    ~DesignFixture() override {
        UI::Design::setLogSink(nullptr);
        designHost.reset();
    }

    static void setSetting(const char* name, unsigned value) {
        Util::ConfigFile("SOFTWARE/Quorlan").setUInt(name, value);
    }

    UI::Frame& designed() { return *designHost->frame(); }

    // Design mode on through the canvas's toggle.
    void turnOn() {
        canvas->setDesignToggle(true);
        design->updateActive();
    }

    UI::DesignAid* aid() { return UI::DesignAid::existing(*canvas).get(); }

    // A window of the designed frame at a parent-relative rectangle.
    UI::Window* makeWindow(const String& name, UI::Window* parent, const UI::Rect& rect, bool dynamic = false) {
        auto* window = new UI::Window(designed(), parent, name);
        window->setGeometry(rect.left, rect.top, static_cast<int>(rect.width()), static_cast<int>(rect.height()));
        window->setCreatedDynamically(dynamic);
        return window;
    }

    // Events straight into design mode, with the modifier keys held as the
    // fake platform says.
    void mouse(std::int32_t kind, UI::Point point) { design->handleMouse(kind, point); }
    void drag(UI::Point from, UI::Point to) {
        mouse(UI::Design::LeftDown, from);
        mouse(UI::Design::MouseMove, to);
        mouse(UI::Design::LeftUp, to);
    }
    bool press(std::uint32_t key, std::uint32_t modifiers = 0, bool repeat = false) {
        return design->handleKey(UI::Design::KeyDown, key, 0, modifiers, repeat);
    }
    void hold(bool shift, bool control, bool alt) {
        platform->shift = shift;
        platform->control = control;
        platform->alt = alt;
    }

    std::shared_ptr<DesignServices> designServices = std::make_shared<DesignServices>();
    std::unique_ptr<UITest::FakeHostWindow> designHost;
    UI::Design* design = nullptr;
    std::vector<std::string> logLines;
};

} // namespace DesignTest
