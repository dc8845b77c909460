#pragma once

namespace UI {

// The platform layer's rectangle: right and bottom are exclusive, unlike
// UI::Rect. Member order matches what the window layer hands over.
struct NativeRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool operator==(const NativeRect& other) const = default;
};

} // namespace UI
