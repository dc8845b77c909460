#pragma once

#include "kvbase/util/String.h"

#include <cerrno>
#include <cstdint>
#include <source_location>
#include <type_traits>
#include <utility>

namespace Exception {

// The base of the framework's thrown errors: failures the caller is not
// expected to handle where they happen (stream failures, connection errors).
// Besides the message it records where it was thrown and the errno of the
// throwing thread; throw through Exception::raise so these are filled in.
class Base {
public:
    // Source file null, line and system error code -1 until the throw site is set.
    explicit Base(String message);
    Base(const Base&) = default;
    Base& operator=(const Base&) = default;
    virtual ~Base();

    // "Base:\n\t<message>\n\t<file> (<line>): Thrown, GetLastError(): <code>\n",
    // the code as an unsigned decimal. Derived exceptions append their part.
    virtual String description() const;
    String message() const;

    const String& sourceFile() const { return m_sourceFile; }
    std::int32_t line() const { return m_line; }
    std::int32_t systemErrorCode() const { return m_systemErrorCode; }

    void setThrowSite(String sourceFile, std::int32_t line, std::int32_t systemErrorCode);

private:
    String m_message;
    String m_sourceFile;
    std::int32_t m_line = -1;
    std::int32_t m_systemErrorCode = -1;
};

// Throws the exception with the caller's file and line and the current errno.
// errno is read here, after the exception has been built, as the system error
// code is read at the throw.
template <typename E>
[[noreturn]] void raise(E exception, std::source_location where = std::source_location::current()) {
    static_assert(std::is_base_of_v<Base, E>, "only Exception::Base and its kinds are thrown this way");
    const int systemErrorCode = errno;
    exception.setThrowSite(String(where.file_name()), static_cast<std::int32_t>(where.line()),
                           systemErrorCode);
    throw exception;
}

} // namespace Exception
