#pragma once

#include "dsp/dispatcher/ElementDispatcher.h"
#include "monitor/MonitorState.h"

#include "kvbase/util/String.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Corvel::DriverBridge::ZMQ {
class AudioLinkThread;
class ZMQAudioSink;
class ZMQContext;
} // namespace Corvel::DriverBridge::ZMQ

namespace DSP {

// The product's one DSP element: it owns the audio link's client (a ZeroMQ
// audio sink on a context of its own) and the link thread that drives it,
// plays the received stereo audio into the host's buffers and publishes the
// link's state through its one parameter, "Monitor State" (enumerated, 0 to
// 5, see DSP::MonitorState). It is built for one sample rate and channel
// layout and replaced, never reconfigured, when either changes.
//
// What the host hears, by the element's channel count: 2, the received left
// and right; 1, their mean (L + R) / 2; more than 2, left and right on
// channels 0 and 1 and silence on the others (processing is in place, so
// anything left untouched would play the host's own input back); none, the
// rings still advance. Silence wherever the buffer runs short, and for every
// sample the editor sent that is not finite (the rings take those in as 0,
// on the link thread). A sample rate that is not finite, not positive or
// above kMaxSampleRate builds no sink: the element then stays in state 0 and
// outputs silence.
//
// Where the link is pumped: on the element's own link thread
// (Corvel::DriverBridge::ZMQ::AudioLinkThread), which start() launches after
// the connect request and which sleeps until its socket, a time-out or the
// predicted low-water crossing has work. It does every socket call, request
// and reconnect. The control side's mailbox service (the plug-in's periodic
// idle work) hurries it when the host has begun to play while it slept. The audio thread's part is
// ProcessBlock, which copies from the sink's rings and tells the link how
// long the host's blocks are, and Idle, which posts "Monitor State" after
// each mailbox drain; both read the link only through atomics.
//
// Threads: construction, start, RecreateSink and destruction run on the
// control thread while the host keeps the audio thread away from the element
// (the set's re-setup path). The host's announcement of its block size
// reaches the sink on whichever thread the host gives it, through the watcher
// InstallSink leaves with the host (one eventfd write; removed before the
// sink or the element goes). Destruction must stay there: it stops and joins
// the link thread, and dropping the sink releases its ZeroMQ context, whose
// last release joins the context's I/O thread. Idle and ProcessBlock run
// inside the real-time entry with the processing lock held, normally on the
// audio thread: they never wait, log, lock, make a system call or allocate
// (a block longer than the host announced grows the mix buffer once). The
// link thread takes no lock the audio thread takes. The state value crosses
// to the control side only through PostParamValueFromProcessing, and only
// when the link's state differs from the parameter's value (which a restored
// session may have set); GetMonitorState reads that crossing value and may be
// called from the control thread at any time.
class MonitorElement : public ElementDispatcher {
public:
    using Sink = Corvel::DriverBridge::ZMQ::ZMQAudioSink;
    using Context = Corvel::DriverBridge::ZMQ::ZMQContext;
    using Link = Corvel::DriverBridge::ZMQ::AudioLinkThread;

    // The element's name in its set and the name of its one parameter, which
    // is registered at kStateParamIndex.
    static constexpr const char* kElementName = "Monitor";
    static constexpr const char* kStateParamName = "Monitor State";
    static constexpr unsigned kStateParamIndex = 0;
    // Rates above this are refused: the rings are sized from the rate.
    static constexpr float kMaxSampleRate = 10'000'000.0f;
    // The mix buffer's initial room: the host's default largest block.
    static constexpr unsigned kInitialMixFrames = 8192;

    // The six display names of "Monitor State", in value order.
    static const char* const* StateNames() noexcept;
    // Finite, above 0 and at most kMaxSampleRate.
    static bool IsUsableSampleRate(float sampleRate) noexcept;

    // Registers "Monitor State" (0, "Disconnected") and opens no connection.
    MonitorElement(ElementHost* host, float sampleRate, unsigned channelConfig);
    ~MonitorElement() override;

    // Control thread, after every set-up: builds a new context and sink
    // (RecreateSink), sends the connect request, keeps the sink's client
    // name and starts the link thread. Does nothing but leave the element in
    // state 0 for an unusable sample rate, and starts no link thread when the
    // connect failed for good (the sink stays idle, state 0: an endpoint
    // ZeroMQ cannot use, a sandbox that would have ZeroMQ end the process,
    // see ZMQContext). Throws
    // Corvel::DriverBridge::ZMQ::ZMQError when ZeroMQ cannot make a context
    // (the element then keeps its previous sink, if any) and
    // std::runtime_error when no thread can be made (the element is then
    // left without a sink, in state 0).
    void start();

    // The client name the sink announced; null before the first start.
    String GetClientName() const;
    // The processing side's "Monitor State": the link's state as last
    // posted, or a value restored since, until the next block posts again.
    MonitorState GetMonitorState() const noexcept;
    // The sink, null before start (and for an unusable rate). Its state and
    // buffered frames may be read at any time.
    const Sink* GetSink() const noexcept { return m_sink.get(); }
    // The link thread, null while there is no sink or the sink is idle.
    const Link* GetLink() const noexcept { return m_link.get(); }

    // Audio thread, around each host call (selector 22): the blocks between
    // them are one call of the host, however the instance split it, and
    // count as one for the host's pace.
    void BeginHostCall() noexcept;
    void EndHostCall() noexcept;

protected:
    // One block in place: pull the buffered audio into buffers (one pointer
    // per element channel) and post the link's state if the parameter
    // differs.
    void ProcessBlock(unsigned frames, float** buffers) override;
    // After each mailbox drain: post the link's state if the parameter
    // differs.
    void Idle() override;
    // Control thread, after each mailbox service: wakes the link thread when
    // the host has begun to play while it only looked now and then.
    void OnMailboxServiced() override;

    // Builds a new ZeroMQ context and a sink on it for the default endpoint
    // and installs it (InstallSink). Called by start only.
    virtual void RecreateSink();
    // Stops the link thread, builds a stereo sink on context for endpoint
    // with the thresholds of the element's rate (raised for the host's
    // longest block) and the host's description as client name, then
    // installs it and deletes the previous one.
    void InstallSink(std::shared_ptr<Context> context, String endpoint);

private:
    void PostState() noexcept;
    void OnStateChanged(unsigned value);
    // Room for at least frames frames per mix channel; keeps nothing.
    void GrowMixBuffer(unsigned frames);
    static void Silence(unsigned frames, unsigned channels, float* const* buffers) noexcept;

    // The processing side's "Monitor State"; written only through the
    // dispatch record, read by the control side through an atomic load.
    unsigned m_stateValue = 0;
    String m_clientName;
    std::unique_ptr<Sink> m_sink;
    // Declared after the sink so that it goes first.
    std::unique_ptr<Link> m_link;
    // Two channels of m_mixCapacity frames each, one after the other; only
    // for layouts whose channel count is not 2 (made when the code is not 1).
    std::vector<float> m_mixSamples;
    unsigned m_mixCapacity = 0;
    float* m_mixChannels[2] = {nullptr, nullptr};
};

} // namespace DSP
