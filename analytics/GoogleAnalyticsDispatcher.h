#pragma once

#include "analytics/AnalyticsDispatcher.h"

#include "kvbase/network/Http.h"
#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Analytics {

// Turns an event into a hit of the collection service's measurement protocol
// (version 1) and posts it, form-encoded, to the collection endpoint without
// waiting for the answer. Requests run on the helper threads of a pool of
// Network::Http clients that only grows: a client carries one request at a
// time, and the first idle one is reused.
//
// The endpoint is a setting. It must be an https URL (the HTTP layer verifies
// the server's certificate); plain http is accepted only for the loopback
// host, where nothing leaves the machine. Without a usable endpoint nothing
// is sent.
//
// Threads: send and setSettings may be called from any thread; a mutex keeps
// the settings and the pool whole and makes each client's calls one at a
// time, as Network::Http requires. Neither send nor the destructor waits on
// the network: the destructor lets go of the clients, and a request still
// running is cancelled and ends on its own helper thread, which releases
// what it holds when it ends.
class GoogleAnalyticsDispatcher : public AnalyticsDispatcher {
public:
    static constexpr std::int32_t requestTimeoutMilliseconds = 5000;
    static constexpr int protocolVersion = 1;
    static constexpr unsigned int firstSentDimension = 2;
    static constexpr unsigned int lastSentDimension = 20;

    struct Settings {
        String trackingId;
        String clientId;
        String userId;
        String appName;
        String appVersion;
        // The full URL of the collection endpoint, for example
        // "https://collector.example/collect".
        String collectionEndpoint;
    };

    // Makes a new pool client; tests give clients of their own.
    using ClientFactory = std::function<std::shared_ptr<Network::Http>()>;

    GoogleAnalyticsDispatcher();
    explicit GoogleAnalyticsDispatcher(ClientFactory makeClient);
    ~GoogleAnalyticsDispatcher() override;

    GoogleAnalyticsDispatcher(const GoogleAnalyticsDispatcher&) = delete;
    GoogleAnalyticsDispatcher& operator=(const GoogleAnalyticsDispatcher&) = delete;

    void setSettings(const Settings& settings);

    // Builds the hit and starts its request. False when the event is not
    // valid, a setting is empty, the endpoint is not usable, or the request
    // could not be started; the hit is lost then.
    bool send(const Event& event) override;

    // The form body of the hit for event under settings; absent when the
    // event cannot be sent (invalid, or of an unknown hit type).
    static checked_value<String> hitBody(const Event& event, const Settings& settings);

    // https with a host, or http to 127.0.0.0/8, localhost or [::1]; no
    // user information, blanks or control characters anywhere.
    static bool isUsableEndpoint(const String& url);

    // The size of the pool.
    std::size_t clientCount() const;

private:
    std::shared_ptr<Network::Http> acquireClient();

    const ClientFactory m_makeClient;
    mutable std::mutex m_mutex;
    Settings m_settings;
    std::vector<std::shared_ptr<Network::Http>> m_clients;
};

} // namespace Analytics
