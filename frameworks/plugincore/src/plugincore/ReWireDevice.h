#pragma once

#include "kvbase/util/CriticalSection.h"
#include "kvbase/util/String.h"
#include "plugincore/ReWireEngine.h"
#include "plugincore/ReWireRecords.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ReWire {

// The ReWire device: one per process, made by RWDEFOpenDevice and deleted by
// RWDEFCloseDevice. It keeps a link with its panel application through the
// engine, turns the panel's requests into transport events for the mixer and
// reports the song position back to the panel.
//
// Threads: driveAudio runs on the mixer's audio thread, everything else on
// its main thread; the entry points delete a device only once no call is
// inside it, and event handlers are added before the mixer drives audio. The pending panel requests
// and the position report belong to whoever holds the device lock, which
// both threads only try and never wait for: driveAudio hands out the pending
// events, reads the panel's messages and reports to the panel under it, and
// idle takes that work over once the mixer has not driven audio for
// kIdleTakeoverMs. A block that finds the lock taken leaves its events
// pending for the next one. The link state, the sample rate and the last
// drive time are atomics, since both threads read them.
class ReWireDevice {
public:
    using EventHandler = std::function<void(const Event& event, std::uint32_t index)>;

    // Link states.
    static constexpr std::int32_t kConnected = 0;
    static constexpr std::int32_t kNoPanel = 1;
    static constexpr std::int32_t kAcknowledgeRequested = 2;
    static constexpr std::int32_t kAcknowledged = 3;

    static constexpr std::uint32_t kIdleTakeoverMs = 1000;
    static constexpr std::int32_t kPortBufferSize = 8192;
    static constexpr std::int32_t kPanelPort = 0;  // device to panel
    static constexpr std::int32_t kDevicePort = 1; // panel to device

    // signature: the device's signature for the link; engine: the engine
    // library, not yet loaded.
    ReWireDevice(const String& signature, std::unique_ptr<ReWireEngine> engine);
    virtual ~ReWireDevice();
    ReWireDevice(const ReWireDevice&) = delete;
    ReWireDevice& operator=(const ReWireDevice&) = delete;

    // Opens the engine and creates the link; answers the link creation's
    // answer (ReWireEngine::kEngineMissing without an engine).
    std::int32_t open(const OpenRecord& record);

    virtual bool isCloseOK();
    virtual void close();
    // Audio thread. Never allocates; the event handlers are the caller's.
    virtual void driveAudio(const DriveAudioInput& input, DriveAudioOutput& output);
    virtual void idle();
    virtual void setAudioInfo(const AudioInfoRecord& record);
    virtual bool isPanelAppLaunched();
    virtual std::int32_t launchPanelApp();
    virtual void quitPanelApp();
    virtual void busInfo(void* info);
    virtual void channelInfo(void* info);
    virtual void controllerInfo(void* info);
    virtual void noteInfo(void* info);
    virtual void eventInfo(void* info);
    virtual void addEventHandler(EventHandler handler);

    std::int32_t linkState() const noexcept { return m_linkState.load(); }
    bool hasLink() const noexcept { return m_link != nullptr; }

private:
    struct TransportCopy {
        std::uint32_t tempo = 0;
        std::int32_t a1 = 0;
        std::int32_t a2 = 0;
        std::int32_t b1 = 0;
        std::int32_t b2 = 0;
        std::int32_t flag = 0;
        bool valid = false;
    };
    struct PendingRequests {
        std::int32_t value = 0;
        std::uint8_t valueValid = 0;
        bool valuePending = false;
        bool startPending = false;
        bool stopPending = false;
        std::int32_t reposition = 0;
        std::uint8_t repositionValid = 0;
        bool repositionPending = false;
        std::int32_t rangeStart = 0;
        std::uint8_t rangeStartValid = 0;
        std::int32_t rangeEnd = 0;
        std::uint8_t rangeEndValid = 0;
        std::uint8_t rangeByte = 0;
        std::uint8_t rangeByteValid = 0;
        bool rangePending = false;
    };

    // Both need the device lock.
    void appendPendingEvents(std::uint32_t tempo, DriveAudioOutput& output) noexcept;
    void readPanelMessages() noexcept;
    void takePanelMessage(const LinkMessage& message) noexcept;
    void sendToPanel() noexcept;
    // Sends one message on the panel port when it fits; true when sent.
    bool sendMessage(const LinkMessage& message) noexcept;

    TransportCopy m_transport;
    std::atomic<std::int32_t> m_sampleRate{0}; // 0: not known
    std::int32_t m_maxBufferSize = 0;
    bool m_maxBufferSizeValid = false;
    PendingRequests m_pending;
    float m_position = 0.0f;
    bool m_positionPending = false;
    std::vector<EventHandler> m_eventHandlers;
    Atomic::CriticalSection m_lock;
    std::atomic<std::int32_t> m_linkState{kNoPanel};
    std::atomic<std::uint32_t> m_lastDriveTime;

    String m_signature;
    std::unique_ptr<ReWireEngine> m_engine;
    ReWireEngine::LinkHandle m_link = nullptr;
};

} // namespace ReWire
