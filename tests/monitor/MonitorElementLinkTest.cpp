#include "AudioLinkFixture.h"
#include "MonitorElementTestSupport.h"
#include "TestSignal.h"
#include "support/EditorThread.h"

#include "monitor/MonitorElement.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// The monitor element end to end: the test editor serves on a thread of its
// own over TCP on the loopback address, and the element, with a ZeroMQ
// context and link thread of its own as in the product, is run block by
// block on the test's thread. The audio link fixture's clock stands still, so
// no time-out fires; between blocks that find nothing new the test waits for
// the element's link thread to turn, and the bound on the whole only ends a
// test that has already failed.

namespace {

using DSP::MonitorState;
using MonitorTest::HostBlock;
using MonitorTest::TestMonitorElement;
using TestEditor::TestSignal;

class MonitorElementLinkTest : public AudioLinkTest {
protected:
    // Binds the editor; it answers nothing until serve().
    void bindEditor(std::vector<std::string> args) {
        editor = std::make_unique<EditorThread>(EditorThread::onLoopback(std::move(args)));
    }
    void serve() { editor->serve(); }
    // Stops the editor and returns its log.
    std::string stopEditor() { return editor ? editor->stop() : std::string(); }
    void TearDown() override { stopEditor(); }

    std::unique_ptr<TestMonitorElement> makeElement(unsigned channelConfig) {
        return std::make_unique<TestMonitorElement>(&host, kRate, channelConfig, editor->endpoint());
    }

    // Calls step until it answers true, waiting for a turn of the element's
    // link thread between calls; false when that took longer than a generous
    // bound.
    template <typename Step>
    static bool runUntil(const DSP::MonitorElement& element, Step step) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!step()) {
            const auto* link = element.GetLink();
            if (!link || std::chrono::steady_clock::now() > giveUp)
                return false;
            link->waitForTurns(link->turns() + 1, std::chrono::seconds(1));
        }
        return true;
    }

    static bool silent(const HostBlock& block) {
        return std::all_of(block.samples.begin(), block.samples.end(), [](const std::vector<float>& channel) {
            return std::all_of(channel.begin(), channel.end(), [](float s) { return s == 0.0f; });
        });
    }

    // The states posted while the ramp plays, split at the first audio.
    struct RampRun {
        std::uint64_t frames = 0;
        std::set<unsigned> statesBeforeAudio;
        std::set<unsigned> statesWithAudio;
        unsigned firstState = 99;
    };

    // Plays kFrames of the ramp through the element block by block. expected
    // gives what the element's channel c holds for ramp frame n. The loop runs
    // far faster than real time, so once audio flows a block is played only
    // when at least two are buffered, and the element is otherwise only
    // called without frames: a shortfall, or a buffer run empty (state 5),
    // would be the test's doing, as a host playing in real time never
    // outruns the editor.
    template <typename Expected>
    RampRun playRamp(TestMonitorElement& element, unsigned channels, std::uint64_t frames,
                     Expected expected) {
        RampRun run;
        HostBlock block(channels, 512);
        bool audio = false;
        auto note = [&] {
            const unsigned state = unsigned(element.GetMonitorState());
            (audio ? run.statesWithAudio : run.statesBeforeAudio).insert(state);
        };
        // Nobody answers yet: the element is connecting.
        block.process(element);
        run.firstState = unsigned(element.GetMonitorState());
        EXPECT_TRUE(silent(block));
        serve();

        const bool finished = runUntil(element, [&] {
            if (audio && element.GetSink()->bufferedFrames() < 2 * 512) {
                element.Process(0, block.pointers.data());
                note();
                return false;
            }
            block.process(element);
            if (!audio && silent(block)) {
                note();
                return false;
            }
            audio = true;
            note();
            for (unsigned i = 0; i < 512; ++i, ++run.frames) {
                for (unsigned c = 0; c < channels; ++c) {
                    const float want = expected(run.frames, c);
                    if (block.samples[c][i] != want) {
                        ADD_FAILURE() << "frame " << run.frames << " channel " << c << " holds "
                                      << block.samples[c][i] << ", not " << want;
                        return true;
                    }
                }
            }
            return run.frames >= frames;
        });
        EXPECT_TRUE(finished) << "only " << run.frames << " frames arrived";
        return run;
    }

    DSPTest::FakeElementHost host;
    std::unique_ptr<EditorThread> editor;
};

TEST_F(MonitorElementLinkTest, StereoElementPlaysTheRampInOrderWithoutGapRepeatOrReorder) {
    bindEditor({"--ramp"});
    auto element = makeElement(1);
    element->start();
    const RampRun run = playRamp(*element, 2, 3 * 48000, [](std::uint64_t n, unsigned c) {
        return c == 0 ? TestSignal::rampLeft(n) : TestSignal::rampRight(n);
    });

    EXPECT_EQ(run.firstState, 1u) << "connecting until the editor answers";
    for (unsigned state : run.statesBeforeAudio)
        EXPECT_TRUE(state == 1u || state == 5u) << state;
    for (unsigned state : run.statesWithAudio)
        EXPECT_TRUE(state == 3u || state == 4u) << state;
    EXPECT_TRUE(run.statesWithAudio.count(3u)) << "streaming while the buffer is full";
    EXPECT_TRUE(run.statesWithAudio.count(4u)) << "requested audio while frames remain";

    const std::string served = stopEditor();
    EXPECT_NE(served.find("#1 CONNECT_REQUEST client=\"" + element->GetClientName().toStdString() +
                          "\" rate=48000 channels=2 -> CONNECT_OK block=512"),
              std::string::npos)
        << served.substr(0, 400);
}

TEST_F(MonitorElementLinkTest, MonoElementPlaysTheMeanOfTheRampsChannels) {
    bindEditor({"--ramp"});
    auto element = makeElement(0);
    element->start();
    const RampRun run = playRamp(*element, 1, 48000, [](std::uint64_t n, unsigned) {
        return (TestSignal::rampLeft(n) + TestSignal::rampRight(n)) * 0.5f;
    });
    EXPECT_EQ(run.firstState, 1u);
    for (unsigned state : run.statesWithAudio)
        EXPECT_TRUE(state == 3u || state == 4u) << state;
    // Whatever its own layout, the element asks the editor for stereo.
    EXPECT_NE(stopEditor().find("rate=48000 channels=2 -> CONNECT_OK"), std::string::npos);
}

TEST_F(MonitorElementLinkTest, BusyEditorGivesStateTwoAndSilence) {
    bindEditor({"--busy"});
    auto element = makeElement(1);
    element->start();
    HostBlock block(2, 512);
    block.process(*element);
    EXPECT_EQ(element->GetMonitorState(), MonitorState::Connecting);
    serve();
    bool alwaysSilent = true;
    EXPECT_TRUE(runUntil(*element, [&] {
        block.process(*element);
        alwaysSilent = alwaysSilent && silent(block);
        return element->GetMonitorState() == MonitorState::EditorBusy;
    }));
    EXPECT_TRUE(alwaysSilent);
    element->UpdateControllers();
    EXPECT_EQ(element->GetEnumParamValue(1, "Monitor State"), 2u);
    EXPECT_NE(stopEditor().find("-> CONNECT_BUSY (--busy)"), std::string::npos);
}

} // namespace
