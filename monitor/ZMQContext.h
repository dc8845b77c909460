#pragma once

#include "kvbase/util/noncopyable.h"

#include <atomic>

namespace Corvel::DriverBridge::ZMQ {

// One ZeroMQ context: the library's I/O thread that carries the traffic of
// every socket made on it. Sinks hold it by shared pointer; the last holder's
// release terminates it, which waits until every socket on it is closed (the
// audio link's sockets linger 0, so that wait is short).
//
// ZeroMQ starts the context's own threads with its first socket, and aborts
// the whole process when the system refuses one of those threads or one of
// the descriptors they need (it does not when a later socket or connection
// finds no descriptor: that fails cleanly). So the first socket is made
// through socket(), which makes it only when the descriptors are there and
// as many threads as ZeroMQ starts, and one more, could be started at once
// (a trial: started, held and ended just before). What remains is the moment
// between the trial and ZeroMQ's start: a thread or process started then by
// anyone else under the same limit (the user's, a container's) may take the
// place of the trial's spare one, and a second such the place of one of
// ZeroMQ's. ZeroMQ's threads also abort the process when the system refuses
// them their own scheduling parameters, which each reads and sets again
// first thing (a sandbox may deny those calls): the trial's threads do the
// same, and a refusal ends the context's attempts for good, since a
// sandbox's rules do not change; the first in the process says so in one
// line on standard error.
//
// Threads: made and destroyed on any thread but the audio thread. handle()
// may be called from any thread; ZeroMQ allows sockets of one context to be
// used from different threads, one at a time per socket; socket() from one
// thread at a time.
class ZMQContext : noncopyable {
public:
    // Throws ZMQError when the library cannot make a context.
    ZMQContext();
    ~ZMQContext();

    void* handle() const noexcept { return m_handle; }

    // A new socket of type (ZMQ_REQ...), or null with errno set (EMFILE when
    // the first socket's threads would find too few descriptors free, EAGAIN
    // when they could not all be started, EPERM, now and from then on, when
    // they would be refused their scheduling parameters). The first socket's
    // trial may wait a moment for its threads to be counted out: not for the
    // audio thread.
    void* socket(int type) noexcept;

    // Descriptors that must be free for the first socket: its threads' four
    // (a wake-up and an epoll descriptor each), the socket's own, and two for
    // what another thread of the host may open meanwhile.
    static constexpr int kFirstSocketDescriptors = 7;
    // The context's I/O threads; it starts one more, its reaper.
    static constexpr int kIoThreads = 1;
    // Threads that must be possible at once for the first socket: ZeroMQ's,
    // and one for a thread another may start meanwhile.
    static constexpr int kFirstSocketThreads = kIoThreads + 2;

private:
    void* m_handle;
    std::atomic<bool> m_started{false};
    // Only socket() reads and writes it.
    bool m_schedulingRefused = false;
};

} // namespace Corvel::DriverBridge::ZMQ
