// The ReWire device entry points driven by a fake mixer (this test) over the
// fake engine library: open, drive audio, positions, the panel's messages,
// idle and close.

#include "ReWireFixture.h"

#include "plugincore/ReWireDevice.h"
#include "plugincore/ReWireEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using ReWire::Event;
using ReWire::LinkMessage;
using ReWire::ReWireDevice;
using ReWire::ReWireEngine;
using ReWireTest::Block;
using ReWireTest::FakeEngineLibrary;
using ReWireTest::message;
using ReWireTest::openRecord;
using ReWireTest::sentMessage;

// Holds the first thread that asks the engine for its messages inside that
// call until released: a call of the device's caught part way.
struct EngineGate {
    // Set by the first thread that reaches the hook. A test spins on it to know that the call is
    // now held inside the engine.
    std::atomic<bool> entered{false};
    // Set by the test to let the held thread go on. Until then that thread keeps whatever the
    // device had taken before it called the engine.
    std::atomic<bool> released{false};

    // Installs the hook with this gate as its context. The state keeps a bare pointer, so the gate
    // has to outlive the hook: tests join their threads and clear availableHook before the gate
    // leaves scope.
    template <typename State>
    void holdTheFirstReadIn(State& state) {
        state.availableHookContext = this;
        // The lambda captures nothing and gets the gate through the context pointer instead.
        state.availableHook = [](void* context) {
            auto* gate = static_cast<EngineGate*>(context);
            // exchange returns the old value, so exactly one caller sees false and is held. Later
            // callers pass straight through, which lets other threads use the engine meanwhile.
            if (gate->entered.exchange(true))
                return;
            while (!gate->released.load())
                std::this_thread::yield();
        };
    }
};

class ReWireMixer : public ReWireTest::MixerFixture {
protected:
    // The base fixture is set up first. The test then takes the fake library's state and points
    // the entry points at the same library, so the counters read here are those that the device's
    // calls change.
    void SetUp() override {
        MixerFixture::SetUp();
        ASSERT_NE(engine.state(), nullptr) << "cannot load " << KV_FAKE_REWIRE_ENGINE;
        state = engine.state();
        setEnginePath(KV_FAKE_REWIRE_ENGINE);
    }

    // Opens at the rate and lets idle see the connected panel.
    void openConnected(std::int32_t sampleRate = 44100) {
        // Opening alone leaves the link without a panel. It is the idle call that asks the engine
        // for the connection, and until then blocks neither read nor send.
        const ReWire::OpenRecord record = openRecord(sampleRate);
        ASSERT_EQ(RWDEFOpenDevice(&record), 1);
        RWDEFIdle();
    }

    // Puts a message in the fake engine's queue for the device's port. The size can be given
    // wrongly on purpose; the full message is copied in either case, so the device has just the
    // size to judge by.
    void queue(const LinkMessage& m, std::uint16_t size = sizeof(LinkMessage)) {
        ASSERT_LT(state->queuedCount, FAKE_REWIRE_MAX_MESSAGES);
        FakeReWireMessage& queued = state->queued[state->queuedCount++];
        queued.port = ReWireDevice::kDevicePort;
        queued.size = size;
        std::memcpy(queued.bytes, &m, sizeof m);
    }

    // One block at 120 BPM; the device's answer.
    std::vector<Event> drive(std::int32_t ticks = 0, std::uint32_t tempo = 120000) {
        Block block;
        block.input->positionTicks = ticks;
        block.input->tempo = tempo;
        RWDEFDriveAudio(block.input.get(), &block.output);
        return block.events();
    }

    // Declared before the state pointer, which points to data that belongs to this library.
    FakeEngineLibrary engine{KV_FAKE_REWIRE_ENGINE};
    FakeReWireEngineState* state = nullptr;
};

TEST_F(ReWireMixer, OpensTheEngineAndTheLinkAndRefusesASecondOpen) {
    const ReWire::OpenRecord record = openRecord(44100);
    ASSERT_EQ(RWDEFOpenDevice(&record), 1);
    EXPECT_EQ(state->openCalls, 1);
    EXPECT_EQ(state->openVersion, 1000000);
    EXPECT_EQ(state->createCalls, 1);
    EXPECT_STREQ(state->signature, "") << "the product's definition answers the default";
    // The link is made with two ports, one for the device and one for the panel, with equal
    // buffers in both directions.
    ASSERT_EQ(state->portCount, 2);
    for (const FakeReWirePort& port : state->ports) {
        EXPECT_EQ(port.size, 12);
        EXPECT_EQ(port.sendBufferSize, 8192);
        EXPECT_EQ(port.receiveBufferSize, 8192);
    }

    // The refusal comes before any engine call: the create and open counts stay at 1 and the first
    // device goes on working.
    EXPECT_EQ(RWDEFOpenDevice(&record), ReWire::kDeviceAlreadyOpen);
    EXPECT_EQ(state->createCalls, 1);
    EXPECT_EQ(state->openCalls, 1);
    EXPECT_EQ(RWDEFLaunchPanelApp(), 1) << "the first device is still in place";

    RWDEFCloseDevice();
    EXPECT_EQ(state->destroyCalls, 1);
    EXPECT_EQ(state->closeCalls, 1);
    // The fake counts calls made while it is closed, so a zero here shows that the link was
    // destroyed before the engine was closed.
    EXPECT_EQ(state->callsWhileClosed, 0);
    EXPECT_EQ(state->wrongLinkCalls, 0);
    EXPECT_EQ(RWDEFLaunchPanelApp(), ReWire::kLaunchWithoutDevice);
    EXPECT_EQ(RWDEFOpenDevice(&record), 1) << "a closed device can be opened again";
}

TEST_F(ReWireMixer, AnswersThePanelQueriesFromTheConnection) {
    openConnected();
    // The answer changes without an idle call in between, so these queries ask the engine each
    // time and do not rely on the link state that idle last saw.
    state->connectionAnswer = ReWireEngine::kConnected;
    EXPECT_EQ(RWDEFIsPanelAppLaunched(), 1);
    EXPECT_EQ(RWDEFIsCloseOK(), 0);
    EXPECT_EQ(RWDEFQuitPanelApp(), ReWire::kQuitAnswer);
    state->connectionAnswer = ReWireEngine::kNotConnected;
    EXPECT_EQ(RWDEFIsPanelAppLaunched(), 0);
    EXPECT_EQ(RWDEFIsCloseOK(), 1);
    EXPECT_EQ(RWDEFQuitPanelApp(), ReWire::kQuitAnswer) << "whether or not the panel was launched";
    RWDEFCloseDevice();
    // With no device there is nothing to keep open, so closing is allowed, while the quit call has
    // its own answer for this case.
    EXPECT_EQ(RWDEFIsCloseOK(), 1);
    EXPECT_EQ(RWDEFIsPanelAppLaunched(), 0);
    EXPECT_EQ(RWDEFQuitPanelApp(), ReWire::kQuitWithoutDevice);
}

// One position in both units. A quarter note has 15360 ticks and the tempo is in thousandths of a
// BPM, so samples = ticks / 15360 * 60000 / tempo * rate. For 15360 ticks at 120000 and 44100 Hz
// that is 1 * 0.5 s * 44100 = 22050.
struct PositionCase {
    std::int32_t rate;
    std::uint32_t tempo;
    std::int32_t ticks;
    std::int32_t samples;
};

class ReWirePositions : public ReWireMixer, public ::testing::WithParamInterface<PositionCase> {};

TEST_P(ReWirePositions, ReportTheSongPositionInSamples) {
    const PositionCase c = GetParam();
    openConnected(c.rate);
    drive(c.ticks, c.tempo);
    // One block makes one report, sent within the same block.
    ASSERT_EQ(state->sentCount, 1);
    EXPECT_EQ(state->sent[0].port, ReWireDevice::kPanelPort);
    EXPECT_EQ(state->sent[0].size, 24);
    const LinkMessage sent = sentMessage(*state, 0);
    EXPECT_EQ(sent.kind, LinkMessage::Position);
    EXPECT_EQ(sent.a, c.samples);
    EXPECT_EQ(sent.aValid, 1);
    // A position fills just the first field. The other two stay zero and are marked as not valid.
    EXPECT_EQ(sent.c, 0);
    EXPECT_EQ(sent.cValid, 0);
    EXPECT_EQ(sent.e, 0);
    EXPECT_EQ(sent.eValid, 0);
}

// The way back: the panel names a position in samples and the mixer gets it in ticks, with the
// same cases read from right to left.
TEST_P(ReWirePositions, TurnAPanelRepositionIntoTicks) {
    const PositionCase c = GetParam();
    openConnected(c.rate);
    queue(message(LinkMessage::Position, c.samples, 1));
    EXPECT_TRUE(drive(0, c.tempo).empty()) << "messages are read after the block's events";
    const std::vector<Event> events = drive(0, c.tempo);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, Event::Reposition);
    EXPECT_EQ(events[0].first, c.ticks);
    EXPECT_TRUE(drive(0, c.tempo).empty()) << "each request makes one event";
}

// The second case is 4 beats at 60 BPM, 4 s * 48000 = 192000. The third is half a beat at 90 BPM,
// a third of a second, 96000 / 3 = 32000. The last checks that zero stays zero and still makes a
// report and an event.
INSTANTIATE_TEST_SUITE_P(Rates, ReWirePositions,
                         ::testing::Values(PositionCase{44100, 120000, 15360, 22050},
                                           PositionCase{48000, 60000, 4 * 15360, 192000},
                                           PositionCase{96000, 90000, 7680, 32000},
                                           PositionCase{44100, 120000, 0, 0}));

TEST_F(ReWireMixer, TurnsThePanelsRequestsIntoEventsInTheirOrder) {
    openConnected();
    // Queued in nearly the reverse of the expected order, to show that the order of the events is
    // fixed by their type and not by their arrival.
    queue(message(LinkMessage::Range, 44100, 1, 88200, 1, 7, 1));
    queue(message(LinkMessage::Position, 22050, 1));
    queue(message(LinkMessage::Stop));
    queue(message(LinkMessage::Start)); // cancels the stop
    queue(message(LinkMessage::Value, 42, 0));
    drive();
    const std::vector<Event> events = drive();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].type, Event::Value);
    EXPECT_EQ(events[0].first, 42) << "the validity byte is not used";
    EXPECT_EQ(events[1].type, Event::Start);
    EXPECT_EQ(events[2].type, Event::Reposition);
    EXPECT_EQ(events[2].first, 15360);
    EXPECT_EQ(events[3].type, Event::Range);
    // At 120 BPM and 44100 Hz, 44100 samples are one second or two beats, 2 * 15360 = 30720 ticks;
    // 88200 samples give twice that.
    EXPECT_EQ(events[3].first, 30720);
    EXPECT_EQ(events[3].second, 61440);
    EXPECT_EQ(events[3].byte, 7);
    // The bytes outside the event's fields must be zero as well. The slots start out filled with
    // 0xAB, so the device has to write the whole 24-byte event and not just its fields.
    for (const Event& event : events) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&event);
        EXPECT_EQ(bytes[2] | bytes[3], 0);
        for (int i = 13; i < 24; ++i)
            EXPECT_EQ(bytes[i], 0) << "byte " << i;
    }
    // The cancelled stop was read like the rest; it just made no event.
    EXPECT_EQ(state->queuedRead, 5);
}

TEST_F(ReWireMixer, CountsInvalidFieldsAsZeroAndIgnoresOddMessages) {
    openConnected();
    // The start and the last field are marked invalid and count as 0, while the valid end is kept:
    // 88200 samples are 61440 ticks.
    queue(message(LinkMessage::Range, 44100, 0, 88200, 1, 7, 0));
    // An invalid position is not dropped: it still makes a reposition, to tick 0.
    queue(message(LinkMessage::Position, 22050, 0));
    queue(message(LinkMessage::Start), 20);         // wrong size: ignored
    queue(message(99, 5, 1));                       // unknown kind
    queue(message(LinkMessage::Acknowledge, 0, 0)); // e is 0: no acknowledgement
    drive();
    const std::vector<Event> events = drive();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, Event::Reposition);
    EXPECT_EQ(events[0].first, 0);
    EXPECT_EQ(events[1].type, Event::Range);
    EXPECT_EQ(events[1].first, 0);
    EXPECT_EQ(events[1].second, 61440);
    EXPECT_EQ(events[1].byte, 0);
    // Ignored messages are taken from the queue too, so an odd one cannot block those behind it.
    EXPECT_EQ(state->queuedRead, 5);
}

// The mirror of the case above: start and stop share one pending request and the later one wins.
TEST_F(ReWireMixer, AStopCancelsAPendingStart) {
    openConnected();
    queue(message(LinkMessage::Start));
    queue(message(LinkMessage::Stop));
    drive();
    const std::vector<Event> events = drive();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, Event::Stop);
}

// The record gives the count of events already there (0x10) and the array
// (0x18) of kOutputEventSlots slots; the word between them is the mixer's
// and says nothing about room.
TEST_F(ReWireMixer, BoundsItsEventsByTheCountAndTheRecordsSlots) {
    // Leaves one event of each type pending. The closing drive reads the four messages, and its
    // own events were due before that, so the next block is the first that can carry them.
    const auto queueAllFour = [this] {
        queue(message(LinkMessage::Value, 1, 1));
        queue(message(LinkMessage::Start));
        queue(message(LinkMessage::Position, 22050, 1));
        queue(message(LinkMessage::Range, 0, 1, 22050, 1, 1, 1));
        drive();
    };
    // Whether the slots from first up to (not including) last still hold
    // the fill.
    const auto untouched = [](const Block& block, std::uint32_t first, std::uint32_t last = Block::kSlots) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(block.slots.data());
        for (std::size_t i = first * sizeof(Event); i < last * sizeof(Event); ++i) {
            if (bytes[i] != 0xAB)
                return false;
        }
        return true;
    };
    // Lists the types from the given slot up to the count that the device left in the record.
    const auto typesOf = [](const Block& block, std::uint32_t from) {
        std::vector<std::uint16_t> types;
        for (std::uint32_t i = from; i < block.output.eventCount; ++i)
            types.push_back(block.slots[i].type);
        return types;
    };
    openConnected();

    // A mixer that leaves the word at 0x14 zero hears every event.
    queueAllFour();
    Block zero;
    zero.input->tempo = 120000;
    zero.output.reserved14 = 0;
    RWDEFDriveAudio(zero.input.get(), &zero.output);
    EXPECT_EQ(typesOf(zero, 0),
              (std::vector<std::uint16_t>{Event::Value, Event::Start, Event::Reposition, Event::Range}));
    // Looks at the slots behind the record's own, up to the end of the test block, for an event
    // written too far.
    EXPECT_TRUE(untouched(zero, ReWire::kOutputEventSlots));

    // Events already in the record leave fewer free slots, whatever 0x14
    // says; the rest wait, in their order, for the next blocks.
    queueAllFour();
    std::vector<std::uint16_t> types;
    // The counts run from a partly filled record over full ones to an empty one, so the four
    // events are spread over several blocks. With four slots, for example, 2 already there leaves
    // room for two events, 3 for one, 4 and 0xFFFFFFFF for none, and the last event goes out at 0.
    for (const std::uint32_t already : {2u, 3u, 4u, 0xFFFFFFFFu, 0u}) {
        Block block;
        block.input->tempo = 120000;
        block.output.eventCount = already;
        block.output.reserved14 = 0xFFFFFFFFu;
        RWDEFDriveAudio(block.input.get(), &block.output);
        // A count at or past the end must come back unchanged. Adding 1 to 0xFFFFFFFF would wrap
        // to 0 and make a full record look empty.
        if (already >= ReWire::kOutputEventSlots) {
            EXPECT_EQ(block.output.eventCount, already);
            EXPECT_TRUE(untouched(block, 0)) << already;
            continue;
        }
        EXPECT_LE(block.output.eventCount, ReWire::kOutputEventSlots) << already;
        EXPECT_TRUE(untouched(block, 0, already)) << "the mixer's own events stay as they were";
        EXPECT_TRUE(untouched(block, ReWire::kOutputEventSlots)) << already;
        const auto added = typesOf(block, already);
        // Joins the events of all the blocks; a lost, doubled or reordered one shows in the
        // comparison after the loop.
        types.insert(types.end(), added.begin(), added.end());
    }
    EXPECT_EQ(types,
              (std::vector<std::uint16_t>{Event::Value, Event::Start, Event::Reposition, Event::Range}))
        << "an event that finds no slot waits for the next block";

    Block none;
    none.output.events = nullptr;
    queue(message(LinkMessage::Value, 1, 1));
    // Reads the message, so that the value is pending when the block without an array arrives.
    drive();
    RWDEFDriveAudio(none.input.get(), &none.output);
    EXPECT_EQ(none.output.eventCount, 0u);
    EXPECT_EQ(drive().size(), 1u) << "still pending after a block without an array";
}

TEST_F(ReWireMixer, NeverDividesByAZeroTempoOrRate) {
    // A rate of 0 is accepted at the open; the conversions have to cope until the mixer gives a
    // real one.
    const ReWire::OpenRecord record = openRecord(0);
    ASSERT_EQ(RWDEFOpenDevice(&record), 1);
    RWDEFIdle();
    queue(message(LinkMessage::Position, 22050, 1));
    drive(15360, 120000);
    EXPECT_TRUE(drive(15360, 120000).empty()) << "without a rate the reposition waits";
    EXPECT_EQ(state->sentCount, 0) << "without a rate there is no position";

    ReWire::AudioInfoRecord info{};
    info.sampleRate = 44100;
    // The rate arrives after the request was read, and the event still comes out right. The
    // request is therefore kept in samples and turned into ticks when its event is written.
    RWDEFSetAudioInfo(&info);
    const std::vector<Event> events = drive(15360, 120000);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, 15360);
    ASSERT_EQ(state->sentCount, 1);
    // The same block also sends its first report: 15360 ticks at 120 BPM are 0.5 s, or 22050
    // samples.
    EXPECT_EQ(sentMessage(*state, 0).a, 22050);

    queue(message(LinkMessage::Position, 22050, 1));
    drive(15360, 0);
    const std::vector<Event> atZeroTempo = drive(15360, 0);
    ASSERT_EQ(atZeroTempo.size(), 1u);
    // Going to ticks the tempo is a factor, so a tempo of 0 gives tick 0 and the event need not
    // wait. Going to samples it is the divisor, so there the report is left out.
    EXPECT_EQ(atZeroTempo[0].first, 0);
    EXPECT_EQ(state->sentCount, 1) << "without a tempo there is no new position";
}

TEST_F(ReWireMixer, HoldsExtremePositionsInsideTheirFields) {
    // At a rate of 1 Hz one sample lasts a second, which makes the results as large as they can
    // get.
    openConnected(1);
    queue(message(LinkMessage::Position, 2000000000, 1));
    // 2000000000 seconds at 4 million BPM are far more ticks than 32 bits hold, so the event must
    // stop at 0x7FFFFFFF and not wrap.
    drive(0, 4000000000u);
    const std::vector<Event> events = drive(0x7FFFFFFF, 4000000000u);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, 0x7FFFFFFF);
    // The other direction: at 0.001 BPM a beat lasts 60000 s, so about 139810 beats are some 8.4
    // billion samples, four times the field's limit.
    drive(0x7FFFFFFF, 1);
    ASSERT_GE(state->sentCount, 1);
    // Earlier blocks may have sent reports of their own, so the check takes the last one.
    EXPECT_EQ(sentMessage(*state, state->sentCount - 1).a, 0x7FFFFFFF);
}

TEST_F(ReWireMixer, AcknowledgesOnceAndThenStopsReading) {
    openConnected();
    queue(message(LinkMessage::Acknowledge, 0, 0, 0, 0, 1, 1));
    // A tempo of 0 keeps position reports out of the way, so that the acknowledgement is the one
    // message sent. It goes out in the block that read the request.
    drive(0, 0);
    ASSERT_EQ(state->sentCount, 1);
    const LinkMessage ack = sentMessage(*state, 0);
    EXPECT_EQ(ack.kind, LinkMessage::Acknowledge);
    EXPECT_EQ(ack.a, 0);
    EXPECT_EQ(ack.aValid, 0);
    EXPECT_EQ(ack.c, 0);
    EXPECT_EQ(ack.cValid, 0);
    EXPECT_EQ(ack.e, 1);
    EXPECT_EQ(ack.eValid, 1);

    const int reads = state->readCalls;
    // This start stays in the engine's queue until the panel has reconnected, and makes the event
    // checked at the end.
    queue(message(LinkMessage::Start));
    drive(0, 0);
    drive(0, 0);
    EXPECT_EQ(state->readCalls, reads) << "acknowledged: nothing more is read";
    EXPECT_EQ(state->sentCount, 1);

    // The panel goes and comes back.
    state->connectionAnswer = ReWireEngine::kNotConnected;
    // Idle must see the panel gone once and then back. That change takes the link out of its
    // acknowledged state, and blocks read messages again.
    RWDEFIdle();
    state->connectionAnswer = ReWireEngine::kConnected;
    RWDEFIdle();
    drive(0, 0);
    EXPECT_EQ(drive(0, 0).size(), 1u);
}

TEST_F(ReWireMixer, AnAcknowledgementThatFindsThePortFullGoesOutLater) {
    openConnected();
    queue(message(LinkMessage::Acknowledge, 0, 0, 0, 0, 1, 1));
    // An answer of 0 means there is no room now, which differs from kNotConnected: the link stays
    // up and the acknowledgement stays due.
    state->fitAnswer = 0; // the port is full, the panel still there
    drive(0, 0);
    EXPECT_EQ(state->sentCount, 0);

    state->fitAnswer = 1;
    // No new request is queued, so what goes out here is the acknowledgement kept from the block
    // before.
    drive(0, 0);
    ASSERT_EQ(state->sentCount, 1);
    EXPECT_EQ(sentMessage(*state, 0).kind, LinkMessage::Acknowledge);
    drive(0, 0);
    EXPECT_EQ(state->sentCount, 1) << "acknowledged once";
}

TEST_F(ReWireMixer, ReadsNothingUntilThePanelIsConnected) {
    const ReWire::OpenRecord record = openRecord(44100);
    ASSERT_EQ(RWDEFOpenDevice(&record), 1);
    queue(message(LinkMessage::Start));
    drive();
    drive();
    // The start is in the queue, but without an idle call the link still counts as having no
    // panel, and blocks do not even look.
    EXPECT_EQ(state->readCalls, 0);
    EXPECT_EQ(state->sentCount, 0);
    RWDEFIdle();
    // The first block after idle reads the start and the next one returns it.
    drive();
    EXPECT_EQ(drive().size(), 1u);
}

TEST_F(ReWireMixer, AGonePanelStopsTheReportsUntilItReconnects) {
    openConnected();
    // The engine reports the lost panel when asked whether a message fits. The block then drops
    // the link state at once, without waiting for idle.
    state->fitAnswer = ReWireEngine::kNotConnected;
    drive(15360);
    EXPECT_EQ(state->sentCount, 0);
    EXPECT_EQ(state->sendCalls, 0);
    const int fits = state->fitCalls;
    drive(15360);
    // The second block does not ask about room again, which shows that the state was remembered.
    EXPECT_EQ(state->fitCalls, fits) << "no panel: nothing is sent";

    state->fitAnswer = 1;
    // connectionAnswer still says connected, so this idle call brings the link back.
    RWDEFIdle();
    drive(30720);
    ASSERT_EQ(state->sentCount, 1);
    // 30720 ticks are two beats or one second, 44100 samples. The report holds the current
    // position, not the 22050 of the blocks that could not send.
    EXPECT_EQ(sentMessage(*state, 0).a, 44100);
}

TEST_F(ReWireMixer, KeepsThePositionWhenTheSendFails) {
    openConnected();
    // The message fits but the send itself fails, so the position has to stay pending.
    state->sendAnswer = 0;
    drive(15360);
    EXPECT_EQ(state->sentCount, 0);
    state->sendAnswer = 1;
    Block block;
    block.input->tempo = 0; // no new position: the kept one goes out
    RWDEFDriveAudio(block.input.get(), &block.output);
    ASSERT_EQ(state->sentCount, 1);
    // 22050 belongs to the 15360 ticks of the earlier block, as this one has no tempo to work out
    // a position of its own.
    EXPECT_EQ(sentMessage(*state, 0).a, 22050);
}

TEST_F(ReWireMixer, IdleTakesTheWorkOverOnlyAfterASecondWithoutAudio) {
    openConnected();
    // Marks the time of the last block, from which idle counts its second.
    drive(15360);
    ASSERT_EQ(state->sentCount, 1);
    queue(message(LinkMessage::Acknowledge, 0, 0, 0, 0, 1, 1));
    const int reads = state->readCalls;

    // The limit itself does not count: at 1000 ms idle leaves the link to the audio thread, and at
    // 1001 ms it takes over.
    clock.advanceMs(1000);
    RWDEFIdle();
    EXPECT_EQ(state->readCalls, reads) << "exactly a second: the audio thread still does it";
    clock.advanceMs(1);
    RWDEFIdle();
    EXPECT_GT(state->readCalls, reads);
    // One idle pass both reads the request and sends the acknowledgement, after the position that
    // the block had sent.
    ASSERT_EQ(state->sentCount, 2);
    EXPECT_EQ(sentMessage(*state, 1).kind, LinkMessage::Acknowledge);
}

// Idle holds the device lock inside the engine while a block arrives: the
// block neither waits nor touches the link, and its work is done later.
TEST_F(ReWireMixer, TheAudioThreadNeverWaitsForTheDeviceLock) {
    openConnected();
    queue(message(LinkMessage::Start));
    // More than a second without a block, so that idle does the link's work and gets as far as the
    // gate.
    clock.advanceMs(1001);
    EngineGate gate;
    gate.holdTheFirstReadIn(*state);
    std::thread mainThread([] { RWDEFIdle(); });
    // Wait until idle is inside the engine; a block started earlier might get the lock first.
    while (!gate.entered.load())
        std::this_thread::yield();

    const int available = state->availableCalls;
    // The gate opens after this call, so a block that waited for the lock would hang the test
    // here.
    const std::vector<Event> events = drive(15360);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(state->availableCalls, available) << "the block read nothing";
    EXPECT_EQ(state->sentCount, 0) << "the block sent nothing";
    gate.released.store(true);
    // Join before the hook is cleared: the held thread still uses the gate, which lives on this
    // stack.
    mainThread.join();
    state->availableHook = nullptr;

    EXPECT_EQ(state->queuedRead, 1) << "idle read the panel's message";
    // The start that idle read was kept for the next block, which now gets the lock, writes the
    // event and sends its position.
    const std::vector<Event> later = drive(15360);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].type, Event::Start);
    ASSERT_EQ(state->sentCount, 1);
    EXPECT_EQ(sentMessage(*state, 0).a, 22050);
}

// The cases of the mixer's threads, which the ThreadSanitizer build runs.
using ReWireMixerThreads = ReWireMixer;

// A mixer's main thread closes the device while its audio thread is inside
// a block (held in the engine here): the close leaves the device to the
// block until the block is done, so the block never meets a deleted device
// or a closed engine.
TEST_F(ReWireMixerThreads, ACloseWaitsForTheBlockInsideTheDevice) {
    openConnected();
    queue(message(LinkMessage::Start));
    EngineGate gate;
    gate.holdTheFirstReadIn(*state);
    // Here the block is the one held in the engine, part way through reading its messages.
    std::thread audioThread([this] { drive(15360); });
    while (!gate.entered.load())
        std::this_thread::yield();

    std::atomic<bool> closed{false};
    // The close runs on its own thread because it has to block until the gate opens, and this
    // thread is the one that opens it.
    std::thread mainThread([&closed] {
        RWDEFCloseDevice();
        closed.store(true);
    });
    // Nothing to wait for when the close is right; a wrong one closes the
    // engine under the block within this time.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (!closed.load() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::yield();
    EXPECT_FALSE(closed.load()) << "the close returned while a block was inside the device";
    // Release before joining: the block needs the gate open, and the close needs the block done.
    gate.released.store(true);
    audioThread.join();
    mainThread.join();
    state->availableHook = nullptr;

    EXPECT_EQ(state->callsWhileClosed, 0) << "the block used the engine after the close";
    EXPECT_EQ(state->queuedRead, 1) << "the block read the panel's message";
    EXPECT_EQ(state->destroyCalls, 1);
    EXPECT_EQ(state->closeCalls, 1);
    EXPECT_EQ(RWDEFLaunchPanelApp(), ReWire::kLaunchWithoutDevice);
}

// The mixer's audio thread drives without pause and another thread idles
// while the main thread closes and opens the device again and again: every
// close returns, and no call meets a deleted device.
TEST_F(ReWireMixerThreads, ClosesAndOpensWhileOtherThreadsDriveAndIdle) {
    openConnected();
    std::atomic<bool> stop{false};
    // Counts finished blocks, so the main thread can tell that driving goes on.
    std::atomic<std::uint64_t> blocks{0};
    std::thread audioThread([&] {
        Block block;
        block.input->tempo = 120000;
        while (!stop.load()) {
            // The block is used again and again, so its count goes back to 0. Otherwise events
            // from earlier blocks would go on taking up its slots.
            block.output.eventCount = 0;
            RWDEFDriveAudio(block.input.get(), &block.output);
            blocks.fetch_add(1);
        }
    });
    std::thread idleThread([&stop] {
        while (!stop.load())
            RWDEFIdle();
    });
    const ReWire::OpenRecord record = openRecord(44100);
    // One limit for all rounds together, so that a stuck audio thread ends in a failure and not in
    // an endless wait.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int round = 0; round < 200; ++round) {
        // A block of this round's device is under way before it closes.
        const std::uint64_t seen = blocks.load();
        // Two more blocks, not one: the first to finish may have begun before the count was read,
        // but the second began after it and so ran on this round's device.
        while (blocks.load() < seen + 2 && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::yield();
        if (blocks.load() < seen + 2) {
            // Record the failure and leave the loop. An ASSERT would return from the test with
            // both threads still joinable, and destroying them then ends the program.
            ADD_FAILURE() << "the audio thread stopped driving in round " << round;
            break;
        }
        RWDEFCloseDevice();
        if (RWDEFOpenDevice(&record) != 1) {
            ADD_FAILURE() << "the open of round " << round << " failed";
            break;
        }
    }
    stop.store(true);
    audioThread.join();
    idleThread.join();
    EXPECT_EQ(state->callsWhileClosed, 0);
    EXPECT_EQ(state->wrongLinkCalls, 0);
    // The open at the start and one in each of the 200 rounds.
    EXPECT_EQ(state->openCalls, 201);
}

// A mixer's count of input events is its own word: without an event handler
// (the product's device has none) even the largest count costs nothing. It
// held the audio thread for seconds when every index was walked.
TEST_F(ReWireMixer, AHugeInputEventCountWithoutHandlersReturnsAtOnce) {
    openConnected();
    // The array has one event although the count claims 0xFFFFFFFF, so walking the count would
    // also run far past its end.
    Event one[1]{};
    Block block;
    block.input->tempo = 120000;
    block.input->events = one;
    block.input->eventCount = 0xFFFFFFFFu;
    const auto start = std::chrono::steady_clock::now();
    RWDEFDriveAudio(block.input.get(), &block.output);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(1))
        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms for one block";
}

TEST_F(ReWireMixer, ReadsABoundedNumberOfMessagesPerPass) {
    openConnected();
    // The fake goes on offering messages, so the device's own limit is what ends the pass.
    state->endlessMessages = 1;
    drive();
    EXPECT_GT(state->readCalls, 0);
    // A buffer of 8192 bytes holds 8192 / 24 = 341 whole messages; one more read is allowed, 342
    // in all.
    EXPECT_LE(state->readCalls, 8192 / 24 + 1);
}

TEST_F(ReWireMixer, LeavesTheLinkAloneWithoutRecords) {
    openConnected();
    RWDEFDriveAudio(nullptr, nullptr);
    Block block;
    // With one of the two records missing, the block is skipped as a whole and the link is not
    // touched.
    RWDEFDriveAudio(block.input.get(), nullptr);
    RWDEFDriveAudio(nullptr, &block.output);
    RWDEFSetAudioInfo(nullptr);
    // An open device is reported before the record is looked at, so even a null record gets this
    // answer.
    EXPECT_EQ(RWDEFOpenDevice(nullptr), ReWire::kDeviceAlreadyOpen);
    EXPECT_EQ(state->sendCalls + state->readCalls, 0);
    RWDEFGetEventInfo(nullptr);
    RWDEFGetEventBusInfo(nullptr);
    RWDEFGetEventChannelInfo(nullptr);
    RWDEFGetEventControllerInfo(nullptr);
    RWDEFGetEventNoteInfo(nullptr);
}

TEST_F(ReWireMixer, AnEngineThatRefusesTheLinkIsClosedAgainAndTheDeviceStaysUntilClosed) {
    // Any answer but 1 is a refusal, and the open passes it on as it came.
    state->createAnswer = 3;
    const ReWire::OpenRecord record = openRecord(44100);
    EXPECT_EQ(RWDEFOpenDevice(&record), 3);
    EXPECT_EQ(state->openCalls, 1);
    EXPECT_EQ(state->closeCalls, 1);
    // No link was made, so there is none to destroy; closing the engine is all the clean-up
    // needed.
    EXPECT_EQ(state->destroyCalls, 0);

    // The device is there, without a link.
    state->createAnswer = 1;
    // A failed open still leaves a device behind. It has to be closed before another open can try
    // the engine again, which is why createCalls stays at 1.
    EXPECT_EQ(RWDEFOpenDevice(&record), ReWire::kDeviceAlreadyOpen);
    EXPECT_EQ(state->createCalls, 1);
    EXPECT_EQ(RWDEFLaunchPanelApp(), 1);
    EXPECT_EQ(RWDEFIsPanelAppLaunched(), 0);
    EXPECT_EQ(RWDEFIsCloseOK(), 1);
    EXPECT_EQ(RWDEFQuitPanelApp(), ReWire::kQuitAnswer);
    RWDEFIdle();
    EXPECT_TRUE(drive().empty());
    // Without a link, neither the queries nor idle nor a block may reach the engine.
    EXPECT_EQ(state->checkCalls + state->sendCalls + state->readCalls, 0);

    // Closing touches no engine that is closed already; the next open tries again.
    RWDEFCloseDevice();
    EXPECT_EQ(state->closeCalls, 1);
    EXPECT_EQ(state->destroyCalls, 0);
    EXPECT_EQ(RWDEFLaunchPanelApp(), ReWire::kLaunchWithoutDevice);
    EXPECT_EQ(RWDEFOpenDevice(&record), 1);
    EXPECT_EQ(state->createCalls, 2);
}

// The device itself, with a product's signature and its own event handlers.
TEST_F(ReWireMixer, HandsTheProductsSignatureToTheEngine) {
    // Made directly and not through the entry points, because the product's definition answers
    // with an empty signature, which would not show that the text is passed on.
    ReWireDevice device(String("KvSignature"), std::make_unique<ReWireEngine>(String(KV_FAKE_REWIRE_ENGINE)));
    ASSERT_EQ(device.open(openRecord(48000)), 1);
    EXPECT_STREQ(state->signature, "KvSignature");
    EXPECT_TRUE(device.hasLink());
    // The open makes the link but does not look for the panel; the idle call below does.
    EXPECT_EQ(device.linkState(), ReWireDevice::kNoPanel);
    device.idle();
    EXPECT_EQ(device.linkState(), ReWireDevice::kConnected);
    device.close();
    EXPECT_FALSE(device.hasLink());
    EXPECT_EQ(state->closeCalls, 1);
}

TEST_F(ReWireMixer, CallsEveryEventHandlerForEveryInputEventInOrder) {
    // This device is not opened: input events go to the handlers even without a link.
    ReWireDevice device(String(), std::make_unique<ReWireEngine>(String()));
    std::vector<std::pair<int, std::uint32_t>> calls;
    device.addEventHandler(
        [&](const Event& event, std::uint32_t index) { calls.emplace_back(event.first, index); });
    // The second handler negates the value, so each entry tells which of the two was called.
    device.addEventHandler(
        [&](const Event& event, std::uint32_t index) { calls.emplace_back(-event.first, index); });
    Event events[2]{};
    events[0].first = 5;
    events[1].first = 9;
    Block block;
    block.input->events = events;
    block.input->eventCount = 2;
    device.driveAudio(*block.input, block.output);
    // Events are the outer loop and handlers the inner one, in the order they were added: both get
    // event 0 before either sees event 1.
    EXPECT_EQ(calls, (std::vector<std::pair<int, std::uint32_t>>{{5, 0}, {-5, 0}, {9, 1}, {-9, 1}}));

    calls.clear();
    // The count still says 2, so the missing array alone must stop the handlers from being called.
    block.input->events = nullptr;
    device.driveAudio(*block.input, block.output);
    EXPECT_TRUE(calls.empty());
}

} // namespace
