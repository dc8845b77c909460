#pragma once

#include "NullDrawContext.h"

#include <optional>
#include <string>
#include <vector>

namespace UITest {

// A draw context that draws nothing and records what the toolkit asked of
// it: every fill with its clip and origin, the update regions, the sizes and
// the presented rectangles, in one event list for order checks.
class RecordingDrawContext : public NullDrawContext {
public:
    struct Fill {
        UI::Rect rect;
        std::uint32_t color = 0;
        UI::Rect clip;
        UI::Point origin;
    };

    std::vector<std::string> events;
    std::vector<Fill> fills;
    std::vector<std::vector<UI::Rect>> presented;
    std::vector<std::optional<UI::Rect>> updateRegions;

    void resize(UI::Size size, float newScale) override {
        NullDrawContext::resize(size, newScale);
        events.push_back("resize");
    }
    void present(const std::vector<UI::Rect>& rects, UI::Native::WindowHandle,
                 UI::Native::DeviceHandle) override {
        presented.push_back(rects);
        events.push_back("present");
    }
    void setUpdateRegion(const std::optional<UI::Rect>& region) override { updateRegions.push_back(region); }
    void drawRect(const UI::Rect& rect, DrawMode mode, std::uint32_t color, std::uint8_t) override {
        if (mode != DrawMode::Fill)
            return;
        fills.push_back(Fill{rect, color, clipRect(), origin()});
        events.push_back("fill");
    }
};

} // namespace UITest
