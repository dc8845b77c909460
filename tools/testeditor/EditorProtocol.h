#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The editor's side of the audio link, written apart from the plug-in's so
// that each checks the other: decoding the two requests, encoding the
// replies, and building every malformed reply the plug-in must survive.
// A message is a list of frames; every frame but the last carries ZeroMQ's
// more flag.
//
// Threads: pure functions; any thread.
namespace TestEditor {

using Frame = std::string;
using Message = std::vector<Frame>;

inline constexpr std::string_view kDefaultEndpoint = "tcp://127.0.0.1:26264";
inline constexpr std::uint32_t kDefaultBlockSize = 512;
// The largest block size the plug-in accepts.
inline constexpr std::uint32_t kMaxBlockSize = 1'048'576;

struct ConnectRequest {
    std::string clientName;
    float sampleRate = 0.0f;
    std::uint64_t channelCount = 0;
};

struct AudioRequest {
    std::uint64_t blocks = 0;
    double dueSeconds = 0.0;
};

// The payload frame of a request; nothing and the reason when it cannot be read.
std::optional<ConnectRequest> parseConnectRequest(const Frame& payload, std::string& error);
std::optional<AudioRequest> parseAudioRequest(const Frame& payload, std::string& error);

Message connectOkReply(std::uint32_t blockSize);
Message connectBusyReply(std::string_view reason);
// "SINK_RESET": the plug-in starts over.
Message sinkResetReply();

// Samples as a frame of 32-bit floats in the machine's byte order.
Frame sampleFrame(const float* samples, std::size_t count);

// The requests as the plug-in sends them, for peers that play the client.
Message connectRequest(std::string_view clientName, float sampleRate, std::uint32_t channelCount);
Message audioRequest(std::uint32_t blocks, double dueSeconds);

// The malformed replies. Those of the connect stage replace the answer to
// "CONNECT_REQUEST"; those of the audio stage replace the answer to
// "SINK_REQUEST_AUDIO" and, where a group can be malformed, follow one good
// group (which the plug-in keeps) with the bad one.
enum class MalformedKind {
    UnknownWord,
    OkWithoutPayload,
    OkNotArray,
    OkEmptyArray,
    OkZeroBlock,
    OkNegativeBlock,
    OkTextBlock,
    OkHugeBlock,
    OkOversizedBlock,
    OkTruncated,
    BusyWithoutPayload,
    BusyNumber,
    Reset,
    AudioWithoutPayload,
    AudioShortFrame,
    AudioLongFrame,
    AudioMissingChannel,
};

struct MalformedKindInfo {
    MalformedKind kind;
    const char* name;
    const char* description;
    bool connectStage;
};

const std::vector<MalformedKindInfo>& malformedKinds();
std::optional<MalformedKind> malformedKindFromName(std::string_view name);
const MalformedKindInfo& malformedKindInfo(MalformedKind kind);

// The whole reply for a connect-stage kind. For an audio-stage kind, good is
// one well-formed group (one frame per channel of blockSize samples) that the
// reply starts with where the kind allows.
Message malformedReply(MalformedKind kind, std::uint32_t blockSize, const Message& good = {});

// A printable form of bytes a peer sent: printable ASCII as is, everything
// else (quotes and backslashes included) as \xNN.
std::string printable(std::string_view bytes);

} // namespace TestEditor
