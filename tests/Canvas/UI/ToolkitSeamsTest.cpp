/*
 * Checks that one call installs a whole set of toolkit services and that an empty set brings the
 * fallbacks back. The fixture owns the fakes and puts them together into one value; the tests
 * install it and compare, by address, what the process-wide accessors return. The window system is
 * the exception: it is a function to run, so its calls are counted.
 */
#include "FakeCanvasServices.h"
#include "FakePlatformSupport.h"

#include "Canvas/UI/CanvasServices.h"
#include "Canvas/UI/PlatformSupport.h"
#include "Canvas/UI/ToolkitSeams.h"

#include "kvbase/util/Clipboard.h"

#include "platform/FontEngine.h"
#include "platform/InProcessClipboard.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Answers each query with nothing found, which is enough here because the tests compare just the
// pointer.
class NoFontsEngine final : public Platform::FontEngine {
public:
    std::shared_ptr<Platform::FontFace> openFace(const std::string&, std::int32_t) override {
        return nullptr;
    }
    std::vector<std::string> fontFolders() override { return {}; }
    std::vector<InstalledFont> installedFonts() override { return {}; }
    std::optional<FamilyMatch> matchFamily(const std::string&, bool, bool) override { return std::nullopt; }
};

// Each test installs a whole set of fakes and leaves the process with every
// fallback, as the fixtures of the other tests expect to find it.
class ToolkitSeamsTest : public ::testing::Test {
protected:
    // Runs before the fixture's members go, so the fakes are uninstalled while the fixture still
    // holds them.
    ~ToolkitSeamsTest() override { UI::installToolkitSeams(UI::ToolkitSeams{}); }

    // The registration function captures the fixture, so the value must not be run once the
    // fixture is gone.
    UI::ToolkitSeams fakes() {
        return UI::ToolkitSeams{
            .platform = {.registerWindowSystem = [this] { ++windowSystemRegistrations; },
                         .fontEngine = engine,
                         .clipboard = clipboard},
            .platformSupport = platform,
            .canvasServices = services,
        };
    }

    // The backend the clipboard services use now, put back as it was.
    static std::shared_ptr<Platform::ClipboardBackend> installedClipboard() {
        // setBackend returns the backend it replaces, so the current one is read by setting null
        // for a moment and then putting it back.
        auto current = Util::Clipboard::setBackend(nullptr);
        Util::Clipboard::setBackend(current);
        return current;
    }

    int windowSystemRegistrations = 0;
    std::shared_ptr<NoFontsEngine> engine = std::make_shared<NoFontsEngine>();
    std::shared_ptr<Platform::InProcessClipboard> clipboard =
        std::make_shared<Platform::InProcessClipboard>();
    std::shared_ptr<UITest::FakePlatformSupport> platform = std::make_shared<UITest::FakePlatformSupport>();
    std::shared_ptr<UITest::FakeCanvasServices> services = std::make_shared<UITest::FakeCanvasServices>();
};

TEST_F(ToolkitSeamsTest, EverySeamOfTheValueIsInstalled) {
    UI::installToolkitSeams(fakes());

    EXPECT_EQ(windowSystemRegistrations, 1);
    EXPECT_EQ(Platform::fontEngine(), engine);
    EXPECT_EQ(installedClipboard(), clipboard);
    EXPECT_EQ(&UI::Native::PlatformSupport::current(), platform.get());
    EXPECT_EQ(&UI::CanvasServices::current(), services.get());
}

TEST_F(ToolkitSeamsTest, AnEmptyValuePutsEveryFallbackBack) {
    UI::installToolkitSeams(fakes());
    UI::installToolkitSeams(UI::ToolkitSeams{});

    // Still 1 from the first install: the second value has no function in it.
    EXPECT_EQ(windowSystemRegistrations, 1) << "no registration to run";
    EXPECT_EQ(Platform::fontEngine(), nullptr);
    const auto fallback = installedClipboard();
    // The fallback has the same type as the fake, so the type check below would pass for the fake
    // too; it takes the differing pointers to show that the fake is gone.
    EXPECT_NE(fallback, clipboard);
    EXPECT_TRUE(std::dynamic_pointer_cast<Platform::InProcessClipboard>(fallback))
        << "the in-process clipboard";
    EXPECT_NE(&UI::Native::PlatformSupport::current(), platform.get());
    EXPECT_NE(&UI::CanvasServices::current(), services.get());
}

} // namespace
