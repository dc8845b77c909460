#pragma once

#include "Canvas/UI/Native/x11/XDisplayFixture.h"
#include "Canvas/UI/Widgets/FixedMetricsFontEngine.h"

#include "Canvas/UI/FontSpec.h"
#include "Canvas/UI/Native/text/Font.h"

#include "platform/FontEngine.h"

#include <memory>
#include <sstream>
#include <string>

namespace WidgetTest {

using XTest::valueAfter;

// The display fixture with font 0 of the canvas the fixed-metrics font, so
// that sizes on the screen are exact.
class WidgetOnXFixture : public XTest::XDisplayFixture {
protected:
    void SetUp() override {
        XDisplayFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Platform::setFontEngine(std::make_shared<FixedMetricsFontEngine>());
        UI::FontSpec spec("Fixed", 12.0f, 1);
        spec.path = FixedMetricsFontEngine::kPath;
        canvas->setFont(0, std::make_shared<UI::Font>(*canvas, spec));
    }
    void TearDown() override {
        XDisplayFixture::TearDown();
        Platform::setFontEngine(nullptr);
    }
};

} // namespace WidgetTest
