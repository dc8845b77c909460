#pragma once

#include "params/UI/Rect.h"

#include "kvbase/util/checked_value.h"

#include <cstdint>
#include <functional>

namespace UI {

class Window;

// One timed transition of a window, as the window animator keeps it: its
// geometry moving from one rectangle to another, or its animated value from
// one number to another.
struct WindowAnimation {
    enum Channel : std::uint8_t {
        Geometry = 1,
        Value = 2,
    };

    // The owner key by which a group of animations is removed.
    checked_value<std::uint32_t> tag;
    // The animation that must finish before this one starts; never a
    // present 0.
    checked_value<std::uint32_t> after;
    // Milliseconds of the system tick count.
    std::uint32_t start = 0;
    std::uint32_t duration = 0;
    // Not owned: the frame stops a window's animations when it leaves.
    Window* window = nullptr;
    std::uint8_t channels = 0;
    // Empty in a value animation.
    Rect fromRect;
    Rect toRect;
    // 0 in a geometry animation.
    float fromValue = 0.0f;
    float toValue = 0.0f;
    std::function<void()> completion;

    bool isWaiting() const { return after.valid; }
};

} // namespace UI
