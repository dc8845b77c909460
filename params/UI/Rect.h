#pragma once

#include "params/UI/NativeRect.h"
#include "params/UI/Point.h"

#include "kvbase/util/String.h"

#include <cstdint>

namespace UI {

// The integer rectangle of the toolkit. Right and bottom are inclusive, so
// width = right - left + 1; a rectangle with right < left or bottom < top is
// empty, and the default one is the empty (left 0, right -1, top 0, bottom -1).
// Members are in the order left, right, top, bottom, and so are the
// constructor's arguments.
//
// A plain value: every operation is free of side effects and may be used
// from any thread.
struct Rect {
    int left = 0;
    int right = -1;
    int top = 0;
    int bottom = -1;

    Rect() = default;
    Rect(int left, int right, int top, int bottom)
        : left(left)
        , right(right)
        , top(top)
        , bottom(bottom) {}

    // 64 bits wide so that no pair of int32 edges overflows.
    std::int64_t width() const { return std::int64_t(right) - left + 1; }
    std::int64_t height() const { return std::int64_t(bottom) - top + 1; }
    bool isEmpty() const { return right < left || bottom < top; }
    bool contains(Point point) const {
        return point.x >= left && point.x <= right && point.y >= top && point.y <= bottom;
    }
    // width x height, 0 when either is negative.
    std::int64_t area() const;

    static Rect fromNativeRect(const NativeRect& native);
    NativeRect toNativeRect() const;

    // An empty intersection is exactly zero pixels wide or high, placed
    // where the two rectangles would meet.
    Rect intersected(const Rect& other) const;
    Rect united(const Rect& other) const;
    // To device pixels: enlarging keeps the scaled size independent of the
    // position; reducing covers every device pixel the rectangle touches.
    Rect scaled(float factor) const;

    // "[(left,top)-(right,bottom) WxH]", the form host windows save their
    // geometry in.
    String toString() const;
    // Reads the toString form back; anything else, or a width or height that
    // does not match the corners, gives the empty rectangle and ok false.
    static Rect fromString(const String& text, bool* ok = nullptr);

    bool operator==(const Rect& other) const = default;
};

} // namespace UI
