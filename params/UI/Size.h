#pragma once

namespace UI {

// An integer pixel extent. The property type "Size" writes it as
// "width, height".
struct Size {
    int width = 0;
    int height = 0;

    bool operator==(const Size& other) const = default;
};

} // namespace UI
