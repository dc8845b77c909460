#pragma once

#include <cstdint>

// The interface between the plug-in and a UI test-automation library,
// "libKvTestAutomation.so". The library exports two C functions (below) and
// implements RPCServer; the plug-in implements RPCRequest and RPCReply for
// the requests it answers. Both sides are compiled against this header: the
// order of the virtual operations is the contract, so nothing is inserted,
// removed or reordered. RPCServer.md next to this header says what a library
// must do.
//
// Threads: the plug-in calls every operation on its user-interface thread,
// and the library calls the handlers only from inside poll.
namespace TestAutomation {

// One request as a handler reads it: its fields by name.
class RPCRequest {
public:
    // The field's UTF-8 text, owned by the request; null when it has none.
    virtual const char* getString(const char* field) = 0;
    // The field's value; false when it has none.
    virtual bool getBool(const char* field) = 0;

protected:
    ~RPCRequest() = default;
};

// The answer a handler builds: every value set is kept, in order, also
// several under one name. The texts are copied.
class RPCReply {
public:
    virtual void setBool(bool value, const char* field) = 0;
    virtual void setInt(std::int32_t value, const char* field) = 0;
    virtual void setDouble(double value, const char* field) = 0;
    virtual void setString(const char* value, const char* field) = 0;
    virtual void setError(const char* message) = 0;
    virtual bool hasError() = 0;

protected:
    ~RPCReply() = default;
};

// A request handler: the request first, the reply third; the second and
// fourth arguments are null.
using RPCHandler = void (*)(RPCRequest* request, void* unused1, RPCReply* reply, void* unused2);

// The library's server. Texts are UTF-8; a returned text belongs to the
// server and stays valid until its next call.
class RPCServer {
public:
    // flags 1: the server deletes itself.
    virtual void destroy(std::uint32_t flags) = 0;
    // Listens under the name on 127.0.0.1 at the port; 0 when it does.
    virtual std::int32_t start(const char* serverName, std::uint32_t port) = 0;
    virtual void reserved2() = 0;
    // Runs the handlers of the requests that arrived, and answers them.
    virtual void poll() = 0;
    virtual void reserved4() = 0;
    virtual void registerHandler(const char* requestName, RPCHandler handler) = 0;
    virtual void reserved6() = 0;
    // buttons is the text "Buttons".
    virtual const char* reportDialog(const char* caption, const char* text, const char* buttons) = 0;
    virtual const char* logEvent(const char* category, const char* text, std::uint32_t value) = 0;
    virtual void reserved9() = 0;
    virtual const char* reportWindowEvent(const char* title, const char* name, const char* event) = 0;

protected:
    ~RPCServer() = default;
};

// The library's exports, with C linkage: the interface version it speaks,
// and a new server (null when it cannot make one).
using RPCServerVersionFunction = std::int32_t (*)();
using RPCServerCreateFunction = RPCServer* (*)();
inline constexpr const char* kRPCServerVersionExport = "RPCServer_Version";
inline constexpr const char* kRPCServerCreateExport = "RPCServer_Create";

// The oldest interface version the plug-in accepts.
inline constexpr std::int32_t kRequiredRPCServerVersion = 4;

} // namespace TestAutomation
