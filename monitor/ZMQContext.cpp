#include "monitor/ZMQContext.h"

#include "monitor/ZMQError.h"

#include <cerrno>

#include <zmq.h>

namespace Corvel::DriverBridge::ZMQ {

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

} // namespace Corvel::DriverBridge::ZMQ
