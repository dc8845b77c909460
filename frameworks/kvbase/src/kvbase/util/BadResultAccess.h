#pragma once

#include <stdexcept>
#include <utility>

namespace Util {

// Thrown when the value of a failed Util::Result is taken. A programming
// error, hence a std::logic_error; the base lets a caller catch it whatever
// the error kind.
class BadResultAccessBase : public std::logic_error {
public:
    BadResultAccessBase()
        : std::logic_error("Found an error instead of the expected value.") {}
};

// Carries a copy of the error the result held.
template <typename E>
class BadResultAccess : public BadResultAccessBase {
public:
    explicit BadResultAccess(E error)
        : m_error(std::move(error)) {}

    const E& error() const { return m_error; }

private:
    E m_error;
};

} // namespace Util
