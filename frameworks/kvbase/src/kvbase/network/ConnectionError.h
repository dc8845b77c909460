#pragma once

#include "kvbase/util/ExceptionBase.h"

namespace Network::Exception {

// Thrown by Network::Http::post when a request is started while the previous
// one is still running.
class ConnectionError : public ::Exception::Base {
public:
    explicit ConnectionError(String message);
    ~ConnectionError() override;
};

} // namespace Network::Exception
