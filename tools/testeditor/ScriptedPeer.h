#pragma once

#include "EditorProtocol.h"

#include <optional>
#include <string>

namespace TestEditor {

// The editor's end of the audio link under a test's control: a ROUTER
// socket (which the protocol allows in place of REP) that hands over each
// request with the identity of the client socket it came from, and sends
// whatever reply the test builds, well-formed or not, to whichever socket
// the test names. A new identity means the client opened a new socket.
//
// Threads: one thread at a time. The context is the caller's and must
// outlive the peer; on the client's own context an "inproc://" endpoint
// makes every send arrive before the call returns, so a test never waits.
class ScriptedPeer {
public:
    struct Request {
        std::string client;
        Message frames;
    };

    // Binds; throws std::runtime_error when it cannot.
    ScriptedPeer(void* context, const std::string& endpoint);
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    // The bound endpoint (with the port filled in for "tcp://127.0.0.1:*").
    const std::string& endpoint() const { return m_endpoint; }

    // The next request, waiting at most timeoutMilliseconds (0: only one
    // already there).
    std::optional<Request> receive(int timeoutMilliseconds);

    // The bound ROUTER socket, for a test that sends frames of its own
    // making (zero-copy, say) or watches the socket's events.
    void* socket() const { return m_socket; }

    // Sends reply to the socket the request came from. A reply to a socket
    // that has since been closed is dropped, as it would be by the editor.
    void reply(const Request& request, const Message& reply);

private:
    void* m_socket = nullptr;
    std::string m_endpoint;
};

} // namespace TestEditor
