#pragma once

#include "kvbase/util/noncopyable.h"

namespace Corvel::DriverBridge::ZMQ {

// One ZeroMQ context: the library's I/O thread that carries the traffic of
// every socket made on it. Sinks hold it by shared pointer; the last holder's
// release terminates it, which waits until every socket on it is closed (the
// audio link's sockets linger 0, so that wait is short).
//
// Threads: made and destroyed on any thread but the audio thread (making one
// starts a thread). handle() may be called from any thread; ZeroMQ allows
// sockets of one context to be used from different threads, one at a time
// per socket.
class ZMQContext : noncopyable {
public:
    // Throws ZMQError when the library cannot make a context.
    ZMQContext();
    ~ZMQContext();

    void* handle() const noexcept { return m_handle; }

private:
    void* m_handle;
};

} // namespace Corvel::DriverBridge::ZMQ
