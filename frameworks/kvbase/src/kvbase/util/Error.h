#pragma once

#include "kvbase/util/String.h"

#include <span>

namespace Util {

// What every error carried by a Util::Result can tell: the area it comes from
// (domain), a number whose meaning belongs to that area (code), the message
// template with "%1"-style placeholders (format), the texts for those
// placeholders (arguments) and the finished message. Errors are plain values
// used by one thread at a time.
class Error {
public:
    virtual ~Error();

    virtual String domain() const = 0;
    virtual int code() const = 0;
    virtual String format() const = 0;
    // Null data and a size of 0 when the error has no arguments.
    virtual std::span<const String> arguments() const = 0;
    virtual String message() const = 0;

protected:
    Error() = default;
    Error(const Error&) = default;
    Error(Error&&) = default;
    Error& operator=(const Error&) = default;
    Error& operator=(Error&&) = default;
};

} // namespace Util
