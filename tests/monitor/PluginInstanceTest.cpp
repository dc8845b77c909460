#include "EditorProtocol.h"
#include "ScriptedPeer.h"
#include "support/AllocationCounter.h"
#include "support/HostCreateRecord.h"

#include "monitor/MonitorDSPSet.h"
#include "monitor/MonitorElement.h"
#include "monitor/PluginFactoryImpl.h"
#include "monitor/Transform.h"
#include "monitor/ZMQAudioSink.h"
#include "monitor/ZMQContext.h"
#include "platform/WriteBehind.h"
#include "plugincore/HostCallbackRecords.h"
#include "plugincore/Plugin.h"
#include "plugincore/PluginCoreCallback.h"
#include "support/SyscallCounter.h"
#include "support/TempSettingsHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// The product's instance as a wrapper makes it: selector 1 builds the
// monitor transform, whose audio client connects to the editor's port at
// once; a re-setup connects again; deletion ends every thread it started.
// The scripted editor listens on the real port, so each wait is bounded by
// a guard, never asserted on.
namespace {

constexpr int kGuardMilliseconds = 2000;
constexpr std::int32_t kFormat = 11;
constexpr std::int32_t kStereo = 1;

std::size_t threadCount() {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)entry;
        ++count;
    }
    return count;
}

class MonitorInstance : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_DATA_HOME", (m_home.root() / "data").c_str(), 1);
        PluginFactory::setProductMaker(&PluginFactoryImpl::make);
    }
    void TearDown() override {
        destroy();
        ::unsetenv("XDG_DATA_HOME");
    }

    void create(float rate) {
        const auto record = TestSupport::hostCreateRecord(&m_instance, kFormat, rate, kStereo);
        ASSERT_EQ(call(1, 0, record.get()), HostCallbackOk);
        ASSERT_NE(dynamic_cast<Plugin*>(m_instance), nullptr);
    }
    void destroy() {
        if (m_instance) {
            EXPECT_EQ(call(7, 0, nullptr), HostCallbackOk);
        }
        m_instance = nullptr;
    }
    std::int32_t call(std::uint32_t selector, std::uint32_t context, void* args) {
        return PluginCoreCallback(PluginCore::kApiVersion, selector, context, m_instance, args);
    }

    // The next connect request at the editor's port, with its rate.
    std::optional<TestEditor::ScriptedPeer::Request> expectConnect(TestEditor::ScriptedPeer& peer,
                                                                   float rate) {
        std::optional<TestEditor::ScriptedPeer::Request> request = peer.receive(kGuardMilliseconds);
        if (!request || request->frames.size() != 2) {
            ADD_FAILURE() << "no connect request arrived";
            return std::nullopt;
        }
        EXPECT_EQ(request->frames[0], "CONNECT_REQUEST");
        std::string error;
        const auto connect = TestEditor::parseConnectRequest(request->frames[1], error);
        EXPECT_TRUE(connect.has_value()) << error;
        if (connect) {
            EXPECT_EQ(connect->sampleRate, rate);
            EXPECT_EQ(connect->channelCount, 2u);
        }
        return request;
    }

    // Selector 1 at 48 kHz, and the editor's end accepts the connection with
    // blockSize.
    void createConnected(TestEditor::ScriptedPeer& peer, std::uint32_t blockSize) {
        create(48000.0f);
        const auto connect = expectConnect(peer, 48000.0f);
        ASSERT_TRUE(connect.has_value());
        peer.reply(*connect, TestEditor::connectOkReply(blockSize));
    }

    // The instance's monitor element, reached as a test may: its sink's
    // buffered frames pace a test that plays faster than a device.
    const DSP::MonitorElement* monitorElement() {
        auto* plugin = dynamic_cast<Plugin*>(m_instance);
        auto* transform = plugin ? dynamic_cast<DSP::Transform*>(&plugin->transform()) : nullptr;
        return transform ? transform->monitorSet().currentElement() : nullptr;
    }

    TempSettingsHome m_home;
    PluginCore* m_instance = nullptr;
};

// The editor's side of a streaming test: answers every audio request waiting
// with as many blocks of samples as asked (one at least). Returns how many it
// answered.
std::uint64_t serveAudio(TestEditor::ScriptedPeer& peer, int waitMilliseconds,
                         const std::vector<float>& samples) {
    std::uint64_t answered = 0;
    while (auto request = peer.receive(waitMilliseconds)) {
        waitMilliseconds = 0;
        if (request->frames.size() != 2 || request->frames[0] != "SINK_REQUEST_AUDIO")
            continue;
        std::string error;
        const auto audio = TestEditor::parseAudioRequest(request->frames[1], error);
        TestEditor::Message reply{"SINK_AUDIO"};
        const std::uint64_t groups = audio ? std::max<std::uint64_t>(audio->blocks, 1) : 1;
        for (std::uint64_t g = 0; g < groups; ++g) {
            reply.push_back(TestEditor::sampleFrame(samples.data(), samples.size()));
            reply.push_back(TestEditor::sampleFrame(samples.data(), samples.size()));
        }
        peer.reply(*request, reply);
        ++answered;
    }
    return answered;
}

TEST_F(MonitorInstance, ANewRateConnectsAgainAndDeletionLeavesNoThreadBehind) {
    // The settings store's writer is the process's, not the instance's: it
    // stays while the code is loaded, and ends at its unload (as here).
    ASSERT_TRUE(Platform::endWritesBehind(Platform::kWritesBehindExitBound));
    const std::size_t before = threadCount();
    {
        Corvel::DriverBridge::ZMQ::ZMQContext peerContext;
        TestEditor::ScriptedPeer peer(peerContext.handle(), std::string(TestEditor::kDefaultEndpoint));

        create(44100.0f);
        const auto first = expectConnect(peer, 44100.0f);
        ASSERT_TRUE(first.has_value());

        SampleRateRecord same{44100.0f, kStereo};
        ASSERT_EQ(call(17, 1, &same), HostCallbackOk);
        EXPECT_FALSE(peer.receive(0).has_value());

        SampleRateRecord faster{48000.0f, kStereo};
        ASSERT_EQ(call(17, 1, &faster), HostCallbackOk);
        const auto second = expectConnect(peer, 48000.0f);
        ASSERT_TRUE(second.has_value());
        EXPECT_NE(second->client, first->client) << "the rebuilt element connects on a new socket";

        destroy();
    }
    ASSERT_TRUE(Platform::endWritesBehind(Platform::kWritesBehindExitBound));
    EXPECT_EQ(threadCount(), before);
}

// A host that announces long blocks (selector 38) before the editor answers
// the connection gets them whole from its first block: the first request
// asks for three of the longest blocks the instance hands over (8192).
TEST_F(MonitorInstance, TheAnnouncedBlockSizeRaisesTheFirstRequest) {
    Corvel::DriverBridge::ZMQ::ZMQContext peerContext;
    TestEditor::ScriptedPeer peer(peerContext.handle(), std::string(TestEditor::kDefaultEndpoint));
    create(48000.0f);
    Int32Record hint{16384};
    ASSERT_EQ(call(38, 1, &hint), HostCallbackOk);
    const auto connect = expectConnect(peer, 48000.0f);
    ASSERT_TRUE(connect.has_value());
    peer.reply(*connect, TestEditor::connectOkReply(512));
    const auto request = peer.receive(kGuardMilliseconds);
    ASSERT_TRUE(request.has_value()) << "no audio request after the connection";
    ASSERT_EQ(request->frames.size(), 2u);
    ASSERT_EQ(request->frames[0], "SINK_REQUEST_AUDIO");
    std::string error;
    const auto asked = TestEditor::parseAudioRequest(request->frames[1], error);
    ASSERT_TRUE(asked.has_value()) << error;
    EXPECT_EQ(asked->blocks, 3u * 8192u / 512u);
    destroy();
}

// A host that announces long blocks while the link sleeps on a look of a
// second or more, its rings filled for the default blocks: the announcement
// wakes the link, which asks for three of the longest blocks the instance
// hands over before the host's first block, not at its next look.
TEST_F(MonitorInstance, ABlockSizeAnnouncedWhileTheLinkSleepsIsAskedForAtOnce) {
    constexpr std::uint32_t kBlock = 512;
    Corvel::DriverBridge::ZMQ::ZMQContext peerContext;
    TestEditor::ScriptedPeer peer(peerContext.handle(), std::string(TestEditor::kDefaultEndpoint));
    createConnected(peer, kBlock);
    const std::vector<float> samples(kBlock, 0.25f);
    ASSERT_EQ(serveAudio(peer, kGuardMilliseconds, samples), 1u) << "no first audio request";
    const DSP::MonitorElement* element = monitorElement();
    ASSERT_NE(element, nullptr);
    ASSERT_NE(element->GetLink(), nullptr);
    const auto& link = *element->GetLink();
    const auto& sink = *element->GetSink();
    ASSERT_TRUE(
        link.waitForWait([](std::int64_t ms) { return ms >= 1000 && ms <= 2000; }, std::chrono::seconds(10)))
        << "the link never settled on a look of a second or more; last wait " << link.lastWaitMilliseconds()
        << " ms";
    const std::uint64_t buffered = sink.bufferedFrames();
    const std::uint64_t signalled = link.startTurns();

    Int32Record hint{16384};
    ASSERT_EQ(call(38, 1, &hint), HostCallbackOk);
    const auto request = peer.receive(kGuardMilliseconds);
    ASSERT_TRUE(request.has_value()) << "no audio request after the announcement";
    EXPECT_EQ(link.startTurns(), signalled + 1) << "the request waited for the link's own look";
    ASSERT_EQ(request->frames.size(), 2u);
    ASSERT_EQ(request->frames[0], "SINK_REQUEST_AUDIO");
    std::string error;
    const auto asked = TestEditor::parseAudioRequest(request->frames[1], error);
    ASSERT_TRUE(asked.has_value()) << error;
    EXPECT_EQ(asked->blocks, (3u * 8192u - buffered) / kBlock) << buffered << " frames were buffered";
    destroy();
}

TEST_F(MonitorInstance, SteadyBlocksThroughSelector22AllocateNothingOnTheAudioThread) {
    if (!AllocationCounter::available())
        GTEST_SKIP() << "the sanitizer's allocator is not counted";
    constexpr std::uint32_t kBlock = 512;
    Corvel::DriverBridge::ZMQ::ZMQContext peerContext;
    TestEditor::ScriptedPeer peer(peerContext.handle(), std::string(TestEditor::kDefaultEndpoint));
    createConnected(peer, kBlock);

    std::vector<float> left(kBlock), right(kBlock);
    float* channels[2] = {left.data(), right.data()};
    auto record = std::make_unique<ProcessRecord>();
    std::memset(record.get(), 0, sizeof(ProcessRecord));
    record->frames = static_cast<std::int32_t>(kBlock);
    record->channels = channels;

    std::vector<float> samples(kBlock, 0.25f);
    std::uint64_t answered = 0;
    auto serve = [&](int waitMilliseconds) {
        answered += serveAudio(peer, waitMilliseconds, samples);
    };

    for (int block = 0; block < 300; ++block) {
        ASSERT_EQ(call(22, 0, record.get()), HostCallbackOk);
        serve(2);
    }
    ASSERT_GT(answered, 0u) << "the editor was never asked for audio";

    std::uint64_t allocations = 0;
    for (int block = 0; block < 300; ++block) {
        AllocationCounter::start();
        call(22, 0, record.get());
        allocations += AllocationCounter::stop();
        serve(0);
    }
    EXPECT_EQ(allocations, 0u);
}

// Steady streaming through selector 22, as a device thread calls it: over
// 3,000 blocks of the editor's audio the processing thread makes no heap call
// (frees included) and no system call. The blocks run on a thread whose every
// system call is counted (see SyscallCountingThread); this thread plays the
// editor. The test plays faster than a device, so each block waits, outside
// the counting, until the link thread has a block buffered.
TEST_F(MonitorInstance, StreamingBlocksMakeNoHeapCallAndNoSystemCallOnTheProcessingThread) {
    const std::string unavailable = SyscallCountingThread::unavailableReason();
    if (!unavailable.empty())
        GTEST_SKIP() << "system calls cannot be counted: " << unavailable;
    constexpr std::uint32_t kBlock = 512;
    constexpr int kWarmUp = 50;
    constexpr int kCounted = 3000;
    Corvel::DriverBridge::ZMQ::ZMQContext peerContext;
    TestEditor::ScriptedPeer peer(peerContext.handle(), std::string(TestEditor::kDefaultEndpoint));
    createConnected(peer, kBlock);
    const DSP::MonitorElement* element = monitorElement();
    ASSERT_NE(element, nullptr);
    ASSERT_NE(element->GetSink(), nullptr);
    const auto* sink = element->GetSink();

    std::atomic<bool> done{false};
    bool starved = false;
    std::uint64_t heapCalls = 0;
    std::uint64_t silentTails = 0;
    SyscallCountingThread processing([&](SyscallCountingThread& counter) {
        std::vector<float> left(kBlock), right(kBlock);
        float* channels[2] = {left.data(), right.data()};
        ProcessRecord record{};
        record.frames = static_cast<std::int32_t>(kBlock);
        record.channels = channels;
        for (int block = 0; block < kWarmUp + kCounted && !starved; ++block) {
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (sink->bufferedFrames() < kBlock && !starved) {
                std::this_thread::yield();
                starved = std::chrono::steady_clock::now() > giveUp;
            }
            const bool counted = block >= kWarmUp;
            if (counted) {
                AllocationCounter::start();
                counter.startCounting();
            }
            call(22, 0, &record);
            if (counted) {
                counter.stopCounting();
                heapCalls += AllocationCounter::stop();
                silentTails += left[kBlock - 1] == 0.0f;
            }
        }
        done.store(true);
    });
    const std::vector<float> samples(kBlock, 0.25f);
    while (!done.load())
        serveAudio(peer, 5, samples);
    ASSERT_TRUE(processing.join());

    EXPECT_FALSE(starved) << "the editor's audio stopped arriving";
    std::ostringstream numbers;
    for (const long number : processing.calls())
        numbers << ' ' << number;
    EXPECT_EQ(processing.count(), 0u) << "system calls by number:" << numbers.str();
    if (AllocationCounter::available()) {
        EXPECT_EQ(heapCalls, 0u);
    }
    EXPECT_EQ(silentTails, 0u) << "every counted block played the editor's audio";
}

} // namespace
