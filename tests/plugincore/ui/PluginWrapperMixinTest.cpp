/*
 * Builds the plug-in wrapper bar inside a fake host window and checks its button groups, its logo
 * and its style set-up, partly by comparing painted pixels. The fixture points the canvas at the
 * resource folder, loads the style sheet and opens the editor window. A test then calls build()
 * before it reads the bar's widgets, and paint() once it needs a picture. The last test leaves the
 * fixture's bar alone and sets up bars of its own on the same canvas.
 */
#include "plugincore/ui/PluginWrapperMixin.h"

#include "Canvas/UI/Widgets/WidgetFixture.h"

#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/Native/drawing/MemoryDrawContext.h"
#include "Canvas/UI/Native/png/Image.h"
#include "Canvas/UI/QxPalette.h"
#include "Canvas/UI/Tamsel/buttons/MouseOverButton.h"
#include "Canvas/UI/Tamsel/buttons/OnOffPushButton.h"
#include "Canvas/UI/Tamsel/buttons/PushButton.h"
#include "Canvas/UI/Tamsel/panels/ModuleWrapper.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/display/Bitmap.h"

#include "params/StringParam.h"
#include "params/StyleSheet.h"

#include "kvbase/util/ConfigFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The wrapper bar as the product builds it, over the editor's resources
// (read from the source tree's resource folder as the override).
namespace {

using ::testing::ElementsAre;

// Rectangles here include their right and bottom edges, so a 470 by 223 editor spans 0 to 469 and
// 0 to 222.
constexpr int kWidth = 470;
constexpr int kHeight = 223;
// The editor's style sheet: the wrapper's tint and its footer.
constexpr std::uint32_t kTint = 0xFF808A84u;
constexpr std::uint32_t kFooterBackground = 0xFF202021u;

// Without the variable the path is relative, so the tests must run from the directory that holds
// tests/data. Two steps up from there, then down into resources.
std::filesystem::path resourceFolder() {
    const char* data = std::getenv("KV_TEST_DATA");
    return std::filesystem::path(data ? data : "tests/data") / ".." / ".." / "resources";
}

class PluginWrapperMixinTest : public WidgetTest::WidgetFixture {
protected:
    // The override path is set before the window opens, so that pictures are looked up in the
    // source tree. The load is checked with EXPECT because the fatal ASSERT macros cannot be used
    // in a constructor.
    PluginWrapperMixinTest() {
        const std::filesystem::path folder = resourceFolder();
        canvas->resourceOverridePathParam().setValue(String(folder.string()));
        std::ifstream sheet(folder / "UI" / "StyleSheet.json");
        std::stringstream text;
        text << sheet.rdbuf();
        EXPECT_TRUE(canvas->styleSheet()->load(String(text.str()), canvas->propertySerialization()))
            << "no style sheet in " << folder;
        editor = std::make_unique<UITest::FakeHostWindow>(*canvas, "Editor",
                                                          UI::Rect(0, kWidth - 1, 0, kHeight - 1));
        editor->open();
    }
    // Members are destroyed in reverse order, which would take the bar before the editor. The
    // explicit reset closes the window while the bar still exists.
    ~PluginWrapperMixinTest() override { editor.reset(); }

    UI::Frame& editorFrame() { return *editor->frame(); }
    // The bar over the whole editor.
    void build(Util::ConfigFile* store = nullptr) {
        // The store may be null: the bar is built all the same, but its style is not set up.
        bar.setUpWrapper(canvas.get(), editorFrame(), store);
        bar.wrapper()->setGeometry(0, 0, kWidth, kHeight);
    }
    // The editor's picture.
    std::shared_ptr<UI::DIBits> paint() {
        // At scale 1.0 one picture pixel is one window coordinate, so tests can index the snapshot
        // with frame rectangles. Origin and clip are set again for each window, so what one window
        // leaves in the context cannot shift or crop the next.
        UI::MemoryDrawContext dc("Wrapper Bar Test");
        dc.resize(UI::Size{kWidth, kHeight}, 1.0f);
        for (UI::Window* window : editorFrame().topLevelWindows()) {
            dc.setOrigin(UI::Point{});
            dc.setClipRect(UI::Rect(0, kWidth - 1, 0, kHeight - 1));
            UI::drawWindow(dc, *window);
        }
        return dc.snapshot();
    }

    std::unique_ptr<UITest::FakeHostWindow> editor;
    UI::PluginWrapperMixin bar;
};

// The lists are compared in order, so moving a button within its group fails here too. The reset
// button takes its place in the footer although it starts hidden.
TEST_F(PluginWrapperMixinTest, TheGroupsHoldTheButtonsTheLogoAndTheHiddenReset) {
    build();
    UI::Tamsel::ModuleWrapper& wrapper = *bar.wrapper();
    EXPECT_EQ(wrapper.getName(), String("Plugin Wrapper"));
    EXPECT_EQ(editorFrame().findTopLevelWindow(String("Plugin Wrapper")), &wrapper);
    EXPECT_THAT(wrapper.headerLeftWindows(),
                ElementsAre(&wrapper.headerImage(), bar.helpButton(), bar.optionsButton(),
                            bar.historyButton(), bar.presetsButton()));
    EXPECT_THAT(wrapper.headerRightWindows(), ElementsAre(bar.bypassButton()));
    EXPECT_THAT(wrapper.footerRightWindows(), ElementsAre(bar.logo(), bar.resetButton()));
    EXPECT_FALSE(bar.resetButton()->isVisible());
    ASSERT_TRUE(wrapper.headerImage().image());
    EXPECT_EQ(wrapper.headerImage().image()->name(), String("png/QxLogo.png"));

    const struct {
        UI::Window* window;
        const char* name;
        const char* tip;
    } cases[] = {
        {bar.helpButton(), "Help Button", "Help"},
        {bar.optionsButton(), "Options Button", "Settings"},
        {bar.historyButton(), "History Button", "Show undo history"},
        {bar.presetsButton(), "Presets Button", "Launch the preset manager"},
        {bar.bypassButton(), "Bypass Button", "Bypass plug-in processing"},
        {bar.resetButton(), "Reset Button", "Reset all settings to default values"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.window->getName(), String(c.name));
        EXPECT_EQ(c.window->toolTipText(), String(c.tip)) << c.name;
    }
    // The last button of the left group is the presets button.
    EXPECT_EQ(bar.takeLastLeftButton(), bar.presetsButton());
}

TEST_F(PluginWrapperMixinTest, TheLogoShowsTheMakersMarkTintedAtTheFootersRightEnd) {
    // Where the stand-in mark has ink, before anything tints it.
    const std::shared_ptr<UI::Image> mark = UI::Image::create(String(UI::PluginWrapperMixin::kLogoImage));
    ASSERT_TRUE(mark);
    // A picture one pixel wide counts as missing, so the test stops before it compares against a
    // placeholder.
    ASSERT_GT(mark->width(), 1) << "the logo's picture is missing";
    const std::shared_ptr<UI::DIBits> markBits = mark->bitmapForScale(1.0f);
    ASSERT_TRUE(markBits);
    // Holds one flag per pixel, row by row. The top byte of a pixel is its alpha, and anything
    // above zero counts as ink.
    std::vector<bool> ink;
    for (int y = 0; y < mark->height(); ++y)
        for (int x = 0; x < mark->width(); ++x)
            ink.push_back((markBits->pixel(x, y) >> 24) != 0);

    build();
    UI::Bitmap& logo = *bar.logo();
    EXPECT_EQ(logo.getName(), String("Logo"));
    EXPECT_TRUE(logo.isVisible());
    EXPECT_EQ(logo.width(), mark->width());
    EXPECT_EQ(logo.height(), mark->height());
    // The footer is the bottom 40 pixels; its padding is 10.
    const UI::Rect place = logo.frameRect();
    // The right edge is inclusive: 470 - 1 - 10 = 459.
    EXPECT_EQ(place.right, kWidth - 1 - 10);
    // The footer starts at 223 - 40 = 183, so its middle is 203. The + 1 makes up for the
    // inclusive bottom edge: a logo from 193 to 212 gives 406 / 2 = 203.
    EXPECT_EQ((place.top + place.bottom + 1) / 2, kHeight - 40 + 20);

    const std::shared_ptr<UI::DIBits> picture = paint();
    int inked = 0;
    for (int y = 0; y < mark->height(); ++y) {
        for (int x = 0; x < mark->width(); ++x) {
            const bool marked = ink[static_cast<std::size_t>(y * mark->width() + x)];
            inked += marked ? 1 : 0;
            // Each inked pixel must be exactly the tint and each other one exactly the footer's
            // background, so a blended edge would fail.
            EXPECT_EQ(picture->pixel(place.left + x, place.top + y), marked ? kTint : kFooterBackground)
                << "logo pixel " << x << "," << y;
        }
    }
    // Keeps the comparison from passing on a mark that is nearly blank.
    EXPECT_GT(inked, 20);
}

TEST_F(PluginWrapperMixinTest, ANewTintRecoloursTheLogoAtOnce) {
    build();
    UI::Tamsel::ModuleWrapper& wrapper = *bar.wrapper();
    // The property changes after the bar is built and nothing is rebuilt, so the new colour has to
    // reach the logo by way of the property itself.
    UI::setOwnProperty<checked_value<unsigned int>>(wrapper, String("Module Wrapper Tint Color"),
                                                    checked_value<unsigned int>(0xFF3060C0u));
    const std::shared_ptr<UI::DIBits> picture = paint();
    const UI::Rect place = bar.logo()->frameRect();
    int recoloured = 0;
    for (int y = place.top; y <= place.bottom; ++y)
        for (int x = place.left; x <= place.right; ++x)
            recoloured += picture->pixel(x, y) == 0xFF3060C0u ? 1 : 0;
    EXPECT_GT(recoloured, 20);
}

// Fonts the wrapper's texts can measure: the fixture's fixed-metrics face
// under every name the style set-up installs.
class MeasurableFonts : public UITest::FakeCanvasServices {
public:
    // Keeps the requested size and style but swaps the path, so text can be measured without the
    // fonts the style names.
    std::shared_ptr<UI::Font> makeFont(UI::Canvas& canvas, const UI::FontSpec& spec) override {
        UI::FontSpec fixed = spec;
        fixed.path = WidgetTest::FixedMetricsFontEngine::kPath;
        return std::make_shared<UI::Font>(canvas, fixed);
    }
};

TEST_F(PluginWrapperMixinTest, TheStyleIsSetUpOnlyWithACanvasAndAStore) {
    UI::CanvasServices::install(std::make_shared<MeasurableFonts>());
    Util::ConfigFile store(String("SOFTWARE/Quorlan/WrapperTest"));
    const struct {
        bool withStore;
        bool qxPalette;
    } cases[] = {{false, false}, {true, true}};
    // Both rounds share one canvas, so the order of the cases matters: the round without a store
    // has to come first, while no palette has been installed yet.
    for (const auto& c : cases) {
        UI::PluginWrapperMixin other;
        UITest::FakeHostWindow host(*canvas, "Other");
        host.open();
        other.setUpWrapper(canvas.get(), *host.frame(), c.withStore ? &store : nullptr);
        EXPECT_NE(other.wrapper(), nullptr) << "the bar is built either way";
        EXPECT_EQ(dynamic_cast<UI::QxPalette*>(canvas->palette()) != nullptr, c.qxPalette) << c.withStore;
    }
}

} // namespace
