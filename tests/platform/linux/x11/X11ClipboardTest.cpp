#include "platform/linux/x11/X11Clipboard.h"

#include "platform/RunLoop.h"
#include "platform/linux/x11/X11Connection.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Platform::ClipboardBackend;

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// The CLIPBOARD selection on the test display, checked against xclip as
// another program. Skipped without a display unless KV_REQUIRE_X is set.
class X11ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) {
            if (std::getenv("KV_REQUIRE_X"))
                FAIL() << "KV_REQUIRE_X is set but DISPLAY is not";
            GTEST_SKIP() << "no X display (scripts/test.sh runs these under Xvfb)";
        }
        char pattern[] = "/tmp/kv_clipboard_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        loop = Platform::RunLoop::forCurrentThread();
        clipboard = std::make_shared<Platform::X11::Clipboard>();
    }
    void TearDown() override {
        clipboard.reset();
        if (!folder.empty())
            fs::remove_all(folder);
    }

    // Runs the thread's loop (which serves the other programs' requests)
    // until done() holds; false at the deadline, which only bounds a hang.
    bool pumpUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            const int due = loop->runDue();
            Platform::waitReadable(loop->descriptor(), due < 0 ? 50 : std::min(due, 50));
        }
        return true;
    }

    // What `xclip -selection clipboard -o [-t target]` prints, while this
    // thread serves it.
    std::string xclipOutput(const std::string& target = {}) {
        std::vector<std::string> arguments{"/usr/bin/xclip", "-selection", "clipboard", "-o"};
        if (!target.empty())
            arguments.insert(arguments.end(), {"-t", target});
        const fs::path out = folder / "out", err = folder / "err";
        ChildProcess xclip(arguments, out, err);
        std::optional<int> status;
        EXPECT_TRUE(
            pumpUntil([&] { return (status = xclip.waitFor(std::chrono::milliseconds(0))).has_value(); }));
        std::ifstream file(out, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    // xclip owning CLIPBOARD with the file's bytes under a target, until it
    // is stopped.
    std::unique_ptr<ChildProcess> xclipOwning(const std::string& bytes, const std::string& target) {
        const fs::path in = folder / "in";
        std::ofstream(in, std::ios::binary) << bytes;
        auto owner = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/usr/bin/xclip", "-selection", "clipboard", "-i", "-quiet", "-t",
                                     target, in.string()},
            (folder / "owner.out").string(), (folder / "owner.err").string());
        // Owned once the target shows in the owner's list.
        EXPECT_TRUE(pumpUntil([&] { return xclipOutput("TARGETS").find(target) != std::string::npos; }));
        return owner;
    }

    fs::path folder;
    std::shared_ptr<Platform::RunLoop> loop;
    std::shared_ptr<Platform::X11::Clipboard> clipboard;
};

TEST_F(X11ClipboardTest, TextWeSetReadsBackInEachTextTarget) {
    ASSERT_TRUE(clipboard->replaceContents(
        0, {{ClipboardBackend::textFormat, bytesOf(std::string("h\xC3\xA9llo") + '\0')}}));
    EXPECT_EQ(xclipOutput(), "h\xC3\xA9llo") << "UTF8_STRING, without the terminator";
    EXPECT_EQ(xclipOutput("STRING"), "h\xE9llo") << "Latin-1";
    const std::string targets = xclipOutput("TARGETS");
    for (const char* target : {"TARGETS", "UTF8_STRING", "STRING", "TEXT"})
        EXPECT_NE(targets.find(target), std::string::npos) << target << " in " << targets;
    EXPECT_EQ(targets.find("image/bmp"), std::string::npos);

    Bytes back;
    EXPECT_TRUE(clipboard->getData(0, ClipboardBackend::textFormat, 100, back));
    EXPECT_EQ(back, bytesOf(std::string("h\xC3\xA9llo") + '\0'));
}

TEST_F(X11ClipboardTest, ARegisteredFormatIsTheAtomOfItsName) {
    const auto format = clipboard->registerFormat("Quorlan_Audio_SliderValue");
    ASSERT_GE(format, 0xC000u);
    ASSERT_TRUE(
        clipboard->replaceContents(0, {{format, bytesOf("0.25 dB")},
                                       {ClipboardBackend::textFormat, bytesOf(std::string("0.25") + '\0')}}));
    EXPECT_EQ(xclipOutput("Quorlan_Audio_SliderValue"), "0.25 dB");
    EXPECT_EQ(xclipOutput(), "0.25");
}

TEST_F(X11ClipboardTest, WeReadWhatAnotherProgramOwns) {
    const auto format = clipboard->registerFormat("Quorlan_Audio_ScrubTextValue");
    {
        const auto owner = xclipOwning("from xclip", "UTF8_STRING");
        EXPECT_TRUE(clipboard->hasFormat(ClipboardBackend::textFormat));
        EXPECT_FALSE(clipboard->hasFormat(format));
        Bytes text{1, 2, 3};
        EXPECT_FALSE(clipboard->getData(0, ClipboardBackend::textFormat, 10, text))
            << "11 bytes with the NUL";
        EXPECT_EQ(text, (Bytes{1, 2, 3}));
        EXPECT_TRUE(clipboard->getData(0, ClipboardBackend::textFormat, 11, text));
        EXPECT_EQ(text, bytesOf(std::string("from xclip") + '\0'));
    }
    {
        const auto owner = xclipOwning("12.5", "Quorlan_Audio_ScrubTextValue");
        Bytes value;
        EXPECT_TRUE(clipboard->hasFormat(format));
        EXPECT_TRUE(clipboard->getData(0, format, 100, value));
        EXPECT_EQ(value, bytesOf("12.5"));
    }
}

TEST_F(X11ClipboardTest, LargeDataGoesInPiecesBothWays) {
    std::string big(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = char('a' + (i * 7919) % 26);
    const auto format = clipboard->registerFormat("Quorlan_Audio_SliderValue");
    ASSERT_TRUE(clipboard->replaceContents(0, {{format, bytesOf(big)}}));
    EXPECT_TRUE(xclipOutput("Quorlan_Audio_SliderValue") == big) << "sent by INCR";

    const auto owner = xclipOwning(big, "Quorlan_Audio_SliderValue");
    Bytes value{9};
    EXPECT_FALSE(clipboard->getData(0, format, big.size() - 1, value)) << "over the limit";
    EXPECT_EQ(value, Bytes{9});
    EXPECT_TRUE(clipboard->getData(0, format, big.size(), value));
    EXPECT_TRUE(value == bytesOf(big)) << "received by INCR, " << value.size() << " bytes";
}

TEST_F(X11ClipboardTest, ContentsOutliveTheWindowThatCopied) {
    auto windows = Platform::X11::Connection::open();
    ASSERT_TRUE(windows);
    const auto window = windows->createWindow(Platform::WindowOptions{}, [](const Platform::WindowEvent&) {});
    ASSERT_TRUE(clipboard->replaceContents(
        window, {{ClipboardBackend::textFormat, bytesOf(std::string("kept") + '\0')}}));
    windows->destroyWindow(window);
    windows->flush();
    windows.reset();
    EXPECT_EQ(xclipOutput(), "kept");
}

TEST_F(X11ClipboardTest, AnotherOwnerTakingTheSelectionEndsOurs) {
    ASSERT_TRUE(
        clipboard->replaceContents(0, {{ClipboardBackend::textFormat, bytesOf(std::string("ours") + '\0')}}));
    const auto owner = xclipOwning("theirs", "UTF8_STRING");
    Bytes text;
    EXPECT_TRUE(clipboard->getData(0, ClipboardBackend::textFormat, 100, text));
    EXPECT_EQ(text, bytesOf(std::string("theirs") + '\0'));
}

} // namespace
