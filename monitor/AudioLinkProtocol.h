#pragma once

#include "kvbase/util/checked_value.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <msgpack/sbuffer.hpp>

// The audio link between the monitor and the companion editor: ZeroMQ
// request/reply, the plug-in's REQ socket connecting to the editor. Every
// message is multipart; its first frame is a command word (ASCII, no
// terminator), the frames after it msgpack arrays or raw float samples.
//
// Threads: pure functions and constants; any thread, the audio thread
// included. The readers take no lock and allocate only what msgpack's parser
// needs for nesting, bounded by their depth limit.
namespace Corvel::DriverBridge::ZMQ {

inline constexpr std::string_view kConnectRequestWord = "CONNECT_REQUEST";
inline constexpr std::string_view kSinkRequestAudioWord = "SINK_REQUEST_AUDIO";
inline constexpr std::string_view kConnectOkWord = "CONNECT_OK";
inline constexpr std::string_view kConnectBusyWord = "CONNECT_BUSY";
inline constexpr std::string_view kSinkAudioWord = "SINK_AUDIO";
inline constexpr std::string_view kSinkResetWord = "SINK_RESET";

// A request with no reply for longer than this is given up: the socket is
// dropped and the exchange starts again.
inline constexpr double kReplyTimeoutSeconds = 4.0;

// The editor is not authenticated, so what it may make the plug-in hold is
// bounded: a larger block size is a malformed reply, and no frame may be
// larger than one such block of samples (ZeroMQ drops the connection instead
// of delivering it).
inline constexpr std::uint32_t kMaxBlockSize = 1'048'576;
inline constexpr std::int64_t kMaxFrameBytes = std::int64_t{kMaxBlockSize} * 4;

// Room for channels in one group of an audio reply.
inline constexpr std::uint32_t kMaxChannels = 24;

// The initial size of the buffer the connect request is packed into.
inline constexpr std::size_t kConnectPayloadReserve = 8192;

// Large enough for [uint 32, float 64] in any encoding msgpack chooses.
inline constexpr std::size_t kAudioRequestMaxBytes = 16;

// "tcp://127.0.0.1:26264": the editor listens on the loopback address only.
const char* defaultEndpoint() noexcept;

// Frame counts that drive the audio requests: below lowWater the plug-in asks
// for enough blocks to reach target.
struct AudioThresholds {
    std::uint64_t lowWater = 0;
    std::uint64_t target = 0;
};

// 0.15 s and 0.2 s of audio, multiplied in 32-bit float and truncated (7200 and
// 9600 at 48 kHz). A rate that is not finite or not positive gives zeros.
AudioThresholds audioThresholds(float sampleRate) noexcept;

// The payload of "CONNECT_REQUEST": [client name as str, sample rate as float 32,
// channel count as unsigned]. Appends to out; throws std::bad_alloc.
void packConnectRequest(msgpack::sbuffer& out, std::string_view clientName, float sampleRate,
                        std::uint32_t channelCount);

// The payload of "SINK_REQUEST_AUDIO": [blocks as unsigned, due as float 64].
// Returns the number of bytes written; never allocates.
std::size_t packAudioRequest(std::uint32_t blocks, double dueSeconds,
                             std::array<char, kAudioRequestMaxBytes>& out) noexcept;

// The block size of a "CONNECT_OK" payload: a well-formed msgpack array whose
// first element is an integer from 1 to kMaxBlockSize. Not valid for anything
// else, the empty array and a block size of 0 included.
checked_value<std::uint32_t> readBlockSize(const void* payload, std::size_t bytes) noexcept;

// Whether a "CONNECT_BUSY" payload is well formed: a msgpack array that is
// empty or whose first element is a str or bin. The text itself is not kept.
bool isValidBusyPayload(const void* payload, std::size_t bytes) noexcept;

} // namespace Corvel::DriverBridge::ZMQ
