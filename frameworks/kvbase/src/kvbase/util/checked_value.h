#pragma once

#include <utility>

// A value with a validity flag: optional arguments (lengths, start positions,
// precision) and results that may be absent (parsing, searching, file
// positions). A default-constructed one is invalid and holds a zero value.
template <typename T>
struct checked_value {
    T value{};
    bool valid = false;

    checked_value() = default;
    checked_value(const T& v)
        : value(v)
        , valid(true) {}
    checked_value(T&& v)
        : value(std::move(v))
        , valid(true) {}
    checked_value(const T& v, bool isValid)
        : value(v)
        , valid(isValid) {}

    explicit operator bool() const { return valid; }

    const T& valueOr(const T& fallback) const { return valid ? value : fallback; }

    bool operator==(const checked_value& other) const {
        return valid == other.valid && (!valid || value == other.value);
    }
};
