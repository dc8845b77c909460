#pragma once

#include <cstdint>

namespace Corvel::DriverBridge::ZMQ {
class ZMQAudioSink;
}

namespace DSP {

// The values of the monitor element's "Monitor State" parameter: the sink's
// state, with an outstanding audio request split by whether frames remain.
enum class MonitorState : std::uint32_t {
    Disconnected = 0,    // no sink, or a sink never connected
    Connecting = 1,      // the connect request awaits its reply
    EditorBusy = 2,      // the editor serves another client
    Streaming = 3,       // connected, no request outstanding
    RequestedAudio = 4,  // a request is outstanding and frames are buffered
    BufferExhausted = 5, // a request is outstanding and the buffer is empty
};

// Reads the sink's state and buffered frames only, so the element may call it
// on the audio thread after each pump.
MonitorState monitorStateOf(const Corvel::DriverBridge::ZMQ::ZMQAudioSink* sink) noexcept;

} // namespace DSP
