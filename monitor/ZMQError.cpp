/*
 * Builds the exception's message from ZeroMQ's own text for an error number and keeps that number.
 */
#include "monitor/ZMQError.h"

#include <zmq.h>

namespace Corvel::DriverBridge::ZMQ {

ZMQError::ZMQError(int errorNumber)
    : ::Exception::Base(String("ZeroMQ: ") + String(zmq_strerror(errorNumber)))
    , m_errorNumber(errorNumber) {}

ZMQError::~ZMQError() = default;

} // namespace Corvel::DriverBridge::ZMQ
