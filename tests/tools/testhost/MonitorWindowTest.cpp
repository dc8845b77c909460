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
#include "support/XWindows.h"

#include "platform/SettingsStore.h"
#include "platform/WindowSystem.h"
#include "platform/WriteBehind.h"
#include "plugincore/HostCallbackRecords.h"
#include "support/StoredSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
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

// The picture at twice its size, each pixel a 2 x 2 square: what a
// display of scale 2 shows of an image without a drawing of its own there.
Picture doubled(const Picture& image) {
    Picture twice;
    twice.width = image.width * 2;
    twice.height = image.height * 2;
    twice.pixels.resize(static_cast<std::size_t>(twice.width) * static_cast<std::size_t>(twice.height));
    for (int y = 0; y < twice.height; ++y)
        for (int x = 0; x < twice.width; ++x)
            twice.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(twice.width) +
                         static_cast<std::size_t>(x)] = image.at(x / 2, y / 2);
    return twice;
}

// The X server's resources (RESOURCE_MANAGER, which programs read when they
// connect) with one more line while the object lives; then what was there
// before, so that later programs on the display meet the server as it was.
class MergedResources {
public:
    MergedResources(const std::filesystem::path& folder, const std::string& line)
        : m_folder(folder) {
        // A server started without -noreset forgets its resources when its
        // last client leaves, as xrdb does: this connection stays meanwhile.
        Platform::registerX11WindowSystem();
        m_connection = Platform::WindowSystem::forCurrentThread();
        if (!m_connection)
            return;
        const TestSupport::ProgramRun query = TestSupport::runProgram({"xrdb", "-query"});
        m_saved = query.output;
        std::ofstream(m_folder / "merged.xrdb") << line << "\n";
        merged = query.status == 0 &&
                 TestSupport::runProgram({"xrdb", "-nocpp", "-merge", (m_folder / "merged.xrdb").string()})
                         .status == 0;
    }
    ~MergedResources() {
        if (!merged)
            return;
        if (m_saved.empty()) {
            TestSupport::runProgram({"xrdb", "-remove"});
            return;
        }
        std::ofstream(m_folder / "saved.xrdb") << m_saved;
        TestSupport::runProgram({"xrdb", "-nocpp", "-load", (m_folder / "saved.xrdb").string()});
    }
    MergedResources(const MergedResources&) = delete;
    MergedResources& operator=(const MergedResources&) = delete;

    bool merged = false;

private:
    std::filesystem::path m_folder;
    std::shared_ptr<Platform::WindowSystem> m_connection;
    std::string m_saved;
};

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
        Platform::flushWritesBehind(std::chrono::seconds(30));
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
        // The host reads what this process stored, once it is on disk.
        Platform::flushWritesBehind(std::chrono::seconds(30));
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
    // The plug-in loaded here has a store of its own, which reads the disk.
    Platform::flushWritesBehind(std::chrono::seconds(30));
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

// On a display whose resources set 192 dpi (scale 2) the editor's window has
// twice its pixels a side, and shows the pictures drawn for that scale: the
// status picture is its "@2x" file, not the scale-1 file at twice the size.
TEST_F(MonitorWindowOnX, AtScaleTwoTheWindowIsTwiceAsLargeAndShowsTheDoubleDensityPictures) {
    if (!monitorTestsHaveDisplay())
        GTEST_SKIP() << "no X display (scripts/test.sh runs this under Xvfb)";
    const MergedResources resources(m_folder, "Xft.dpi: 192");
    ASSERT_TRUE(resources.merged) << "xrdb could not merge the line";
    const std::string shot = path("double.png");
    // The screenshot, then the window stays until the test has looked at it.
    ChildProcess host(
        {KV_TESTHOST, "--editor", "--screenshot", shot, "--pump-ms", "600000", KV_PLUGIN_LIBRARY},
        path("host.out"), path("host.err"));
    const auto by = std::chrono::steady_clock::now() + TestSupport::kWindowBound;
    std::string out;
    while ((out = fileText(path("host.out"))).find("Wrote " + shot) == std::string::npos) {
        ASSERT_FALSE(host.waitFor(std::chrono::milliseconds(20))) << "the test host ended\n"
                                                                  << out << fileText(path("host.err"));
        ASSERT_LT(std::chrono::steady_clock::now(), by) << "no screenshot from the test host\n" << out;
    }
    const std::string tag = "Opened the editor: window ";
    const auto at = out.find(tag);
    ASSERT_NE(at, std::string::npos) << out;
    const std::string editorWindow =
        out.substr(at + tag.size(), out.find(' ', at + tag.size()) - at - tag.size());
    const TestSupport::ProgramRun info = TestSupport::runProgram({"xwininfo", "-id", editorWindow});
    host.signal(SIGTERM);
    EXPECT_NE(info.output.find("Width: 940"), std::string::npos) << info.output << info.errors;
    EXPECT_NE(info.output.find("Height: 446"), std::string::npos) << info.output << info.errors;
    const auto status = host.waitFor(std::chrono::seconds(60));
    EXPECT_EQ(status.value_or(-1), 0) << fileText(path("host.out")) << fileText(path("host.err"));

    const std::optional<Picture> screen = readPicture(shot);
    ASSERT_TRUE(screen);
    ASSERT_EQ(screen->width, 940);
    ASSERT_EQ(screen->height, 446);
    // The link's state picture at its place (a test editor of another run
    // may be up), at scale 2.
    const std::pair<const char*, int> pictures[] = {
        {"MONITOR disconnected", 73}, {"MONITOR unavailable", 90}, {"MONITOR connected", 95}};
    double best = 0.0;
    double bestDoubled = 0.0;
    for (const auto& [name, x] : pictures) {
        const std::string folder = std::string(KV_RESOURCE_DIR) + "/png/";
        const std::optional<Picture> image = readPicture(folder + name + "@2x.png");
        const std::optional<Picture> single = readPicture(folder + name + ".png");
        ASSERT_TRUE(image && single) << name;
        best = std::max(best, shareShown(*screen, *image, 2 * x, 2 * 106));
        bestDoubled = std::max(bestDoubled, shareShown(*screen, doubled(*single), 2 * x, 2 * 106));
    }
    EXPECT_GT(best, 0.9) << "the \"@2x\" picture";
    EXPECT_LT(bestDoubled, 0.9) << "the scale-1 picture at twice its size";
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
