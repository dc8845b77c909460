/*
 * Runs the device side of a two-port message link between a mixer and a panel application. open()
 * loads the engine and creates the link, after which idle() tracks whether a panel is attached.
 * Either driveAudio() or idle() reads the panel's messages into one pending slot per kind of
 * request, but only driveAudio() turns those slots into output events, converting sample positions
 * to ticks. m_linkState steers the exchange: reading needs kConnected, and an acknowledge request
 * from the panel ends reading until the state has dropped to kNoPanel and idle() has seen a
 * connection again.
 */
#include "plugincore/ReWireDevice.h"

#include "kvbase/util/Time.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

namespace ReWire {

namespace {

// A port holds at most this many 24-byte messages, so one pass never reads
// more; an engine that keeps reporting bytes cannot hold a thread here.
constexpr int kMaxMessagesPerPass = ReWireDevice::kPortBufferSize / sizeof(LinkMessage) + 1;
// Larger than any message the device takes; others are read and dropped.
constexpr std::uint16_t kReadBufferSize = 256;

// Truncated towards zero and held inside int32; NaN reads as 0.
std::int32_t truncatedInt32(double value) noexcept {
    // NaN compares false with both limits below, so without this test it would reach the cast,
    // which is undefined for it.
    if (std::isnan(value))
        return 0;
    // Both limits are tested before the cast, because converting a double that does not fit into
    // int32 is undefined behaviour. Both are exactly representable as doubles.
    if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(std::trunc(value));
}

// position / rate * (tempo / 60000) * 15360, with one division last: the
// products of whole numbers are exact, so a position that falls on a tick
// is not truncated to the tick before it. Only called with a positive rate.
std::int32_t ticksFor(std::int32_t samplePosition, std::int32_t sampleRate, std::uint32_t tempo) noexcept {
    // The tempo counts thousandths of a quarter note per minute. Example: position 22050 at rate
    // 44100 and tempo 120000 is half a second at two quarter notes per second, and gives 15360
    // ticks.
    const double numerator = static_cast<double>(samplePosition) * static_cast<double>(tempo) *
                             static_cast<double>(kTicksPerQuarterNote);
    return truncatedInt32(numerator / (static_cast<double>(sampleRate) * 60000.0));
}

Event makeEvent(std::uint16_t type, std::int32_t first = 0, std::int32_t second = 0,
                std::uint8_t byte = 0) noexcept {
    Event event;
    // Clears the whole record, padding included, so nothing left on the stack reaches the mixer in
    // a field that this kind of event does not use.
    std::memset(&event, 0, sizeof event);
    event.type = type;
    event.first = first;
    event.second = second;
    event.byte = byte;
    return event;
}

LinkMessage makeMessage(std::int32_t kind) noexcept {
    LinkMessage message;
    // Zeroing also clears the valid marks, so a field counts as absent until the caller sets both
    // the value and its mark.
    std::memset(&message, 0, sizeof message);
    message.kind = kind;
    return message;
}

} // namespace

// A null engine is replaced by a new object, so m_engine is never null and the other methods use
// it unchecked. The drive time starts at the present, which keeps idle() from taking over the
// message work right after construction.
ReWireDevice::ReWireDevice(const String& signature, std::unique_ptr<ReWireEngine> engine)
    : m_lock(String("ReWire Device Lock"))
    , m_lastDriveTime(Util::tickCount())
    , m_signature(signature)
    , m_engine(engine ? std::move(engine) : std::make_unique<ReWireEngine>(String())) {}

// A failed open() has already closed the engine and left no link, so there is nothing to do here
// in that case. The virtual call reaches this class's close(), since derived parts are gone by
// now.
ReWireDevice::~ReWireDevice() {
    if (m_link || m_engine->isLoaded())
        close();
}

std::int32_t ReWireDevice::open(const OpenRecord& record) {
    m_sampleRate.store(record.sampleRate > 0 ? record.sampleRate : 0);
    m_maxBufferSize = record.maxBufferSize;
    m_maxBufferSizeValid = true;

    // The result of load() needs no branch of its own: without a loaded library createLink()
    // answers kEngineMissing, which takes the failure path below and is returned to the caller.
    if (m_engine->load())
        m_engine->open();

    // The array index is the port number: entry 0 is kPanelPort and entry 1 is kDevicePort, so the
    // order must match those constants.
    const PortDescription ports[2] = {
        {static_cast<std::int32_t>(sizeof(PortDescription)), kPortBufferSize, kPortBufferSize},
        {static_cast<std::int32_t>(sizeof(PortDescription)), kPortBufferSize, kPortBufferSize},
    };
    ReWireEngine::LinkHandle link = nullptr;
    const std::int32_t answer = m_engine->createLink(m_signature, 2, ports, link);
    if (answer == ReWireEngine::kSuccess) {
        m_link = link;
    } else {
        m_link = nullptr;
        // Closing also drops the loaded library, so a later open() starts again from load().
        m_engine->close();
    }
    return answer;
}

bool ReWireDevice::isCloseOK() {
    // Only a definite kConnected holds the device open; an error answer from the engine permits
    // closing just as a missing panel does.
    return !m_link || m_engine->checkConnection(m_link) != ReWireEngine::kConnected;
}

void ReWireDevice::close() {
    if (m_link) {
        // The link has to go before the engine is closed: close() drops the function table, and
        // destroyLink() would then answer kEngineMissing without reaching the library. A second
        // close() finds no link and does no harm.
        m_engine->destroyLink(m_link);
        m_link = nullptr;
    }
    m_engine->close();
    m_linkState.store(kNoPanel);
}

void ReWireDevice::driveAudio(const DriveAudioInput& input, DriveAudioOutput& output) {
    // Stamped before the lock is tried, so a block that fails to get the lock still counts as
    // driving and keeps idle() away from the message work.
    m_lastDriveTime.store(Util::tickCount());
    m_transport.tempo = input.tempo;
    m_transport.a1 = input.transportA1;
    m_transport.a2 = input.transportA2;
    m_transport.b1 = input.transportB1;
    m_transport.b2 = input.transportB2;
    m_transport.flag = input.transportFlag;
    m_transport.valid = true;

    {
        Atomic::CriticalSection::ScopedLock lock(m_lock, std::try_to_lock);
        if (lock.isLocked()) {
            const std::int32_t rate = m_sampleRate.load();
            // Without a tempo or a rate there is no position to report.
            if (rate > 0 && input.tempo > 0) {
                // The inverse of ticksFor(): ticks to quarter notes, then to seconds, then to
                // samples. Example: 15360 ticks at tempo 120000 and rate 44100 is one quarter note
                // lasting half a second, so 22050.
                m_position =
                    static_cast<float>(rate) *
                    (static_cast<float>(input.positionTicks) / static_cast<float>(kTicksPerQuarterNote)) /
                    (static_cast<float>(input.tempo) / 60000.0f);
                m_positionPending = true;
            }
            // Events go out before the port is read, so a request read in this block reaches the
            // mixer with the next one.
            appendPendingEvents(input.tempo, output);
            readPanelMessages();
            // Loaded after reading, because a message just read may have raised
            // kAcknowledgeRequested; the answer can then go out in the same pass.
            const std::int32_t state = m_linkState.load();
            if (state == kConnected || state == kAcknowledgeRequested)
                sendToPanel();
        }
    }

    // The count is the mixer's word and may be anything: without a handler
    // there is nothing to walk, and a count of billions would hold the audio
    // thread for seconds.
    if (!input.events || m_eventHandlers.empty())
        return;
    // Handlers run after the lock is released, so a slow one does not keep idle() from it. Each
    // event goes to every handler, in the order they were added, before the next event is taken.
    for (std::uint32_t i = 0; i < input.eventCount; ++i)
        for (const EventHandler& handler : m_eventHandlers)
            handler(input.events[i], i);
}

// Appends behind the events already counted in output, in a fixed order: value, start or stop,
// reposition, range. A request is cleared only when its event has been written, so whatever finds
// no room stays pending for a later block.
void ReWireDevice::appendPendingEvents(std::uint32_t tempo, DriveAudioOutput& output) noexcept {
    const auto room = [&output] {
        return output.events && output.eventCount < kOutputEventSlots;
    };
    const auto append = [&output](const Event& event) {
        output.events[output.eventCount++] = event;
    };

    if (m_pending.valuePending && room()) {
        append(makeEvent(Event::Value, m_pending.value));
        m_pending.valuePending = false;
    }
    if (m_pending.startPending && room()) {
        append(makeEvent(Event::Start));
        // takePanelMessage() never leaves both flags set, so this branch is not a stop waiting
        // behind a start; it is the case where the stop came last.
        m_pending.startPending = false;
    } else if (m_pending.stopPending && room()) {
        append(makeEvent(Event::Stop));
        m_pending.stopPending = false;
    }
    // Sample positions become ticks through the rate: until the mixer has
    // given one, these requests wait.
    const std::int32_t rate = m_sampleRate.load();
    if (rate <= 0)
        return;
    if (m_pending.repositionPending && room()) {
        // The conversion happens here rather than on arrival, so it uses the tempo of the block
        // that carries the event. A tempo of 0 gives tick 0.
        append(makeEvent(Event::Reposition, ticksFor(m_pending.reposition, rate, tempo)));
        m_pending.repositionPending = false;
    }
    if (m_pending.rangePending && room()) {
        append(makeEvent(Event::Range, ticksFor(m_pending.rangeStart, rate, tempo),
                         ticksFor(m_pending.rangeEnd, rate, tempo), m_pending.rangeByte));
        m_pending.rangePending = false;
    }
}

void ReWireDevice::idle() {
    if (!m_link) {
        m_linkState.store(kNoPanel);
        return;
    }
    const std::int32_t connection = m_engine->checkConnection(m_link);
    if (connection == ReWireEngine::kConnected) {
        // Only kNoPanel may become kConnected here. A plain store would wipe out
        // kAcknowledgeRequested or kAcknowledged, and the device would start reading again in the
        // middle of that exchange.
        std::int32_t expected = kNoPanel;
        m_linkState.compare_exchange_strong(expected, kConnected);
    } else if (connection == ReWireEngine::kNotConnected) {
        // Other answers, such as an error, leave the state as it was; only a definite
        // kNotConnected resets it.
        m_linkState.store(kNoPanel);
    }

    // While the mixer drives audio its audio thread does this work.
    if (Util::tickCount() - m_lastDriveTime.load() <= kIdleTakeoverMs)
        return;
    Atomic::CriticalSection::ScopedLock lock(m_lock, std::try_to_lock);
    if (!lock.isLocked())
        return;
    // There is no output record here, so requests read now wait in m_pending until driveAudio()
    // runs again.
    readPanelMessages();
    const std::int32_t state = m_linkState.load();
    if (state == kConnected || state == kAcknowledgeRequested)
        sendToPanel();
}

// Needs the device lock, as it fills m_pending. The state is tested only on entry: messages queued
// behind an acknowledge request are still read in the same pass, and later passes stop at this
// test.
void ReWireDevice::readPanelMessages() noexcept {
    if (!m_link || m_linkState.load() != kConnected)
        return;
    alignas(LinkMessage) std::uint8_t buffer[kReadBufferSize];
    // With 8192-byte ports and 24-byte messages this is 8192 / 24 + 1 = 342 reads at most,
    // counting those dropped for their size.
    for (int read = 0; read < kMaxMessagesPerPass; ++read) {
        std::uint16_t available = 0;
        if (m_engine->bytesAvailable(m_link, kDevicePort, available) != ReWireEngine::kSuccess ||
            available == 0)
            return;
        // Carries the buffer's capacity in and the message's length out, so it has to be set
        // afresh for each read.
        std::uint16_t size = kReadBufferSize;
        if (m_engine->read(m_link, kDevicePort, size, buffer) != ReWireEngine::kSuccess)
            return;
        if (size != sizeof(LinkMessage))
            continue;
        LinkMessage message;
        std::memcpy(&message, buffer, sizeof message);
        takePanelMessage(message);
    }
}

// Each kind of request has one slot and the latest message wins: positions 100 and then 200 read
// before the next block become a single reposition to 200. Unknown kinds are ignored.
void ReWireDevice::takePanelMessage(const LinkMessage& message) noexcept {
    switch (message.kind) {
    case LinkMessage::Value:
        m_pending.value = message.a;
        m_pending.valueValid = message.aValid;
        m_pending.valuePending = true;
        break;
    case LinkMessage::Start:
        // Start and stop cancel each other, so the mixer gets only the last one asked for.
        m_pending.startPending = true;
        m_pending.stopPending = false;
        break;
    case LinkMessage::Stop:
        m_pending.stopPending = true;
        m_pending.startPending = false;
        break;
    case LinkMessage::Position:
        // An absent position counts as 0 but still raises the request, so the mixer is sent to
        // tick 0.
        m_pending.reposition = message.aValid ? message.a : 0;
        m_pending.repositionValid = message.aValid;
        m_pending.repositionPending = true;
        break;
    case LinkMessage::Range:
        m_pending.rangeStart = message.aValid ? message.a : 0;
        m_pending.rangeStartValid = message.aValid;
        m_pending.rangeEnd = message.cValid ? message.c : 0;
        m_pending.rangeEndValid = message.cValid;
        m_pending.rangeByte = message.eValid ? message.e : 0;
        m_pending.rangeByteValid = message.eValid;
        m_pending.rangePending = true;
        break;
    case LinkMessage::Acknowledge:
        if (message.e != 0)
            m_linkState.store(kAcknowledgeRequested);
        break;
    default:
        break;
    }
}

void ReWireDevice::sendToPanel() noexcept {
    if (!m_link)
        return;
    // Cleared only when sent. While the port is full, driveAudio() overwrites the value with newer
    // positions, so the panel later gets the current one and not a backlog.
    if (m_positionPending) {
        LinkMessage position = makeMessage(LinkMessage::Position);
        position.a = truncatedInt32(m_position);
        position.aValid = 1;
        if (sendMessage(position)) {
            m_positionPending = false;
            m_position = 0.0f;
        }
    }
    // Loaded again because sending the position may have found the panel gone and set kNoPanel.
    if (m_linkState.load() == kAcknowledgeRequested) {
        LinkMessage acknowledgement = makeMessage(LinkMessage::Acknowledge);
        acknowledgement.e = 1;
        acknowledgement.eValid = 1;
        // Acknowledged only once it went out: a full port leaves the request
        // standing for the next pass, where the panel would otherwise wait
        // for it forever while the device no longer reads.
        if (sendMessage(acknowledgement)) {
            std::int32_t expected = kAcknowledgeRequested;
            // idle() stores kNoPanel without holding the lock, possibly between the send and this
            // line; the exchange then fails and the lost connection is not overwritten.
            m_linkState.compare_exchange_strong(expected, kAcknowledged);
        }
    }
}

// The caller keeps its request pending on false. A lost connection is recorded at once instead of
// waiting for idle(), while a port without room leaves the state alone. Callers make sure that
// m_link is set.
bool ReWireDevice::sendMessage(const LinkMessage& message) noexcept {
    const std::int32_t fits = m_engine->doesMessageFit(m_link, kPanelPort, sizeof message);
    if (fits == ReWireEngine::kNotConnected) {
        m_linkState.store(kNoPanel);
        return false;
    }
    if (fits != ReWireEngine::kSuccess)
        return false;
    return m_engine->send(m_link, kPanelPort, sizeof message, &message) == ReWireEngine::kSuccess;
}

void ReWireDevice::setAudioInfo(const AudioInfoRecord& record) {
    // A stored 0 stops new position reports and holds back reposition and range events until a
    // positive rate arrives.
    m_sampleRate.store(record.sampleRate > 0 ? record.sampleRate : 0);
}

bool ReWireDevice::isPanelAppLaunched() {
    // Asks the engine directly, because m_linkState is only as fresh as the last idle() or send.
    return m_link && m_engine->checkConnection(m_link) == ReWireEngine::kConnected;
}

std::int32_t ReWireDevice::launchPanelApp() {
    return 1;
}

void ReWireDevice::quitPanelApp() {}

void ReWireDevice::busInfo(void*) {}

void ReWireDevice::channelInfo(void*) {}

void ReWireDevice::controllerInfo(void*) {}

void ReWireDevice::noteInfo(void*) {}

void ReWireDevice::eventInfo(void*) {}

void ReWireDevice::addEventHandler(EventHandler handler) {
    // driveAudio() walks this vector without the lock, and push_back may move its storage, hence
    // the rule that handlers are added before audio runs.
    m_eventHandlers.push_back(std::move(handler));
}

} // namespace ReWire
