#pragma once

#include "kvbase/util/BadResultAccess.h"
#include "kvbase/util/FileError.h"

#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>

namespace Util {

// The value-or-error record of expected failures (a file that cannot be
// opened, a short read). Test ok() before touching the payload: value() of a
// failed result throws BadResultAccess<E>, error() of a successful one throws
// std::logic_error. Result<> (T = void) is the result of an operation that
// produces nothing; its value is an empty std::monostate.
//
//     Util::Result<bool> created = Util::Path::createDirectory(folder, true);
//     if (!created.ok())
//         report(created.error().message());
template <typename T = void, typename E = FileError>
class [[nodiscard]] Result {
public:
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    using ErrorType = E;

    // A success holding an empty (value-initialised) value.
    Result() requires std::is_default_constructible_v<Value> : m_payload(std::in_place_index<0>) {}
    Result(const Value& value) requires(!std::is_void_v<T>)
        : m_payload(std::in_place_index<0>, value) {}
    Result(Value&& value) requires(!std::is_void_v<T>)
        : m_payload(std::in_place_index<0>, std::move(value)) {}
    Result(const E& error)
        : m_payload(std::in_place_index<1>, error) {}
    Result(E&& error)
        : m_payload(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_payload.index() == 0; }

    Value& value() & {
        requireValue();
        return std::get<0>(m_payload);
    }
    const Value& value() const& {
        requireValue();
        return std::get<0>(m_payload);
    }
    Value&& value() && {
        requireValue();
        return std::get<0>(std::move(m_payload));
    }

    E error() const {
        if (ok())
            throw std::logic_error("Found a value instead of the expected error.");
        return std::get<1>(m_payload);
    }

private:
    void requireValue() const {
        if (!ok())
            throw BadResultAccess<E>(std::get<1>(m_payload));
    }

    std::variant<Value, E> m_payload;
};

} // namespace Util
