/*
 * Turns the sink's state, plus its buffered frame count while an audio request is outstanding,
 * into a Monitor State value.
 */
#include "monitor/MonitorState.h"

#include "monitor/ZMQAudioSink.h"

namespace DSP {

MonitorState monitorStateOf(const Corvel::DriverBridge::ZMQ::ZMQAudioSink* sink) noexcept {
    using Sink = Corvel::DriverBridge::ZMQ::ZMQAudioSink;
    if (!sink)
        return MonitorState::Disconnected;
    switch (sink->state()) {
    case Sink::Connecting:
        return MonitorState::Connecting;
    case Sink::Busy:
        return MonitorState::EditorBusy;
    case Sink::Connected:
        return MonitorState::Streaming;
    case Sink::AwaitingAudio:
        return sink->bufferedFrames() > 0 ? MonitorState::RequestedAudio : MonitorState::BufferExhausted;
    // Sink::Idle ends up here, so a sink that nobody pumps reads the same as no sink.
    default:
        return MonitorState::Disconnected;
    }
}

} // namespace DSP
