#pragma once

#include "platform/RunLoop.h"

#include <dbus/dbus.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Platform::Atspi {

// One private D-Bus connection driven by the user-interface thread's run
// loop: its socket is one of the loop's descriptors and its time-outs the
// loop's timers, so it has no thread of its own and costs nothing while the
// bus is quiet. Nothing here waits on the bus: the registration (Hello) and
// every call are sent with a reply callback and a time-out.
//
// Messages are dispatched from the loop, at most a bounded number per turn so
// that a flood from the bus cannot hold the thread; the rest follow in the
// next turns. The handlers given to the connection run there. A connection
// the other end closed reports it once through the disconnect callback,
// after the current dispatch; the owner then destroys it.
//
// Threads: the run loop's thread only.
class DBusLoopConnection {
public:
    using ReplyHandler = std::function<void(DBusMessage* reply)>;
    using MessageHandler = std::function<DBusHandlerResult(DBusMessage* message)>;

    // Opens the address and sends Hello; null when the address cannot be
    // opened (the reason in error).
    static std::unique_ptr<DBusLoopConnection> open(const std::string& address, std::shared_ptr<RunLoop> loop,
                                                    std::function<void()> onDisconnect, std::string& error);
    ~DBusLoopConnection();
    DBusLoopConnection(const DBusLoopConnection&) = delete;
    DBusLoopConnection& operator=(const DBusLoopConnection&) = delete;

    DBusConnection* connection() const { return m_connection; }
    // The unique name the bus gave at Hello; empty until it answered.
    const std::string& uniqueName() const { return m_uniqueName; }

    // Sends the message (the caller keeps its reference); the handler gets
    // the reply, or an error message the bus or libdbus made (time-out,
    // disconnection). False when it could not be queued.
    bool call(DBusMessage* message, int timeoutMs, ReplyHandler onReply);
    bool send(DBusMessage* message);
    // Inside one of its handlers (the connection must not be destroyed
    // then).
    bool isDispatching() const { return m_dispatching > 0; }
    // Handles the messages to the path and every path below it.
    bool registerSubtree(const char* path, MessageHandler handler);
    // Sees every incoming message first (signals of the bus).
    void setFilter(MessageHandler filter);
    // Called once the bus answered Hello (uniqueName() is known from then
    // on); not called when it refused or did not answer in time.
    void setReadyHandler(std::function<void()> onReady) { m_onReady = std::move(onReady); }

    // Messages one turn of the loop dispatches at most.
    static constexpr int kDispatchPerTurn = 64;
    // Bytes of messages read and not yet handled at most: past it the
    // socket is not read until handling frees some, and a flood waits in
    // the bus daemon (whose own limits answer its sender) instead of here.
    static constexpr long kMaxReceivedBytes = 256 * 1024;
    // Bytes queued to the bus at most: past it send() and call() refuse (the
    // bus is not reading; the caller of a dropped answer times out).
    static constexpr long kMaxOutgoingBytes = 256 * 1024;

    // Bytes queued to the bus now.
    long outgoingBytes() const;

private:
    DBusLoopConnection(DBusConnection* connection, std::shared_ptr<RunLoop> loop,
                       std::function<void()> onDisconnect);

    static dbus_bool_t addWatch(DBusWatch* watch, void* data);
    static void removeWatch(DBusWatch* watch, void* data);
    static void toggleWatch(DBusWatch* watch, void* data);
    static dbus_bool_t addTimeout(DBusTimeout* timeout, void* data);
    static void removeTimeout(DBusTimeout* timeout, void* data);
    static void toggleTimeout(DBusTimeout* timeout, void* data);
    static void dispatchStatusChanged(DBusConnection* connection, DBusDispatchStatus status, void* data);
    static DBusHandlerResult filterMessage(DBusConnection* connection, DBusMessage* message, void* data);
    static DBusHandlerResult subtreeMessage(DBusConnection* connection, DBusMessage* message, void* data);

    // The loop's descriptor for the watches of one socket.
    void updateDescriptor(int fd);
    void scheduleDispatch();
    void dispatchSome();

    DBusConnection* m_connection = nullptr;
    std::shared_ptr<RunLoop> m_loop;
    std::function<void()> m_onDisconnect;
    RunLoop::TargetId m_target = 0;
    std::vector<DBusWatch*> m_watches;
    std::map<DBusTimeout*, RunLoop::TimerId> m_timers;
    std::vector<std::unique_ptr<MessageHandler>> m_subtreeHandlers;
    MessageHandler m_filter;
    std::function<void()> m_onReady;
    std::string m_uniqueName;
    bool m_dispatchPosted = false;
    int m_dispatching = 0;
    bool m_disconnectReported = false;
    // Ends with the connection: a reply handler finds it gone.
    std::shared_ptr<DBusLoopConnection*> m_self;
};

} // namespace Platform::Atspi
