#pragma once

#include "Canvas/UI/Widgets/WidgetFixture.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/Design/DesignAid.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/FrameDesign.h"

#include <memory>

namespace DesignAidTest {

// Canvas services that make the real design aid in the frame the canvas
// gives it.
class DesignAidServices : public UITest::FakeCanvasServices {
public:
    std::shared_ptr<UI::DesignAidLink> makeDesignAid(UI::Frame& frame,
                                                     std::shared_ptr<Util::ConfigFile> settings) override {
        designAidFrames.push_back(&frame);
        return std::make_shared<UI::DesignAid>(frame, std::move(settings));
    }
};

// The widget canvas (fixed-metrics font, fake platform, the clock in the
// test's hand) whose design aid is the real one, made on first request in
// the fake host window the canvas asks the platform for.
class DesignAidFixture : public WidgetTest::WidgetFixture {
protected:
    DesignAidFixture() {
        UI::CanvasServices::install(designServices);
        canvas->setMainFrame(&frame());
    }

    UI::DesignAid& aid() { return *UI::DesignAid::obtain(*canvas); }
    // The fake host window the design aid lives in.
    UITest::FakeHostWindow& aidHost() {
        return static_cast<UITest::FakeHostWindow&>(*aid().frame().hostWindow());
    }

    std::shared_ptr<DesignAidServices> designServices = std::make_shared<DesignAidServices>();
};

} // namespace DesignAidTest
