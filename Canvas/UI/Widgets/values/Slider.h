#pragma once

#include "Canvas/UI/OwnedPart.h"
#include "Canvas/UI/Window.h"

#include "params/UI/Size.h"

#include "kvbase/util/Signal.h"
#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace UI {

class Text;

// The bare track-and-thumb control: an unsigned thumb position in pixels,
// 0 ... maximum (the track length minus the thumb), moved by presses, drags,
// track paging, step zones and keys, and reported through signals. It knows
// nothing of values: a slider group maps its parameter to and from
// positions and answers the signals.
//
// Orientation 0 is horizontal (positions grow to the right), 1 vertical
// (positions grow upwards, 0 puts the thumb at the bottom).
//
// The slider keeps a readout text beside itself, which it owns but which is
// a sibling (of the slider, or of its group when its parent is a slider
// group), so that its own drawing never covers it; the readout can be
// edited in place through the platform's text entry.
//
// A Ctrl drag does not move the thumb: it reports the pixel delta from the
// last ordinary drag step (fineDragged) for the group to turn into a fine
// value change.
//
// User-interface thread only.
class Slider : public Window {
public:
    enum DragMode : int {
        Idle = 0,
        Dragging = 1,
        PageWaiting = 2,
        Paging = 3,
        ZoneWaiting = 4,
        ZoneStepping = 5
    };

    static constexpr std::uint32_t kKeypadEnter = 4096;
    static constexpr std::uint32_t kF2 = 113;

    Slider(Frame& frame, Window* parent, const String& name, int orientation);
    ~Slider() override;

    Signal<unsigned int> positionChanged;
    Signal<unsigned int> positionChangedByUser;
    Signal<unsigned int, int> fineDragged;
    Signal<> released;
    Signal<> enterWithoutReadout;
    Signal<const String&> inlineEditCommitted;
    Signal<> pressed;
    Signal<> releasedAfter;
    Signal<> rightPressed;
    Signal<bool, int, bool> zoneStep;
    Signal<bool, int, bool> pageStep;
    Signal<bool, checked_value<unsigned int>, bool> keyStep;
    Signal<> keyReleased;
    Signal<> doubleClicked;
    Signal<> altClicked;
    Signal<> focusDeclined;
    Signal<> focusGainedSignal;
    Signal<> focusLostSignal;
    Signal<> pressHandled;
    Signal<> mouseActivity;

    // The slider's operations, replaceable by subclasses.
    virtual void setPosition(unsigned int position);
    virtual void setReadoutWidth(checked_value<int> width);
    virtual Point pointForValue(double value) { return Point{}; }
    virtual double automationValue() { return 0.0; }
    virtual bool passesShiftPresses() const { return m_passesShiftPresses; }
    virtual void setPassesShiftPresses(bool on) { m_passesShiftPresses = on; }
    virtual void openInlineEdit();
    virtual void updateRange();
    virtual bool handlePress(Point point, std::uint32_t flags);
    virtual void orientationChanged(int orientation) {}
    virtual Rect trackRect();
    virtual Rect hitRect() { return trackRect(); }
    // (before, after): how far around the position a press counts as on the thumb.
    virtual std::pair<int, int> thumbExtents() { return {m_thumbSize, m_thumbSize}; }
    bool isOnThumb(Point point);
    virtual bool acceptsThumbHit(Point point) { return true; }
    virtual Rect decreaseZone() { return Rect(0, -1, 0, -1); }
    virtual Rect increaseZone() { return Rect(0, -1, 0, -1); }
    virtual Rect horizontalReadoutBox();
    virtual Rect verticalReadoutBox();
    virtual void inlineEditPlacement(int& width, Point& centre);
    virtual int thumbSize() { return m_thumbSize; }
    // Unclamped, the position may lie below 0 or beyond the maximum.
    virtual int positionFromPoint(Point point, bool clamp);
    virtual void layoutVerticalReadout();
    virtual void layoutHorizontalReadout();
    virtual void layoutReadout();
    virtual std::uint8_t disabledAlpha() { return 120; }
    // Blanks, letters, punctuation and Latin-1 symbols: what a number never
    // holds. Digits, ',', '-', '.' and the Latin-1 superscripts stay.
    virtual std::vector<std::uint32_t> refusedEditCharacters();

    int orientation() const { return m_orientation; }
    void setOrientation(int orientation);
    void setReadoutOffsetX(int x);
    void setReadoutOffsetY(int y);
    Point readoutOffset() const { return m_readoutOffset; }
    void setReadoutText(const String& text);
    String readoutText() const;
    bool isReadoutVisible() const;
    void setReadoutColor(std::uint32_t color);
    void setInlineEditText(const String& text) { m_inlineEditText = text; }
    const checked_value<String>& inlineEditText() const { return m_inlineEditText; }
    bool hitsSliderOrReadout(Point point);
    void moveToPoint(Point point);
    void showSnapLabel();
    Text* readout() const { return m_readout; }

    unsigned int position() const { return m_position; }
    unsigned int maximum() const { return m_maximum; }
    int dragMode() const { return m_dragMode; }
    const checked_value<int>& grabOffset() const { return m_grabOffset; }
    Size readoutBoxSize() const { return m_readoutBox; }
    // What setReadoutWidth set; absent while the orientation's default holds.
    const checked_value<int>& readoutWidthOverride() const { return m_readoutWidthOverride; }

    void setSnapPositions(std::vector<unsigned int> positions) { m_snapPositions = std::move(positions); }
    const std::vector<unsigned int>& snapPositions() const { return m_snapPositions; }
    void setSnapLabels(std::vector<String> labels) { m_snapLabels = std::move(labels); }
    void setRefusedKeys(std::vector<std::uint32_t> keys) { m_refusedKeys = std::move(keys); }
    void setThumbSize(int size);

    // Settings without behaviour of their own in the base.
    int verticalReadoutCentring = 1;
    bool takeFocusOnPress = true;
    checked_value<int> inlineEditAlignment;
    bool inlineEditAllowed = true;
    bool homeGoesUp;
    bool pagesOnTrackClick = false;
    bool doubleClickHandling = true;
    bool rightPressMoves = false;
    bool claimsOutsidePresses = true;
    checked_value<int> horizontalReadoutHeightOverride;
    checked_value<int> verticalReadoutHeightOverride;
    // Read by the style family's sliders: a marked zero point on the track
    // and whether the groove is drawn offset.
    checked_value<unsigned int> zeroPoint;
    bool grooveOffset = false;

    void draw(DrawContext& dc) override;
    Rect focusRect() override;
    bool accessibilityIgnored() override { return false; }
    String accessibleTypeName() override { return String("Slider"); }
    String accessibleName() override;
    std::optional<String> accessibleCurrentValue() override;
    String accessibleRangeMinimum() override { return String("0"); }
    String accessibleRangeMaximum() override;
    std::int32_t accessibleRole() override { return Accessible::RoleSlider; }
    std::optional<String> accessibleKeyboardShortcut() override { return String("Enter"); }
    std::optional<String> accessibleDefaultAction() override { return String("Edit"); }
    // An unsigned decimal position; the position signal fires once.
    bool setAccessibleValueFromText(const String& text) override;
    // A slider inside a group is reported as the group.
    Window* accessibleFocusTarget() override { return parent() ? parent() : this; }
    void connectAccessibleValueChanged(std::function<void()> slot, const Trackable::Token& token) override;
    // "GetMouseCoordFromValue" answers pointForValue of the argument
    // "fValue=<number>" (0 when absent) as "x" and "y"; "GetValue" answers
    // automationValue as "fValue"; any other query is the window's.
    bool answerAutomationQuery(const String& query, const std::vector<String>& arguments,
                               TestAutomation::ReplyDictionary& reply) override;
    void enabledChanged(bool enabled) override;
    void geometryChanged() override;
    void alphaPropertyChanged() override;
    void focusGained() override { focusGainedSignal.emit(); }
    void focusLost() override { focusLostSignal.emit(); }
    void timerFired(std::uint32_t timerId) override;
    bool leftButtonDown(Point point, std::uint32_t flags) override;
    bool leftButtonUp(Point point, std::uint32_t flags) override;
    bool leftDoubleClick(Point point, std::uint32_t flags) override;
    bool rightButtonDown(Point point, std::uint32_t flags) override;
    bool mouseMove(Point point, std::uint32_t flags) override;
    bool keyDown(std::uint32_t key, std::uint32_t modifiers, bool repeat) override;
    bool keyUp(std::uint32_t key, std::uint32_t modifiers) override;

protected:
    // Subclasses with their own range rule store through this: no signal, no
    // repaint.
    void setRangeSilently(unsigned int maximum, unsigned int position) {
        m_maximum = maximum;
        m_position = position;
    }
    Rect readoutBoxForOrientation();
    // Puts another readout in place of the slider's, deleting the old one;
    // the slider owns the new one as it did the old (it is not deleted with
    // its parent).
    void replaceReadout(Text* readout);
    void takeFocusOrDecline();
    void stopRepeatTimer();

private:
    // The number of the argument "<field>=<number>"; 0 when there is none or
    // it is no finite number.
    static double automationNumber(const std::vector<String>& arguments, const char* field);
    void readoutVisibleChanged();
    void applyReadoutHidingOverride();
    // A point of this slider's coordinates in the readout parent's.
    Point toReadoutParent(Point local) const;

    int m_orientation;
    OwnedPart<Text> m_readout;
    bool m_passesShiftPresses = false;
    Size m_readoutBox{1, 1};
    checked_value<int> m_readoutWidthOverride;
    Point m_readoutOffset{5, 0};
    int m_dragMode = Idle;
    std::uint32_t m_repeatTimer = 0;
    bool m_repeatTimerRunning = false;
    checked_value<int> m_grabOffset;
    unsigned int m_position = 0;
    unsigned int m_maximum = 1;
    checked_value<unsigned int> m_dragReference;
    int m_thumbSize = 15;
    std::vector<unsigned int> m_snapPositions;
    std::vector<String> m_snapLabels;
    std::vector<std::uint32_t> m_refusedKeys;
    checked_value<String> m_inlineEditText;
};

} // namespace UI
