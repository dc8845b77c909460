#pragma once

namespace UI {

// An integer pixel position. The property type "Point" writes it as "x, y".
struct Point {
    int x = 0;
    int y = 0;

    bool operator==(const Point& other) const = default;
};

} // namespace UI
