/*
 * Runs a ZeroMQ REP server that handles one request at a time. The constructor builds the signal
 * and binds the socket; run then calls serveOne until told to stop. serveOne receives a message,
 * sends the reply that answer picks or withholds it, and logs one line made of describe's text and
 * a note on the outcome. An accepted connect stores the client's rate in m_clientRate, and audio
 * is sent only once that is set. REP demands strict turns of receive and send, and the silent
 * modes work by breaking off after a receive.
 */
#include "EditorServer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include <zmq.h>

namespace TestEditor {

namespace {

// One reply carries at most this much audio, however many blocks were asked for.
constexpr std::uint64_t kMaxReplyBytes = std::uint64_t{64} << 20;
// Requests are a few dozen bytes; anything larger is dropped by ZeroMQ.
constexpr std::int64_t kMaxRequestFrameBytes = 1 << 20;
constexpr std::size_t kMaxRequestFrames = 16;

TestSignal makeSignal(const EditorOptions& options) {
    switch (options.signal) {
    case EditorOptions::Signal::Ramp:
        return TestSignal::ramp();
    case EditorOptions::Signal::Wav:
        return TestSignal::wav(WavFile::load(options.wavPath));
    case EditorOptions::Signal::Tone:
        break;
    }
    return TestSignal::tone(options.toneHz);
}

// snprintf cuts what does not fit: a due time of 1e300 has over 300 digits with %.6f, and only the
// first 63 characters are kept.
std::string number(double value, const char* format) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

// The signal is built before the body runs, so a failure there leaves no ZeroMQ object to free.
// Later failures must free what exists by hand, because the destructor does not run when a
// constructor throws.
EditorServer::EditorServer(const EditorOptions& options, std::ostream& log)
    : m_options(options)
    , m_log(log)
    , m_signal(makeSignal(options)) {
    m_context = zmq_ctx_new();
    if (!m_context)
        throw std::runtime_error(std::string("cannot start ZeroMQ: ") + zmq_strerror(zmq_errno()));
    m_socket = zmq_socket(m_context, ZMQ_REP);
    // Without this, zmq_ctx_term could wait without end for an unsent reply to a client that has
    // gone.
    const int linger = 0;
    if (!m_socket || zmq_setsockopt(m_socket, ZMQ_LINGER, &linger, sizeof linger) != 0 ||
        zmq_setsockopt(m_socket, ZMQ_MAXMSGSIZE, &kMaxRequestFrameBytes, sizeof kMaxRequestFrameBytes) != 0 ||
        zmq_bind(m_socket, options.endpoint.c_str()) != 0) {
        // Read before the cleanup, whose calls may overwrite the error number.
        const std::string reason = zmq_strerror(zmq_errno());
        if (m_socket)
            zmq_close(m_socket);
        zmq_ctx_term(m_context);
        throw std::runtime_error("cannot bind " + options.endpoint + ": " + reason);
    }
    char bound[256] = {};
    std::size_t boundSize = sizeof bound;
    // Gives the address really bound: for a TCP endpoint that ends in :* it holds the port the
    // system picked.
    if (zmq_getsockopt(m_socket, ZMQ_LAST_ENDPOINT, bound, &boundSize) == 0 && bound[0] != '\0')
        m_endpoint = bound;
    else
        m_endpoint = options.endpoint;
}

EditorServer::~EditorServer() { close(); }

// The socket goes before the context, since zmq_ctx_term waits until its sockets are closed. The
// null pointers make a second call, such as the destructor's, do nothing and make serveOne return
// false.
void EditorServer::close() noexcept {
    if (m_socket)
        zmq_close(m_socket);
    m_socket = nullptr;
    if (m_context)
        zmq_ctx_term(m_context);
    m_context = nullptr;
}

void EditorServer::run(const std::function<bool()>& stopRequested) {
    while (!stopRequested())
        serveOne(100);
}

bool EditorServer::serveOne(int timeoutMilliseconds) {
    if (!m_socket)
        return false;
    zmq_pollitem_t item{m_socket, 0, ZMQ_POLLIN, 0};
    // Interrupted by a signal, it returns early; the caller looks at its stop flag.
    if (zmq_poll(&item, 1, timeoutMilliseconds) <= 0 || !(item.revents & ZMQ_POLLIN))
        return false;
    Message request;
    if (!receive(request))
        return false;
    const std::uint64_t sequence = ++m_requests;

    std::string note;
    // With --stall-after 2, requests 1 and 2 are answered; the third finds m_answered at 2 and
    // gets no reply. With 0 the first one already stalls.
    if (m_stalled || m_options.silent || (m_options.stallAfter && m_answered >= *m_options.stallAfter)) {
        // The REP socket now waits for a reply that never comes, so later
        // requests stay queued and unread.
        note = m_options.silent ? "no answer (--silent)"
                                : "no answer (stalled after " + std::to_string(*m_options.stallAfter) + ")";
        m_stalled = true;
    } else {
        send(answer(request, note));
        ++m_answered;
    }
    m_log << '#' << sequence << ' ' << describe(request) << " -> " << note << std::endl;
    return true;
}

std::string EditorServer::describe(const Message& request) {
    const std::string& word = request.front();
    // Stays as the reason when the frame count is not 2, because then no parser runs to replace
    // it.
    std::string error = "no payload frame";
    if (word == "CONNECT_REQUEST") {
        const auto parsed = request.size() == 2 ? parseConnectRequest(request[1], error) : std::nullopt;
        if (!parsed)
            return "CONNECT_REQUEST (unreadable: " + error + ")";
        return "CONNECT_REQUEST client=\"" + printable(parsed->clientName) +
               "\" rate=" + number(parsed->sampleRate, "%g") +
               " channels=" + std::to_string(parsed->channelCount);
    }
    if (word == "SINK_REQUEST_AUDIO") {
        const auto parsed = request.size() == 2 ? parseAudioRequest(request[1], error) : std::nullopt;
        if (!parsed)
            return "SINK_REQUEST_AUDIO (unreadable: " + error + ")";
        return "SINK_REQUEST_AUDIO blocks=" + std::to_string(parsed->blocks) +
               " due=" + number(parsed->dueSeconds, "%.6f");
    }
    return "unknown request \"" + printable(word.substr(0, 40)) + "\" (" + std::to_string(request.size()) +
           " frames)";
}

Message EditorServer::answer(const Message& request, std::string& note) {
    const std::string& word = request.front();
    if (word == "CONNECT_REQUEST")
        return answerConnect(request, note);
    if (word == "SINK_REQUEST_AUDIO")
        return answerAudio(request, note);
    // REP cannot receive again before it has sent, so an unknown word needs a reply too.
    note = "SINK_RESET";
    return sinkResetReply();
}

Message EditorServer::answerConnect(const Message& request, std::string& note) {
    std::string error = "no payload frame";
    const std::optional<ConnectRequest> parsed =
        request.size() == 2 ? parseConnectRequest(request[1], error) : std::nullopt;
    if (!parsed) {
        note = "CONNECT_BUSY (unreadable request)";
        return connectBusyReply("unreadable connect request: " + error);
    }
    if (m_options.busy) {
        note = "CONNECT_BUSY (--busy)";
        return connectBusyReply("the test editor is busy with another monitor");
    }
    // This returns before m_clientRate is set, so a client given a malformed connect reply is not
    // connected and its audio requests get a SINK_RESET.
    if (m_options.malformed && malformedKindInfo(*m_options.malformed).connectStage) {
        note = std::string("malformed ") + malformedKindInfo(*m_options.malformed).name;
        return malformedReply(*m_options.malformed, m_options.blockSize);
    }
    const float rate = parsed->sampleRate;
    if (!std::isfinite(rate) || !(rate > 0.0f) || rate > 1.0e7f) {
        note = "CONNECT_BUSY (unusable sample rate)";
        return connectBusyReply("the test editor cannot play at " + number(rate, "%g") + " Hz");
    }
    if (const auto required = m_signal.requiredRate(); required && static_cast<float>(*required) != rate) {
        note = "CONNECT_BUSY (the WAV file is " + std::to_string(*required) + " Hz)";
        return connectBusyReply("the WAV file is " + std::to_string(*required) + " Hz; the client runs at " +
                                number(rate, "%g") + " Hz");
    }
    m_clientRate = rate;
    note = "CONNECT_OK block=" + std::to_string(m_options.blockSize);
    return connectOkReply(m_options.blockSize);
}

Message EditorServer::answerAudio(const Message& request, std::string& note) {
    std::string error = "no payload frame";
    const std::optional<AudioRequest> parsed =
        request.size() == 2 ? parseAudioRequest(request[1], error) : std::nullopt;
    if (!parsed) {
        note = "SINK_RESET (unreadable request)";
        return sinkResetReply();
    }
    if (m_options.busy || !m_clientRate) {
        note = m_options.busy ? "SINK_RESET (--busy)" : "SINK_RESET (not connected)";
        return sinkResetReply();
    }
    if (m_options.malformed && !malformedKindInfo(*m_options.malformed).connectStage) {
        note = std::string("malformed ") + malformedKindInfo(*m_options.malformed).name;
        return malformedReply(*m_options.malformed, m_options.blockSize, goodGroup());
    }
    // A reply must carry a group; a client asking for none is nearly full and
    // gets one block rather than a reply it cannot use.
    const std::uint64_t frameBytes = std::uint64_t{m_options.blockSize} * 2 * sizeof(float);
    // A group is two frames of 32-bit floats. At 512 samples each that is 4096 bytes, so 64 MiB
    // allows 16384 groups; at the largest block size, 1048576, it allows 8. A request for 20000
    // blocks of 512 gets 16384 and the note "(capped)".
    const std::uint64_t most = std::max<std::uint64_t>(1, kMaxReplyBytes / frameBytes);
    const std::uint64_t blocks = std::min(std::max<std::uint64_t>(parsed->blocks, 1), most);
    note = "SINK_AUDIO blocks=" + std::to_string(blocks);
    if (parsed->blocks == 0)
        note += " (0 asked)";
    else if (blocks < parsed->blocks)
        note += " (capped)";
    return audioReply(blocks);
}

Message EditorServer::goodGroup() {
    std::vector<float> left(m_options.blockSize);
    std::vector<float> right(m_options.blockSize);
    // answerAudio comes here only with a client rate set, so the fallback is not used on that
    // path.
    m_signal.fill(left.data(), right.data(), left.size(), m_clientRate.value_or(48000.0f));
    return {sampleFrame(left.data(), left.size()), sampleFrame(right.data(), right.size())};
}

Message EditorServer::audioReply(std::uint64_t blocks) {
    Message reply{"SINK_AUDIO"};
    // One word and two frames for each block, left before right: 3 blocks make 7 frames.
    reply.reserve(1 + blocks * 2);
    for (std::uint64_t b = 0; b < blocks; ++b) {
        Message group = goodGroup();
        reply.push_back(std::move(group[0]));
        reply.push_back(std::move(group[1]));
    }
    return reply;
}

bool EditorServer::receive(Message& message) {
    message.clear();
    int more = 1;
    while (more) {
        zmq_msg_t part;
        zmq_msg_init(&part);
        if (zmq_msg_recv(&part, m_socket, 0) < 0) {
            zmq_msg_close(&part);
            return false;
        }
        // Frames past the limit are still received and closed, only not kept: the rest of the
        // message has to be drained before the socket can reply.
        if (message.size() < kMaxRequestFrames)
            message.emplace_back(static_cast<const char*>(zmq_msg_data(&part)), zmq_msg_size(&part));
        // Must be asked before the part is closed.
        more = zmq_msg_more(&part);
        zmq_msg_close(&part);
    }
    return !message.empty();
}

void EditorServer::send(const Message& message) {
    for (std::size_t i = 0; i < message.size(); ++i) {
        // The last frame goes without the flag; that completes the reply and lets the socket
        // receive again.
        const int flags = i + 1 < message.size() ? ZMQ_SNDMORE : 0;
        zmq_send(m_socket, message[i].data(), message[i].size(), flags);
    }
}

} // namespace TestEditor
