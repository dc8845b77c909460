/*
 * Plays the server side of a ZeroMQ request/reply exchange by hand, over a ROUTER socket. The
 * constructor binds and records the endpoint; receive strips a request's envelope but keeps the
 * sender's identity, and reply puts that identity and the empty delimiter back in front of
 * whatever frames it is given.
 */
#include "ScriptedPeer.h"

#include <stdexcept>

#include <zmq.h>

namespace TestEditor {

ScriptedPeer::ScriptedPeer(void* context, const std::string& endpoint) {
    m_socket = zmq_socket(context, ZMQ_ROUTER);
    // With a linger of 0, zmq_close discards unsent replies, so ending the caller's context does
    // not wait for them.
    const int linger = 0;
    if (!m_socket || zmq_setsockopt(m_socket, ZMQ_LINGER, &linger, sizeof linger) != 0 ||
        zmq_bind(m_socket, endpoint.c_str()) != 0) {
        // Read before zmq_close can change the error number. The destructor does not run when a
        // constructor throws, so the socket is closed here.
        const std::string reason = zmq_strerror(zmq_errno());
        if (m_socket)
            zmq_close(m_socket);
        throw std::runtime_error("cannot bind " + endpoint + ": " + reason);
    }
    char bound[256] = {};
    std::size_t boundSize = sizeof bound;
    if (zmq_getsockopt(m_socket, ZMQ_LAST_ENDPOINT, bound, &boundSize) == 0 && bound[0] != '\0')
        m_endpoint = bound;
    else
        m_endpoint = endpoint;
}

ScriptedPeer::~ScriptedPeer() {
    zmq_close(m_socket);
}

std::optional<ScriptedPeer::Request> ScriptedPeer::receive(int timeoutMilliseconds) {
    zmq_pollitem_t item{m_socket, 0, ZMQ_POLLIN, 0};
    if (zmq_poll(&item, 1, timeoutMilliseconds) <= 0 || !(item.revents & ZMQ_POLLIN))
        return std::nullopt;
    // A REQ client's message arrives as [identity, empty delimiter, frames...].
    Message parts;
    int more = 1;
    while (more) {
        zmq_msg_t part;
        zmq_msg_init(&part);
        if (zmq_msg_recv(&part, m_socket, 0) < 0) {
            zmq_msg_close(&part);
            return std::nullopt;
        }
        parts.emplace_back(static_cast<const char*>(zmq_msg_data(&part)), zmq_msg_size(&part));
        more = zmq_msg_more(&part);
        zmq_msg_close(&part);
    }
    // A message without identity, empty delimiter and at least one frame is consumed and reported
    // like a timeout.
    if (parts.size() < 3 || !parts[1].empty())
        return std::nullopt;
    Request request;
    request.client = std::move(parts[0]);
    request.frames.assign(std::make_move_iterator(parts.begin() + 2), std::make_move_iterator(parts.end()));
    return request;
}

void ScriptedPeer::reply(const Request& request, const Message& reply) {
    zmq_send(m_socket, request.client.data(), request.client.size(), ZMQ_SNDMORE);
    // For an empty reply the delimiter is the last part; ZMQ_SNDMORE there would leave the message
    // unfinished.
    zmq_send(m_socket, "", 0, reply.empty() ? 0 : ZMQ_SNDMORE);
    for (std::size_t i = 0; i < reply.size(); ++i)
        zmq_send(m_socket, reply[i].data(), reply[i].size(), i + 1 < reply.size() ? ZMQ_SNDMORE : 0);
}

} // namespace TestEditor
