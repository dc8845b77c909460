// A stand-in for the UI test-automation library, built as
// libKvTestAutomation.so for the tests. It speaks the plug-in's interface
// (console/automation/RPCServer.h) and, to its client, one JSON object per
// line over TCP on 127.0.0.1:
//   request: {"request": "getWidgetInfo", "fields": {"widget": "HostAppText"}}
//   reply:   {"values": [["hierarchy", "..."], ["x", 3], ...], "error": "..."}
// ("error" only when the handler set one; an unknown request answers the
// error "unknown request"). Like any such library it listens on the
// loopback address only and closes connections from other users.
//
// What it is told, through the environment:
//   KV_FAKE_AUTOMATION_LOG       file to which every call is appended, one line each
//   KV_FAKE_AUTOMATION_VERSION   the version it reports (default 4)
//   KV_FAKE_AUTOMATION_REFUSE    ports it refuses, comma-separated
//   KV_FAKE_AUTOMATION_READY_FD  descriptor to which it writes the port, and
//                                a line feed, once it listens

#include "console/automation/RPCServer.h"

#include <json/json.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using namespace TestAutomation;

// An unset variable and an empty one look the same to callers.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Keeps one call on one log line: a line feed in the text is written as a backslash and an 'n'.
// Null is logged as empty text.
std::string escaped(const char* text) {
    std::string out;
    for (const char* c = text ? text : ""; *c; ++c) {
        if (*c == '\n')
            out += "\\n";
        else if (*c == '\r')
            out += "\\r";
        else
            out += *c;
    }
    return out;
}

// Opens the file in append mode and closes it again for each line, so the line is handed to the
// system before the call returns and a test can read it at once. Without a log path nothing is
// recorded.
void logLine(const std::string& line) {
    const std::string path = environment("KV_FAKE_AUTOMATION_LOG");
    if (path.empty())
        return;
    std::ofstream(path, std::ios::app) << line << '\n';
}

// The owner of the TCP socket whose local end is (address, port) and whose
// remote end is (peerAddress, peerPort), from the kernel's socket table.
bool socketOwner(const sockaddr_in& local, const sockaddr_in& remote, uid_t& owner) {
    char localText[16];
    char remoteText[16];
    std::snprintf(localText, sizeof localText, "%08X:%04X", local.sin_addr.s_addr, ntohs(local.sin_port));
    std::snprintf(remoteText, sizeof remoteText, "%08X:%04X", remote.sin_addr.s_addr, ntohs(remote.sin_port));
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line); // the heading
    while (std::getline(table, line)) {
        // The user id is the eighth column; the seven before it are read to get there, and a row
        // that does not parse is skipped.
        std::istringstream fields(line);
        std::string slot, localAddress, remoteAddress, state, queues, timer, retransmits;
        unsigned long uid = 0;
        if (!(fields >> slot >> localAddress >> remoteAddress >> state >> queues >> timer >> retransmits >>
              uid))
            continue;
        if (localAddress == localText && remoteAddress == remoteText) {
            owner = static_cast<uid_t>(uid);
            return true;
        }
    }
    // No matching row leaves owner untouched, and the caller then refuses the peer.
    return false;
}

class FakeRequest : public RPCRequest {
public:
    explicit FakeRequest(Json::Value fields)
        : m_fields(std::move(fields)) {}
    const char* getString(const char* field) override {
        // Looking up an absent field yields a JSON null, which is not a string, so the handler
        // gets a null pointer, as it does for a field of another type.
        const Json::Value& value = m_fields[field];
        if (!value.isString())
            return nullptr;
        m_texts.push_back(value.asString());
        return m_texts.back().c_str();
    }
    // Only a JSON true counts; a missing field, a number or the text "true" gives false.
    bool getBool(const char* field) override {
        const Json::Value& value = m_fields[field];
        return value.isBool() && value.asBool();
    }

private:
    Json::Value m_fields;
    std::vector<std::string> m_texts;
};

// Collects a handler's answers in one JSON object, which line() turns into the text sent to the
// client.
class FakeReply : public RPCReply {
public:
    void setBool(bool value, const char* field) override { add(field, Json::Value(value)); }
    void setInt(std::int32_t value, const char* field) override { add(field, Json::Value(value)); }
    void setDouble(double value, const char* field) override { add(field, Json::Value(value)); }
    void setString(const char* value, const char* field) override {
        add(field, Json::Value(value ? value : ""));
    }
    void setError(const char* message) override {
        // The first error wins; later ones are dropped.
        if (!m_json.isMember("error"))
            m_json["error"] = message ? message : "";
    }
    bool hasError() override { return m_json.isMember("error"); }

    std::string line() {
        // A reply without values still carries an empty array, so the client finds the key each
        // time.
        if (!m_json.isMember("values"))
            m_json["values"] = Json::Value(Json::arrayValue);
        Json::StreamWriterBuilder builder;
        // An empty indentation makes the writer put everything on one line, which the line-based
        // protocol depends on.
        builder["indentation"] = "";
        return Json::writeString(builder, m_json) + "\n";
    }

private:
    // Values are stored as [field, value] pairs in an array, which keeps the order of the calls
    // and repeated names. setInt(3, "x") adds ["x", 3].
    void add(const char* field, Json::Value value) {
        Json::Value pair(Json::arrayValue);
        pair.append(field ? field : "");
        pair.append(std::move(value));
        m_json["values"].append(std::move(pair));
    }
    Json::Value m_json{Json::objectValue};
};

class FakeServer final : public RPCServer {
public:
    // Frees the object only when the lowest flag bit is set; otherwise the call is just logged and
    // the server keeps running. The destructor is private, so outside code must come this way.
    void destroy(std::uint32_t flags) override {
        logLine("destroy");
        if (flags & 1)
            delete this;
    }

    // Returns 0 when listening and 1 when not. The log line is written before the ready message,
    // so whoever waits for the port can already find it in the log.
    std::int32_t start(const char* serverName, std::uint32_t port) override {
        const std::int32_t result = listenOn(port);
        logLine("start " + std::string(serverName ? serverName : "") + " " + std::to_string(port) + " " +
                std::to_string(result));
        if (result == 0) {
            const std::string ready = environment("KV_FAKE_AUTOMATION_READY_FD");
            if (!ready.empty()) {
                const std::string text = std::to_string(port) + "\n";
                // The descriptor is closed after the one message, so its reader sees the end of
                // the stream. A second start fails while a listener exists, so it is not used
                // twice.
                const int fd = std::atoi(ready.c_str());
                (void)!::write(fd, text.data(), text.size());
                ::close(fd);
            }
        }
        return result;
    }

    void reserved2() override {}
    void reserved4() override {}
    void reserved6() override {}
    void reserved9() override {}

    // Does all network work on the caller's thread, handlers included, so nothing is answered
    // unless this is called repeatedly. Accepting comes first, which lets a new peer's request be
    // served in the same call.
    void poll() override {
        acceptPeers();
        for (auto it = m_connections.begin(); it != m_connections.end();) {
            if (serve(it->first, it->second)) {
                ++it;
            } else {
                ::close(it->first);
                // erase returns the next entry; advancing the erased iterator would be invalid.
                it = m_connections.erase(it);
            }
        }
    }

    // Logs the call even when a null name or handler keeps it from being stored. Registering a
    // name again replaces its handler.
    void registerHandler(const char* requestName, RPCHandler handler) override {
        logLine("register " + std::string(requestName ? requestName : ""));
        if (requestName && handler)
            m_handlers[requestName] = handler;
    }

    const char* reportDialog(const char* caption, const char* text, const char* buttons) override {
        logLine("dialog " + escaped(caption) + "|" + escaped(text) + "|" + escaped(buttons));
        return "";
    }

    const char* logEvent(const char* category, const char* text, std::uint32_t value) override {
        logLine("event " + escaped(category) + "|" + escaped(text) + "|" + std::to_string(value));
        // Echoes the text from a member, so the returned pointer holds until the next logEvent
        // call or the server's end.
        m_answer = text ? text : "";
        return m_answer.c_str();
    }

    const char* reportWindowEvent(const char* title, const char* name, const char* event) override {
        logLine("window " + escaped(title) + "|" + escaped(name) + "|" + escaped(event));
        return "";
    }

private:
    ~FakeServer() {
        for (const auto& connection : m_connections)
            ::close(connection.first);
        if (m_listener >= 0)
            ::close(m_listener);
    }

    // Opens the one listening socket, or returns 1 without keeping anything. The refusal list
    // comes first, so a listed port fails before a socket is made: with "4000,4001" both fail, and
    // empty items are skipped.
    std::int32_t listenOn(std::uint32_t port) {
        std::istringstream refused(environment("KV_FAKE_AUTOMATION_REFUSE"));
        for (std::string item; std::getline(refused, item, ',');) {
            if (!item.empty() && std::stoul(item) == port)
                return 1;
        }
        // A larger port would be cut to 16 bits by the cast below, turning 65536 into 0.
        if (m_listener >= 0 || port > 65535)
            return 1;
        // Non-blocking, so that poll returns when no peer is waiting.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return 1;
        // Allows a port to be bound again while connections of an earlier run are still in
        // TIME_WAIT.
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0) {
            ::close(fd);
            return 1;
        }
        // Set only once listening has succeeded, so a failed start can be tried again.
        m_listener = fd;
        return 0;
    }

    void acceptPeers() {
        if (m_listener < 0)
            return;
        // Empties the queue of waiting peers; accept4 fails when none is left, which ends the
        // loop.
        for (;;) {
            sockaddr_in remote{};
            socklen_t length = sizeof remote;
            const int fd = ::accept4(m_listener, reinterpret_cast<sockaddr*>(&remote), &length,
                                     SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0)
                return;
            sockaddr_in local{};
            socklen_t localLength = sizeof local;
            uid_t owner = 0;
            // The peer's socket has our end as its remote end.
            if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
                !socketOwner(remote, local, owner) || owner != ::geteuid()) {
                logLine("refused a peer");
                ::close(fd);
                // One refused peer does not keep those behind it from being accepted.
                continue;
            }
            m_connections.emplace(fd, std::string());
        }
    }

    // False when the connection is to be closed.
    bool serve(int fd, std::string& buffer) {
        char chunk[4096];
        // Reads until the socket has no more to give, then answers the complete lines.
        for (;;) {
            const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
            if (got > 0) {
                buffer.append(chunk, static_cast<std::size_t>(got));
                continue;
            }
            // The peer has closed its end, and lines still buffered go unanswered; a client has to
            // keep its side open until the reply arrives.
            if (got == 0)
                return false;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            if (errno != EINTR)
                return false;
        }
        // Bytes after the last line feed stay in the buffer for a later poll. With one and a half
        // requests received, the first is answered now and the rest once its line feed comes.
        for (std::size_t end; (end = buffer.find('\n')) != std::string::npos;) {
            const std::string line = buffer.substr(0, end);
            buffer.erase(0, end + 1);
            if (!sendAll(fd, answer(line)))
                return false;
        }
        return true;
    }

    // Turns one request line into one reply line. Failures to parse or to find a handler become
    // error replies, so the connection stays open.
    std::string answer(const std::string& line) {
        Json::Value request;
        Json::CharReaderBuilder builder;
        std::string errors;
        std::istringstream in(line);
        FakeReply reply;
        // Text that is valid JSON but not an object is refused too, since the lookups by name
        // below need an object.
        if (!Json::parseFromStream(builder, in, &request, &errors) || !request.isObject()) {
            reply.setError("malformed request");
            return reply.line();
        }
        const std::string name = request["request"].asString();
        logLine("request " + name);
        const auto handler = m_handlers.find(name);
        if (handler == m_handlers.end()) {
            reply.setError("unknown request");
            return reply.line();
        }
        FakeRequest fields(request["fields"]);
        // The request and reply are locals, so a handler may use them only during the call.
        handler->second(&fields, nullptr, &reply, nullptr);
        return reply.line();
    }

    static bool sendAll(int fd, const std::string& text) {
        std::size_t sent = 0;
        while (sent < text.size()) {
            // MSG_NOSIGNAL makes a vanished client show up as an error here instead of a SIGPIPE
            // that would end the process.
            const ssize_t done = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (done > 0) {
                sent += static_cast<std::size_t>(done);
                continue;
            }
            if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
                // A small reply to a client that reads it: wait for room.
                pollfd room{fd, POLLOUT, 0};
                ::poll(&room, 1, -1);
                continue;
            }
            // Any other failure travels back through serve, and poll closes the connection.
            return false;
        }
        return true;
    }

    // -1 while not listening.
    int m_listener = -1;
    // Maps each connection's descriptor to the bytes received but not yet answered.
    std::map<int, std::string> m_connections;
    std::map<std::string, RPCHandler> m_handlers;
    std::string m_answer;
};

} // namespace

// An unset or empty variable gives 4; text that is not a number gives 0.
extern "C" __attribute__((visibility("default"))) std::int32_t RPCServer_Version() {
    logLine("version");
    const std::string version = environment("KV_FAKE_AUTOMATION_VERSION");
    return version.empty() ? 4 : std::atoi(version.c_str());
}

// The caller owns the server and releases it through destroy with the lowest flag bit set.
extern "C" __attribute__((visibility("default"))) TestAutomation::RPCServer* RPCServer_Create() {
    logLine("create");
    return new FakeServer;
}
