#pragma once

#include "Canvas/UI/Window.h"

#include "kvbase/util/Signal.h"

#include <cstdint>

namespace UI {

// The abstract scroll bar: an integer value inside an inclusive range, a
// page size and an orientation, and the arithmetic that turns arrow and
// track presses, thumb drags, auto-repeat and the wheel into value changes.
// It draws nothing and does not know where its parts are: a concrete bar
// supplies the arrow, track and smallest-thumb geometry and draws.
//
// The bar has a range while minimum <= maximum; an empty range (maximum
// below minimum) leaves only endReached on arrow presses. Thumb position and
// length are pixels along the axis, relative to the start of the track.
//
// User-interface thread only.
class ScrollBar : public Window {
public:
    enum Tracking : int {
        NotTracking = 0,
        DraggingThumb = 1,
        PagingTrack = 2,
        HoldingDecrement = 3,
        HoldingIncrement = 4
    };

    // orientation: 0 horizontal, anything else vertical.
    ScrollBar(Frame& frame, Window* parent, const String& name, int orientation);
    ~ScrollBar() override;

    Signal<int> valueChanged;
    // true: the increment end, false: the decrement end.
    Signal<bool> endReached;

    // Stores range, value (clamped; 0 for an empty range) and page without
    // a signal.
    void setScrollRange(int minimum, int maximum, int value, int page);
    void setValue(int value);
    void scrollBy(int step);
    bool hasRange() const { return m_minimum <= m_maximum; }
    int trackLength();
    void updateThumb();
    void endTracking();

    int value() const { return m_value; }
    int page() const { return m_page; }
    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    int thumbPosition() const { return m_thumbPosition; }
    int currentThumbLength() const { return m_thumbLength; }
    int orientation() const { return m_orientation; }
    bool isVertical() const { return m_orientation != 0; }
    int trackingState() const { return m_tracking; }
    bool thumbPressed() const { return m_thumbPressed; }

    // Value units per wheel notch while wheelScrollsValue; otherwise the
    // wheel moves the thumb by 3 pixels a notch.
    float wheelStep = 40.0f;
    bool wheelScrollsValue = true;

    virtual int thumbLength();
    // Empty when the bar has no arrows.
    virtual Rect decrementArrowRect() = 0;
    virtual Rect incrementArrowRect() = 0;
    virtual Rect trackRect() = 0;
    virtual int minimumThumbLength() = 0;
    virtual std::uint32_t repeatDelay() { return 200; }
    virtual std::uint32_t repeatInterval() { return 100; }

    void geometryChanged() override;
    void timerFired(std::uint32_t timerId) override;
    bool leftButtonDown(Point point, std::uint32_t flags) override;
    bool leftButtonUp(Point point, std::uint32_t flags) override;
    bool mouseMove(Point point, std::uint32_t flags) override;
    bool mouseWheel(Point point, std::int32_t delta, std::uint32_t flags) override;

private:
    // The coordinate along the axis, relative to the track's start.
    int alongTrack(Point point);
    void beginTracking(Tracking state);
    void repeatStep();
    void removeTimers();

    int m_orientation = 0;
    int m_value = 0;
    int m_page = 100;
    int m_minimum = 0;
    int m_maximum = 100;
    int m_thumbPosition = 0;
    int m_thumbLength = 0;
    int m_dragOffset = 0;
    bool m_thumbPressed = false;
    int m_tracking = NotTracking;
    std::uint32_t m_delayTimer = 0;
    bool m_delayRunning = false;
    std::uint32_t m_repeatTimer = 0;
    bool m_repeatRunning = false;
};

} // namespace UI
