#pragma once

#include "kvbase/util/ExceptionBase.h"

namespace Corvel::DriverBridge::ZMQ {

// A ZeroMQ call that failed where the caller has to hear of it (making a
// context). The message is "ZeroMQ: " and the library's text for the error
// number, which is kept as well.
class ZMQError : public ::Exception::Base {
public:
    explicit ZMQError(int errorNumber);
    ~ZMQError() override;

    int errorNumber() const { return m_errorNumber; }

private:
    int m_errorNumber;
};

} // namespace Corvel::DriverBridge::ZMQ
