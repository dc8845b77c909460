#include "AudioLinkFixture.h"

#include <msgpack.hpp>

#include <array>
#include <chrono>
#include <cstring>
#include <deque>
#include <random>
#include <set>
#include <string>

// Random and truncated multipart replies against a model of what the sink
// must make of them. The model judges payloads with msgpack-c's own unpacker,
// not with the sink's reader, and follows the sink's states, the 4 s rule on
// the same clock, and the samples each ring must hold. Well-formed frames
// carry counter values (never negative); frames that make a group malformed
// carry -1.0, which must never come out of pull. Seeds are fixed, so a
// failure names the seed that reproduces it.

namespace {

using Sink = Corvel::DriverBridge::ZMQ::ZMQAudioSink;
using TestEditor::Frame;
using TestEditor::Message;

constexpr std::uint64_t kLowWater = 7200;
constexpr std::uint64_t kRingLimit = 48000; // max(4 x 9600, 1 s at 48 kHz)
constexpr float kPoison = -1.0f;
constexpr int kSeeds = 48;
constexpr int kRounds = 200;

std::optional<std::uint32_t> usableBlockSize(const Frame& payload) {
    try {
        const std::size_t n = payload.size();
        const msgpack::object_handle handle =
            msgpack::unpack(payload.data(), n, nullptr, nullptr, msgpack::unpack_limit(n, n, n, n, n, 64));
        const msgpack::object& object = handle.get();
        if (object.type != msgpack::type::ARRAY || object.via.array.size == 0)
            return std::nullopt;
        const auto blockSize = object.via.array.ptr[0].as<std::uint32_t>();
        if (blockSize == 0 || blockSize > 1'048'576)
            return std::nullopt;
        return blockSize;
    } catch (...) {
        return std::nullopt;
    }
}

bool usableBusyPayload(const Frame& payload) {
    try {
        const std::size_t n = payload.size();
        const msgpack::object_handle handle =
            msgpack::unpack(payload.data(), n, nullptr, nullptr, msgpack::unpack_limit(n, n, n, n, n, 64));
        const msgpack::object& object = handle.get();
        if (object.type != msgpack::type::ARRAY)
            return false;
        if (object.via.array.size == 0)
            return true;
        const auto type = object.via.array.ptr[0].type;
        return type == msgpack::type::STR || type == msgpack::type::BIN;
    } catch (...) {
        return false;
    }
}

template <typename... Values>
Frame packArray(const Values&... values) {
    msgpack::sbuffer buffer;
    msgpack::packer<msgpack::sbuffer> packer(buffer);
    packer.pack_array(sizeof...(Values));
    (packer.pack(values), ...);
    return Frame(buffer.data(), buffer.size());
}

Frame raw(std::initializer_list<int> values) {
    Frame frame;
    for (const int v : values)
        frame += static_cast<char>(v);
    return frame;
}

// What the sink is to make of the reply it is about to receive.
struct Outcome {
    enum class Kind { Connected, Busy, Fault, Audio } kind = Kind::Fault;
    std::uint32_t blockSize = 0;
    // Audio: each well-formed group ahead of the first malformed one, as
    // frames of {left, right}; then whether a malformed group ended it.
    std::vector<std::vector<std::array<float, 2>>> groups;
    bool malformedGroup = false;
};

class Fuzzer {
public:
    explicit Fuzzer(std::uint64_t seed)
        : m_rng(seed) {}

    std::uint64_t below(std::uint64_t n) {
        return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(m_rng);
    }
    bool chance(double p) { return std::bernoulli_distribution(p)(m_rng); }
    template <typename T, std::size_t N>
    const T& pick(const T (&items)[N]) {
        return items[below(N)];
    }

    Frame randomBytes(std::size_t maxLength) {
        Frame frame(below(maxLength + 1), '\0');
        for (char& c : frame)
            c = static_cast<char>(below(256));
        return frame;
    }

    Frame randomWord() {
        for (;;) {
            Frame word = randomBytes(20);
            if (word != "CONNECT_OK" && word != "CONNECT_BUSY" && word != "SINK_AUDIO")
                return word;
        }
    }

    void addExtraFrames(Message& reply) {
        if (chance(0.15))
            for (std::uint64_t n = 1 + below(3); n > 0; --n)
                reply.push_back(randomBytes(8));
    }

    Message connectReply(Outcome& outcome) {
        static const std::uint32_t kBlockSizes[] = {1, 2, 3, 7, 64, 512, 1024};
        Message reply;
        // Well-formed replies weigh more, so that the audio stage is reached often.
        switch (chance(0.4) ? 0 : below(9)) {
        case 0: { // well-formed, in one of several encodings
            const std::uint32_t block = pick(kBlockSizes);
            Frame payload;
            switch (below(4)) {
            case 0:
                payload = packArray(block);
                break;
            case 1:
                payload = packArray(block, std::string("extra"), 2.5);
                break;
            case 2: // a signed encoding of a positive value
                payload = raw({0x91, 0xd1, static_cast<int>(block >> 8), static_cast<int>(block & 0xff)});
                break;
            default:
                payload =
                    raw({0x91, 0xd2, 0, 0, static_cast<int>(block >> 8), static_cast<int>(block & 0xff)});
                break;
            }
            reply = {"CONNECT_OK", payload};
            addExtraFrames(reply);
            break;
        }
        case 1: { // an unusable first element, or no array
            const Frame payloads[] = {
                packArray(0u),
                packArray(-1),
                packArray(-300),
                packArray(1'048'577u),
                packArray(std::uint64_t{4294967296}),
                packArray(std::string("512")),
                packArray(512.0),
                packArray(true),
                raw({0x91, 0xc0}),
                raw({0x91, 0x91, 0xcd, 0x02, 0x00}),
                raw({0x90}),
                raw({0x81, 0xcd, 0x02, 0x00, 0x01}),
                raw({0xcd, 0x02, 0x00}),
            };
            reply = {"CONNECT_OK", pick(payloads)};
            break;
        }
        case 2:
            reply = {"CONNECT_OK", randomBytes(10)};
            break;
        case 3: { // a well-formed payload cut short
            const Frame whole = packArray(pick(kBlockSizes), std::string("tail"));
            reply = {"CONNECT_OK", whole.substr(0, below(whole.size()))};
            break;
        }
        case 4:
            reply = {"CONNECT_OK"};
            break;
        case 5: {
            const Frame payloads[] = {packArray(std::string("busy")), raw({0x91, 0xc4, 0x02, 'h', 'i'}),
                                      raw({0x90}), packArray(std::string("busy"), 7)};
            reply = {"CONNECT_BUSY", pick(payloads)};
            addExtraFrames(reply);
            break;
        }
        case 6: {
            const Frame payloads[] = {packArray(42), raw({0x91, 0xc0}), raw({0xa4, 'b', 'u', 's', 'y'}),
                                      raw({0x91, 0xa4, 'b', 'u'})};
            reply = chance(0.5) ? Message{"CONNECT_BUSY", chance(0.5) ? pick(payloads) : randomBytes(10)}
                                : Message{"CONNECT_BUSY"};
            break;
        }
        case 7:
            reply = {randomWord()};
            addExtraFrames(reply);
            break;
        default:
            reply = {chance(0.5) ? "SINK_AUDIO" : "SINK_RESET", packArray(512u)};
            break;
        }

        if (reply.front() == "CONNECT_OK" && reply.size() >= 2) {
            const auto block = usableBlockSize(reply[1]);
            outcome.kind = block ? Outcome::Kind::Connected : Outcome::Kind::Fault;
            outcome.blockSize = block.value_or(0);
        } else if (reply.front() == "CONNECT_BUSY" && reply.size() >= 2) {
            outcome.kind = usableBusyPayload(reply[1]) ? Outcome::Kind::Busy : Outcome::Kind::Fault;
        } else {
            outcome.kind = Outcome::Kind::Fault;
        }
        return reply;
    }

    Frame goodFrame(std::uint32_t blockSize, std::uint64_t firstFrame, std::uint32_t channel) {
        std::vector<float> samples(blockSize);
        for (std::uint32_t i = 0; i < blockSize; ++i)
            samples[i] = static_cast<float>((firstFrame + i) * 2 + channel);
        return TestEditor::sampleFrame(samples.data(), samples.size());
    }

    Frame poisonFrame(std::size_t bytes) {
        Frame frame(bytes, '\0');
        for (std::size_t i = 0; i + sizeof(float) <= bytes; i += sizeof(float))
            std::memcpy(frame.data() + i, &kPoison, sizeof(float));
        return frame;
    }

    Frame wrongSizeFrame(std::uint32_t blockSize) {
        const std::size_t right = std::size_t{blockSize} * 4;
        const std::size_t sizes[] = {0, right - 1, right - 4, right + 1, right + 4, right * 2};
        std::size_t size = pick(sizes);
        if (size == right)
            size = 0;
        return poisonFrame(size);
    }

    Message audioReply(std::uint32_t blockSize, Outcome& outcome) {
        Message reply{"SINK_AUDIO"};
        const auto addGood = [&] {
            reply.push_back(goodFrame(blockSize, m_nextFrame, 0));
            reply.push_back(goodFrame(blockSize, m_nextFrame, 1));
            m_nextFrame += blockSize;
        };
        switch (below(6)) {
        case 0:
            for (std::uint64_t g = 1 + below(6); g > 0; --g)
                addGood();
            break;
        case 1: { // one malformed group somewhere
            const std::uint64_t groups = 1 + below(5);
            const std::uint64_t bad = below(groups);
            for (std::uint64_t g = 0; g < groups; ++g) {
                if (g != bad) {
                    addGood();
                    continue;
                }
                switch (below(3)) {
                case 0:
                    reply.push_back(wrongSizeFrame(blockSize));
                    reply.push_back(poisonFrame(std::size_t{blockSize} * 4));
                    break;
                case 1:
                    reply.push_back(poisonFrame(std::size_t{blockSize} * 4));
                    reply.push_back(wrongSizeFrame(blockSize));
                    break;
                default: // the reply ends after the left frame
                    reply.push_back(poisonFrame(std::size_t{blockSize} * 4));
                    g = groups;
                    break;
                }
            }
            break;
        }
        case 2:
            break; // "SINK_AUDIO" alone
        case 3: {
            const Message others[] = {{"SINK_RESET"}, {randomWord(), "x"}, TestEditor::connectOkReply(512)};
            reply = pick(others);
            break;
        }
        case 4: // more than the rings may hold
            for (std::uint64_t g = 60 + below(60); g > 0; --g)
                addGood();
            break;
        default: // frames of random sizes, the right one among them
            for (std::uint64_t n = below(7); n > 0; --n) {
                if (chance(0.6)) {
                    reply.push_back(goodFrame(blockSize, m_nextFrame, static_cast<std::uint32_t>(n & 1)));
                    m_nextFrame += blockSize;
                } else {
                    std::size_t size = below(std::size_t{blockSize} * 8 + 2);
                    if (size == std::size_t{blockSize} * 4)
                        ++size;
                    reply.push_back(poisonFrame(size));
                }
            }
            break;
        }
        judgeAudio(reply, blockSize, outcome);
        return reply;
    }

private:
    static void judgeAudio(const Message& reply, std::uint32_t blockSize, Outcome& outcome) {
        if (reply.front() != "SINK_AUDIO" || reply.size() == 1) {
            outcome.kind = Outcome::Kind::Fault;
            return;
        }
        outcome.kind = Outcome::Kind::Audio;
        const std::size_t frameBytes = std::size_t{blockSize} * 4;
        for (std::size_t i = 1; i < reply.size(); i += 2) {
            if (i + 1 >= reply.size() || reply[i].size() != frameBytes || reply[i + 1].size() != frameBytes) {
                outcome.malformedGroup = true;
                return;
            }
            std::vector<std::array<float, 2>> group(blockSize);
            for (std::uint32_t f = 0; f < blockSize; ++f) {
                std::memcpy(&group[f][0], reply[i].data() + f * 4, 4);
                std::memcpy(&group[f][1], reply[i + 1].data() + f * 4, 4);
            }
            outcome.groups.push_back(std::move(group));
        }
    }

    std::mt19937_64 m_rng;
    std::uint64_t m_nextFrame = 0;
};

// The sink as the protocol describes it, one pump at a time.
struct SinkModel {
    std::int32_t state = Sink::Idle;
    std::uint32_t blockSize = 0;
    double lastRequest = 0.0;
    double lastConnect = 0.0;
    std::deque<std::array<float, 2>> frames;

    void connect(double now) {
        state = Sink::Connecting;
        lastRequest = now;
        lastConnect = now;
        ++connects;
        ++requests;
    }

    // A connection that failed within 4 s of its connect request waits
    // without a socket until then.
    void fault(double now) {
        if (now > lastConnect + 4.0) {
            connect(now);
            return;
        }
        state = Sink::Connecting;
        lastRequest = lastConnect;
    }

    int connects = 0;
    int requests = 0; // requests sent, a connect's included

    void pump(double now, const Outcome* reply) {
        for (int turn = 0; turn < 16; ++turn) {
            switch (state) {
            case Sink::Connecting:
            case Sink::AwaitingAudio:
                if (reply) {
                    take(now, *reply);
                    reply = nullptr;
                    continue;
                }
                if (now > lastRequest + 4.0) {
                    connect(now);
                    continue;
                }
                return;
            case Sink::Busy:
                if (now > lastRequest + 4.0) {
                    connect(now);
                    continue;
                }
                return;
            case Sink::Connected:
                if (frames.size() < kLowWater) {
                    state = Sink::AwaitingAudio;
                    lastRequest = now;
                    ++requests;
                    continue;
                }
                return;
            default:
                return;
            }
        }
    }

    void take(double now, const Outcome& reply) {
        switch (reply.kind) {
        case Outcome::Kind::Connected:
            blockSize = reply.blockSize;
            state = Sink::Connected;
            return;
        case Outcome::Kind::Busy:
            state = Sink::Busy;
            return;
        case Outcome::Kind::Fault:
            fault(now);
            return;
        case Outcome::Kind::Audio:
            for (const auto& group : reply.groups) {
                if (frames.size() + group.size() > kRingLimit) {
                    state = Sink::Connected; // the rest of the reply is dropped
                    return;
                }
                frames.insert(frames.end(), group.begin(), group.end());
            }
            if (reply.malformedGroup)
                fault(now);
            else
                state = Sink::Connected;
            return;
        }
    }
};

double secondsOf(std::int64_t microseconds) {
    return static_cast<double>(microseconds) / 1'000'000.0;
}

TEST_F(AudioLinkTest, FuzzedRepliesNeverCrashNeverAppendMalformedGroupsAndEndValid) {
    for (int seed = 1; seed <= kSeeds; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        Fuzzer fuzz(static_cast<std::uint64_t>(seed));
        SinkModel model;
        std::int64_t micros = 100'000'000;
        clock.setCount(micros);

        auto sink = makeSink();
        std::optional<Request> pending;
        std::set<std::string> seenClients;
        std::set<std::string> closedClients;
        // The request the sink has just sent, as the peer receives it. A
        // connect request waits in the sink until its new socket can send,
        // which may be a pump or more later: the sink is pumped (same
        // clock, nothing to receive) until the request arrives. Waiting for
        // every request means each socket's is seen before that socket can
        // be closed, so a late request of a closed socket is never taken
        // for the sink's.
        const auto awaitRequest = [&] {
            pending.reset();
            const auto deadline =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(kGuardMilliseconds);
            while (!pending && std::chrono::steady_clock::now() < deadline) {
                while (auto request = peer.receive(10)) {
                    if (closedClients.count(request->client) != 0)
                        continue;
                    seenClients.insert(request->client);
                    pending = std::move(request);
                    break;
                }
                if (!pending)
                    sink->pump();
            }
            ASSERT_TRUE(pending) << "the sink's request did not reach the peer within " << kGuardMilliseconds
                                 << " ms";
        };

        sink->connect();
        model.connect(secondsOf(micros));
        ASSERT_NO_FATAL_FAILURE(awaitRequest());

        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(testing::Message() << "round " << round);
            // A reconnect closes the sink's socket; what that socket sent may
            // still reach the peer afterwards and is no request of the sink's.
            while (auto request = peer.receive(0)) {
                if (closedClients.count(request->client) == 0) {
                    seenClients.insert(request->client);
                    pending = std::move(request);
                }
            }

            Outcome outcome;
            bool replied = false;
            if (pending && (model.state == Sink::Connecting || model.state == Sink::AwaitingAudio) &&
                fuzz.chance(0.75)) {
                ASSERT_EQ(pending->frames.front(),
                          model.state == Sink::Connecting ? "CONNECT_REQUEST" : "SINK_REQUEST_AUDIO");
                const Message reply = model.state == Sink::Connecting
                                          ? fuzz.connectReply(outcome)
                                          : fuzz.audioReply(model.blockSize, outcome);
                peer.reply(*pending, reply);
                pending.reset();
                replied = true;
            } else {
                static const std::int64_t kSteps[] = {0,         250'000,   1'000'000,
                                                      4'000'000, 4'000'001, 10'000'000};
                micros += fuzz.pick(kSteps);
                clock.setCount(micros);
            }

            const int connectsBefore = model.connects;
            const int requestsBefore = model.requests;
            sink->pump();
            model.pump(secondsOf(micros), replied ? &outcome : nullptr);
            if (model.connects != connectsBefore) {
                closedClients.insert(seenClients.begin(), seenClients.end());
                pending.reset();
            }
            // A pump sends at most one request.
            if (model.requests != requestsBefore) {
                ASSERT_NO_FATAL_FAILURE(awaitRequest());
            }
            ASSERT_EQ(sink->state(), model.state);
            ASSERT_EQ(sink->bufferedFrames(), model.frames.size());

            static const std::uint64_t kPulls[] = {0, 0, 1, 100, 512, 3000};
            const std::uint64_t want = fuzz.pick(kPulls);
            const Pulled pulled = pull(*sink, want);
            ASSERT_EQ(pulled.count, std::min<std::uint64_t>(want, model.frames.size()));
            for (std::uint64_t i = 0; i < pulled.count; ++i) {
                ASSERT_NE(pulled.channels[0][i], kPoison) << "a malformed group was appended";
                ASSERT_EQ(pulled.channels[0][i], model.frames.front()[0]);
                ASSERT_EQ(pulled.channels[1][i], model.frames.front()[1]);
                model.frames.pop_front();
            }
        }

        // Always a valid state at the end, with channels of one length.
        EXPECT_GE(sink->state(), Sink::Connecting);
        EXPECT_LE(sink->state(), Sink::AwaitingAudio);
        const std::uint64_t left = model.frames.size();
        const Pulled rest = pull(*sink, left + 8);
        ASSERT_EQ(rest.count, left);
        for (std::uint64_t i = 0; i < left; ++i) {
            ASSERT_EQ(rest.channels[0][i], model.frames[i][0]);
            ASSERT_EQ(rest.channels[1][i], model.frames[i][1]);
        }
        EXPECT_EQ(rest.channels[1][left], 0.0f);

        // The peer serves its sockets in turn, not in the order they sent:
        // nothing of this sink may be waiting when the next one starts.
        sink.reset();
        while (peer.receive(0)) {
        }
    }
}

} // namespace
