#include "monitor/MainWindow.h"
#include "monitor/PluginFactoryImpl.h"

#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Widgets/display/Text.h"
#include "platform/RunLoop.h"
#include "plugincore/HostCallbackRecords.h"
#include "plugincore/Plugin.h"
#include "plugincore/PluginCoreCallback.h"
#include "support/HostCreateRecord.h"
#include "support/TempSettingsHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

// The monitor's editor open on the host's user-interface thread while the
// host restores the state and sets a parameter from another thread: both
// answer as without an editor (the status update they lead to runs on the
// editor's thread).
namespace MonitorEditorOtherThreadTesting {
namespace {

constexpr std::int32_t kFormat = 11;

std::int32_t callOn(PluginCore* instance, std::uint32_t selector, std::uint32_t context, void* args) {
    return PluginCoreCallback(PluginCore::kApiVersion, selector, context, instance, args);
}

// An instance with its editor open on this thread, closed and deleted at
// the end.
class MonitorEditorFromAnotherThread : public ::testing::Test {
protected:
    void SetUp() override {
        PluginFactory::setProductMaker(&PluginFactoryImpl::make);
        const auto record = TestSupport::hostCreateRecord(&instance, kFormat, 48000.0f, 1);
        ASSERT_EQ(callOn(nullptr, 1, 0, record.get()), HostCallbackOk);
        plugin = dynamic_cast<Plugin*>(instance);
        ASSERT_NE(plugin, nullptr);
        EditorRecord open{};
        open.operation = 0;
        ASSERT_EQ(callOn(instance, 28, 1, &open), HostCallbackOk);
        editor = dynamic_cast<UI::MainWindow*>(plugin->editor());
        ASSERT_NE(editor, nullptr);
    }

    void TearDown() override {
        if (!instance)
            return;
        if (editor) {
            EditorRecord close{};
            close.operation = 1;
            EXPECT_EQ(callOn(instance, 28, 1, &close), HostCallbackOk);
        }
        EXPECT_EQ(callOn(instance, 7, 0, nullptr), HostCallbackOk);
    }

    TempSettingsHome home;
    PluginCore* instance = nullptr;
    Plugin* plugin = nullptr;
    UI::MainWindow* editor = nullptr;
};

TEST_F(MonitorEditorFromAnotherThread, AStateRestoreAndParameterSetsAnswerAsWithoutAnEditor) {
    // The state as it is now, saved here.
    StateRecord size{};
    ASSERT_EQ(callOn(instance, 31, 1, &size), HostCallbackOk);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max(size.size, 1)));
    StateRecord save{};
    save.operation = 2;
    save.size = size.size;
    save.bytes = bytes.data();
    ASSERT_EQ(callOn(instance, 31, 1, &save), HostCallbackOk);
    ASSERT_EQ(save.failed, 0);

    // Each call changes the monitor's state, which the editor's status
    // follows: the parameter moves it away, the restore brings it back.
    std::vector<std::string> answers;
    std::thread host([&] {
        const auto note = [&](const char* what, std::int32_t code, bool failed) {
            answers.push_back(std::string(what) + " " + std::to_string(code) + (failed ? " failed" : ""));
        };
        ParameterValueRecord parameter{0, 0.0f};
        note("get", callOn(instance, 14, 1, &parameter), false);
        parameter.value = parameter.value < 0.5f ? 0.6f : 0.0f;
        note("set", callOn(instance, 15, 1, &parameter), false);
        StateRecord restore = save;
        restore.operation = 3;
        restore.version = 1;
        note("restore", callOn(instance, 31, 1, &restore), restore.failed != 0);
    });
    host.join();
    EXPECT_EQ(answers, (std::vector<std::string>{"get 0", "set 0", "restore 0"}));

    // The status update they posted runs here, on the editor's thread.
    const std::shared_ptr<Platform::RunLoop> loop = Platform::RunLoop::forCurrentThread();
    EXPECT_NO_THROW(loop->runDue());
    EXPECT_EQ(plugin->editor(), editor);

}

// A change on another thread while the editor's loop has a full queue: that
// update is lost with the queue, but the next change still reaches the editor.
TEST_F(MonitorEditorFromAnotherThread, AChangeAfterAPostTheFullQueueRefusedStillReachesTheEditor) {
    // The two lines the status update writes, made as the editor's layout
    // makes them where it has not (the frame owns them).
    const auto textLine = [&](const char* name) {
        auto* found = dynamic_cast<UI::Text*>(editor->frame().findTopLevelWindow(String(name)));
        return found ? found : new UI::Text(editor->frame(), nullptr, String(name), String(""));
    };
    textLine("HostAppText");
    UI::Text* const line = textLine("StatusText");

    const std::shared_ptr<Platform::RunLoop> loop = Platform::RunLoop::forCurrentThread();
    std::size_t delivered = 0;
    const auto filler = loop->addTarget([&](std::uint32_t, std::uintptr_t, std::intptr_t) { ++delivered; });
    std::size_t queued = 0;
    while (queued < Platform::RunLoop::kMaxPendingMessages && loop->post(filler, 0))
        ++queued;
    ASSERT_FALSE(loop->post(filler, 0)) << "the loop's queue did not fill";

    // The display switch turned on from another thread, as the console does.
    const auto switchOnElsewhere = [&] {
        std::thread other([&] { editor->handleUnknownCommand(String("monitor display state on")); });
        other.join();
    };
    switchOnElsewhere();
    for (int round = 0; round < 100 && delivered < queued; ++round)
        loop->runDue();
    ASSERT_EQ(delivered, queued) << "the queued messages were not all delivered";

    line->setText(String("not updated"));
    switchOnElsewhere();
    for (int round = 0; round < 100 && line->text().toStdString() == "not updated"; ++round)
        loop->runDue();
    EXPECT_EQ(line->text().toStdString().rfind("Monitor Status: ", 0), 0u)
        << "the status line after the second change: " << line->text().toStdString();

    loop->removeTarget(filler);
}

} // namespace
} // namespace MonitorEditorOtherThreadTesting
