// The desktop module loaded as the library loads it, by this program, which
// links the platform library (the library's side) but neither the X11 nor
// the font back end: the module's windows, run loop and clipboard must be
// the platform's own, not copies of their state.

#include "platform/DesktopModule.h"
#include "platform/DynamicLoader.h"
#include "platform/LazyClipboard.h"
#include "platform/RunLoop.h"
#include "platform/WindowSystem.h"
#include "support/ChildProcess.h"
#include "support/FileText.h"
#include "support/RunLoopPump.h"
#include "support/TempFolder.h"
#include "support/XDisplayRequired.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

// The module stays loaded for the program's life, as in the library: the
// thread's connection holds its objects until the thread ends.
const KvDesktopModule* openModuleOnce() noexcept {
    static const KvDesktopModule* const module = [] {
        void* handle = Platform::openOwnedLibrary(KV_DESKTOP_MODULE);
        KvDesktopModuleOpenFunction open = nullptr;
        if (!Platform::resolveSymbol(handle, kKvDesktopModuleEntry, open))
            return static_cast<const KvDesktopModule*>(nullptr);
        const KvDesktopModule* opened = open(&Platform::desktopHostCalls(), kKvDesktopCallsVersion);
        if (opened)
            opened->registerWindowSystem();
        return opened;
    }();
    return module;
}

bool moduleOpened() noexcept {
    return openModuleOnce() != nullptr;
}

class DesktopModuleOnX : public ::testing::Test {
protected:
    void SetUp() override {
        KV_SKIP_WITHOUT_X_DISPLAY();
        ASSERT_NE(openModuleOnce(), nullptr) << "cannot open " << KV_DESKTOP_MODULE;
    }

    bool pumpUntil(const std::function<bool()>& done) {
        return TestSupport::pumpRunLoopUntil(*Platform::RunLoop::forCurrentThread(), done, 30);
    }
};

TEST_F(DesktopModuleOnX, ItRefusesATableOfAnotherVersion) {
    void* handle = Platform::openOwnedLibrary(KV_DESKTOP_MODULE);
    KvDesktopModuleOpenFunction open = nullptr;
    ASSERT_TRUE(Platform::resolveSymbol(handle, kKvDesktopModuleEntry, open));
    KvDesktopHostCalls older = Platform::desktopHostCalls();
    older.version = kKvDesktopCallsVersion + 1;
    EXPECT_EQ(open(&older, kKvDesktopCallsVersion + 1), nullptr);
    EXPECT_EQ(open(&older, kKvDesktopCallsVersion), nullptr);
    older = Platform::desktopHostCalls();
    older.size -= 8;
    EXPECT_EQ(open(&older, kKvDesktopCallsVersion), nullptr);
    // The table it kept is still the good one.
    EXPECT_NE(open(&Platform::desktopHostCalls(), kKvDesktopCallsVersion), nullptr);
    Platform::closeLibrary(handle);
}

// The module's registration installs its maker in the platform: the
// connection it makes is the one the platform answers, and its events come
// through the thread's run loop of the platform.
TEST_F(DesktopModuleOnX, AWindowOfTheModuleArrivesThroughThePlatformsRunLoop) {
    const std::shared_ptr<Platform::WindowSystem> windows = Platform::WindowSystem::forCurrentThread();
    ASSERT_NE(windows, nullptr);
    EXPECT_EQ(Platform::WindowSystem::forCurrentThread(), windows);
    bool mapped = false;
    Platform::WindowOptions options;
    options.width = 40;
    options.height = 30;
    options.title = "desktop module window";
    const Platform::WindowId window = windows->createWindow(options, [&](const Platform::WindowEvent& event) {
        if (event.type == Platform::WindowEvent::Mapped || event.type == Platform::WindowEvent::Exposed)
            mapped = true;
    });
    ASSERT_NE(window, 0u);
    windows->showWindow(window, false);
    windows->flush();
    EXPECT_TRUE(pumpUntil([&] { return mapped; }))
        << "the window's map event never came through the run loop";
    EXPECT_EQ(windows->title(window), "desktop module window");
    windows->destroyWindow(window);
}

// Text copied before the module was loaded is on the X selection after, for
// another program to read.
TEST_F(DesktopModuleOnX, TextCopiedBeforeTheModuleLoadedReachesOtherPrograms) {
    Platform::LazyClipboard clipboard({.load = &openModuleOnce, .loaded = &moduleOpened});
    const std::string text = "copied before the module";
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    ASSERT_TRUE(clipboard.replaceContents(0, {{Platform::ClipboardBackend::textFormat, bytes}}));

    TestSupport::TempFolder folder("kv-desktop-clipboard");
    ChildProcess xclip({"/usr/bin/xclip", "-selection", "clipboard", "-o"}, (folder.path() / "out").string(),
                       (folder.path() / "err").string());
    EXPECT_TRUE(pumpUntil([&] { return xclip.waitFor(std::chrono::milliseconds(0)).has_value(); }))
        << "xclip did not end while the clipboard served it";
    EXPECT_EQ(TestSupport::readFileText(folder.path() / "out"), text);
}

} // namespace
