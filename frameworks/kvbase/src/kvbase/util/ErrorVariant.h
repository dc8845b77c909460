#pragma once

#include "kvbase/util/Error.h"

#include <type_traits>
#include <utility>
#include <variant>

namespace Util {

// Exactly one error of the listed kinds behind the Util::Error interface;
// every operation is answered by the held error.
template <typename... E>
class ErrorVariant : public Error {
    static_assert(sizeof...(E) > 0, "an ErrorVariant needs at least one error kind");
    static_assert((std::is_base_of_v<Error, E> && ...), "every kind must be a Util::Error");

public:
    template <typename K>
    requires(std::is_same_v<std::remove_cvref_t<K>, E> || ...) ErrorVariant(K&& error)
        : m_error(std::forward<K>(error)) {}

    String domain() const override { return held().domain(); }
    int code() const override { return held().code(); }
    String format() const override { return held().format(); }
    std::span<const String> arguments() const override { return held().arguments(); }
    String message() const override { return held().message(); }

private:
    const Error& held() const {
        return std::visit([](const auto& error) -> const Error& { return error; }, m_error);
    }

    std::variant<E...> m_error;
};

} // namespace Util
