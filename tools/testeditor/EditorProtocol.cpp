/*
 * Reads the client's two requests from msgpack, builds well-formed and deliberately malformed
 * replies, and can build the requests too. A message starts with a word frame; what follows is a
 * msgpack array in the requests and the well-formed connect replies, but raw float samples for
 * audio. The parse functions catch the parser's exceptions and give back an empty result with the
 * reason in error. The table behind malformedKinds ties each kind to its name and stage, and
 * malformedReply makes its bytes. Nothing but that constant table is kept between calls.
 */
#include "EditorProtocol.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <msgpack.hpp>

namespace TestEditor {

namespace {

// Packs the values, left to right, as one array whose length is the number of arguments.
// packed(512u) gives the bytes 91 cd 02 00; the frame is built with an explicit length because
// such payloads can contain zero bytes.
template <typename... Values>
Frame packed(const Values&... values) {
    msgpack::sbuffer buffer;
    msgpack::packer<msgpack::sbuffer> packer(buffer);
    packer.pack_array(sizeof...(Values));
    (packer.pack(values), ...);
    return Frame(buffer.data(), buffer.size());
}

// Requests are small; the limits keep a hostile client from making the
// parser reserve room for elements its payload cannot hold.
msgpack::object_handle unpackPayload(const Frame& payload) {
    // An element takes at least one byte, so n bytes cannot hold more than n of them. The five
    // bytes dd ff ff ff ff announce 4294967295 elements; with n = 5 the parser throws instead of
    // reserving them. The 16 bounds the nesting depth.
    const std::size_t n = payload.size();
    const msgpack::unpack_limit limit(n, n, n, n, n, 16);
    return msgpack::unpack(payload.data(), payload.size(), nullptr, nullptr, limit);
}

// Integers are accepted too, since an encoder may send a whole rate such as 48000 as one.
// msgpack-c stores a float 32 widened in f64, so both float types are read from the same field.
bool readNumber(const msgpack::object& object, double& value) {
    switch (object.type) {
    case msgpack::type::FLOAT32:
    case msgpack::type::FLOAT64:
        value = object.via.f64;
        return true;
    case msgpack::type::POSITIVE_INTEGER:
        value = static_cast<double>(object.via.u64);
        return true;
    case msgpack::type::NEGATIVE_INTEGER:
        value = static_cast<double>(object.via.i64);
        return true;
    default:
        return false;
    }
}

// The returned elements belong to the handle, so the caller must keep it alive while it reads
// them. Longer arrays pass and their extra elements are ignored; a shorter one is refused before
// anything is indexed.
const msgpack::object* arrayOf(const msgpack::object_handle& handle, std::size_t minimum,
                               std::string& error) {
    const msgpack::object& object = handle.get();
    if (object.type != msgpack::type::ARRAY) {
        error = "payload is not an array";
        return nullptr;
    }
    if (object.via.array.size < minimum) {
        error = "payload array has " + std::to_string(object.via.array.size) + " elements, " +
                std::to_string(minimum) + " expected";
        return nullptr;
    }
    return object.via.array.ptr;
}

// msgpack-c would pack a whole-numbered float as an integer; the plug-in
// sends float 32 and float 64, and so does this stand-in for it.
void appendFloat32(Frame& frame, float value) {
    // The value's bits are copied out and written high byte first, as msgpack requires, whatever
    // the machine's own order. 48000 has the bits 473b8000 and becomes ca 47 3b 80 00.
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    frame += static_cast<char>(0xca);
    for (int shift = 24; shift >= 0; shift -= 8)
        frame += static_cast<char>(bits >> shift);
}

void appendFloat64(Frame& frame, double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    frame += static_cast<char>(0xcb);
    for (int shift = 56; shift >= 0; shift -= 8)
        frame += static_cast<char>(bits >> shift);
}

Frame zeros(std::size_t bytes) {
    return Frame(bytes, '\0');
}

} // namespace

std::optional<ConnectRequest> parseConnectRequest(const Frame& payload, std::string& error) {
    try {
        const msgpack::object_handle handle = unpackPayload(payload);
        const msgpack::object* items = arrayOf(handle, 3, error);
        if (!items)
            return std::nullopt;
        ConnectRequest request;
        if (items[0].type == msgpack::type::STR || items[0].type == msgpack::type::BIN) {
            // Copied, because the text lives in the handle, which goes away on return.
            request.clientName.assign(items[0].via.str.ptr, items[0].via.str.size);
        } else {
            error = "client name is not a text";
            return std::nullopt;
        }
        double rate = 0.0;
        if (!readNumber(items[1], rate)) {
            error = "sample rate is not a number";
            return std::nullopt;
        }
        // No range check here; answerConnect refuses rates it cannot play.
        request.sampleRate = static_cast<float>(rate);
        if (items[2].type != msgpack::type::POSITIVE_INTEGER) {
            error = "channel count is not an unsigned integer";
            return std::nullopt;
        }
        request.channelCount = items[2].via.u64;
        return request;
    } catch (const std::exception& e) {
        error = std::string("payload is not msgpack (") + e.what() + ")";
        return std::nullopt;
    }
}

std::optional<AudioRequest> parseAudioRequest(const Frame& payload, std::string& error) {
    try {
        const msgpack::object_handle handle = unpackPayload(payload);
        const msgpack::object* items = arrayOf(handle, 2, error);
        if (!items)
            return std::nullopt;
        AudioRequest request;
        if (items[0].type != msgpack::type::POSITIVE_INTEGER) {
            error = "block count is not an unsigned integer";
            return std::nullopt;
        }
        // Any 64-bit count is let through; answerAudio raises 0 to 1 and caps large ones.
        request.blocks = items[0].via.u64;
        if (!readNumber(items[1], request.dueSeconds)) {
            error = "due time is not a number";
            return std::nullopt;
        }
        return request;
    } catch (const std::exception& e) {
        error = std::string("payload is not msgpack (") + e.what() + ")";
        return std::nullopt;
    }
}

Message connectOkReply(std::uint32_t blockSize) {
    return {"CONNECT_OK", packed(blockSize)};
}

Message connectBusyReply(std::string_view reason) {
    return {"CONNECT_BUSY", packed(std::string(reason))};
}

Message sinkResetReply() {
    return {"SINK_RESET"};
}

Frame sampleFrame(const float* samples, std::size_t count) {
    Frame frame(count * sizeof(float), '\0');
    // With no samples the pointer may be null, which memcpy does not allow even for zero bytes.
    if (count)
        std::memcpy(frame.data(), samples, frame.size());
    return frame;
}

Message connectRequest(std::string_view clientName, float sampleRate, std::uint32_t channelCount) {
    msgpack::sbuffer buffer;
    msgpack::packer<msgpack::sbuffer> packer(buffer);
    // The header announces three elements although only the name goes into this buffer; the rate
    // and the channel count are appended to the payload after it, in that order. The rate bypasses
    // the packer to stay a float 32.
    packer.pack_array(3);
    packer.pack_str(static_cast<std::uint32_t>(clientName.size()));
    packer.pack_str_body(clientName.data(), static_cast<std::uint32_t>(clientName.size()));
    Frame payload(buffer.data(), buffer.size());
    appendFloat32(payload, sampleRate);
    msgpack::sbuffer count;
    msgpack::pack(count, channelCount);
    payload.append(count.data(), count.size());
    return {"CONNECT_REQUEST", payload};
}

Message audioRequest(std::uint32_t blocks, double dueSeconds) {
    msgpack::sbuffer buffer;
    msgpack::packer<msgpack::sbuffer> packer(buffer);
    packer.pack_array(2);
    // The packer picks the shortest integer form, so 3 blocks take one byte, while the due time
    // takes nine: the tag and a float 64.
    packer.pack_uint32(blocks);
    Frame payload(buffer.data(), buffer.size());
    appendFloat64(payload, dueSeconds);
    return {"SINK_REQUEST_AUDIO", payload};
}

const std::vector<MalformedKindInfo>& malformedKinds() {
    // A new kind needs an enumerator, a row here and a case in malformedReply. The last field
    // chooses the stage: true replaces the answer in answerConnect, false the one in answerAudio.
    // The references handed out stay valid because the table is static and const.
    static const std::vector<MalformedKindInfo> kinds = {
        {MalformedKind::UnknownWord, "unknown-word", "a reply word of another length (\"CONNECT_MAYBE\")",
         true},
        {MalformedKind::OkWithoutPayload, "ok-no-payload", "\"CONNECT_OK\" without its payload frame", true},
        {MalformedKind::OkNotArray, "ok-not-array", "\"CONNECT_OK\" whose payload is 512, not [512]", true},
        {MalformedKind::OkEmptyArray, "ok-empty-array", "\"CONNECT_OK\" with the empty array []", true},
        {MalformedKind::OkZeroBlock, "ok-zero-block", "\"CONNECT_OK\" with block size 0", true},
        {MalformedKind::OkNegativeBlock, "ok-negative-block", "\"CONNECT_OK\" with block size -1", true},
        {MalformedKind::OkTextBlock, "ok-text-block", "\"CONNECT_OK\" with the text \"512\" as block size",
         true},
        {MalformedKind::OkHugeBlock, "ok-huge-block",
         "\"CONNECT_OK\" with block size 4294967296 (over 32 bits)", true},
        {MalformedKind::OkOversizedBlock, "ok-oversized-block",
         "\"CONNECT_OK\" with block size 1048577 (over the plug-in's limit)", true},
        {MalformedKind::OkTruncated, "ok-truncated", "\"CONNECT_OK\" whose msgpack payload is cut short",
         true},
        {MalformedKind::BusyWithoutPayload, "busy-no-payload", "\"CONNECT_BUSY\" without its payload frame",
         true},
        {MalformedKind::BusyNumber, "busy-number", "\"CONNECT_BUSY\" whose first element is 42, not a text",
         true},
        {MalformedKind::Reset, "reset", "\"SINK_RESET\" in answer to an audio request", false},
        {MalformedKind::AudioWithoutPayload, "audio-no-payload", "\"SINK_AUDIO\" with no frames after it",
         false},
        {MalformedKind::AudioShortFrame, "audio-short-frame",
         "\"SINK_AUDIO\": one good group, then a frame 4 bytes short", false},
        {MalformedKind::AudioLongFrame, "audio-long-frame",
         "\"SINK_AUDIO\": one good group, then a frame 4 bytes long", false},
        {MalformedKind::AudioMissingChannel, "audio-missing-channel",
         "\"SINK_AUDIO\": one good group, then a group whose right channel is missing", false},
    };
    return kinds;
}

std::optional<MalformedKind> malformedKindFromName(std::string_view name) {
    for (const auto& info : malformedKinds())
        if (name == info.name)
            return info.kind;
    return std::nullopt;
}

const MalformedKindInfo& malformedKindInfo(MalformedKind kind) {
    for (const auto& info : malformedKinds())
        if (info.kind == kind)
            return info;
    throw std::logic_error("unlisted malformed kind");
}

Message malformedReply(MalformedKind kind, std::uint32_t blockSize, const Message& good) {
    const std::size_t frameBytes = std::size_t{blockSize} * sizeof(float);
    // Puts the good group between the word and the bad frames. With blockSize 512 the short-frame
    // reply is the word, then frames of 2048, 2048, 2044 and 2048 bytes. With an empty good, the
    // bad frames follow the word directly.
    const auto withGood = [&good](Message reply) {
        reply.insert(reply.begin() + 1, good.begin(), good.end());
        return reply;
    };
    switch (kind) {
    case MalformedKind::UnknownWord:
        return {"CONNECT_MAYBE", packed(blockSize)};
    case MalformedKind::OkWithoutPayload:
        return {"CONNECT_OK"};
    case MalformedKind::OkNotArray: {
        msgpack::sbuffer buffer;
        msgpack::pack(buffer, blockSize);
        return {"CONNECT_OK", Frame(buffer.data(), buffer.size())};
    }
    case MalformedKind::OkEmptyArray:
        return {"CONNECT_OK", Frame("\x90", 1)};
    case MalformedKind::OkZeroBlock:
        return {"CONNECT_OK", packed(0u)};
    case MalformedKind::OkNegativeBlock:
        return {"CONNECT_OK", packed(-1)};
    case MalformedKind::OkTextBlock:
        return {"CONNECT_OK", packed(std::string("512"))};
    case MalformedKind::OkHugeBlock:
        return {"CONNECT_OK", packed(std::uint64_t{4294967296})};
    case MalformedKind::OkOversizedBlock:
        return {"CONNECT_OK", packed(kMaxBlockSize + 1)};
    case MalformedKind::OkTruncated:
        // An array of one 16-bit integer with only the first of its two bytes; the whole payload
        // for 512 would be 91 cd 02 00. It stays the same whatever blockSize is.
        return {"CONNECT_OK", Frame("\x91\xcd\x02", 3)};
    case MalformedKind::BusyWithoutPayload:
        return {"CONNECT_BUSY"};
    case MalformedKind::BusyNumber:
        return {"CONNECT_BUSY", packed(42)};
    case MalformedKind::Reset:
        return sinkResetReply();
    case MalformedKind::AudioWithoutPayload:
        return {"SINK_AUDIO"};
    case MalformedKind::AudioShortFrame:
        // The test keeps the unsigned subtraction from wrapping when blockSize is 0.
        return withGood({"SINK_AUDIO", zeros(frameBytes >= 4 ? frameBytes - 4 : 0), zeros(frameBytes)});
    case MalformedKind::AudioLongFrame:
        return withGood({"SINK_AUDIO", zeros(frameBytes + 4), zeros(frameBytes)});
    case MalformedKind::AudioMissingChannel:
        return withGood({"SINK_AUDIO", zeros(frameBytes)});
    }
    throw std::logic_error("unlisted malformed kind");
}

std::string printable(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        // char may be signed: byte e9 would then reach the %02x as a negative int and be formatted
        // as ffffffe9.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f && c != '"' && c != '\\') {
            text += c;
        } else {
            // Room for the backslash, the x, two digits and the terminator. Line breaks are
            // escaped as well, so a peer's text cannot split a log line, and escaping the
            // backslash keeps the output unambiguous.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            text += escaped;
        }
    }
    return text;
}

} // namespace TestEditor
