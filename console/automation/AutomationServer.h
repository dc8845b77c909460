#pragma once

#include "Canvas/UI/TestAutomation.h"

#include <cstdint>
#include <memory>
#include <string>

namespace TestAutomation {

class RPCServer;

// The server of a loaded test-automation library, as the toolkit's hooks
// report to it. It owns the library and the library's server object: the
// server is destroyed through its own operation, then the library is
// unloaded.
//
// User-interface thread only.
class AutomationServer : public Listener {
public:
    // The ports tried, in order.
    static constexpr std::uint32_t kFirstPort = 54321;
    static constexpr std::uint32_t kPortCount = 5;

    // Loads the library at the absolute path (only a file this user or root
    // owns, that no one else may write) and starts its server under the
    // name on the first port it can take, registering the request handlers
    // there. Null when the library does not load, speaks a version below 4
    // (after the box "KvTestAutomation Error" says so), or makes no server.
    // A server that took no port is kept, without handlers, after the box
    // "KvTestAutomation Message".
    static std::unique_ptr<AutomationServer> start(const String& serverName, const std::string& libraryPath);

    ~AutomationServer() override;
    AutomationServer(const AutomationServer&) = delete;
    AutomationServer& operator=(const AutomationServer&) = delete;

    // The port the server listens on; 0 when it took none.
    std::uint32_t port() const { return m_port; }

    void poll() override;
    void reportDialog(const String& caption, const String& text) override;
    String logEvent(const String& category, const String& text, std::uint32_t value) override;
    void reportWindowEvent(const String& title, const String& name, const String& event) override;

private:
    AutomationServer(void* library, RPCServer* server);

    void* m_library;
    RPCServer* m_server;
    std::uint32_t m_port = 0;
};

} // namespace TestAutomation
