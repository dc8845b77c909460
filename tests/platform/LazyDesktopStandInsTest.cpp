// The stand-ins the library installs until its desktop module is loaded: the
// clipboard that is in-process until then and hands its formats and contents
// over, and the font engine that loads the module at the first font.

#include "platform/DesktopModule.h"
#include "platform/InProcessClipboard.h"
#include "platform/LazyClipboard.h"
#include "platform/LazyFontEngine.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Platform::ClipboardBackend;

class HandedOverClipboard final : public Platform::InProcessClipboard {
public:
    void handOver() override { ++handOvers; }
    int handOvers = 0;
};

class NamedFontsEngine final : public Platform::FontEngine {
public:
    // A null face is also the answer without a module, so the forwarding test relies on the other
    // three calls, whose results differ from the empty ones.
    std::shared_ptr<Platform::FontFace> openFace(const std::string&, std::int32_t) override {
        return nullptr;
    }
    std::vector<std::string> fontFolders() override { return {"/fonts"}; }
    std::vector<InstalledFont> installedFonts() override { return {{"Sans (TrueType)", "sans.ttf"}}; }
    std::optional<FamilyMatch> matchFamily(const std::string& family, bool, bool) override {
        return FamilyMatch{family, "/fonts/sans.ttf", 0};
    }
};

// One fake module for the process: the stand-ins take plain functions.
struct FakeModule {
    // Set to false before the first use to make loadFake fail.
    bool available = true;
    bool isLoaded = false;
    // Counts calls of loadFake, failed ones included, which is how the tests see that a failure is
    // not retried.
    int loads = 0;
    std::shared_ptr<HandedOverClipboard> clipboard;
    std::shared_ptr<NamedFontsEngine> engine;
};

FakeModule g_fake;

const KvDesktopModule* loadFake() noexcept {
    // Static, so the pointer stays valid after the return and is the same at each successful load.
    static const KvDesktopModule module{
        .version = kKvDesktopCallsVersion,
        .reserved = 0,
        .registerWindowSystem = [] {},
        .makeClipboard = []() -> std::shared_ptr<ClipboardBackend> {
            g_fake.clipboard = std::make_shared<HandedOverClipboard>();
            return g_fake.clipboard;
        },
        .makeFontEngine = []() -> std::shared_ptr<Platform::FontEngine> {
            g_fake.engine = std::make_shared<NamedFontsEngine>();
            return g_fake.engine;
        },
    };
    ++g_fake.loads;
    g_fake.isLoaded = g_fake.available;
    return g_fake.available ? &module : nullptr;
}

bool fakeLoaded() noexcept {
    return g_fake.isLoaded;
}

class LazyDesktopStandIns : public ::testing::Test {
protected:
    // The state is shared by the whole process, so counts left by one test would break the next.
    // TearDown also lets go of the clipboard and engine.
    void SetUp() override { g_fake = FakeModule{}; }
    void TearDown() override { g_fake = FakeModule{}; }

    static Platform::DesktopModuleSource source() { return {.load = &loadFake, .loaded = &fakeLoaded}; }

    // Text goes in with its terminating zero byte: "copied" becomes 7 bytes, and comparisons
    // include the zero.
    static std::vector<std::uint8_t> text(const std::string& value) {
        std::vector<std::uint8_t> bytes(value.begin(), value.end());
        bytes.push_back(0);
        return bytes;
    }
};

TEST_F(LazyDesktopStandIns, RegisteringAFormatLoadsNothing) {
    Platform::LazyClipboard clipboard(source());
    // Ids for registered names start at 0xC000 and count up in order of registration.
    EXPECT_EQ(clipboard.registerFormat("Quorlan_Audio_Region"), 0xC000u);
    EXPECT_EQ(g_fake.loads, 0);
}

// The system clipboard gets the names in their order, so every id the
// caller holds still names its format, and the contents copied so far.
TEST_F(LazyDesktopStandIns, TheFirstClipboardUseHandsFormatsAndContentsToTheSystemClipboard) {
    Platform::LazyClipboard clipboard(source());
    const auto first = clipboard.registerFormat("Quorlan_First");
    const auto second = clipboard.registerFormat("Quorlan_Second");
    // The first call that needs contents. The two registrations before it loaded nothing, so the
    // count below is 1.
    ASSERT_TRUE(
        clipboard.replaceContents(7, {{ClipboardBackend::textFormat, text("copied")}, {second, {1, 2}}}));
    EXPECT_EQ(g_fake.loads, 1);
    ASSERT_NE(g_fake.clipboard, nullptr);
    EXPECT_EQ(g_fake.clipboard->formatName(first), "Quorlan_First");
    EXPECT_EQ(g_fake.clipboard->formatName(second), "Quorlan_Second");
    // A name that is already known keeps its id after the switch.
    EXPECT_EQ(clipboard.registerFormat("Quorlan_Second"), second);
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(g_fake.clipboard->getData(0, second, 16, bytes));
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{1, 2}));
    ASSERT_TRUE(clipboard.getData(0, ClipboardBackend::textFormat, 16, bytes));
    EXPECT_EQ(bytes, text("copied"));
    clipboard.handOver();
    EXPECT_EQ(g_fake.clipboard->handOvers, 1);
}

// Registered formats and contents taken before the window system loaded the
// module reach the system clipboard at the next call.
TEST_F(LazyDesktopStandIns, AModuleLoadedByTheWindowSystemTakesTheClipboardAtTheNextCall) {
    Platform::LazyClipboard clipboard(source());
    const auto format = clipboard.registerFormat("Quorlan_Before");
    loadFake();
    // Holds only if the earlier name was passed on first: a fresh clipboard would give
    // "Quorlan_After" the id 0xC000, which the caller already holds for "Quorlan_Before".
    EXPECT_EQ(clipboard.registerFormat("Quorlan_After"), format + 1);
    ASSERT_NE(g_fake.clipboard, nullptr);
    EXPECT_EQ(g_fake.clipboard->formatName(format + 1), "Quorlan_After");
    EXPECT_EQ(g_fake.clipboard->formatName(format), "Quorlan_Before");
}

TEST_F(LazyDesktopStandIns, WithoutTheModuleTheClipboardStaysInsideTheProcess) {
    g_fake.available = false;
    Platform::LazyClipboard clipboard(source());
    // Succeeds although the load it sets off fails.
    ASSERT_TRUE(clipboard.replaceContents(0, {{ClipboardBackend::textFormat, text("kept")}}));
    EXPECT_TRUE(clipboard.hasFormat(ClipboardBackend::textFormat));
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(clipboard.getData(0, ClipboardBackend::textFormat, 16, bytes));
    EXPECT_EQ(bytes, text("kept"));
    // There is no system clipboard to receive anything; the call is made so that it, too, is shown
    // not to load again.
    clipboard.handOver();
    // Asked once: a module that failed is not tried at every call.
    EXPECT_EQ(g_fake.loads, 1);
}

TEST_F(LazyDesktopStandIns, TheFontEngineLoadsTheModuleAtTheFirstFontAndForwards) {
    Platform::LazyFontEngine engine(source());
    // Constructing the engine must not load the module.
    EXPECT_EQ(g_fake.loads, 0);
    EXPECT_EQ(engine.fontFolders(), std::vector<std::string>{"/fonts"});
    EXPECT_EQ(engine.installedFonts().size(), 1u);
    const auto match = engine.matchFamily("Sans", false, false);
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->file, "/fonts/sans.ttf");
    // Three forwarded calls, one load.
    EXPECT_EQ(g_fake.loads, 1);
}

TEST_F(LazyDesktopStandIns, WithoutTheModuleEveryFontFailsToLoad) {
    g_fake.available = false;
    Platform::LazyFontEngine engine(source());
    // A missing module looks like a system without fonts: a null face, empty lists and no match.
    EXPECT_EQ(engine.openFace("/fonts/sans.ttf", 0), nullptr);
    EXPECT_TRUE(engine.fontFolders().empty());
    EXPECT_TRUE(engine.installedFonts().empty());
    EXPECT_FALSE(engine.matchFamily("Sans", false, false).has_value());
    EXPECT_EQ(g_fake.loads, 1);
}

} // namespace
