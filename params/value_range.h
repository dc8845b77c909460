#pragma once

#include <cstdint>

// A pair of inclusive bounds over bool, unsigned int or float values: the
// range of a parameter, and the property types "UInt Range" and "Float Range".
// A range whose minimum is not at most its maximum is empty; a
// default-constructed range is the empty {1, 0} that every parameter starts
// with. Nothing here normalises a range: an empty one is kept and handed out
// as it is.
template <typename T>
struct value_range {
    T min = T(1);
    T max = T(0);

    // Written as "not min <= max" so that a float range with a NaN bound is
    // empty too.
    bool isEmpty() const { return !(min <= max); }

    // All empty ranges are equal; others compare bound by bound (a NaN bound
    // never compares equal).
    bool operator==(const value_range& other) const {
        if (isEmpty() && other.isEmpty())
            return true;
        return min == other.min && max == other.max;
    }
    bool operator!=(const value_range& other) const { return !(*this == other); }
};

// The number of values of an unsigned range, max - min + 1, or 0 when it is
// empty. 64 bits wide, since the full 32-bit range has 2^32 values.
inline std::uint64_t valueCount(const value_range<unsigned int>& range) {
    if (range.isEmpty())
        return 0;
    return std::uint64_t(range.max) - range.min + 1;
}
