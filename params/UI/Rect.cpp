/*
 * Holds the rectangle arithmetic that needs care with overflow or empty input, and the
 * saved-geometry text form. Because edges are inclusive, converting and scaling add or drop one
 * pixel in 64 bits and saturate the result back to int. Reading text runs a GeometryScanner over
 * it and then checks the size against the corners before reporting success.
 */
#include "params/UI/Rect.h"

#include "params/UI/Rounding.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>

namespace UI {

namespace {

// A tiny scanf for the saved-geometry pattern: "%d" skips blanks, takes an
// optional sign and at least one decimal digit; a blank in the pattern
// matches any run of blanks, also none; every other pattern byte must match
// exactly. Written out because scanf's behaviour on a number that overflows
// int is undefined, and saved settings are outside input.
class GeometryScanner {
public:
    explicit GeometryScanner(const char* text)
        : m_text(text) {}

    bool literal(char expected) {
        if (*m_text != expected)
            return false;
        // Advances only past a byte that matched, so a failed match never steps over the
        // terminating zero.
        ++m_text;
        return true;
    }

    void blanks() {
        // The cast matters: isspace is undefined for a negative char, which bytes above 127 can
        // be.
        while (std::isspace(static_cast<unsigned char>(*m_text)))
            ++m_text;
    }

    bool number(int& out) {
        blanks();
        bool negative = false;
        if (*m_text == '+' || *m_text == '-') {
            negative = *m_text == '-';
            ++m_text;
        }
        if (!std::isdigit(static_cast<unsigned char>(*m_text)))
            return false;
        std::int64_t magnitude = 0;
        while (std::isdigit(static_cast<unsigned char>(*m_text))) {
            magnitude = magnitude * 10 + (*m_text - '0');
            // Checked after each digit, so magnitude cannot overflow however long the number is.
            // 2147483648 itself passes because its negative is the smallest int; the test after
            // the loop refuses it without a minus sign.
            if (magnitude > 2147483648LL)
                return false;
            ++m_text;
        }
        const std::int64_t value = negative ? -magnitude : magnitude;
        if (value > std::numeric_limits<int>::max())
            return false;
        out = static_cast<int>(value);
        return true;
    }

private:
    // Not owned; the text must outlive the scanner.
    const char* m_text;
};

} // namespace

std::int64_t Rect::area() const {
    const std::int64_t w = width();
    const std::int64_t h = height();
    if (w < 0 || h < 0)
        return 0;
    std::int64_t product = 0;
    // Each side can reach 2^32, so the product can reach 2^64 and is capped at the largest 64-bit
    // value.
    if (__builtin_mul_overflow(w, h, &product))
        return std::numeric_limits<std::int64_t>::max();
    return product;
}

Rect Rect::fromNativeRect(const NativeRect& native) {
    // Exclusive edges become inclusive: native 0 to 10 gives left 0, right 9.
    return Rect(native.left, saturatedInt(std::int64_t(native.right) - 1), native.top,
                saturatedInt(std::int64_t(native.bottom) - 1));
}

NativeRect Rect::toNativeRect() const {
    return NativeRect{left, top, saturatedInt(std::int64_t(right) + 1),
                      saturatedInt(std::int64_t(bottom) + 1)};
}

Rect Rect::intersected(const Rect& other) const {
    Rect result(std::max(left, other.left), std::min(right, other.right), std::max(top, other.top),
                std::min(bottom, other.bottom));
    // Disjoint spans such as 0..9 and 20..29 first give left 20, right 9; right becomes 19, a
    // width of zero. left - 1 cannot overflow, as the test is never true when left is the smallest
    // int.
    if (std::int64_t(result.right) < std::int64_t(result.left) - 1)
        result.right = result.left - 1;
    if (std::int64_t(result.bottom) < std::int64_t(result.top) - 1)
        result.bottom = result.top - 1;
    return result;
}

Rect Rect::united(const Rect& other) const {
    // An empty operand must not add its edges: the default rectangle's left 0 would stretch 5..9
    // to 0..9.
    if (isEmpty())
        return other;
    if (other.isEmpty())
        return *this;
    return Rect(std::min(left, other.left), std::max(right, other.right), std::min(top, other.top),
                std::max(bottom, other.bottom));
}

Rect Rect::scaled(float factor) const {
    // A factor that is no number would make every edge meaningless; the
    // rectangle is better left as it is.
    if (factor == 1.0f || factor != factor)
        return *this;
    if (factor > 1.0f) {
        // Position and size are rounded separately: left 3, width 5 at 1.5 gives left 5, width 8,
        // so right is 12.
        const int l = roundHalfAway(static_cast<float>(left) * factor);
        const int t = roundHalfAway(static_cast<float>(top) * factor);
        const int w = roundHalfAway(static_cast<float>(width()) * factor);
        const int h = roundHalfAway(static_cast<float>(height()) * factor);
        return Rect(l, saturatedInt(std::int64_t(l) + w - 1), t, saturatedInt(std::int64_t(t) + h - 1));
    }
    const int l = roundHalfAway(std::floor(static_cast<float>(left) * factor));
    const int t = roundHalfAway(std::floor(static_cast<float>(top) * factor));
    const int r = roundHalfAway(std::ceil(static_cast<float>(std::int64_t(right) + 1) * factor));
    const int b = roundHalfAway(std::ceil(static_cast<float>(std::int64_t(bottom) + 1) * factor));
    return Rect(std::min(l, r), std::max(l, r), std::min(t, b), std::max(t, b));
}

String Rect::toString() const {
    return String("[(%1,%2)-(%3,%4) %5x%6]")
        .arg(left)
        .arg(top)
        .arg(right)
        .arg(bottom)
        .arg(static_cast<long long>(width()))
        .arg(static_cast<long long>(height()));
}

Rect Rect::fromString(const String& text, bool* ok) {
    // Set first, so that each early return below reports failure.
    if (ok)
        *ok = false;
    if (text.isEmpty())
        return Rect();

    GeometryScanner scan(text.c_str());
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0, w = 0, h = 0;
    const bool read = scan.literal('[') && scan.literal('(') && scan.number(x1) && scan.literal(',') &&
                      scan.number(y1) && scan.literal(')') && scan.literal('-') && scan.literal('(') &&
                      scan.number(x2) && scan.literal(',') && scan.number(y2) && scan.literal(')') &&
                      (scan.blanks(), scan.number(w)) && scan.literal('x') && scan.number(h);
    if (!read)
        return Rect();
    // "[(10,20)-(109,69) 100x50]" passes, since 109 - 10 + 1 = 100 and 69 - 20 + 1 = 50.
    if (std::int64_t(w) != std::int64_t(x2) - x1 + 1 || std::int64_t(h) != std::int64_t(y2) - y1 + 1)
        return Rect();
    if (ok)
        *ok = true;
    // The text gives left, top, right, bottom; the constructor takes left, right, top, bottom.
    return Rect(x1, x2, y1, y2);
}

} // namespace UI
