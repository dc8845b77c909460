#include "TestHost.h"
#include "TestSignal.h"
#include "WavFile.h"
#include "support/ChildProcess.h"
#include "support/ScopedUmask.h"
#include "support/UnprivilegedUser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string contentsOf(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class TestHostEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = std::filesystem::temp_directory_path() / ("testhost-e2e-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
        // The plug-in reads its settings: fresh ones for each test. The
        // program's own temporary home is put back afterwards.
        for (const char* name : kHomeVariables) {
            const char* value = std::getenv(name);
            m_savedHome.emplace_back(value ? value : "");
            ::setenv(name, (m_folder / name).c_str(), 1);
        }
    }
    void TearDown() override {
        for (std::size_t i = 0; i < m_savedHome.size(); ++i)
            ::setenv(kHomeVariables[i], m_savedHome[i].c_str(), 1);
        std::filesystem::remove_all(m_folder);
    }

    std::string path(const char* name) const { return (m_folder / name).string(); }

    static constexpr const char* kHomeVariables[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"};
    std::filesystem::path m_folder;
    std::vector<std::string> m_savedHome;
};

// What the ramp's frames say about themselves: the index a frame carries,
// or nothing when it is not a ramp frame (silence included).
std::optional<std::uint64_t> rampIndex(float left, float right) {
    if (right != left - 1.0f || left < 0.0f || left >= 1.0f)
        return std::nullopt;
    const double index = static_cast<double>(left) * static_cast<double>(TestEditor::TestSignal::kRampPeriod);
    if (index != std::floor(index))
        return std::nullopt;
    return static_cast<std::uint64_t>(index);
}

// Walks a played file: once audio has started, every frame that carries
// audio must be the ramp frame after the previous one; exact silence (both
// channels 0, which no ramp frame is) may sit between them.
struct RampCheck {
    std::uint64_t audioFrames = 0;
    std::uint64_t silentAfterAudio = 0;
    std::string fault; // empty when the ramp is whole
};

RampCheck checkRamp(const std::vector<float>& left, const std::vector<float>& right) {
    RampCheck check;
    std::optional<std::uint64_t> previous;
    for (std::size_t frame = 0; frame < left.size() && frame < right.size(); ++frame) {
        if (left[frame] == 0.0f && right[frame] == 0.0f) {
            if (previous)
                ++check.silentAfterAudio;
            continue;
        }
        const auto index = rampIndex(left[frame], right[frame]);
        std::ostringstream fault;
        if (!index) {
            fault << "frame " << frame << " is not a ramp frame: " << left[frame] << ", " << right[frame];
        } else if (previous && *index != (*previous + 1) % TestEditor::TestSignal::kRampPeriod) {
            fault << "frame " << frame << " holds ramp index " << *index << " after " << *previous;
        }
        if (!fault.str().empty()) {
            check.fault = fault.str();
            return check;
        }
        previous = index;
        ++check.audioFrames;
    }
    return check;
}

TEST(RampCheck, FindsEveryWayTheRampCanBreak) {
    const auto ramp = [](std::vector<std::uint64_t> indices) {
        std::pair<std::vector<float>, std::vector<float>> channels;
        for (const std::uint64_t index : indices) {
            const bool silent = index == ~std::uint64_t{0};
            channels.first.push_back(silent ? 0.0f : TestEditor::TestSignal::rampLeft(index));
            channels.second.push_back(silent ? 0.0f : TestEditor::TestSignal::rampRight(index));
        }
        return channels;
    };
    constexpr std::uint64_t gap = ~std::uint64_t{0};
    const std::uint64_t last = TestEditor::TestSignal::kRampPeriod - 1;
    const struct {
        std::vector<std::uint64_t> indices;
        std::uint64_t audio;
        std::uint64_t silence;
        const char* fault;
    } cases[] = {
        {{gap, gap, 7, 8, gap, 9, 10, gap}, 4, 2, ""},
        {{last, 0, 1}, 3, 0, ""},                                        // the ramp wraps
        {{7, 8, 10}, 2, 0, "frame 2 holds ramp index 10 after 8"},       // lost
        {{7, 8, gap, 8, 9}, 2, 1, "frame 3 holds ramp index 8 after 8"}, // repeated
        {{7, 9, 8}, 1, 0, "frame 1 holds ramp index 9 after 7"},         // reordered
    };
    for (const auto& c : cases) {
        const auto [left, right] = ramp(c.indices);
        const RampCheck check = checkRamp(left, right);
        EXPECT_EQ(check.fault, c.fault);
        EXPECT_EQ(check.audioFrames, c.audio) << c.fault;
        EXPECT_EQ(check.silentAfterAudio, c.silence) << c.fault;
    }
    const RampCheck halfChannel = checkRamp({0.5f}, {0.0f});
    EXPECT_EQ(halfChannel.fault, "frame 0 is not a ramp frame: 0.5, 0");
}

// The whole road: the test editor streams its numbered ramp over the audio
// link, the test host plays 10 s of blocks through the plug-in as fast as it
// can and writes what came out. Once audio has started, every frame that
// carries audio must be the next frame of the ramp: nothing lost, repeated
// or reordered. Running faster than the editor can send, the plug-in fills
// the shortfalls with exact silence, which the check tells apart from the
// ramp (whose right channel is never 0).
TEST_F(TestHostEndToEnd, PlaysTheEditorsRampInOrder) {
    ChildProcess editor({KV_TESTEDITOR, "--ramp"}, path("editor.log"), path("editor.err"));
    // A sanitized editor on two loaded cores takes seconds to listen.
    const auto listeningBy = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (contentsOf(path("editor.err")).find("listening on") == std::string::npos) {
        if (const auto status = editor.waitFor(std::chrono::milliseconds(20)))
            FAIL() << "the test editor ended (" << *status << "): " << contentsOf(path("editor.err"));
        ASSERT_LT(std::chrono::steady_clock::now(), listeningBy) << "the test editor does not listen";
    }

    // Faster than real time, the run may end before the editor's first
    // reply is in: the host gives the connect reply time to arrive before the
    // first block, and runs again (at most three times) when no audio came,
    // so that the check below is never over an empty file.
    const std::string wavPath = path("ramp.wav");
    std::string hostOut, hostErr;
    std::uint64_t audioFrames = 0, silentAfterAudio = 0;
    for (int attempt = 0; attempt < 3 && audioFrames == 0; ++attempt) {
        ChildProcess host({KV_TESTHOST, "--seconds", "10", "--rate", "48000", "--block", "512", "--pump-ms",
                           "200", "--out", wavPath, KV_PLUGIN_LIBRARY},
                          path("host.out"), path("host.err"));
        const auto status = host.waitFor(std::chrono::seconds(120));
        hostOut = contentsOf(path("host.out"));
        hostErr = contentsOf(path("host.err"));
        ASSERT_TRUE(status.has_value()) << "the test host did not finish within 120 s\n"
                                        << hostOut << hostErr;
        ASSERT_EQ(*status, 0) << hostOut << hostErr;

        const auto wav = TestEditor::WavFile::load(wavPath);
        EXPECT_EQ(wav.sampleRate, 48000u);
        ASSERT_EQ(wav.left.size(), 480000u);
        const RampCheck check = checkRamp(wav.left, wav.right);
        ASSERT_EQ(check.fault, "") << hostOut;
        audioFrames = check.audioFrames;
        silentAfterAudio = check.silentAfterAudio;
    }
    editor.stop();
    ASSERT_GT(audioFrames, 0u) << "no audio arrived in three runs\n" << hostOut;

    // The host's own count agrees with what the file holds.
    std::ostringstream summary;
    summary << "Summary: 938 blocks, 480000 frames (10.000 s at 48000 Hz), " << audioFrames
            << " frames of audio, " << silentAfterAudio << " frames of silence after the first audio, ";
    EXPECT_NE(hostOut.find(summary.str()), std::string::npos) << summary.str() << "\n" << hostOut;
    EXPECT_NE(hostOut.find("Wrote " + wavPath + " (480000 frames, 2 channels, 32-bit float, 48000 Hz)"),
              std::string::npos)
        << hostOut;
    // The state was read as it changed, and it reached the streaming states.
    EXPECT_NE(hostOut.find("Monitor State: "), std::string::npos) << hostOut;
    EXPECT_TRUE(hostOut.find("Monitor State: Streaming") != std::string::npos ||
                hostOut.find("Monitor State: Requested audio") != std::string::npos)
        << hostOut;
}

// The state a host stores in its project: saved by one run, restored by the
// next, and saved again unchanged.
TEST_F(TestHostEndToEnd, SavesAndRestoresTheState) {
    const std::string first = path("first.state"), second = path("second.state");
    std::ostringstream out, err;
    const int saved = TestHost::run({"--state-out", first, KV_PLUGIN_LIBRARY}, out, err);
    ASSERT_EQ(saved, TestHost::ExitOk) << err.str();
    const std::string blob = contentsOf(first);
    ASSERT_GT(blob.size(), 6u);
    EXPECT_EQ(static_cast<unsigned char>(blob[4]), 0x78) << "a zlib stream follows the length word";
    EXPECT_NE(out.str().find("Saved the state to " + first + " (" + std::to_string(blob.size()) + " bytes)"),
              std::string::npos)
        << out.str();
    EXPECT_FALSE(std::filesystem::exists(first + ".tmp"));

    std::ostringstream out2, err2;
    ASSERT_EQ(TestHost::run({"--state-in", first, "--state-out", second, KV_PLUGIN_LIBRARY}, out2, err2),
              TestHost::ExitOk)
        << err2.str();
    EXPECT_NE(out2.str().find("Restored the state from " + first), std::string::npos) << out2.str();
    EXPECT_EQ(contentsOf(second), blob);
}

// The host writes through the user's own links at its output names (kept
// among dotfiles, say) to the files they lead to, which stay private and
// the links stay; a link at the fixed temporary name the state file once
// used is never followed. Links another user planted at the names are
// replaced, their targets left as they were.
TEST_F(TestHostEndToEnd, OutputNamesFollowOnlyTheUsersOwnLinks) {
    std::filesystem::create_directory(path("private"));
    std::filesystem::permissions(path("private"), std::filesystem::perms(0700));
    const std::string state = path("linked.state"), wav = path("linked.wav");
    const struct {
        std::string at;
        std::string target;
        bool another;
    } links[] = {{state, path("private/state"), false},
                 {state + ".tmp", path("target-of-tmp"), false},
                 {wav, path("private/wav"), false},
                 {path("planted.state"), path("target-of-state"), true},
                 {path("planted.wav"), path("target-of-wav"), true}};
    const bool anotherUsers = ::geteuid() == 0;
    for (const auto& link : links) {
        std::ofstream(link.target) << "keep me";
        std::filesystem::permissions(link.target, std::filesystem::perms(0600));
        std::filesystem::create_symlink(link.target, link.at);
        if (link.another && anotherUsers)
            ASSERT_TRUE(TestSupport::giveToAnotherUser(link.at));
    }
    std::ostringstream out, err;
    ASSERT_EQ(
        TestHost::run({"--seconds", "0.05", "--out", wav, "--state-out", state, KV_PLUGIN_LIBRARY}, out, err),
        TestHost::ExitOk)
        << err.str();
    EXPECT_TRUE(std::filesystem::is_symlink(state));
    EXPECT_TRUE(std::filesystem::is_symlink(wav));
    EXPECT_EQ(TestEditor::WavFile::load(path("private/wav")).left.size(), 2400u);
    EXPECT_GT(contentsOf(path("private/state")).size(), 6u);
    EXPECT_EQ(TestSupport::modeOf(path("private/wav")), 0600u);
    EXPECT_EQ(TestSupport::modeOf(path("private/state")), 0600u);
    EXPECT_EQ(contentsOf(path("target-of-tmp")), "keep me");

    if (!anotherUsers) {
        std::cout << "[  SKIPPED ] another user's links: needs root, to make links of another user\n";
        return;
    }
    std::ostringstream out2, err2;
    ASSERT_EQ(TestHost::run({"--seconds", "0.05", "--out", path("planted.wav"), "--state-out",
                             path("planted.state"), KV_PLUGIN_LIBRARY},
                            out2, err2),
              TestHost::ExitOk)
        << err2.str();
    for (const char* name : {"planted.state", "planted.wav"})
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path(name)))) << name;
    EXPECT_EQ(contentsOf(path("target-of-state")), "keep me");
    EXPECT_EQ(contentsOf(path("target-of-wav")), "keep me");
}

TEST_F(TestHostEndToEnd, RefusesAStateThePluginCannotRead) {
    const std::string broken = path("broken.state"), kept = path("kept.state");
    std::ofstream(broken, std::ios::binary) << std::string("\x10\x00\x00\x00not zlib", 12);
    std::ofstream(kept, std::ios::binary) << "stored before";
    std::ostringstream out, err;
    const int code = TestHost::run({"--state-in", broken, "--state-out", kept, KV_PLUGIN_LIBRARY}, out, err);
    EXPECT_EQ(code, TestHost::ExitCallFailed);
    EXPECT_EQ(err.str(), "testhost: the plug-in could not restore the state in '" + broken + "'\n");
    EXPECT_EQ(contentsOf(kept), "stored before");
}

} // namespace

namespace {

// Ctrl-C in the middle of a long run ends it as its time running out would:
// the summary is printed and the WAV file is complete, holding what was played.
TEST_F(TestHostEndToEnd, StopsCleanlyOnCtrlC) {
    const std::string wavPath = path("stopped.wav");
    ChildProcess host({KV_TESTHOST, "--seconds", "600", "--realtime", "--out", wavPath, KV_PLUGIN_LIBRARY},
                      path("host.out"), path("host.err"));
    const auto startedBy = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (contentsOf(path("host.out")).find("Monitor State: ") == std::string::npos) {
        if (const auto status = host.waitFor(std::chrono::milliseconds(20)))
            FAIL() << "the test host ended (" << *status << "): " << contentsOf(path("host.err"));
        ASSERT_LT(std::chrono::steady_clock::now(), startedBy) << "the test host does not process";
    }
    host.signal(SIGINT);
    const auto status = host.waitFor(std::chrono::minutes(2));
    const std::string out = contentsOf(path("host.out"));
    ASSERT_TRUE(status.has_value()) << "the test host did not stop";
    EXPECT_EQ(*status, 0) << out << contentsOf(path("host.err"));
    EXPECT_NE(out.find("Summary: "), std::string::npos) << out;
    EXPECT_NE(out.find("Deleted the instance"), std::string::npos) << out;
    const auto wav = TestEditor::WavFile::load(wavPath);
    EXPECT_FALSE(wav.left.empty());
    EXPECT_LT(wav.left.size(), 600u * 48000u);
    EXPECT_NE(out.find("Wrote " + wavPath + " (" + std::to_string(wav.left.size()) + " frames"),
              std::string::npos)
        << out;
}

// A long pump after creating is cut short by SIGTERM too: the instance is
// deleted and the run succeeds.
TEST_F(TestHostEndToEnd, StopsPumpingOnSigterm) {
    ChildProcess host({KV_TESTHOST, "--create", "--pump-ms", "600000", KV_PLUGIN_LIBRARY}, path("host.out"),
                      path("host.err"));
    const auto createdBy = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (contentsOf(path("host.out")).find("Created an instance") == std::string::npos) {
        if (const auto status = host.waitFor(std::chrono::milliseconds(20)))
            FAIL() << "the test host ended (" << *status << "): " << contentsOf(path("host.err"));
        ASSERT_LT(std::chrono::steady_clock::now(), createdBy) << "the test host makes no instance";
    }
    host.signal(SIGTERM);
    const auto status = host.waitFor(std::chrono::minutes(2));
    ASSERT_TRUE(status.has_value()) << "the test host kept pumping";
    EXPECT_EQ(*status, 0) << contentsOf(path("host.err"));
    EXPECT_NE(contentsOf(path("host.out")).find("Deleted the instance"), std::string::npos);
}

} // namespace
