#pragma once

#include <json/json.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// A test tool's side of the fake automation library's protocol: one JSON
// object per line over TCP on 127.0.0.1.
class AutomationClient {
public:
    explicit AutomationClient(std::uint16_t port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_fd >= 0 && ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~AutomationClient() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    AutomationClient(const AutomationClient&) = delete;
    AutomationClient& operator=(const AutomationClient&) = delete;

    bool connected() const { return m_fd >= 0; }

    // Sends one request: its name and its fields (texts or bools).
    bool send(const std::string& request, const Json::Value& fields = Json::Value(Json::objectValue)) {
        Json::Value json;
        json["request"] = request;
        json["fields"] = fields;
        Json::StreamWriterBuilder builder;
        builder["indentation"] = "";
        const std::string line = Json::writeString(builder, json) + "\n";
        return m_fd >= 0 &&
               ::send(m_fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size());
    }

    // Whether reply bytes arrive within the time (or the peer closed).
    bool readable(int milliseconds) const {
        pollfd wait{m_fd, POLLIN, 0};
        return m_fd >= 0 && ::poll(&wait, 1, milliseconds) > 0;
    }

    // The next reply; nothing when the connection ends first, or nothing
    // arrives within the bound.
    std::optional<Json::Value> reply(int boundMilliseconds = 60000) {
        while (m_buffer.find('\n') == std::string::npos) {
            if (!readable(boundMilliseconds))
                return std::nullopt;
            char chunk[4096];
            const ssize_t got = ::recv(m_fd, chunk, sizeof chunk, 0);
            if (got <= 0)
                return std::nullopt;
            m_buffer.append(chunk, static_cast<std::size_t>(got));
        }
        const std::size_t end = m_buffer.find('\n');
        std::istringstream line(m_buffer.substr(0, end));
        m_buffer.erase(0, end + 1);
        Json::Value json;
        Json::CharReaderBuilder builder;
        std::string errors;
        if (!Json::parseFromStream(builder, line, &json, &errors))
            return std::nullopt;
        return json;
    }

    // The values of a reply as "name=value" texts, in order.
    static std::vector<std::string> values(const Json::Value& reply) {
        std::vector<std::string> out;
        for (const Json::Value& pair : reply["values"]) {
            const Json::Value& value = pair[1];
            std::string text;
            if (value.isBool())
                text = value.asBool() ? "true" : "false";
            else if (value.isString())
                text = value.asString();
            else if (value.isIntegral())
                text = std::to_string(value.asInt64());
            else
                text = std::to_string(value.asDouble());
            out.push_back(pair[0].asString() + "=" + text);
        }
        return out;
    }

    // The request names the plug-in registered, in order, from the fake's
    // log of calls.
    static std::vector<std::string> registrations(const std::vector<std::string>& logLines) {
        std::vector<std::string> names;
        for (const std::string& line : logLines) {
            if (line.rfind("register ", 0) == 0)
                names.push_back(line.substr(9));
        }
        return names;
    }

private:
    int m_fd = -1;
    std::string m_buffer;
};
