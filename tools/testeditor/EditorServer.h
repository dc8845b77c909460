#pragma once

#include "EditorOptions.h"
#include "EditorProtocol.h"
#include "TestSignal.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace TestEditor {

// The test editor's server: a ZeroMQ REP socket on a context of its own,
// answering each request as the options say and writing one line per
// request to the log stream.
//
// Threads: made on one thread and then used by one thread at a time (tests
// make it on theirs and run it on another); the log stream belongs to
// whichever thread serves.
class EditorServer {
public:
    // Loads the WAV file and binds. Throws std::runtime_error with a message
    // fit for the user ("cannot bind tcp://...: Address already in use").
    EditorServer(const EditorOptions& options, std::ostream& log);
    ~EditorServer();
    EditorServer(const EditorServer&) = delete;
    EditorServer& operator=(const EditorServer&) = delete;

    // Where it listens: the endpoint as bound, with the port filled in when
    // the options asked for any free one ("tcp://127.0.0.1:*").
    const std::string& endpoint() const { return m_endpoint; }

    // Waits up to timeoutMilliseconds for a request and answers it (or not,
    // when silent or stalled). Returns whether a request came.
    bool serveOne(int timeoutMilliseconds);

    // Serves until stopRequested answers true; asks at least every 100 ms.
    void run(const std::function<bool()>& stopRequested);

    // Closes the socket and ends ZeroMQ, dropping the clients' connections;
    // serves nothing afterwards. Called while the clients still read, it
    // spares them ZeroMQ's abort when a client's connection drops while the
    // socket closes with a reply half sent. The destructor closes too.
    void close() noexcept;

    // Requests received so far; any thread may ask while another serves.
    std::uint64_t requestCount() const { return m_requests.load(); }

private:
    static std::string describe(const Message& request);
    Message answer(const Message& request, std::string& note);
    Message answerConnect(const Message& request, std::string& note);
    Message answerAudio(const Message& request, std::string& note);
    Message audioReply(std::uint64_t blocks);
    Message goodGroup();
    bool receive(Message& message);
    void send(const Message& message);

    EditorOptions m_options;
    std::ostream& m_log;
    TestSignal m_signal;
    void* m_context = nullptr;
    void* m_socket = nullptr;
    std::string m_endpoint;
    std::atomic<std::uint64_t> m_requests{0};
    std::uint64_t m_answered = 0;
    bool m_stalled = false;
    std::optional<float> m_clientRate;
};

} // namespace TestEditor
