#pragma once

#include "kvbase/util/String.h"

#include "params/UI/Point.h"

#include <cstdint>
#include <vector>

namespace UI {

// The mouse-pointer picture a window shows: a shape code and, for the shape
// Custom, a name that tells one custom cursor from another. A plain value,
// made, copied and compared freely; what a shape looks like on screen is the
// platform's business (apply hands the value to it).
//
// User-interface thread only.
class Cursor {
public:
    // The text form of each code is its name in shapeNames(); the window
    // property "Cursor" is stored and read under those names.
    enum CursorShape : std::int32_t {
        Arrow = 0,
        Hourglass = 1,
        Hand = 2,
        ArrowAll = 3,
        ArrowNESW = 4,
        ArrowNS = 5,
        ArrowNWSE = 6,
        ArrowWE = 7,
        Blank = 8,
        IBeam = 9,
        HBeam = 10,
        Cross = 11,
        ZoomIn = 12,
        ZoomOut = 13,
        CustomIBeam = 14,
        CustomHBeam = 15,
        CustomCross = 16,
        HandGrabOpen = 17,
        HandGrabClosed = 18,
        Lasso = 19,
        MagicWand = 20,
        Custom = 21,
    };
    static constexpr std::int32_t shapeCount = 22;

    // The arrow.
    Cursor() = default;
    // A code outside the list gives the arrow.
    explicit Cursor(CursorShape shape);

    CursorShape shape() const { return m_shape; }
    const String& name() const { return m_name; }
    void setName(const String& name) { m_name = name; }

    // Same shape, and for Custom the same name as well.
    bool operator==(const Cursor& other) const;
    bool operator!=(const Cursor& other) const { return !(*this == other); }

    // Makes this cursor the one the system shows.
    void apply() const;
    // Makes the arrow the one the system shows.
    static void setArrow();
    // The mouse position in screen pixels; (0, 0) when the system cannot tell.
    static Point screenPosition();

    // "Arrow", "Hourglass", ... "Custom", in code order.
    static const std::vector<String>& shapeNames();

private:
    CursorShape m_shape = Arrow;
    String m_name;
};

} // namespace UI
