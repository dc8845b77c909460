/*
 * Turns presses, drags, timer ticks and keys into a position from 0 to m_maximum or into step
 * signals, and draws track and thumb. The maximum is the thumb's travel in pixels, so
 * geometryChanged recomputes it and rescales the position. Clicks and plain drags pass through
 * positionFromPoint, moveToPoint and setPosition; page, zone, fine-drag and key steps only emit
 * signals and leave the position to their listeners. A press stores the drag state that mouseMove
 * and timerFired read and leftButtonUp clears. The readout is a separate window outside the
 * slider, placed by converting slider coordinates to its parent's.
 */
#include "Canvas/UI/Widgets/values/Slider.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/text/Font.h"
#include "Canvas/UI/Native/windows/WindowMessages.h"
#include "Canvas/UI/PlatformSupport.h"
#include "Canvas/UI/ReplyDictionary.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/display/Text.h"
#include "Canvas/UI/Widgets/values/SliderGroup.h"

#include "params/UI/Rounding.h"

#include "kvbase/util/DeletionChecker.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace UI {

namespace {

namespace Msg = Native::Msg;

const char* const kReadoutAlignment = "Readout Horizontal Alignment";
const char* const kReadoutTextColor = "Readout Text Color";
const char* const kReadoutVisible = "Readout Visible";

// The Ctrl and Shift masks serve mouse flags and key modifiers alike. The Alt mask is tested for
// presses only, where altHeld() is a second source.
constexpr std::uint32_t kSliderCtrl = 0x08;
constexpr std::uint32_t kSliderShift = 0x10;
constexpr std::uint32_t kSliderAlt = 0x40;
// A held track or zone press steps at once, again after 500 ms, and from then on with the timer
// restarted at 100 ms.
constexpr std::uint32_t kFirstRepeatMs = 500;
constexpr std::uint32_t kRepeatMs = 100;

bool altHeld() {
    return Native::PlatformSupport::current().isAltKeyDown();
}

// Guards the conversion to unsigned, where a length of -5 would otherwise become a huge maximum.
unsigned int nonNegative(int value) {
    return value < 0 ? 0u : static_cast<unsigned int>(value);
}

} // namespace

Slider::Slider(Frame& frame, Window* parent, const String& name, int orientation)
    : Window(frame, parent, name)
    , homeGoesUp(orientation != 0)
    , m_orientation(orientation) {
    setLayoutSize(Rect(0, 14, 0, 14));

    // The readout is a sibling: of the group when the slider is a group's.
    Window* readoutParent = parent;
    if (parent && dynamic_cast<SliderGroup*>(parent))
        readoutParent = parent->parent();
    // The readout has to exist before the properties are watched: its colour is the default of
    // "Readout Text Color", and the callbacks work on it.
    replaceReadout(new Text(frame, readoutParent, name + " Readout Text", String(""), {}, InternalPart, {},
                            {}, {}, true));
    m_readout->setColor(0xFF000000u);

    registerWidgetEnum<HAlignment>(canvas(), "HAlignment", {"Left", "Center", "Right"});
    watchStyledProperty<HAlignment>(*this, kReadoutAlignment, "HAlignment", HAlignLeft,
                                    [this] { layoutHorizontalReadout(); });
    watchStyledProperty<unsigned int>(*this, kReadoutTextColor, "Color", m_readout->color(), [this] {
        if (m_readout)
            m_readout->setColor(getProperty<unsigned int>(kReadoutTextColor).valueOr(0));
    });
    watchStyledProperty<bool>(*this, kReadoutVisible, "Bool", true, &Slider::readoutVisibleChanged);
}

Slider::~Slider() {
    // The timer was started for this object, so it must not outlive the slider.
    stopRepeatTimer();
}

void Slider::replaceReadout(Text* readout) {
    m_readout.reset(readout);
}

void Slider::readoutVisibleChanged() {
    if (!m_readout)
        return;
    // A missing property counts as hidden here, although the property's declared default is true.
    if (getProperty<bool>(kReadoutVisible).valueOr(false))
        m_readout->show();
    else
        m_readout->hide();
}

// Position and range.

void Slider::setPosition(unsigned int position) {
    // Positions above the maximum are cut to it. The readout is laid out even when nothing
    // changes, but the signal and the repaint need a real change.
    const unsigned int before = m_position;
    m_position = std::min(position, m_maximum);
    layoutReadout();
    if (m_position != before) {
        positionChanged.emit(m_position);
        invalidate();
    }
}

Rect Slider::trackRect() {
    return Rect(0, width() - 1, 0, height() - 1);
}

// The result is the position that puts the thumb's leading edge under the point: the right edge
// when horizontal, the top edge when vertical. With a track of 100 pixels and a thumb of 10, x =
// 99 gives 90, x = 9 gives 0 and x = 0 gives -9. Callers that compare with the thumb or measure a
// drag pass clamp as false to keep values outside the range.
int Slider::positionFromPoint(Point point, bool clamp) {
    const Rect track = trackRect();
    const int size = thumbSize();
    int p = m_orientation == 1 ? track.bottom - point.y - size + 1 : point.x - track.left - size + 1;
    if (clamp) {
        if (p < 0)
            p = 0;
        else if (static_cast<unsigned int>(p) > m_maximum)
            p = static_cast<int>(m_maximum);
    }
    return p;
}

void Slider::updateRange() {
    // A slider squeezed below 3 pixels keeps its old range, so the position isn't lost while it is
    // collapsed.
    if (width() < 3 || height() < 3)
        return;
    const Rect track = trackRect();
    const int size = thumbSize();
    const int length =
        m_orientation == 1 ? track.bottom - size - track.top + 1 : track.right - size - track.left + 1;
    // A track shorter than the thumb leaves no travel.
    const unsigned int newMaximum = nonNegative(length);
    if (newMaximum == m_maximum)
        return;
    // Keeps the thumb at the same share of the track: position 45 of 90 becomes 90 when the
    // maximum grows to 180. An old maximum of 0 has no share to keep and would divide by zero, so
    // the position starts at 0.
    const unsigned int position =
        m_maximum == 0
            ? 0u
            : nonNegative(roundHalfAway(static_cast<float>(m_position) * static_cast<float>(newMaximum) /
                                        static_cast<float>(m_maximum)));
    setRangeSilently(newMaximum, std::min(position, newMaximum));
}

void Slider::setThumbSize(int size) {
    m_thumbSize = size;
    geometryChanged();
}

bool Slider::isOnThumb(Point point) {
    const auto [before, after] = thumbExtents();
    // Signed 64-bit arithmetic lets position 0 minus the extent go below zero instead of wrapping,
    // and raw may itself be negative.
    const long long raw = positionFromPoint(point, false);
    const long long position = m_position;
    return position - before <= raw && raw <= position + after && acceptsThumbHit(point);
}

// Moves to the clamped point or, with snap positions, to the nearest of them: at target 15, the
// list 0, 10, 20 gives 20, since 10 is equally far but comes earlier. The user signal follows
// positionChanged and is emitted only if the position really moved.
void Slider::moveToPoint(Point point) {
    const unsigned int before = m_position;
    unsigned int target = nonNegative(positionFromPoint(point, true));
    if (!m_snapPositions.empty()) {
        unsigned int best = m_snapPositions.front();
        long long bestDistance = -1;
        for (unsigned int snap : m_snapPositions) {
            const long long distance =
                std::llabs(static_cast<long long>(snap) - static_cast<long long>(target));
            // On equal distance the later entry wins.
            if (bestDistance < 0 || distance <= bestDistance) {
                best = snap;
                bestDistance = distance;
            }
        }
        target = best;
    }
    setPosition(target);
    if (m_position != before)
        positionChangedByUser.emit(m_position);
}

// Labels pair with snap positions by index. Off a snap position, or where the label list is
// shorter, the readout keeps its text.
void Slider::showSnapLabel() {
    const auto it = std::find(m_snapPositions.begin(), m_snapPositions.end(), m_position);
    if (it == m_snapPositions.end())
        return;
    const std::size_t index = static_cast<std::size_t>(it - m_snapPositions.begin());
    if (index < m_snapLabels.size())
        setReadoutText(m_snapLabels[index]);
}

// Readout.

Rect Slider::horizontalReadoutBox() {
    // Right and bottom are inclusive, so 0 to -1 is an empty box that contains no point.
    if (m_orientation != 0)
        return Rect(0, -1, 0, -1);
    const int left = width() + m_readoutOffset.x;
    const int top = m_readoutOffset.y + height() / 2 - m_readoutBox.height / 2;
    return Rect(left, left + m_readoutBox.width - 1, top, top + m_readoutBox.height - 1);
}

Rect Slider::verticalReadoutBox() {
    if (m_orientation != 1)
        return Rect(0, -1, 0, -1);
    // A slider 41 wide with a box of 30 and no offset gives left = 20 - 15 = 5 and right = 34. The
    // box starts just below the slider, outside its own rectangle.
    const int left = width() / 2 + m_readoutOffset.x - m_readoutBox.width / 2;
    const int top = height() + m_readoutOffset.y;
    return Rect(left, left + m_readoutBox.width - 1, top, top + m_readoutBox.height - 1);
}

Rect Slider::readoutBoxForOrientation() {
    return m_orientation == 1 ? verticalReadoutBox() : horizontalReadoutBox();
}

bool Slider::hitsSliderOrReadout(Point point) {
    return hitRect().contains(point) || readoutBoxForOrientation().contains(point);
}

// Goes through frame coordinates: adds the slider's frame position, then takes off that of the
// readout's parent. Without a parent the result stays in frame coordinates.
Point Slider::toReadoutParent(Point local) const {
    Point p{local.x + framePosition().x, local.y + framePosition().y};
    if (m_readout && m_readout->parent()) {
        p.x -= m_readout->parent()->framePosition().x;
        p.y -= m_readout->parent()->framePosition().y;
    }
    return p;
}

// The anchor lies at the slider's right end plus the offset, and the alignment says which part of
// the text sits on it. With the anchor at 100 and a text 40 wide, the left edge is 100 for left,
// 80 for centre and 60 for right alignment.
void Slider::layoutHorizontalReadout() {
    if (m_readout && m_orientation == 0) {
        const Point anchor =
            toReadoutParent(Point{width() + m_readoutOffset.x, height() / 2 + m_readoutOffset.y});
        const int w = m_readout->width();
        const int h = m_readout->height();
        const checked_value<HAlignment> alignment = getProperty<HAlignment>(kReadoutAlignment);
        int left = anchor.x - w; // right-aligned, also without the property
        if (alignment.valid && alignment.value == HAlignLeft)
            left = anchor.x;
        else if (alignment.valid && alignment.value == HAlignCenter)
            left = anchor.x - w / 2;
        m_readout->setGeometry(left, anchor.y - h / 2, w, h);
    }
    applyReadoutHidingOverride();
}

void Slider::layoutVerticalReadout() {
    if (!m_readout)
        return;
    const Rect box = verticalReadoutBox();
    const int w = m_readout->width();
    const int h = m_readout->height();
    const int boxWidth = static_cast<int>(box.width());
    // In a box from 5 to 34, a text 20 wide starts at 5 + 5 - 2 = 8 with centring 1, and at 5 + 5
    // + 1 = 11 otherwise. The limits keep the first form from going left of the slider and the
    // second from passing the box's right edge: a text 30 wide starts at 5, not 6.
    int x = 0;
    if (verticalReadoutCentring == 1)
        x = std::max(0, box.left + (boxWidth - w) / 2 - 2);
    else
        x = std::min(box.left + (boxWidth - w) / 2 + 1, box.right - w + 1);
    const int y = box.top + (static_cast<int>(box.height()) - h) / 2;
    const Point at = toReadoutParent(Point{x, y});
    m_readout->setGeometry(at.x, at.y, w, h);
}

void Slider::layoutReadout() {
    if (m_orientation == 1) {
        layoutVerticalReadout();
        applyReadoutHidingOverride();
    } else {
        layoutHorizontalReadout();
    }
}

// An override of exactly 0 hides the readout, for both orientations despite its name. It runs
// after each layout and only hides; it doesn't show the readout again for other heights.
void Slider::applyReadoutHidingOverride() {
    if (m_readout && horizontalReadoutHeightOverride.valid && horizontalReadoutHeightOverride.value == 0)
        m_readout->hide();
}

void Slider::setReadoutWidth(checked_value<int> width) {
    // Two unset widths count as equal whatever value they hold, so only a real change causes a new
    // layout.
    if (width.valid == m_readoutWidthOverride.valid &&
        (!width.valid || width.value == m_readoutWidthOverride.value))
        return;
    m_readoutWidthOverride = width;
    geometryChanged();
}

void Slider::setReadoutOffsetX(int x) {
    m_readoutOffset.x = x;
    layoutReadout();
}

void Slider::setReadoutOffsetY(int y) {
    m_readoutOffset.y = y;
    layoutReadout();
}

void Slider::setReadoutText(const String& text) {
    if (m_readout)
        m_readout->setText(text);
    // The layout uses the readout's current width and height, so it has to follow the change of
    // text.
    layoutReadout();
}

String Slider::readoutText() const {
    return m_readout ? m_readout->text() : String("");
}

bool Slider::isReadoutVisible() const {
    return m_readout && m_readout->isVisible();
}

void Slider::setReadoutColor(std::uint32_t color) {
    if (m_readout)
        m_readout->setColor(color);
}

void Slider::setOrientation(int orientation) {
    // The new orientation is stored first because the steps after it depend on it; geometryChanged
    // comes last so that range and readout are worked out from the restored size.
    m_orientation = orientation;
    orientationChanged(orientation);
    restoreSavedSize();
    geometryChanged();
}

// Window operations.

void Slider::geometryChanged() {
    // Besides the range, this sets the readout box that hit tests and the in-place editor use.
    // Without overrides it is 30 wide when vertical and 50 when horizontal, where it is also 2
    // lower than the readout. The box must be filled in before layoutVerticalReadout, which reads
    // it.
    updateRange();
    const int readoutHeight = m_readout ? m_readout->height() : 0;
    if (m_orientation == 1) {
        m_readoutBox.width = m_readoutWidthOverride.valueOr(30);
        m_readoutBox.height = verticalReadoutHeightOverride.valueOr(readoutHeight);
        layoutVerticalReadout();
        applyReadoutHidingOverride();
    } else {
        m_readoutBox.width = m_readoutWidthOverride.valueOr(50);
        m_readoutBox.height = horizontalReadoutHeightOverride.valueOr(readoutHeight - 2);
        layoutHorizontalReadout();
    }
}

void Slider::draw(DrawContext& dc) {
    const std::uint8_t alpha = drawAlpha();
    const Rect whole(0, width() - 1, 0, height() - 1);
    dc.drawRect(whole, DrawContext::DrawMode::Fill, 0xFF888888u, alpha);
    dc.drawRect(whole, DrawContext::DrawMode::Outline, 0xFF000000u, alpha);
    const int size = thumbSize();
    const int p = static_cast<int>(m_position);
    // Vertical positions count from the bottom: at height 100 with a thumb of 10, position 0
    // covers rows 90 to 99.
    const Rect thumb = m_orientation == 1 ? Rect(0, width() - 1, height() - p - size, height() - p - 1)
                                          : Rect(p, p + size - 1, 0, height() - 1);
    dc.drawRect(thumb, DrawContext::DrawMode::Fill, 0xFFAAAAAAu, alpha);
    dc.drawRect(thumb, DrawContext::DrawMode::Outline, 0xFF000000u, alpha);
    Window::draw(dc);
}

Rect Slider::focusRect() {
    const checked_value<checked_value<Rect>> override =
        getProperty<checked_value<Rect>>("Focus Rect Override");
    // The property must exist, hold a value and be a non-empty rectangle to win. It is returned as
    // it stands, while the track is converted to frame coordinates.
    if (override.valid && override.value.valid && !override.value.value.isEmpty())
        return override.value.value;
    const Rect track = trackRect();
    const Point at = framePosition();
    return Rect(track.left + at.x, track.right + at.x, track.top + at.y, track.bottom + at.y);
}

void Slider::enabledChanged(bool enabled) {
    applyAlpha(enabled ? 255 : disabledAlpha());
}

void Slider::alphaPropertyChanged() {
    Window::alphaPropertyChanged();
    // The readout is not a child of the slider, so the alpha has to be handed on to it.
    if (m_readout)
        m_readout->setAlphaProperty(
            static_cast<std::uint8_t>(getProperty<unsigned int>("Alpha").valueOr(255)));
}

void Slider::takeFocusOrDecline() {
    if (takeFocusOnPress)
        takeFocus();
    else
        focusDeclined.emit();
}

void Slider::stopRepeatTimer() {
    // May be called with no timer running. Clearing the flag also makes timerFired ignore a late
    // tick.
    if (m_repeatTimerRunning) {
        frame().removeTimer(m_repeatTimer);
        m_repeatTimerRunning = false;
        m_repeatTimer = 0;
    }
}

// Presses and drags.

bool Slider::leftButtonDown(Point point, std::uint32_t flags) {
    if (m_passesShiftPresses && (flags & kSliderShift))
        return false;
    return handlePress(point, flags);
}

// Tests the targets in a fixed order: Alt click, horizontal readout, thumb or track or vertical
// readout, step zones, then any point if outside presses are claimed. The first match takes the
// press, and mouseActivity follows once for a handled one.
bool Slider::handlePress(Point point, std::uint32_t flags) {
    const bool shift = (flags & kSliderShift) != 0;
    const bool ctrl = (flags & kSliderCtrl) != 0;
    const bool alt = (flags & kSliderAlt) != 0 || altHeld();
    const bool handled = [&] {
        // Shift cancels the Alt click unless Ctrl is held too; a press with only Alt and Shift
        // goes on to the tests below.
        if (alt && (!shift || ctrl)) {
            altClicked.emit();
            pressHandled.emit();
            return true;
        }
        // The horizontal readout takes focus but no capture, so no drag can start from it.
        if (m_orientation == 0 && horizontalReadoutBox().contains(point)) {
            takeFocusOrDecline();
            pressHandled.emit();
            return true;
        }
        const bool onReadout = m_orientation == 1 && verticalReadoutBox().contains(point);
        const bool onThumb = isOnThumb(point);
        // Taken before the point is clamped to the track, so a grab on the readout below a
        // vertical slider keeps its true distance.
        const int raw = positionFromPoint(point, false);
        if (hitRect().contains(point) || onThumb || onReadout) {
            if (!onThumb && !onReadout) {
                const Rect track = trackRect();
                point.x = std::clamp(point.x, track.left, std::max(track.left, track.right));
                point.y = std::clamp(point.y, track.top, std::max(track.top, track.bottom));
            }
            frame().setMouseCapture(this);
            takeFocusOrDecline();
            pressed.emit();
            pressHandled.emit();
            if (onThumb || onReadout) {
                // Remembers where the thumb was grabbed so that it doesn't jump: raw 47 at
                // position 50 stores -3, and mouseMove takes it off again.
                m_grabOffset = raw - static_cast<int>(m_position);
                m_dragMode = Dragging;
            } else if (!pagesOnTrackClick) {
                moveToPoint(point);
                m_grabOffset = 0;
                m_dragMode = Dragging;
            } else {
                m_dragMode = PageWaiting;
                stopRepeatTimer();
                m_repeatTimer = frame().startTimer(this, kFirstRepeatMs, true);
                m_repeatTimerRunning = true;
                pageStep.emit(raw > static_cast<int>(m_position), raw, false);
            }
            // Set after moveToPoint, so a fine drag measures from the place the click reached.
            m_dragReference = m_position;
            invalidate();
            return true;
        }
        const Rect decrease = decreaseZone();
        const Rect increase = increaseZone();
        if (decrease.contains(point) || increase.contains(point)) {
            m_dragMode = ZoneWaiting;
            stopRepeatTimer();
            m_repeatTimer = frame().startTimer(this, kFirstRepeatMs, true);
            m_repeatTimerRunning = true;
            zoneStep.emit(increase.contains(point), positionFromPoint(point, true), false);
            frame().setMouseCapture(this);
            takeFocusOrDecline();
            pressed.emit();
            invalidate();
            pressHandled.emit();
            return true;
        }
        if (claimsOutsidePresses) {
            pressHandled.emit();
            return true;
        }
        return false;
    }();
    if (handled)
        mouseActivity.emit();
    return handled;
}

bool Slider::mouseMove(Point point, std::uint32_t flags) {
    if (frame().captureWindow() != this)
        return false;
    mouseActivity.emit();
    if (m_dragMode != Dragging)
        return true;
    // Horizontally raw grows with x and vertically it falls as y grows, hence the opposite signs.
    // positionFromPoint reads just the axis of the orientation, so shifting both is harmless.
    const int grab = m_grabOffset.valueOr(0);
    const Point target{point.x - grab, point.y + grab};
    // A fine drag leaves m_dragReference alone, so each offset is the total since the last plain
    // move, not the step since the last event: from reference 50, reaching 62 reports 12. With
    // snap positions Ctrl has no effect and the drag snaps as usual.
    if (m_snapPositions.empty() && (flags & kSliderCtrl)) {
        const unsigned int reference = m_dragReference.valueOr(m_position);
        const int reached = positionFromPoint(target, false);
        fineDragged.emit(reference, reached - static_cast<int>(reference));
        return true;
    }
    moveToPoint(target);
    m_dragReference = m_position;
    return true;
}

bool Slider::leftButtonUp(Point point, std::uint32_t flags) {
    if (frame().captureWindow() != this)
        return true;
    frame().releaseMouseCapture();
    // The drag state is cleared before the signals, so listeners to released already see an idle
    // slider.
    m_grabOffset = {};
    m_dragMode = Idle;
    stopRepeatTimer();
    m_dragReference = {};
    released.emit();
    releasedAfter.emit();
    invalidate();
    return true;
}

void Slider::timerFired(std::uint32_t timerId) {
    if (!m_repeatTimerRunning || timerId != m_repeatTimer)
        return;
    // Relies on the numeric order of the drag modes: those below PageWaiting don't repeat and end
    // the timer.
    if (frame().captureWindow() != this || m_dragMode < PageWaiting) {
        stopRepeatTimer();
        return;
    }
    // The first tick ends the waiting phase: the timer restarts at the shorter interval and the
    // mode moves on, so later ticks skip this block.
    if (m_dragMode == PageWaiting || m_dragMode == ZoneWaiting) {
        stopRepeatTimer();
        m_repeatTimer = frame().startTimer(this, kRepeatMs, false);
        m_repeatTimerRunning = true;
        m_dragMode = m_dragMode == PageWaiting ? Paging : ZoneStepping;
    }
    // The cursor is read anew at each tick, so the direction follows the pointer while the button
    // is held. The signed 64-bit comparison keeps a negative raw value below position 0.
    const Point cursor = frame().cursorPosition();
    const int raw =
        positionFromPoint(Point{cursor.x - framePosition().x, cursor.y - framePosition().y}, false);
    const bool increase = static_cast<long long>(m_position) < raw;
    if (m_dragMode == Paging)
        pageStep.emit(increase, raw, true);
    else
        zoneStep.emit(increase, raw, true);
}

bool Slider::leftDoubleClick(Point point, std::uint32_t flags) {
    if (m_passesShiftPresses && (flags & kSliderShift))
        return false;
    // Without double-click handling the second click counts as another press, so quick clicks keep
    // working. The same holds for the step zones below.
    if (!doubleClickHandling)
        return leftButtonDown(point, flags);
    if (readoutBoxForOrientation().contains(point)) {
        openInlineEdit();
        return true;
    }
    if (decreaseZone().contains(point) || increaseZone().contains(point))
        return leftButtonDown(point, flags);
    doubleClicked.emit();
    return true;
}

bool Slider::rightButtonDown(Point point, std::uint32_t flags) {
    // The signal goes out for each right press; the return value is true only if the press also
    // moved the thumb.
    rightPressed.emit();
    if (rightPressMoves && hitRect().contains(point)) {
        moveToPoint(point);
        return true;
    }
    return false;
}

// Keys.

bool Slider::keyDown(std::uint32_t key, std::uint32_t modifiers, bool repeat) {
    if (std::find(m_refusedKeys.begin(), m_refusedKeys.end(), key) != m_refusedKeys.end())
        return false;
    const bool ctrl = (modifiers & kSliderCtrl) != 0;
    const bool shift = (modifiers & kSliderShift) != 0;
    if ((key == kKeypadEnter || key == kF2) && !ctrl && !shift && !altHeld()) {
        // An empty readout box leaves no place for an editor, so a signal lets a listener respond
        // instead. The key counts as handled either way.
        if (readoutBoxForOrientation().isEmpty())
            enterWithoutReadout.emit();
        else
            openInlineEdit();
        return true;
    }
    // Step classes: plain 1, Shift 2, Ctrl 0, Ctrl and Shift 1. Alt cancels the effect of Shift.
    // The page keys add one, so Shift with a page key gives 3. Home and End pass a
    // default-constructed class, as they go to an end of the range.
    unsigned int stepClass = 1;
    if (shift && !altHeld())
        stepClass = 2;
    if (ctrl)
        stepClass -= 1;
    switch (key) {
    case Msg::VK_UP:
    case Msg::VK_RIGHT:
        keyStep.emit(true, stepClass, repeat);
        return true;
    case Msg::VK_LEFT:
    case Msg::VK_DOWN:
        keyStep.emit(false, stepClass, repeat);
        return true;
    case Msg::VK_PRIOR:
        keyStep.emit(true, stepClass + 1, repeat);
        return true;
    case Msg::VK_NEXT:
        keyStep.emit(false, stepClass + 1, repeat);
        return true;
    case Msg::VK_HOME:
        keyStep.emit(homeGoesUp, {}, repeat);
        return true;
    case Msg::VK_END:
        keyStep.emit(!homeGoesUp, {}, repeat);
        return true;
    default:
        return false;
    }
}

bool Slider::keyUp(std::uint32_t key, std::uint32_t modifiers) {
    keyReleased.emit();
    return true;
}

// Accessibility.

String Slider::accessibleName() {
    // The inner call runs first because " Slider" is the outermost ending: SimpleSliderGroup
    // appends it to the group's own name.
    return Accessible::withoutEnding(Accessible::withoutEnding(getName(), " Slider"), " SliderGroup");
}

std::optional<String> Slider::accessibleCurrentValue() {
    return String("%1").arg(m_position);
}

String Slider::accessibleRangeMaximum() {
    return String("%1").arg(m_maximum);
}

bool Slider::setAccessibleValueFromText(const String& text) {
    const checked_value<unsigned int> value = text.toUInt(10);
    if (!value.valid)
        return false;
    const unsigned int before = m_position;
    setPosition(value.value);
    // A valid number is always announced, even if it changes nothing: 200 at position 90 of 90 is
    // cut to 90, where setPosition stays silent.
    if (m_position == before)
        positionChanged.emit(m_position);
    return true;
}

void Slider::connectAccessibleValueChanged(std::function<void()> slot, const Trackable::Token& token) {
    positionChanged.connect([slot](unsigned int) { slot(); }, token);
}

// Test automation.

bool Slider::answerAutomationQuery(const String& query, const std::vector<String>& arguments,
                                   TestAutomation::ReplyDictionary& reply) {
    if (query == "GetMouseCoordFromValue") {
        const Point point = pointForValue(automationNumber(arguments, "fValue"));
        reply.setInt(point.x, "x");
        reply.setInt(point.y, "y");
        return true;
    }
    if (query == "GetValue") {
        reply.setDouble(automationValue(), "fValue");
        return true;
    }
    return Window::answerAutomationQuery(query, arguments, reply);
}

// Looks for "field=number", such as "fValue=0.5", and uses the first argument that matches. A
// missing field, unreadable text and a non-finite number all give 0.
double Slider::automationNumber(const std::vector<String>& arguments, const char* field) {
    const String prefix = String(field) + String("=");
    for (const String& argument : arguments) {
        if (!argument.startsWith(prefix))
            continue;
        // A derived slider turns the value into pixels: infinity or NaN
        // would make no point.
        const double value = argument.mid(prefix.length()).toDouble().valueOr(0.0);
        return std::isfinite(value) ? value : 0.0;
    }
    return 0.0;
}

// In-place editing.

std::vector<std::uint32_t> Slider::refusedEditCharacters() {
    std::vector<std::uint32_t> codes;
    // Both ends are included. Codes in the gaps are not refused, such as 48 to 57 between the
    // third and fourth range.
    const auto range = [&](std::uint32_t first, std::uint32_t last) {
        for (std::uint32_t c = first; c <= last; ++c)
            codes.push_back(c);
    };
    range(9, 13);
    range(32, 43);
    range(47, 47);
    range(58, 126);
    range(160, 177);
    range(180, 184);
    range(186, 187);
    range(191, 254);
    return codes;
}

void Slider::inlineEditPlacement(int& editWidth, Point& centre) {
    const int boxWidth = m_readoutBox.width;
    const int boxHeight = m_readoutBox.height;
    // Stays unset without a preset text, and the box then gives the width. A preset text without a
    // font measures 0, which still counts as a measured width.
    checked_value<int> measured;
    if (m_inlineEditText.valid) {
        const Font* font = canvas().font(4u);
        measured = font ? font->textWidthScaled(m_inlineEditText.value, frame().scaleFactor()) : 0;
    }
    if (m_orientation == 0) {
        // The default box of 50 by 18 gives an edit width of 50 - 18 + 2 = 34.
        editWidth = measured.valueOr(boxWidth - boxHeight + 2);
        centre.x = m_readoutOffset.x + (width() - 1) - 1 - boxWidth + boxHeight + editWidth / 2;
        centre.y = m_readoutOffset.y + height() - boxHeight + boxHeight / 2;
        return;
    }
    const Rect box = verticalReadoutBox();
    editWidth = measured.valueOr(static_cast<int>(box.width()));
    // For a box 30 wide that starts at 5, centring 0 gives 5 + 4 + 15 = 24 and other values give 5
    // - 1 + 15 = 19.
    centre.x = (verticalReadoutCentring == 0 ? box.left + 4 : box.left - 1) + editWidth / 2;
    centre.y = box.top - 1 + static_cast<int>(box.height()) / 2;
}

void Slider::openInlineEdit() {
    if (!inlineEditAllowed)
        return;
    int editWidth = 0;
    Point centre;
    inlineEditPlacement(editWidth, centre);
    // The text goes in as the starting content, and after a confirmed entry it holds what is
    // passed to the listeners.
    String text = m_inlineEditText.valid ? m_inlineEditText.value : readoutText();
    const Point at{centre.x + framePosition().x, centre.y + framePosition().y};
    // The entry runs a modal loop: the slider may be gone when it returns.
    const Util::DeletionChecker checker(*this);
    const bool confirmed = frame().runNativeTextEntry(at, text, editWidth, inlineEditAlignment.valueOr(0));
    if (checker.wasDeleted())
        return;
    if (confirmed) {
        inlineEditCommitted.emit(text);
        // Listeners may delete the slider as well, so it is checked again before the focus call,
        // which otherwise runs after a cancelled entry too.
        if (checker.wasDeleted())
            return;
    }
    takeFocusOrDecline();
}

} // namespace UI
