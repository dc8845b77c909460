/*
 * Checks what a plugin instance answers when asked about transport, threads, memory and block
 * size. Each test calls create(), which sends selector 1 and fills m_plugin. Tests of per-block
 * state then send a block through selector 22 and query m_plugin after the call has returned, so
 * they see what the instance keeps between blocks. Their transport records come from
 * transportAt(), which zeroes the record and then sets tempo 120, state 2 and a sample position.
 * TearDown() destroys an instance the test has left open.
 */
#include "PluginFixture.h"

#include "dsp/commands/DSPCommand.h"
#include "plugincore/ThreadController.h"

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace PluginTest {
namespace {

using PluginElementHost = PluginFixture;

// Gives the in-flight test distinct command objects. Only their addresses are compared; the test
// itself does not execute them.
class NoCommand : public DSP::DSPCommand {
public:
    bool Execute() override { return false; }
};

TEST_F(PluginElementHost, BeforeTheFirstBlockTheTransportIsUnknown) {
    create();
    EXPECT_FALSE(m_plugin->GetSamplePosition().valid);
    EXPECT_FALSE(m_plugin->GetTempo().valid);
    EXPECT_EQ(m_plugin->GetTransportState(), 0);
    EXPECT_FALSE(m_plugin->GetSamplesToNextBeat().valid);
    // Filled beforehand, so the call has to mark both as invalid and cannot pass by leaving its
    // arguments alone.
    checked_value<int> top(3), bottom(4);
    m_plugin->GetTimeSignature(top, bottom);
    EXPECT_FALSE(top.valid);
    EXPECT_FALSE(bottom.valid);
}

TEST_F(PluginElementHost, BetweenBlocksQueriesAnswerFromTheInstancesOwnCopy) {
    create(48000.0f);
    StereoBuffers buffers(64);
    auto host = std::make_unique<TransportInfo>(transportAt(30000.0));
    host->timeSignatureTop = 6;
    host->timeSignatureBottom = 8;
    ASSERT_EQ(processBlock(64, buffers.pointers, host.get()), HostCallbackOk);
    // The wrapper may free its record once the block is done.
    std::memset(host.get(), 0xFF, sizeof(TransportInfo));
    host.reset();

    ASSERT_TRUE(m_plugin->GetTempo().valid);
    EXPECT_EQ(m_plugin->GetTempo().value, 120.0);
    EXPECT_EQ(m_plugin->GetTransportState(), 2);
    ASSERT_TRUE(m_plugin->GetSamplePosition().valid);
    EXPECT_EQ(m_plugin->GetSamplePosition().value, 30000);
    checked_value<int> top, bottom;
    m_plugin->GetTimeSignature(top, bottom);
    EXPECT_EQ(top.value, 6);
    EXPECT_EQ(bottom.value, 8);
    ASSERT_TRUE(m_plugin->GetSamplesToNextBeat().valid);
    // At 48000 Hz and tempo 120 a beat lasts 24000 samples. Position 30000 is 6000 samples into
    // the second beat, which leaves 18000.
    EXPECT_EQ(m_plugin->GetSamplesToNextBeat().value, 18000.0);
}

TEST_F(PluginElementHost, SamplesToNextBeat) {
    struct Case {
        double tempo;
        double position;
        bool valid;
        double expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // Position 48000 is exactly two beats of 24000 samples, and a position on a beat answers 0,
    // not a whole beat. Zero, negative, NaN and infinite tempos give no answer, and neither does a
    // NaN position, although transportAt() flags that position as valid.
    const Case cases[] = {
        {120.0, 30000.0, true, 18000.0}, {120.0, 48000.0, true, 0.0},   {120.0, 0.0, true, 0.0},
        {0.0, 30000.0, false, 0.0},      {-120.0, 30000.0, false, 0.0}, {nan, 30000.0, false, 0.0},
        {infinity, 30000.0, false, 0.0}, {120.0, nan, false, 0.0},
    };
    create(48000.0f);
    StereoBuffers buffers(16);
    for (const Case& c : cases) {
        TransportInfo host = transportAt(c.position);
        host.tempo = c.tempo;
        ASSERT_EQ(processBlock(16, buffers.pointers, &host), HostCallbackOk);
        const checked_value<double> answer = m_plugin->GetSamplesToNextBeat();
        EXPECT_EQ(answer.valid, c.valid) << c.tempo << " " << c.position;
        if (c.valid) {
            EXPECT_EQ(answer.value, c.expected) << c.tempo << " " << c.position;
        }
    }

    // The host's own figure wins when it gives one.
    TransportInfo host = transportAt(30000.0);
    // With tempo 0 the distance cannot be computed, as the table above shows, so 123 can only come
    // from the host's field.
    host.tempo = 0.0;
    host.samplesToNextBeat = 123.0;
    host.samplesToNextBeatValid = 1;
    ASSERT_EQ(processBlock(16, buffers.pointers, &host), HostCallbackOk);
    EXPECT_EQ(m_plugin->GetSamplesToNextBeat().value, 123.0);
}

TEST_F(PluginElementHost, PassThroughFieldsFollowTheLowByteOfTheirFlags) {
    create();
    StereoBuffers buffers(16);
    TransportInfo host = transportAt(0.0);
    host.value28 = 28;
    host.value28Valid = 1;
    host.value38 = 38;
    host.value38Valid = 0x100; // low byte clear
    host.value40 = 40;
    host.value40Valid = 1;
    // No flag is set for this value or for rangeSecond. The zeroed record leaves both unflagged,
    // so they must come back invalid even though they hold data.
    host.value50 = 50;
    // Any nonzero value will do here: 7 has to arrive as true.
    host.rangeFlag = 7;
    host.rangeFlagValid = 1;
    host.rangeFirst = 1.5;
    host.rangeFirstValid = 1;
    host.rangeSecond = 2.5;
    ASSERT_EQ(processBlock(16, buffers.pointers, &host), HostCallbackOk);

    EXPECT_EQ(m_plugin->GetTransportValue28().value, 28u);
    EXPECT_TRUE(m_plugin->GetTransportValue28().valid);
    EXPECT_FALSE(m_plugin->GetTransportValue38().valid);
    EXPECT_EQ(m_plugin->GetTransportValue40().value, 40u);
    EXPECT_FALSE(m_plugin->GetTransportValue50().valid);
    checked_value<bool> flag;
    checked_value<double> first, second;
    m_plugin->GetTransportRange(flag, first, second);
    EXPECT_TRUE(flag.valid && flag.value);
    EXPECT_TRUE(first.valid);
    EXPECT_EQ(first.value, 1.5);
    EXPECT_FALSE(second.valid);
}

TEST_F(PluginElementHost, PlayStateFollowsTheTransportState) {
    struct Case {
        std::int32_t state;
        bool valid;
        bool playing;
    };
    // States 1 and 4 mean a known stop, 2 and 3 mean playing. Others, such as 0 and 9, leave the
    // play state invalid, which differs from stopped.
    const Case cases[] = {{1, true, false}, {2, true, true},   {3, true, true},
                          {4, true, false}, {0, false, false}, {9, false, false}};
    create();
    StereoBuffers buffers(16);
    for (const Case& c : cases) {
        TransportInfo host = transportAt(512.0);
        host.transportState = c.state;
        ASSERT_EQ(processBlock(16, buffers.pointers, &host), HostCallbackOk);
        // Starts as true, so an unknown state must actively clear it.
        checked_value<bool> playing(true);
        checked_value<std::int64_t> position;
        m_plugin->GetPlayState(playing, position);
        EXPECT_EQ(playing.valid, c.valid) << c.state;
        if (c.valid) {
            EXPECT_EQ(playing.value, c.playing) << c.state;
        }
        // The position is reported even when the play state is unknown.
        EXPECT_EQ(position.value, 512) << c.state;
    }
}

TEST_F(PluginElementHost, InFlightCommandsKeepPostingOrderAndRetireOnce) {
    create();
    DSP::Element* element = &recorder();
    // Creating the instance may already have left commands in flight, so later sizes and indexes
    // count from here.
    const std::size_t before = m_plugin->inFlightCommands().size();
    NoCommand first, second, third;
    m_plugin->CommandPosted(element, &first);
    m_plugin->CommandPosted(element, &second);
    m_plugin->CommandPosted(element, &third);
    // A null element or a null command is not recorded, so these two calls add nothing to the
    // three entries.
    m_plugin->CommandPosted(nullptr, &third);
    m_plugin->CommandPosted(element, nullptr);
    ASSERT_EQ(m_plugin->inFlightCommands().size(), before + 3);

    m_plugin->CommandRetired(element, &second);
    // Retiring a command that is no longer listed changes nothing; it must not take a neighbour's
    // entry with it.
    m_plugin->CommandRetired(element, &second);
    ASSERT_EQ(m_plugin->inFlightCommands().size(), before + 2);
    EXPECT_EQ(m_plugin->inFlightCommands()[before].second, &first);
    EXPECT_EQ(m_plugin->inFlightCommands()[before + 1].second, &third);
    m_plugin->CommandRetired(element, &first);
    m_plugin->CommandRetired(element, &third);
    EXPECT_EQ(m_plugin->inFlightCommands().size(), before);
}

TEST_F(PluginElementHost, WhoMayTouchProcessingState) {
    ManualCounter clock;
    Util::setPerformanceCounter(&clock);
    create();
    StereoBuffers buffers(16);

    // Asks from a fresh thread, which has never processed a block. The join comes before the read,
    // so the answer needs no other synchronisation.
    auto fromOtherThread = [this] {
        bool answer = false;
        std::thread other([&] { answer = m_plugin->CanTouchProcessingState(); });
        other.join();
        return answer;
    };
    // Before any block processing is not live: anyone may.
    EXPECT_TRUE(fromOtherThread());
    ASSERT_EQ(processBlock(16, buffers.pointers), HostCallbackOk);
    // The last processing thread may; another one may not while live.
    EXPECT_TRUE(m_plugin->CanTouchProcessingState());
    // True here even though this thread ran the last block, because no block is in progress now.
    EXPECT_TRUE(m_plugin->IsOffProcessingThread());
    EXPECT_FALSE(fromOtherThread());
    // The clock moves only by hand. After 2500 ms without a block, processing no longer counts as
    // live and other threads are let in again.
    clock.milliseconds += 2500;
    EXPECT_TRUE(fromOtherThread());

    ASSERT_EQ(processBlock(16, buffers.pointers), HostCallbackOk);
    EXPECT_FALSE(fromOtherThread());
    // Stopping through selector 20 opens the state to other threads at once, without the clock
    // moving.
    ProcessingModesRecord stop{0, 0};
    ASSERT_EQ(call(20, 1, &stop), HostCallbackOk);
    EXPECT_TRUE(fromOtherThread());
}

TEST_F(PluginElementHost, UnderAudioUnitAndAudioSuiteAnyThreadMayTouchProcessingState) {
    for (const std::int32_t format : {9, 4}) {
        ASSERT_NE(dynamic_cast<TestFactory*>(&PluginFactory::forId(static_cast<std::uint32_t>(format))),
                  nullptr)
            << "the program's table of test products gives format " << format << " to this one";
        ManualCounter clock;
        Util::setPerformanceCounter(&clock);
        create(44100.0f, kStereo, false, format);
        StereoBuffers buffers(16);
        // After this block, with the clock standing still, another thread would be refused under
        // the ordinary test format. A true answer below therefore comes from the format.
        ASSERT_EQ(processBlock(16, buffers.pointers), HostCallbackOk);
        bool answer = false;
        std::thread other([&] { answer = m_plugin->CanTouchProcessingState(); });
        other.join();
        EXPECT_TRUE(answer) << format;
        // The clock lasts only for this pass of the loop, so the instance goes first and the
        // counter is unset before the clock is destroyed.
        destroy();
        Util::setPerformanceCounter(nullptr);
    }
}

TEST_F(PluginElementHost, PoolsLockAndQueueComeFromTheInstance) {
    create();
    EXPECT_EQ(m_plugin->GetProcessingLock(), &m_plugin->threadController().get(0));
    EXPECT_NE(m_plugin->GetTaskQueue(), nullptr);
    EXPECT_EQ(m_plugin->GetMaxBlockSize(), 8192);
    EXPECT_FALSE(m_plugin->HasEditor());

    const unsigned inUse = m_plugin->GetMemoryInUse();
    // Reserving does not count as use: the figure below grows by the 256 allocated bytes alone,
    // not by these 4096.
    m_plugin->ReserveMemory(4096);
    void* block = m_plugin->AllocateMemory(256);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(m_plugin->GetMemoryInUse(), inUse + 256);
    m_plugin->FreeMemory(block, 256);
    EXPECT_EQ(m_plugin->GetMemoryInUse(), inUse);

    m_plugin->PrepareFFTOrder(8, 256);
    EXPECT_NE(m_plugin->GetFFTSpec(8), nullptr);
    EXPECT_NE(m_plugin->GetFFTBuffer(), nullptr);
}

TEST_F(PluginElementHost, ProcessedSampleCountAddsTheBlockOffset) {
    create();
    // Longer than the 8192 samples GetMaxBlockSize() reports, so the count must cover the host's
    // whole block, not one piece of it.
    StereoBuffers buffers(20000);
    ASSERT_EQ(processBlock(20000, buffers.pointers), HostCallbackOk);
    EXPECT_EQ(m_plugin->GetProcessedSampleCount(), 20000);
    m_plugin->SetBlockOffset(64);
    EXPECT_EQ(m_plugin->GetBlockOffset(), 64);
    EXPECT_EQ(m_plugin->GetProcessedSampleCount(), 20064);
}

// Elements that sleep until the host's announced block size changes hear of
// each change (not of the same size again) until they remove their watcher;
// a watcher given again under its key replaces the one before.
TEST_F(PluginElementHost, BlockSizeWatchersHearOfEachNewSizeUntilRemoved) {
    create();
    // Their addresses are the watcher keys; the equal values play no part.
    const int first = 0, second = 0;
    std::vector<std::string> heard;
    m_plugin->WatchBlockSizeHint(
        &first, [&] { heard.push_back("first " + std::to_string(m_plugin->GetBlockSizeHint())); });
    m_plugin->WatchBlockSizeHint(&second, [&] { heard.push_back("second"); });
    m_plugin->setBlockSizeHint(512);
    m_plugin->setBlockSizeHint(512);
    // A negative size is stored as 0, which the first watcher then reads back.
    m_plugin->setBlockSizeHint(-1);
    m_plugin->WatchBlockSizeHint(&first, [&] { heard.push_back("first again"); });
    m_plugin->WatchBlockSizeHint(&second, nullptr);
    m_plugin->setBlockSizeHint(2048);
    m_plugin->WatchBlockSizeHint(&first, nullptr);
    m_plugin->setBlockSizeHint(4096);
    // 512 and -1 reach both watchers and the repeated 512 reaches none. 2048 reaches only the
    // replacement, and 4096 comes after the last removal.
    EXPECT_EQ(heard, (std::vector<std::string>{"first 512", "second", "first 0", "second", "first again"}));
    EXPECT_EQ(m_plugin->GetBlockSizeHint(), 4096);
}

TEST_F(PluginElementHost, BlockFlagsLastOnlyForTheBlock) {
    create();
    StereoBuffers buffers(16);
    // The record is filled by hand because processBlock() clears it and has no arguments for the
    // two flags.
    ProcessRecord& record = *m_processRecord;
    std::memset(&record, 0, sizeof record);
    record.frames = 16;
    record.channels = buffers.pointers;
    record.flagA = 1;
    record.flagB = 1;
    ASSERT_EQ(call(22, 0, &record), HostCallbackOk);
    // The record still holds 1 in both flags, so false shows that the instance dropped its own
    // state when the block ended.
    EXPECT_FALSE(m_plugin->GetBlockFlagA());
    EXPECT_FALSE(m_plugin->GetBlockFlagB());
}

} // namespace
} // namespace PluginTest
