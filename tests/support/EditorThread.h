#pragma once

#include "EditorOptions.h"
#include "EditorServer.h"

#include <atomic>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// The test editor serving on a thread of its own: the audio link's peer over
// a real socket, for the tests and benchmarks that run the sink, the monitor
// element or the whole plug-in against it. Bound when made (the constructor
// throws what the server throws); it answers nothing until serve().
//
// Threads: the editor runs on its own thread between serve() and stop();
// everything here is called from the thread that owns the object. The log is
// read only once the editor has stopped.
class EditorThread {
public:
    explicit EditorThread(const TestEditor::EditorOptions& options)
        : m_server(options, m_log) {}
    ~EditorThread() { stop(); }
    EditorThread(const EditorThread&) = delete;
    EditorThread& operator=(const EditorThread&) = delete;

    // The options of an editor on a free port of the loopback address, with
    // the given arguments after the endpoint. Throws std::invalid_argument
    // with the parser's words when they do not parse.
    static TestEditor::EditorOptions onLoopback(std::vector<std::string> args) {
        args.insert(args.begin(), {"--endpoint", "tcp://127.0.0.1:*"});
        const auto parsed = TestEditor::EditorOptions::parse(args);
        if (!parsed.error.empty())
            throw std::invalid_argument(parsed.error);
        return parsed.options;
    }

    void serve() {
        m_thread = std::thread([this] { m_server.run([this] { return m_stop.load(); }); });
    }

    // Ends the editor's thread, when it runs, closes its socket and answers
    // the editor's log. Called while the sink or element still runs, the
    // connection ends on the editor's side first: ZeroMQ aborts when a client
    // hangs up while the socket closes with a reply half sent.
    std::string stop() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        m_server.close();
        return m_log.str();
    }

    TestEditor::EditorServer& server() { return m_server; }
    const std::string& endpoint() const { return m_server.endpoint(); }

private:
    std::ostringstream m_log;
    TestEditor::EditorServer m_server;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
