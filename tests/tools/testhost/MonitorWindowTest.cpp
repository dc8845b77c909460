// The monitor's editor as a host shows it, under the X server: the test
// host opens the editor, processes audio in real time while it is open (with
// the test editor as the peer, or none) and reads the window back. The
// status picture must be the state's own file at its place, the note and the
// status line must be drawn or not, and what the window stores must outlive
// it.

#include "EditorSession.h"
#include "Options.h"
#include "PluginInstance.h"
#include "PluginLibrary.h"
#include "PngFile.h"
#include "support/ChildProcess.h"
#include "support/CommandOutput.h"

#include "platform/SettingsStore.h"
#include "support/StoredSettings.h"
#include "plugincore/HostCallbackRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

bool monitorTestsHaveDisplay() {
    if (std::getenv("DISPLAY") && *std::getenv("DISPLAY"))
        return true;
    if (std::getenv("KV_REQUIRE_X"))
        ADD_FAILURE() << "KV_REQUIRE_X is set but DISPLAY is not";
    return false;
}

std::string fileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct Picture {
    std::vector<std::uint32_t> pixels;
    std::int32_t width = 0;
    std::int32_t height = 0;

    std::uint32_t at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

std::optional<Picture> readPicture(const std::string& path) {
    Picture picture;
    if (!TestHost::readArgbPng(path, picture.pixels, picture.width, picture.height))
        return std::nullopt;
    return picture;
}

bool sameColor(std::uint32_t a, std::uint32_t b, int tolerance) {
    for (int shift = 0; shift <= 16; shift += 8) {
        const int difference =
            static_cast<int>((a >> shift) & 0xFFu) - static_cast<int>((b >> shift) & 0xFFu);
        if (std::abs(difference) > tolerance)
            return false;
    }
    return true;
}

// The share of the picture's opaque pixels that the screenshot shows with
// the picture's top-left corner at (left, top).
double shareShown(const Picture& screen, const Picture& image, int left, int top) {
    int opaque = 0;
    int shown = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t pixel = image.at(x, y);
            if ((pixel >> 24) != 0xFFu)
                continue;
            ++opaque;
            const int sx = left + x;
            const int sy = top + y;
            if (sx >= 0 && sy >= 0 && sx < screen.width && sy < screen.height &&
                sameColor(screen.at(sx, sy), pixel, 3))
                ++shown;
        }
    }
    return opaque == 0 ? 0.0 : static_cast<double>(shown) / opaque;
}

// Pixels of the area that stand out from its most common colour: text
// drawn in it.
int inkPixels(const Picture& screen, int left, int top, int width, int height) {
    std::map<std::uint32_t, int> counts;
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x)
            ++counts[screen.at(x, y) & 0xFFFFFFu];
    const std::uint32_t ground =
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
            return a.second < b.second;
        })->first;
    int ink = 0;
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x)
            ink += sameColor(screen.at(x, y), ground, 40) ? 0 : 1;
    return ink;
}

std::optional<std::string> storedText(const char* name) {
    return TestSupport::storedText("SOFTWARE\\Quorlan\\De6Redariz", name);
}

// The plug-in loaded into this program with its editor open in a window of
// this host, painted once.
struct MonitorEditorInProcess {
    static TestHost::PluginInstance::Creation creation() {
        TestHost::PluginInstance::Creation values;
        values.key = TestHost::makeKey(TestHost::Options{});
        values.sampleRate = 48000.0f;
        values.channelConfiguration = 1;
        return values;
    }
    MonitorEditorInProcess() { session.pumpUntilIdle(); }

    TestHost::PluginLibrary library{KV_PLUGIN_LIBRARY};
    TestHost::PluginInstance instance{library.callback(), creation()};
    std::ostringstream log;
    TestHost::EditorSession session{instance, library.runLoopGetFd(), library.runLoopRunDue(), log};
};

class MonitorWindowOnX : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = std::filesystem::temp_directory_path() / ("monitor-window-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
        // The console's display state is stored for every later host: one
        // that a test before this one switched on would show the line.
        Platform::settingsStore().deleteValue(Platform::SettingsRoot::CurrentUser,
                                              "SOFTWARE\\Quorlan\\De6Redariz", "Monitor Display State");
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::string path(const std::string& name) const { return (m_folder / name).string(); }

    // Starts the test editor with the options and waits until it listens.
    std::unique_ptr<ChildProcess> startEditor(std::vector<std::string> options) {
        options.insert(options.begin(), KV_TESTEDITOR);
        auto editor = std::make_unique<ChildProcess>(options, path("editor.log"), path("editor.err"));
        // A sanitized editor on two loaded cores takes seconds to listen.
        const auto by = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (fileText(path("editor.err")).find("listening on") == std::string::npos) {
            if (const auto status = editor->waitFor(std::chrono::milliseconds(20))) {
                ADD_FAILURE() << "the test editor ended (" << *status
                              << "), the port may be taken: " << fileText(path("editor.err"));
                return nullptr;
            }
            if (std::chrono::steady_clock::now() > by) {
                ADD_FAILURE() << "the test editor does not listen";
                return nullptr;
            }
        }
        return editor;
    }

    // The test host with the editor open while it processes in real time;
    // answers its output, the screenshot in `shot`.
    std::string runHost(const std::string& shot, const std::vector<std::string>& consoleLines = {}) {
        std::vector<std::string> arguments{KV_TESTHOST, "--editor", "--realtime",   "--seconds", "1.5",
                                           "--pump-ms", "300",      "--screenshot", shot};
        for (const std::string& line : consoleLines)
            arguments.insert(arguments.end(), {"--console", line});
        arguments.push_back(KV_PLUGIN_LIBRARY);
        ChildProcess host(arguments, path("host.out"), path("host.err"));
        const auto status = host.waitFor(std::chrono::seconds(120));
        const std::string out = fileText(path("host.out"));
        EXPECT_TRUE(status.has_value()) << "the test host did not finish\n" << out;
        EXPECT_EQ(status.value_or(-1), 0) << out << fileText(path("host.err"));
        return out;
    }

    // The last "Monitor State" the host printed.
    static std::string lastState(const std::string& out) {
        const std::string tag = "Monitor State: ";
        const auto at = out.rfind(tag);
        if (at == std::string::npos)
            return "";
        const auto end = out.find(" (", at);
        return out.substr(at + tag.size(), end - at - tag.size());
    }

    std::filesystem::path m_folder;
};

struct StatusCase {
    const char* name;
    std::vector<std::string> editorOptions; // empty: no editor runs
    std::vector<std::string> states;        // what the link may have reached
    const char* image;
    int x;
    bool noteDrawn;
};

TEST_F(MonitorWindowOnX, TheStatusPictureAndNoteFollowTheLink) {
    if (!monitorTestsHaveDisplay())
        GTEST_SKIP() << "no X display (scripts/test.sh runs this under Xvfb)";
    const StatusCase cases[] = {
        {"disconnected", {}, {"Disconnected", "Connecting"}, "MONITOR disconnected.png", 73, false},
        {"busy", {"--busy"}, {"Waiting: Qx is busy"}, "MONITOR unavailable.png", 90, true},
        {"streaming",
         {"--tone", "440"},
         {"Streaming", "Requested audio", "Streaming buffer exhausted"},
         "MONITOR connected.png",
         95,
         false},
    };
    const std::vector<int> places{73, 90, 95};
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ChildProcess> editor;
        if (!c.editorOptions.empty()) {
            editor = startEditor(c.editorOptions);
            ASSERT_TRUE(editor);
        }
        const std::string shot = path(std::string(c.name) + ".png");
        const std::string out = runHost(shot);
        if (editor)
            editor->stop();
        const std::string state = lastState(out);
        ASSERT_NE(std::find(c.states.begin(), c.states.end(), state), c.states.end())
            << "the link ended in \"" << state << "\"\n"
            << out;

        const std::optional<Picture> screen = readPicture(shot);
        ASSERT_TRUE(screen);
        ASSERT_EQ(screen->width, 470);
        ASSERT_EQ(screen->height, 223);
        const std::optional<Picture> image = readPicture(std::string(KV_RESOURCE_DIR) + "/png/" + c.image);
        ASSERT_TRUE(image);
        for (const int x : places) {
            const double share = shareShown(*screen, *image, x, 106);
            if (x == c.x)
                EXPECT_GT(share, 0.9) << "the picture at x " << x;
            else
                EXPECT_LT(share, 0.9) << "the picture also matches at x " << x;
        }
        const int noteInk = inkPixels(*screen, 3, 196, 400, 27);
        if (c.noteDrawn)
            EXPECT_GT(noteInk, 30) << "the note under the picture";
        else
            EXPECT_EQ(noteInk, 0) << "no note";
    }
    // The streaming instance recorded its host for the others' note.
    const std::optional<std::string> host = storedText("Unknown");
    ASSERT_TRUE(host);
    EXPECT_NE(host->find("testhost"), std::string::npos) << *host;
}

// The status line is switched by the console; the setting outlives the
// editor. Switched off, the line keeps its text, and the next editor starts
// with an empty one.
TEST_F(MonitorWindowOnX, TheStatusLineFollowsTheStoredDisplayState) {
    if (!monitorTestsHaveDisplay())
        GTEST_SKIP() << "no X display (scripts/test.sh runs this under Xvfb)";
    struct Case {
        std::vector<std::string> lines;
        bool drawn;
    };
    const Case cases[] = {
        {{}, false},
        {{"monitor display state"}, false},
        {{"Monitor  DISPLAY state on"}, true},
        {{}, true},
        // Off keeps the line's last text until the editor opens again.
        {{"monitor display state off"}, true},
        {{}, false},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(round);
        const std::string shot = path("line" + std::to_string(round++) + ".png");
        const std::string out = runHost(shot, c.lines);
        const std::optional<Picture> screen = readPicture(shot);
        ASSERT_TRUE(screen) << out;
        const int ink = inkPixels(*screen, 3, 155, 370, 37);
        if (c.drawn)
            EXPECT_GT(ink, 30) << out;
        else
            EXPECT_EQ(ink, 0) << out;
    }
}

// The help button, found in the editor's picture, opens the monitor's page
// (topic 45) under the "HelpDocPath" folder through the desktop's opener: a
// recorder named xdg-open first on PATH.
TEST_F(MonitorWindowOnX, TheHelpButtonOpensTheMonitorsPage) {
    if (!monitorTestsHaveDisplay())
        GTEST_SKIP() << "no X display (scripts/test.sh runs this under Xvfb)";
    const std::filesystem::path bin = m_folder / "bin";
    std::filesystem::create_directories(bin);
    {
        std::ofstream script(bin / "xdg-open");
        script << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" << path("opened.txt") << "\"\nexit 0\n";
    }
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    const char* const previousPath = std::getenv("PATH");
    const std::string savedPath = previousPath ? previousPath : "/usr/bin:/bin";
    ::setenv("PATH", (bin.string() + ":" + savedPath).c_str(), 1);

    const std::string helpFolder = path("h");
    ASSERT_TRUE(Platform::settingsStore().writeValue(Platform::SettingsRoot::CurrentUser,
                                                     "SOFTWARE\\Quorlan\\De6Redariz", "HelpDocPath",
                                                     TestSupport::textValue(helpFolder)));
    {
        MonitorEditorInProcess editor;
        TestHost::PluginInstance& instance = editor.instance;
        TestHost::EditorSession& session = editor.session;
        std::ostringstream& log = editor.log;
        ASSERT_TRUE(session.screenshot(path("bar.png"), log)) << log.str();
        const std::optional<Picture> screen = readPicture(path("bar.png"));
        const std::optional<Picture> button =
            readPicture(std::string(KV_RESOURCE_DIR) + "/png/Help/QuestionMarkNormal.png");
        ASSERT_TRUE(screen && button);
        // The button sits in the header band, right of the header image.
        int bestX = 0, bestY = 0;
        double best = 0.0;
        for (int y = 0; y + button->height <= 40; ++y)
            for (int x = 0; x + button->width <= 200; ++x)
                if (const double share = shareShown(*screen, *button, x, y); share > best) {
                    best = share;
                    bestX = x;
                    bestY = y;
                }
        ASSERT_GT(best, 0.9) << "no help button in the header";
        for (const std::int32_t kind : {6, 0, 1}) {
            MouseEventRecord mouse{};
            mouse.x = bestX + button->width / 2;
            mouse.y = bestY + button->height / 2;
            mouse.kind = kind;
            ASSERT_EQ(instance.call(30, 1, &mouse), HostCallbackOk);
            session.pumpUntilIdle();
        }
    }
    ::setenv("PATH", savedPath.c_str(), 1);
    EXPECT_EQ(fileText(path("opened.txt")), "file://" + helpFolder + "/MonitorPlugin/index.html\n");
}

// A re-setup (a new sample rate) closes the window and opens the next one in
// the same native window, of the same size, with its size fixed.
TEST(MonitorWindowResetup, ReopensInTheSameNativeWindow) {
    if (!monitorTestsHaveDisplay())
        GTEST_SKIP() << "no X display (scripts/test.sh runs this under Xvfb)";
    MonitorEditorInProcess editor;
    TestHost::PluginInstance& instance = editor.instance;
    TestHost::EditorSession& session = editor.session;
    std::ostringstream& log = editor.log;
    const std::uint64_t before = session.editorWindow();
    ASSERT_NE(before, 0u);

    for (const float rate : {44100.0f, 96000.0f}) {
        SampleRateRecord record{rate, 1};
        ASSERT_EQ(instance.call(17, 1, &record), HostCallbackOk);
        session.pumpUntilIdle();
        EditorRecord native{};
        native.operation = 6;
        ASSERT_EQ(instance.call(28, 1, &native), HostCallbackOk);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(native.nativeWindow), before) << rate;
        const std::string children =
            TestSupport::commandOutput("xwininfo -children -id " + std::to_string(session.hostWindow()));
        EXPECT_NE(children.find("1 child:"), std::string::npos) << children;
        EXPECT_NE(children.find("470x223+0+0"), std::string::npos) << children;
    }
    const std::string shot =
        (std::filesystem::temp_directory_path() / ("monitor-resetup-" + std::to_string(::getpid()) + ".png"))
            .string();
    ASSERT_TRUE(session.screenshot(shot, log)) << log.str();
    const std::optional<Picture> screen = readPicture(shot);
    std::filesystem::remove(shot);
    ASSERT_TRUE(screen);
    // The new frame is drawn: one of the status pictures at its place (a
    // test editor of another run may be up).
    double best = 0.0;
    for (const auto& [file, x] : {std::pair<const char*, int>{"MONITOR disconnected.png", 73},
                                  {"MONITOR unavailable.png", 90},
                                  {"MONITOR connected.png", 95}}) {
        const std::optional<Picture> image = readPicture(std::string(KV_RESOURCE_DIR) + "/png/" + file);
        ASSERT_TRUE(image) << file;
        best = std::max(best, shareShown(*screen, *image, x, 106));
    }
    EXPECT_GT(best, 0.9);
}

} // namespace
