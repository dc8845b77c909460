#include "monitor/MonitorElement.h"

#include "dsp/host/ElementHost.h"
#include "dsp/primitives/VectorPrimitives.h"
#include "monitor/AudioLinkProtocol.h"
#include "monitor/AudioLinkThread.h"
#include "monitor/ZMQAudioSink.h"
#include "monitor/ZMQContext.h"

#include "kvbase/util/SystemInfo.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <utility>

namespace DSP {
namespace {

// The sink always asks the editor for stereo, whatever the element's layout.
constexpr unsigned kStereoConfig = 1;
constexpr unsigned kMixChannels = 2;

} // namespace

const char* const* MonitorElement::StateNames() noexcept {
    static const char* const names[] = {"Disconnected", "Connecting",      "Waiting: Qx is busy",
                                        "Streaming",    "Requested audio", "Streaming buffer exhausted"};
    return names;
}

bool MonitorElement::IsUsableSampleRate(float sampleRate) noexcept {
    return std::isfinite(sampleRate) && sampleRate > 0.0f && sampleRate <= kMaxSampleRate;
}

MonitorElement::MonitorElement(ElementHost* host, float sampleRate, unsigned channelConfig)
    : ElementDispatcher(host, kElementName, sampleRate, channelConfig, 0, 0, 1) {
    RegisterEnumParam(kStateParamIndex, kStateParamName, {0u, 5u}, 0u, StateNames(), &m_stateValue,
                      &MonitorElement::OnStateChanged);
    FinishParamRegistration();
    if (channelConfig != kStereoConfig) {
        // Room for the host's largest block, so that no block grows it on the
        // audio thread; an absurd answer is not trusted beyond kMaxBlockSize.
        const int hostBlock = host ? host->GetMaxBlockSize() : 0;
        const unsigned announced =
            std::min(unsigned(std::max(hostBlock, 0)), Corvel::DriverBridge::ZMQ::kMaxBlockSize);
        GrowMixBuffer(std::max(kInitialMixFrames, announced));
    }
}

// The link thread stops first, then the sink closes its socket and releases
// its context, all before the dispatcher part goes. Both the thread's join and
// the context's release (which joins the ZeroMQ I/O thread) are why the
// element is destroyed on the control thread only.
MonitorElement::~MonitorElement() {
    if (ElementHost* host = GetElementHost())
        host->WatchBlockSizeHint(this, nullptr);
    m_link.reset();
    m_sink.reset();
}

void MonitorElement::start() {
    if (!IsUsableSampleRate(GetSampleRate()))
        return;
    RecreateSink();
    if (!m_sink)
        return;
    // The first connect runs here, before the link thread owns the socket.
    m_sink->connect();
    m_clientName = m_sink->clientName();
    // Nothing ever pumps an idle sink: it goes on without a thread.
    if (m_sink->state() == Sink::Idle)
        return;
    try {
        m_link = std::make_unique<Link>(*m_sink);
    } catch (...) {
        // A sink that nobody pumps would show Connecting for ever.
        if (ElementHost* host = GetElementHost())
            host->WatchBlockSizeHint(this, nullptr);
        m_sink.reset();
        throw;
    }
}

String MonitorElement::GetClientName() const {
    return m_clientName;
}

MonitorState MonitorElement::GetMonitorState() const noexcept {
    // The dispatch record stores through an atomic reference; read the same way.
    const unsigned value =
        std::atomic_ref<unsigned>(const_cast<unsigned&>(m_stateValue)).load(std::memory_order_acquire);
    return MonitorState(value);
}

void MonitorElement::RecreateSink() {
    InstallSink(std::make_shared<Context>(), String(Corvel::DriverBridge::ZMQ::defaultEndpoint()));
}

void MonitorElement::InstallSink(std::shared_ptr<Context> context, String endpoint) {
    const float rate = GetSampleRate();
    // A host that names no largest block is not trusted with more than the default.
    const unsigned hostBlock = GetHostBlockSize();
    auto sink =
        std::make_unique<Sink>(std::move(context), std::move(endpoint), Util::moduleDescription(), rate,
                               kStereoConfig, Corvel::DriverBridge::ZMQ::audioThresholds(rate),
                               hostBlock > 0 ? hostBlock : unsigned(ElementHost::kDefaultMaxBlockSize));
    // The host's announced block raises the thresholds before its first
    // block, also when it is announced while the link sleeps: the new sink
    // is woken from here on, the old one no more.
    if (ElementHost* host = GetElementHost()) {
        sink->setHostBlockHint(
            [host] { return static_cast<std::uint32_t>(std::max(host->GetBlockSizeHint(), 0)); });
        host->WatchBlockSizeHint(this, [woken = sink.get()] { woken->hostBlockHintChanged(); });
    }
    // The old link thread stops before its sink goes; the old sink closes its
    // socket and releases its context here, on the control thread.
    m_link.reset();
    std::swap(m_sink, sink);
}

void MonitorElement::Idle() {
    PostState();
}

void MonitorElement::OnMailboxServiced() {
    if (m_link)
        m_link->hurry();
}

void MonitorElement::BeginHostCall() noexcept {
    if (m_sink)
        m_sink->beginHostCall();
}

void MonitorElement::EndHostCall() noexcept {
    if (m_sink)
        m_sink->endHostCall();
}

void MonitorElement::ProcessBlock(unsigned frames, float** buffers) {
    if (frames == 0)
        return;
    // A layout without channels comes without pointers; its block still
    // takes frames from the rings.
    const unsigned channels = buffers ? GetChannelCount() : 0;
    if (!m_sink) {
        Silence(frames, channels, buffers);
        PostState();
        return;
    }

    m_sink->noteHostBlock(frames);
    if (channels == m_sink->channelCount()) {
        m_sink->pull(frames, buffers);
        PostState();
        return;
    }

    // A longer block than the host announced grows the mix buffer once; if
    // that fails the block is silent and the rings keep their audio.
    if (frames > m_mixCapacity) {
        try {
            GrowMixBuffer(frames);
        } catch (...) {
            Silence(frames, channels, buffers);
            PostState();
            return;
        }
    }
    m_sink->pull(frames, m_mixChannels);
    const float* left = m_mixChannels[0];
    const float* right = m_mixChannels[1];
    if (channels == 1) {
        if (float* out = buffers[0])
            averageFloats(frames, left, right, out);
    } else if (channels > kMixChannels) {
        // In place: a channel left alone would play the host's own input.
        for (unsigned c = 0; c < channels; ++c) {
            float* out = buffers[c];
            if (!out)
                continue;
            if (c < kMixChannels)
                copyFloats(frames, m_mixChannels[c], out);
            else
                zeroFloats(frames, out);
        }
    }
    PostState();
}

// Compared with the parameter itself, not with what was posted last: a
// restored session (or anything else that sets the parameter) may have put a
// value there that the link never had, and the status must show the link.
void MonitorElement::PostState() noexcept {
    const auto state = unsigned(monitorStateOf(m_sink.get()));
    if (state == m_stateValue)
        return;
    PostParamValueFromProcessing(0, kStateParamIndex, state);
}

// Runs on the processing side whenever the parameter's value changes; the
// controllers hear of it on the host's next timer tick. A value the link does
// not have (a restored session's) is replaced at once, also when the control
// thread applies it while the host plays nothing.
void MonitorElement::OnStateChanged(unsigned) {
    PostState();
    if (ElementHost* host = GetElementHost())
        host->RequestControllerRefresh();
}

void MonitorElement::GrowMixBuffer(unsigned frames) {
    if (frames <= m_mixCapacity)
        return;
    // Every block overwrites the whole mix, so nothing needs to be kept.
    m_mixSamples.assign(std::size_t(frames) * kMixChannels, 0.0f);
    m_mixCapacity = frames;
    for (unsigned c = 0; c < kMixChannels; ++c)
        m_mixChannels[c] = m_mixSamples.data() + std::size_t(c) * frames;
}

void MonitorElement::Silence(unsigned frames, unsigned channels, float* const* buffers) noexcept {
    for (unsigned c = 0; c < channels; ++c) {
        if (float* out = buffers[c])
            zeroFloats(frames, out);
    }
}

} // namespace DSP
