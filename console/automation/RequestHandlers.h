#pragma once

#include "console/automation/RPCServer.h"

#include <span>

namespace TestAutomation {

// The requests the plug-in answers, and their handlers. Every handler first
// checks that a canvas and a main plug-in window are registered (else the
// error "m_pCanvas is NULL" or "m_pAppMainWin is NULL"), reads its fields,
// and answers through the reply; it stops at the first error the reply
// holds. Nothing a handler meets leaves it as an exception.
//
// User-interface thread only (the server runs them from poll).
struct RequestHandler {
    const char* name;
    RPCHandler handler;
};

// In the order they register.
std::span<const RequestHandler> requestHandlers();

// Registers every handler with the server, in order.
void registerRequestHandlers(RPCServer& server);

} // namespace TestAutomation
