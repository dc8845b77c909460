/*
 * Moves the caller's message into the base exception.
 */
#include "kvbase/network/ConnectionError.h"

namespace Network::Exception {

ConnectionError::ConnectionError(String message)
    : ::Exception::Base(std::move(message)) {}

// Defined out of line, so the vtable is emitted here.
ConnectionError::~ConnectionError() = default;

} // namespace Network::Exception
