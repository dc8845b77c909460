/*
 * Turns presses, thumb drags, auto-repeat and wheel turns into one clamped integer value and the
 * thumb pixels that show it. Arrow, track and thumb input goes through setValue, which stores the
 * value, recomputes the thumb and emits valueChanged; the wheel in value mode does the same steps
 * itself. A press on a part sets the tracking state, takes the mouse capture and, except on the
 * thumb, starts a delay timer that hands over to a repeat timer; the release ends all of these. A
 * new range or geometry recomputes the thumb without a signal.
 */
#include "Canvas/UI/Widgets/scrolling/ScrollBar.h"

#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Interpolation.h"

#include "params/UI/Rounding.h"

#include <algorithm>
#include <cstdint>

namespace UI {

namespace {

constexpr std::uint32_t kWheelShift = 0x10;
constexpr std::uint32_t kWheelControl = 0x08;

} // namespace

ScrollBar::ScrollBar(Frame& frame, Window* parent, const String& name, int orientation)
    : Window(frame, parent, name)
    , m_orientation(orientation) {}

ScrollBar::~ScrollBar() = default;

void ScrollBar::setScrollRange(int minimum, int maximum, int value, int page) {
    const bool sameRange = minimum == m_minimum && maximum == m_maximum;
    const bool bothEmpty = maximum < minimum && !hasRange();
    // Two empty ranges count as the same, since neither has a thumb: going from 0..-1 to 0..-50
    // with value and page unchanged ends here.
    if (value == m_value && page == m_page && (sameRange || bothEmpty))
        return;
    m_minimum = minimum;
    m_maximum = maximum;
    m_value = hasRange() ? std::clamp(value, minimum, maximum) : 0;
    m_page = page;
    updateThumb();
}

void ScrollBar::setValue(int value) {
    const int clamped = value < m_minimum ? m_minimum : (value > m_maximum ? m_maximum : value);
    if (clamped == m_value)
        return;
    // Value and thumb are final before the signal goes out, so a slot that calls back into the
    // bar, as ScrollView does through setScrollRange, finds the new state.
    m_value = clamped;
    updateThumb();
    valueChanged.emit(m_value);
}

void ScrollBar::scrollBy(int step) {
    // In 64 bits: a page step at the end of a huge range must not wrap.
    setValue(saturatedInt(std::int64_t(m_value) + step));
}

int ScrollBar::trackLength() {
    const Rect track = trackRect();
    return static_cast<int>(isVertical() ? track.height() : track.width());
}

int ScrollBar::thumbLength() {
    const int length = trackLength();
    if (!hasRange() || m_page <= 0)
        return length;
    // Taken in 64 bits because maximum - minimum can exceed an int. With range 0..99, page 100 and
    // a track of 200 pixels the span is 200 and the thumb 200 * 100 / 200 = 100 pixels.
    const float span = float(std::int64_t(m_maximum) - m_minimum + 1) + float(m_page);
    const int rounded = roundHalfAway(float(length) * float(m_page) / span);
    if (rounded < minimumThumbLength())
        return minimumThumbLength();
    return std::min(rounded, length);
}

void ScrollBar::updateThumb() {
    if (!hasRange()) {
        m_thumbPosition = 0;
        m_thumbLength = 0;
    } else {
        m_thumbLength = thumbLength();
        const int travel = trackLength() - m_thumbLength;
        m_thumbPosition = lerpInt(m_value, m_minimum, m_maximum, 0, travel);
    }
    invalidate(trackRect());
}

void ScrollBar::removeTimers() {
    // The flags, not the ids, tell whether a timer is running, so calling this with none running
    // is harmless.
    if (m_delayRunning)
        frame().removeTimer(m_delayTimer);
    if (m_repeatRunning)
        frame().removeTimer(m_repeatTimer);
    m_delayTimer = 0;
    m_delayRunning = false;
    m_repeatTimer = 0;
    m_repeatRunning = false;
}

void ScrollBar::endTracking() {
    m_tracking = NotTracking;
    invalidate();
    m_dragOffset = 0;
    m_thumbPressed = false;
    removeTimers();
}

void ScrollBar::geometryChanged() {
    updateThumb();
}

int ScrollBar::alongTrack(Point point) {
    const Rect track = trackRect();
    return isVertical() ? point.y - track.top : point.x - track.left;
}

void ScrollBar::beginTracking(Tracking state) {
    m_tracking = state;
    frame().setMouseCapture(this);
    invalidate();
}

bool ScrollBar::leftButtonDown(Point point, std::uint32_t) {
    if (!hasRange()) {
        if (decrementArrowRect().contains(point))
            endReached.emit(false);
        else if (incrementArrowRect().contains(point))
            endReached.emit(true);
        return true;
    }
    if (decrementArrowRect().contains(point)) {
        beginTracking(HoldingDecrement);
        if (m_value > m_minimum)
            scrollBy(m_page / -10);
        else
            endReached.emit(false);
    } else if (incrementArrowRect().contains(point)) {
        beginTracking(HoldingIncrement);
        if (m_value < m_maximum)
            scrollBy(m_page / 10);
        else
            endReached.emit(true);
    } else if (trackRect().contains(point)) {
        const int c = alongTrack(point);
        const int s = m_thumbPosition;
        const int e = s + m_thumbLength - 1;
        // The second test matters for a thumb length below 1, where e lies before s.
        if ((s <= c && c <= e) || (e <= c && c <= s)) {
            // A new press replaces whatever the previous one left running.
            removeTimers();
            // Remembers where the thumb was gripped so that it does not jump to the pointer:
            // pressed at 60 with the thumb starting at 50, the offset is 10.
            m_dragOffset = c - s;
            m_thumbPressed = true;
            beginTracking(DraggingThumb);
            return true;
        }
        beginTracking(PagingTrack);
        scrollBy(c < s ? -m_page : m_page);
    } else {
        return true;
    }
    // Arrow and track presses arrive here after their first step; a thumb press has already
    // returned and never repeats. Timers of an earlier press go first, since their ids are about
    // to be overwritten.
    removeTimers();
    m_delayTimer = frame().startTimer(this, repeatDelay(), true);
    m_delayRunning = true;
    return true;
}

bool ScrollBar::leftButtonUp(Point, std::uint32_t) {
    // Also without a range: the range may have emptied during the drag, and
    // the capture and the timers must not outlive the press.
    if (frame().captureWindow() == this)
        frame().releaseMouseCapture();
    endTracking();
    return true;
}

void ScrollBar::timerFired(std::uint32_t timerId) {
    if (m_delayRunning && timerId == m_delayTimer) {
        m_delayTimer = 0;
        m_delayRunning = false;
        m_repeatTimer = frame().startTimer(this, repeatInterval(), false);
        m_repeatRunning = true;
        return;
    }
    if (m_repeatRunning && timerId == m_repeatTimer)
        repeatStep();
}

void ScrollBar::repeatStep() {
    // A timer brings no point, so the frame's cursor position is converted to the bar's
    // coordinates. While the pointer is off the pressed part the timer runs on but nothing
    // scrolls.
    const Point cursor = frame().cursorPosition();
    const Point q{cursor.x - framePosition().x, cursor.y - framePosition().y};
    switch (m_tracking) {
    case HoldingDecrement:
        if (decrementArrowRect().contains(q))
            scrollBy(m_page / -10);
        break;
    case HoldingIncrement:
        if (incrementArrowRect().contains(q))
            scrollBy(m_page / 10);
        break;
    case PagingTrack:
        if (trackRect().contains(q)) {
            // Paging rests once the thumb lies under the pointer: with the thumb at 50 and 20
            // long, a pointer at 60 matches neither branch.
            const int c = alongTrack(q);
            if (c < m_thumbPosition)
                scrollBy(-m_page);
            else if (c >= m_thumbPosition + m_thumbLength)
                scrollBy(m_page);
        }
        break;
    default:
        break;
    }
}

bool ScrollBar::mouseMove(Point point, std::uint32_t) {
    if (m_minimum < m_maximum && m_tracking == DraggingThumb) {
        const int travel = trackLength() - m_thumbLength;
        if (travel > 0) {
            const int c = alongTrack(point);
            // Maps the thumb's new start from pixels to values. With travel 100, range 0..200 and
            // offset 10, a pointer at 60 gives 50 and so value 100; setValue clamps what a pointer
            // beyond the track yields.
            const int v = lerpInt(c - m_dragOffset, 0, travel, m_minimum, m_maximum);
            setValue(v);
        }
    }
    return true;
}

bool ScrollBar::mouseWheel(Point, std::int32_t delta, std::uint32_t flags) {
    if (!hasRange())
        return true;
    const float step = wheelScrollsValue ? wheelStep : 3.0f;
    // One notch of +120 gives -1 times the step, so -40 with the default wheelStep. Shift makes
    // that -400, Control about -13.3.
    float d = float(delta) / -120.0f * step;
    if (flags & kWheelShift)
        d *= 10.0f;
    if (flags & kWheelControl)
        d /= 3.0f;
    if (wheelScrollsValue) {
        // The range check above also keeps the bounds in order, as std::clamp requires.
        const int v = std::clamp(roundHalfAway(float(m_value) + d), m_minimum, m_maximum);
        if (v != m_value) {
            m_value = v;
            updateThumb();
            valueChanged.emit(m_value);
        }
        return true;
    }
    // Here d is in pixels: the wheel shifts the thumb and the value follows from its new position.
    const int n = roundHalfAway(float(m_thumbPosition) + d);
    const int travel = trackLength() - m_thumbLength;
    if (travel > 0)
        setValue(lerpInt(n, 0, travel, m_minimum, m_maximum));
    return true;
}

} // namespace UI
