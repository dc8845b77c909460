#pragma once

#include "kvbase/util/BasicErrorBase.h"

#include <utility>

namespace Util {

// The layer each concrete error kind derives through (class FileError :
// public BasicError<FileError>). Its arg() calls return the concrete kind, so
// a chained build such as FileError(...).arg(n) can be stored as that kind
// and not as a sliced BasicErrorBase.
template <typename T>
class BasicError : public BasicErrorBase {
public:
    BasicError(String domain, int code, const char* format)
        : BasicErrorBase(std::move(domain), code, format) {}

    T& arg(unsigned int value) { return chained(BasicErrorBase::arg(value)); }
    T& arg(unsigned long value) { return chained(BasicErrorBase::arg(value)); }
    T& arg(unsigned long long value) { return chained(BasicErrorBase::arg(value)); }

private:
    T& chained(BasicErrorBase& self) { return static_cast<T&>(self); }
};

} // namespace Util
