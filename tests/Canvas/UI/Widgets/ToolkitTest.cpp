/*
 * Installs the toolkit with a chosen font engine, clipboard and services object, then reads the
 * process-wide accessors to see that those very objects arrived. Since that state outlives a test,
 * the fixture saves and empties the creator set before the test and puts defaults back after it.
 */
#include "FixedMetricsFontEngine.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/CanvasServices.h"
#include "Canvas/UI/Native/NativePlatformSupport.h"
#include "Canvas/UI/PlatformSupport.h"
#include "Canvas/UI/ToolkitSeams.h"
#include "Canvas/UI/WidgetCreatorSet.h"
#include "Canvas/UI/Widgets/Toolkit.h"

#include "kvbase/util/Clipboard.h"

#include "platform/InProcessClipboard.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The toolkit installed as the library installs it, and the process put
// back afterwards, so that the program's other tests find their fallbacks
// and the creator set they started with.
class ToolkitTest : public ::testing::Test {
protected:
    ToolkitTest()
        : saved(UI::basicWidgetCreatorSet()) {
        // Emptied after the copy is taken, so the test's checks for a filled set cannot pass on
        // creators left by earlier code.
        UI::basicWidgetCreatorSet() = UI::WidgetCreatorSet{};
    }
    ~ToolkitTest() override {
        UI::installToolkitSeams(UI::ToolkitSeams{});
        UI::Canvas::setColorPickerDialogBuilder(nullptr);
        UI::basicWidgetCreatorSet() = saved;
    }

    UI::WidgetCreatorSet saved;
    std::shared_ptr<WidgetTest::FixedMetricsFontEngine> engine =
        std::make_shared<WidgetTest::FixedMetricsFontEngine>();
    std::shared_ptr<Platform::InProcessClipboard> clipboard =
        std::make_shared<Platform::InProcessClipboard>();
    std::shared_ptr<UI::CanvasServices> services = std::make_shared<UI::CanvasServices>();
};

TEST_F(ToolkitTest, InstallsThePlatformItIsHandedTheNativeSupportAndTheBasicWidgets) {
    Platform::PlatformServices platform;
    platform.fontEngine = engine;
    platform.clipboard = clipboard;
    UI::installToolkit(platform, services);

    EXPECT_EQ(Platform::fontEngine(), engine);
    // Setting a backend hands back the one it replaces, so this line reads the installed clipboard
    // and at the same time takes it out of the process.
    const auto installed = Util::Clipboard::setBackend(nullptr);
    EXPECT_EQ(installed, clipboard);
    EXPECT_NE(dynamic_cast<UI::Native::NativePlatformSupport*>(&UI::Native::PlatformSupport::current()),
              nullptr);
    EXPECT_EQ(&UI::CanvasServices::current(), services.get());
    EXPECT_TRUE(UI::basicWidgetCreatorSet().pushButton) << "the basic creator set is filled";
    EXPECT_TRUE(UI::basicWidgetCreatorSet().comboBox);
}

} // namespace
