/*
 * Drives a private libdbus connection from the application's run loop, without a thread or a
 * blocking read. libdbus announces its sockets and time-outs through static callbacks, which turn
 * them into loop descriptors and timers; when one fires, libdbus does its work and a dispatch is
 * posted to the loop target. dispatchSome then hands queued messages to the filter, the subtree
 * handlers and the reply handlers. The shared cell m_self holds the object's address until
 * destruction, so that a late reply, or a dispatch whose handler destroyed the object, can tell
 * that it has gone.
 */
#include "platform/linux/atspi/DBusLoopConnection.h"

#include <algorithm>
#include <utility>

namespace Platform::Atspi {

namespace {

std::uint32_t loopEventsOf(unsigned int flags) {
    std::uint32_t events = 0;
    if (flags & DBUS_WATCH_READABLE)
        events |= RunLoop::Readable;
    if (flags & DBUS_WATCH_WRITABLE)
        events |= RunLoop::Writable;
    return events;
}

// Error and HangUp appear only in this direction: they are conditions the loop reports, not events
// a watch asks for.
unsigned int watchFlagsOf(std::uint32_t events) {
    unsigned int flags = 0;
    if (events & RunLoop::Readable)
        flags |= DBUS_WATCH_READABLE;
    if (events & RunLoop::Writable)
        flags |= DBUS_WATCH_WRITABLE;
    if (events & RunLoop::Error)
        flags |= DBUS_WATCH_ERROR;
    if (events & RunLoop::HangUp)
        flags |= DBUS_WATCH_HANGUP;
    return flags;
}

// Travels with a pending call as its user data. The weak pointer lets the reply outlive the
// connection object without reaching into it.
struct PendingReply {
    std::weak_ptr<DBusLoopConnection*> connection;
    DBusLoopConnection::ReplyHandler handler;
};

// The handler only borrows the message, which is released below; one that keeps it must take its
// own reference. Exceptions stop here because they must not unwind through libdbus's C frames. A
// call that timed out also arrives here, with an error message made by libdbus.
void pendingCallDone(DBusPendingCall* pending, void* data) {
    auto* reply = static_cast<PendingReply*>(data);
    DBusMessage* message = dbus_pending_call_steal_reply(pending);
    // A reply that arrives while its connection is torn down has nobody to
    // go to.
    const auto connection = reply->connection.lock();
    if (connection && *connection && reply->handler) {
        try {
            reply->handler(message);
        } catch (...) {
        }
    }
    if (message)
        dbus_message_unref(message);
}

void freePendingReply(void* data) {
    delete static_cast<PendingReply*>(data);
}

} // namespace

// Returns before the bus has answered: Hello is only queued here, and m_onReady runs from its
// reply. On failure the result is null and error says why; once result exists, its destructor
// closes the connection.
std::unique_ptr<DBusLoopConnection> DBusLoopConnection::open(const std::string& address,
                                                             std::shared_ptr<RunLoop> loop,
                                                             std::function<void()> onDisconnect,
                                                             std::string& error) {
    if (!loop) {
        error = "no run loop";
        return nullptr;
    }
    DBusError dbusError;
    dbus_error_init(&dbusError);
    // Connects the socket (a local one: no wait worth the name) and leaves
    // the authentication to the loop, which runs it as the socket allows.
    DBusConnection* connection = dbus_connection_open_private(address.c_str(), &dbusError);
    if (!connection) {
        error = dbusError.message ? dbusError.message : "cannot connect";
        dbus_error_free(&dbusError);
        return nullptr;
    }
    // Losing a bus must not end the process.
    dbus_connection_set_exit_on_disconnect(connection, FALSE);
    // Past this many bytes of received messages still held, libdbus stops reading the socket until
    // some are released.
    dbus_connection_set_max_received_size(connection, kMaxReceivedBytes);
    std::unique_ptr<DBusLoopConnection> result(
        new DBusLoopConnection(connection, std::move(loop), std::move(onDisconnect)));
    // libdbus calls addWatch at once for the watches it already has, so the object must be fully
    // built by now. It keeps the raw pointer, so the object must stay at this address.
    if (!dbus_connection_set_watch_functions(connection, &addWatch, &removeWatch, &toggleWatch, result.get(),
                                             nullptr) ||
        !dbus_connection_set_timeout_functions(connection, &addTimeout, &removeTimeout, &toggleTimeout,
                                               result.get(), nullptr) ||
        !dbus_connection_add_filter(connection, &filterMessage, result.get(), nullptr)) {
        error = "out of memory";
        return nullptr;
    }
    dbus_connection_set_dispatch_status_function(connection, &dispatchStatusChanged, result.get(), nullptr);

    // A bus requires Hello as the first message, and a connection opened by address does not send
    // it by itself. Sending it through call() avoids the blocking wait of dbus_bus_register.
    DBusMessage* hello =
        dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello");
    if (!hello) {
        error = "out of memory";
        return nullptr;
    }
    DBusLoopConnection* self = result.get();
    // The raw self is good inside the handler, since pendingCallDone checks m_self before running
    // it. An error or time-out reply leaves the name unset and does not run m_onReady.
    const bool sent = result->call(hello, 2000, [self](DBusMessage* reply) {
        const char* name = nullptr;
        if (reply && dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN &&
            dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID) && name) {
            self->m_uniqueName = name;
            dbus_bus_set_unique_name(self->m_connection, name);
            if (self->m_onReady) {
                // The copy keeps the callable alive should it replace m_onReady or end this
                // object.
                const std::function<void()> ready = self->m_onReady;
                ready();
            }
        }
    });
    dbus_message_unref(hello);
    if (!sent) {
        error = "cannot send Hello";
        return nullptr;
    }
    return result;
}

DBusLoopConnection::DBusLoopConnection(DBusConnection* connection, std::shared_ptr<RunLoop> loop,
                                       std::function<void()> onDisconnect)
    : m_connection(connection)
    , m_loop(std::move(loop))
    , m_onDisconnect(std::move(onDisconnect))
    , m_self(std::make_shared<DBusLoopConnection*>(this)) {
    // The flag is cleared before dispatching, so that scheduleDispatch can post the next turn from
    // within this one.
    m_target = m_loop->addTarget([this](std::uint32_t, std::uintptr_t, std::intptr_t) {
        m_dispatchPosted = false;
        dispatchSome();
    });
}

DBusLoopConnection::~DBusLoopConnection() {
    *m_self = nullptr;
    // Closing changes the dispatch status, so this callback goes first; otherwise it would post
    // work for an object being destroyed.
    dbus_connection_set_dispatch_status_function(m_connection, nullptr, nullptr, nullptr);
    dbus_connection_remove_filter(m_connection, &filterMessage, this);
    // libdbus requires a private connection to be closed before its last reference is dropped.
    dbus_connection_close(m_connection);
    // Removing the functions removes every watch and time-out through them.
    dbus_connection_set_watch_functions(m_connection, nullptr, nullptr, nullptr, nullptr, nullptr);
    dbus_connection_set_timeout_functions(m_connection, nullptr, nullptr, nullptr, nullptr, nullptr);
    for (const DBusWatch* watch : m_watches)
        m_loop->removeDescriptor(dbus_watch_get_unix_fd(const_cast<DBusWatch*>(watch)));
    for (const auto& [timeout, timer] : m_timers)
        m_loop->removeTimer(timer);
    m_loop->removeTarget(m_target);
    dbus_connection_unref(m_connection);
}

long DBusLoopConnection::outgoingBytes() const {
    return dbus_connection_get_outgoing_size(m_connection);
}

// False means the handler will not run. The size is checked before queueing, so one message may
// carry the queue past the limit. The caller keeps its own reference to the message.
bool DBusLoopConnection::call(DBusMessage* message, int timeoutMs, ReplyHandler onReply) {
    if (outgoingBytes() > kMaxOutgoingBytes)
        return false;
    DBusPendingCall* pending = nullptr;
    // On a disconnected connection libdbus reports success but leaves pending null, hence both
    // tests.
    if (!dbus_connection_send_with_reply(m_connection, message, &pending, timeoutMs) || !pending)
        return false;
    auto* reply = new PendingReply{m_self, std::move(onReply)};
    // From success on, libdbus owns reply and frees it through freePendingReply; on failure it is
    // still ours to delete.
    if (!dbus_pending_call_set_notify(pending, &pendingCallDone, reply, &freePendingReply)) {
        delete reply;
        dbus_pending_call_cancel(pending);
        dbus_pending_call_unref(pending);
        return false;
    }
    // The connection holds its own reference until the call completes.
    dbus_pending_call_unref(pending);
    return true;
}

bool DBusLoopConnection::send(DBusMessage* message) {
    if (outgoingBytes() > kMaxOutgoingBytes)
        return false;
    return dbus_connection_send(m_connection, message, nullptr);
}

bool DBusLoopConnection::registerSubtree(const char* path, MessageHandler handler) {
    // libdbus keeps the handler's raw address, so each one gets its own allocation, which stays
    // put when the vector grows.
    auto owned = std::make_unique<MessageHandler>(std::move(handler));
    static const DBusObjectPathVTable vtable{nullptr, &subtreeMessage, nullptr, nullptr, nullptr, nullptr};
    if (!dbus_connection_register_fallback(m_connection, path, &vtable, owned.get()))
        return false;
    m_subtreeHandlers.push_back(std::move(owned));
    return true;
}

void DBusLoopConnection::setFilter(MessageHandler filter) {
    m_filter = std::move(filter);
}

dbus_bool_t DBusLoopConnection::addWatch(DBusWatch* watch, void* data) {
    auto* self = static_cast<DBusLoopConnection*>(data);
    self->m_watches.push_back(watch);
    try {
        self->updateDescriptor(dbus_watch_get_unix_fd(watch));
    } catch (...) {
        // FALSE tells libdbus the watch was not taken, so it must not stay in the list either.
        std::erase(self->m_watches, watch);
        return FALSE;
    }
    return TRUE;
}

void DBusLoopConnection::removeWatch(DBusWatch* watch, void* data) {
    auto* self = static_cast<DBusLoopConnection*>(data);
    // Erased first, so that the recount leaves this watch out; another watch on the same socket
    // keeps the descriptor registered.
    std::erase(self->m_watches, watch);
    try {
        self->updateDescriptor(dbus_watch_get_unix_fd(watch));
    } catch (...) {
    }
}

void DBusLoopConnection::toggleWatch(DBusWatch* watch, void* data) {
    try {
        static_cast<DBusLoopConnection*>(data)->updateDescriptor(dbus_watch_get_unix_fd(watch));
    } catch (...) {
    }
}

// Recomputes what the loop waits for on one socket. With a reading and a writing watch both
// enabled it is Readable | Writable; when libdbus disables the writing one it falls to Readable,
// and with neither enabled the descriptor is removed.
void DBusLoopConnection::updateDescriptor(int fd) {
    if (fd < 0)
        return;
    // libdbus may keep a reading and a writing watch on one socket; the loop
    // takes one callback per descriptor, for what any of them waits for.
    std::uint32_t events = 0;
    for (DBusWatch* watch : m_watches) {
        if (dbus_watch_get_unix_fd(watch) == fd && dbus_watch_get_enabled(watch))
            events |= loopEventsOf(dbus_watch_get_flags(watch));
    }
    if (events == 0) {
        m_loop->removeDescriptor(fd);
        return;
    }
    m_loop->addDescriptor(fd, events, [this, fd](std::uint32_t ready) {
        const unsigned int flags = watchFlagsOf(ready);
        // Handling a watch may add or remove watches: a copy is walked.
        const std::vector<DBusWatch*> watches = m_watches;
        for (DBusWatch* watch : watches) {
            // An earlier watch's handling may have freed this one, so it is looked up by address
            // before anything is read from it.
            if (std::find(m_watches.begin(), m_watches.end(), watch) == m_watches.end())
                continue;
            if (dbus_watch_get_unix_fd(watch) != fd || !dbus_watch_get_enabled(watch))
                continue;
            // Each watch gets only its own events plus errors and hang-ups. If the loop reports
            // Readable | HangUp, a reading watch is handed both flags and a writing watch only the
            // hang-up.
            const unsigned int wanted = dbus_watch_get_flags(watch) | DBUS_WATCH_ERROR | DBUS_WATCH_HANGUP;
            if (flags & wanted)
                dbus_watch_handle(watch, flags & wanted);
        }
        // Handling a watch only moves bytes and queues messages; delivering them is left to a
        // later turn.
        scheduleDispatch();
    });
}

dbus_bool_t DBusLoopConnection::addTimeout(DBusTimeout* timeout, void* data) {
    toggleTimeout(timeout, data);
    return TRUE;
}

void DBusLoopConnection::removeTimeout(DBusTimeout* timeout, void* data) {
    auto* self = static_cast<DBusLoopConnection*>(data);
    const auto it = self->m_timers.find(timeout);
    if (it == self->m_timers.end())
        return;
    self->m_loop->removeTimer(it->second);
    self->m_timers.erase(it);
}

// Also serves as the add. The old timer is dropped first because libdbus toggles a time-out when
// its interval changes as well as when it is enabled or disabled. An interval of 0 becomes 1 ms.
void DBusLoopConnection::toggleTimeout(DBusTimeout* timeout, void* data) {
    auto* self = static_cast<DBusLoopConnection*>(data);
    removeTimeout(timeout, data);
    if (!dbus_timeout_get_enabled(timeout))
        return;
    const int interval = std::max(dbus_timeout_get_interval(timeout), 1);
    try {
        self->m_timers[timeout] =
            self->m_loop->addTimer(static_cast<std::uint32_t>(interval), [self, timeout] {
                dbus_timeout_handle(timeout);
                // An expired call leaves its error reply in the queue, which needs a dispatch to
                // reach the handler.
                self->scheduleDispatch();
            });
    } catch (...) {
    }
}

void DBusLoopConnection::dispatchStatusChanged(DBusConnection*, DBusDispatchStatus status, void* data) {
    // Called from inside libdbus: the dispatch itself runs from the loop.
    if (status == DBUS_DISPATCH_DATA_REMAINS)
        static_cast<DBusLoopConnection*>(data)->scheduleDispatch();
}

// Keeps at most one dispatch posted at a time. If the loop refuses the post the flag stays false,
// so the next event tries again.
void DBusLoopConnection::scheduleDispatch() {
    if (m_dispatchPosted || dbus_connection_get_dispatch_status(m_connection) != DBUS_DISPATCH_DATA_REMAINS)
        return;
    m_dispatchPosted = m_loop->post(m_target, 0);
}

void DBusLoopConnection::dispatchSome() {
    // A handler may end the connection's owner, and with it this object.
    std::weak_ptr<DBusLoopConnection*> alive = m_self;
    // Bounded per turn, so that a busy bus cannot hold up the rest of the loop; scheduleDispatch
    // below posts another turn for what is left.
    for (int i = 0; i < kDispatchPerTurn; ++i) {
        ++m_dispatching;
        const DBusDispatchStatus status = dbus_connection_dispatch(m_connection);
        // m_self is read through the local weak pointer because after the dispatch even reading a
        // member may touch a destroyed object.
        const auto self = alive.lock();
        if (!self || !*self)
            return;
        --m_dispatching;
        if (status != DBUS_DISPATCH_DATA_REMAINS)
            break;
    }
    scheduleDispatch();
    if (!dbus_connection_get_is_connected(m_connection) && !m_disconnectReported) {
        // Set before the callback, so that the loss is reported once however many turns follow.
        m_disconnectReported = true;
        if (m_onDisconnect) {
            // The owner destroys this connection in the callback's course:
            // nothing of it is touched after.
            const std::function<void()> report = m_onDisconnect;
            report();
        }
    }
}

// Sees each message before the subtree handlers do; NOT_YET_HANDLED passes it on to them.
DBusHandlerResult DBusLoopConnection::filterMessage(DBusConnection*, DBusMessage* message, void* data) {
    auto* self = static_cast<DBusLoopConnection*>(data);
    if (!self->m_filter)
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    try {
        return self->m_filter(message);
    } catch (...) {
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }
}

DBusHandlerResult DBusLoopConnection::subtreeMessage(DBusConnection*, DBusMessage* message, void* data) {
    // Here data is the handler stored by registerSubtree, not the connection as in the other
    // callbacks.
    auto* handler = static_cast<MessageHandler*>(data);
    try {
        return (*handler)(message);
    } catch (...) {
        // libdbus answers the caller with an error.
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }
}

} // namespace Platform::Atspi
