// The "Metric%1" attributes of a layout element: which names count, the
// order the window is told them in, and an element with thousands of them.

#include "CanvasFixture.h"

#include "Canvas/UI/CanvasLayout.h"
#include "Canvas/UI/Window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

using ::testing::ElementsAre;

namespace {

namespace fs = std::filesystem;

// Records every metric it is told, in order.
class MetricWindow : public UI::Window {
public:
    using UI::Window::Window;
    void applyMetric(std::uint32_t index, std::int32_t value) override { applied.emplace_back(index, value); }
    std::vector<std::pair<std::uint32_t, std::int32_t>> applied;
};

class CanvasLayoutMetricsTest : public UITest::CanvasFixture {
protected:
    // Loads a layout file whose root holds the attributes, with one child
    // "C" that holds the child's.
    void load(const std::string& rootAttributes, const std::string& childAttributes) {
        const fs::path root = home.root() / "layouts";
        fs::create_directories(root / "UI/Layout");
        std::ofstream(root / "UI/Layout/Metrics.layout", std::ios::binary)
            << "<?xml version=\"1.0\" standalone=\"yes\" ?>\n<KvCanvasLayout-1" << rootAttributes
            << "><Child Name=\"C\" X=\"0\"" << childAttributes << "/></KvCanvasLayout-1>\n";
        UI::CanvasLayout layout{String(root.string())};
        ASSERT_TRUE(layout.load(UI::CanvasLayout::layoutPath("UI/Layout", String("Metrics")), frame(), target));
    }

    MetricWindow* target = new MetricWindow(frame(), nullptr, "T");
    MetricWindow* child = new MetricWindow(frame(), target, "C");
};

TEST_F(CanvasLayoutMetricsTest, OnlyNamesAsTheCountWritesThemCountAndTheyApplyInOrderUpToAGap) {
    // Attribute order is no metric order; names with a leading zero, another
    // case or a suffix are no metric names; 3 is missing, so 4 is never read.
    load(R"( Metric2="30" Metric01="-1" metric1="-1" Metric1x="-1" Metric0="10" Metric4="50" Metric1="20")",
         R"( Metric1="2" Metric00="-1" Metric0="1")");
    EXPECT_THAT(target->applied, ElementsAre(std::pair(0u, 10), std::pair(1u, 20), std::pair(2u, 30)));
    EXPECT_THAT(target->metrics(), ElementsAre(10, 20, 30));
    EXPECT_THAT(child->applied, ElementsAre(std::pair(0u, 1), std::pair(1u, 2)));
}

TEST_F(CanvasLayoutMetricsTest, EmptyValuesAndNumbersBeyondTheCountEndTheMetrics) {
    load(R"( Metric0="10" Metric1="" Metric2="30")", R"( Metric0="1" Metric9999999999="9" Metric4294967296="9")");
    EXPECT_THAT(target->applied, ElementsAre(std::pair(0u, 10)));
    EXPECT_THAT(child->applied, ElementsAre(std::pair(0u, 1)));
}

TEST_F(CanvasLayoutMetricsTest, ThousandsOfMetricsAllApplyInOrder) {
    constexpr int kCount = 5000;
    std::string attributes;
    for (int n = kCount - 1; n >= 0; --n)
        attributes += " Metric" + std::to_string(n) + "=\"" + std::to_string(n * 3 - 7) + "\"";
    load("", attributes);
    ASSERT_EQ(child->applied.size(), std::size_t(kCount));
    for (int n = 0; n < kCount; ++n)
        ASSERT_EQ(child->applied[std::size_t(n)], std::pair(std::uint32_t(n), n * 3 - 7)) << n;
}

} // namespace
