#include "monitor/ZMQContext.h"

#include "monitor/ZMQError.h"

#include <cerrno>

#include <sys/eventfd.h>
#include <unistd.h>
#include <zmq.h>

namespace Corvel::DriverBridge::ZMQ {

namespace {

// Whether count descriptors can be had now: taken, then given back at once.
bool descriptorsFree(int count) noexcept {
    int taken[ZMQContext::kFirstSocketDescriptors];
    int made = 0;
    while (made < count) {
        const int fd = eventfd(0, EFD_CLOEXEC);
        if (fd < 0)
            break;
        taken[made++] = fd;
    }
    const bool enough = made == count;
    while (made > 0)
        close(taken[--made]);
    return enough;
}

} // namespace

ZMQContext::ZMQContext()
    : m_handle(zmq_ctx_new()) {
    if (!m_handle)
        ::Exception::raise(ZMQError(zmq_errno()));
}

ZMQContext::~ZMQContext() {
    // A signal can interrupt the wait for the sockets to close; it is resumed.
    while (zmq_ctx_term(m_handle) != 0 && zmq_errno() == EINTR) {
    }
}

void* ZMQContext::socket(int type) noexcept {
    if (!m_started.load() && !descriptorsFree(kFirstSocketDescriptors)) {
        errno = EMFILE;
        return nullptr;
    }
    void* made = zmq_socket(m_handle, type);
    if (made)
        m_started.store(true);
    return made;
}

} // namespace Corvel::DriverBridge::ZMQ
