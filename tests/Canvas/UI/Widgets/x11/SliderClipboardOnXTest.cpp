#include "Canvas/UI/Widgets/RecordingParams.h"
#include "support/XDisplayRequired.h"
#include "Canvas/UI/Widgets/WidgetFixture.h"

#include "Canvas/UI/Widgets/popups/ControlValueClipboard.h"
#include "Canvas/UI/Widgets/values/SimpleSliderGroup.h"

#include "platform/ClipboardBackend.h"
#include "platform/RunLoop.h"
#include "support/RunLoopPump.h"
#include "support/ChildProcess.h"

#include "kvbase/util/Clipboard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A slider group's Copy and Paste through the X display's CLIPBOARD
// selection, checked with xclip as another program. Skipped without a display
// unless KV_REQUIRE_X is set.
class SliderClipboardOnXTest : public WidgetTest::WidgetFixture {
protected:
    void SetUp() override {
        KV_SKIP_WITHOUT_X_DISPLAY();
        char pattern[] = "/tmp/kv_slider_clipboard_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        loop = Platform::RunLoop::forCurrentThread();
        Util::Clipboard::setBackend(Platform::makeX11Clipboard());
    }
    void TearDown() override {
        // Taking the selection back ends an xclip that still serves it.
        Util::Clipboard::setData(0, {}, {}, String("done"));
        Util::Clipboard::setBackend(nullptr);
        if (!folder.empty())
            fs::remove_all(folder);
    }

    // Runs the thread's loop, which serves the other programs' requests,
    // until done() holds; false at the deadline, which only bounds a hang.
    bool pumpUntil(const std::function<bool()>& done) { return TestSupport::pumpRunLoopUntil(*loop, done); }

    // What a shell command prints, while this thread serves the clipboard.
    std::string shellOutput(const std::string& command) {
        const fs::path out = folder / "out", err = folder / "err";
        ChildProcess shell({"/bin/sh", "-c", command}, out, err);
        std::optional<int> status;
        EXPECT_TRUE(
            pumpUntil([&] { return (status = shell.waitFor(std::chrono::milliseconds(0))).has_value(); }));
        std::ifstream file(out, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    fs::path folder;
    std::shared_ptr<Platform::RunLoop> loop;
};

TEST_F(SliderClipboardOnXTest, CopyAndPasteReachOtherPrograms) {
    WidgetTest::RecordingFloatParam param(0.5f, value_range<float>{0.0f, 20.0f}, "");
    auto* group = new UI::SimpleSliderGroup(frame(), nullptr, "Gain", "Gain", 0, &param);

    group->onContextMenuItem(UI::ControlValueClipboard::CopyItem);
    EXPECT_NE(
        shellOutput("xclip -selection clipboard -t Quorlan_Audio_SliderValue -o | xxd").find("0000 003f"),
        std::string::npos);
    EXPECT_EQ(shellOutput("xclip -selection clipboard -o"), "0.50000");

    // xclip keeps serving the text in the background once the shell is done.
    shellOutput("echo -n 12.5 | xclip -selection clipboard");
    ASSERT_TRUE(pumpUntil([&] { return shellOutput("xclip -selection clipboard -o") == "12.5"; }));
    param.log.clear();
    group->onContextMenuItem(UI::ControlValueClipboard::PasteItem);
    EXPECT_FLOAT_EQ(param.getValue(), 12.5f);
    EXPECT_EQ(param.log, "b=12.500000e");
    delete group;
}

} // namespace
