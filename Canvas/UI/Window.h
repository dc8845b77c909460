#pragma once

#include "Canvas/UI/Accessible.h"
#include "Canvas/UI/Cursor.h"

#include "params/Object.h"
#include "params/PropertyHolder.h"
#include "params/UI/Point.h"
#include "params/UI/Rect.h"

#include "kvbase/util/Signal.h"
#include "kvbase/util/SignalConnection.h"
#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace Command {
class CommandInvocation;
}
namespace Controller {
class BoolParam;
}
namespace TestAutomation {
class ReplyDictionary;
}

namespace UI {

class Canvas;
class DrawContext;
class Frame;

namespace Native {
class AccessibilityServer;
class AccessibilityServerRootWin32;
class DragInfo;
} // namespace Native

// The base of every widget: a rectangle inside one frame, placed relative to
// its parent (or, without one, directly in the frame as one of its top-level
// windows). A window owns its children (those with deleteWithParent), draws
// itself and them through a DrawContext, takes mouse, keyboard, drag, timer
// and focus events from its frame through the virtual operations below (true
// means handled), asks the frame to repaint what it changes, and carries the
// named, typed, observable properties that layouts, the style sheet and the
// design tools read and write.
//
// Coordinates are integer pixels. `rect` is relative to the parent's
// top-left corner; `framePosition` is the top-left corner in frame
// coordinates; the frame rectangle is the window's rectangle in frame
// coordinates. Mouse points reach the virtual operations in the window's own
// coordinates, drag points in frame coordinates.
//
// Alpha values are 255 opaque to 0 invisible; two combine as
// max(0, a + b - 255). A window's own alpha (applyAlpha) passes to its
// subtree; its "Alpha" property only to its own drawing.
//
// Threads: the user-interface thread only, the one that made the canvas
// (the public operations that change a window, and its construction, check
// it through Canvas::requireUiThread); nothing here locks. The destructor may
// run on another thread when a host deletes the instance there. Windows may
// be created, moved and deleted by their own event handlers: the frame
// forgets a deleted window everywhere it could still be referred to (focus,
// capture, hover, timers, tab order).
class Window : public Object, public Util::PropertyHolder {
public:
    // The parameters (Controller:: parameters, as Objects) that a window
    // controls at a point in its own coordinates.
    using ParamList = std::vector<Object*>;
    using ParamListProvider = std::function<ParamList(Point point, Window& window)>;

    // Where the window's layout description comes from, which decides what
    // the layout writer stores of it.
    enum LayoutSaveMode : std::int32_t {
        // Made from a layout file (by the window factory) or by the design
        // tools.
        LayoutCreated = 0,
        // Its contents live in a layout file of its own.
        OwnLayoutFile = 2,
        // Built by program code.
        CodeCreated = 3,
        // A part of a composite widget (tool and indicator windows): its
        // geometry and children are never written.
        InternalPart = 4,
    };

    // layoutOrigin: a LayoutSaveMode. A parent must belong to the same frame.
    Window(Frame& frame, Window* parent, const String& name, std::int32_t layoutOrigin = CodeCreated);
    ~Window() override;

    Signal<> destroyedSignal;
    Signal<bool> visibilitySignal;
    // Emitted by the canvas just before it shows the window's tooltip, so
    // that observers can refresh "ToolTip" (or hide the tooltip).
    Signal<Window*> toolTipSignal;
    // Widgets emit the text of an undo point after a user edit.
    Signal<const String&> undoPointSignal;
    Signal<> geometrySignal;

    // Tree.

    Frame& frame() const { return *m_frame; }
    Canvas& canvas() const;
    Window* parent() const { return m_parent; }
    const std::vector<Window*>& childList() const { return m_children; }
    // Null past the end.
    Window* childAt(std::uint32_t index) const;
    // The first child registered under the name.
    Window* childNamed(const String& name) const;
    bool hasChild(const Window* window) const;
    bool isAncestorOf(const Window* window, bool includeSelf) const;
    bool isDescendantOf(const Window* window, bool includeSelf) const;
    // Whether this window and every ancestor below `stop` (exclusive; null:
    // all the way up) are visible, or enabled.
    bool isVisibleUpTo(const Window* stop) const;
    bool isEnabledUpTo(const Window* stop) const;
    // Stacking: just below / just above the sibling; bottom-most / top-most
    // when the sibling is null or not a sibling.
    void sendBehind(Window* sibling);
    void bringAbove(Window* sibling);
    // Moves the window with its subtree under another parent and/or into
    // another frame (null: the new parent's frame, else the current one).
    // Refused when the parent's frame is not the frame, or the parent is the
    // window itself or one of its descendants. `rect` is kept.
    void reparent(Window* newParent, Frame* newFrame = nullptr);
    // Deletes every descendant made by the window factory.
    void deleteDynamicChildren();

    bool deleteWithParent() const { return m_deleteWithParent; }
    void setDeleteWithParent(bool on) { m_deleteWithParent = on; }
    std::int32_t layoutOrigin() const { return m_layoutOrigin; }
    void setLayoutOrigin(std::int32_t origin) { m_layoutOrigin = origin; }
    bool createdDynamically() const { return m_createdDynamically; }
    void setCreatedDynamically(bool on) { m_createdDynamically = on; }
    bool isHiddenInLayout() const { return m_hiddenInLayout; }
    void setHiddenInLayout(bool hidden) { m_hiddenInLayout = hidden; }
    const std::vector<std::int32_t>& metrics() const { return m_metrics; }
    // Grows the list with zeros as needed; applyMetric when `apply`.
    void setMetric(std::uint32_t index, std::int32_t value, bool apply);
    bool isDestroying() const { return m_destroying; }

    // Geometry.

    const Rect& rect() const { return m_rect; }
    int width() const { return static_cast<int>(m_rect.width()); }
    int height() const { return static_cast<int>(m_rect.height()); }
    Point framePosition() const { return m_framePosition; }
    Rect frameRect() const;
    // The one operation that changes `rect`; a locked width or height stays.
    // Every setter below ends here, which keeps the position in the
    // coordinate range and the width and height in 0 ... kCoordinateLimit
    // (params/UI/CoordinateRange.h).
    void setGeometry(int x, int y, int width, int height);
    // (x, y) in frame coordinates.
    void setFrameGeometry(int x, int y, int width, int height);
    void move(int x, int y);
    // Places the window's anchor point at (x, y), keeping the size: 0
    // top-left, 1 top-right, 2 bottom-left, 3 bottom-right, 4 centre, 5
    // top-centre, 6 bottom-centre, 7 left-centre, 8 right-centre. The right
    // and bottom points are the first pixel beyond the window.
    void moveAnchored(int x, int y, std::uint32_t anchor);
    // Moves the window so that its centre column (row) is c: left = c -
    // floor(width / 2); the size and the other coordinate stay.
    void setCenterX(int c);
    void setCenterY(int c);
    // Change the size and lock the dimensions they set.
    void setWidth(int width);
    void setHeight(int height);
    void setSize(int width, int height);
    bool widthLocked() const { return m_widthLocked; }
    bool heightLocked() const { return m_heightLocked; }
    void setWidthLocked(bool locked) { m_widthLocked = locked; }
    void setHeightLocked(bool locked) { m_heightLocked = locked; }
    // The size the last layout gave the window, at (0, 0).
    const Rect& layoutSize() const { return m_layoutSize; }
    void setLayoutSize(const Rect& size) { m_layoutSize = size; }
    void restoreSavedSize();
    // The frame rectangle cut by the frame rectangle of every ancestor.
    Rect visibleFrameRect() const;
    void updateAbsolutePosition();

    // Visibility, enabling, focus.

    bool isVisible() const { return m_visible; }
    bool isEnabled() const { return m_enabled; }
    bool isFocused() const { return m_focused; }
    bool hasFocusWithin() const { return m_focusWithin; }
    void show();
    void hide();
    void setEnabled(bool enabled);
    // Called only by the frame when its focus window changes.
    void setFocused(bool focused);
    bool wantsMouseMoves() const { return m_wantsMouseMoves; }
    void setWantsMouseMoves(bool on) { m_wantsMouseMoves = on; }

    // Alpha and colour.

    std::uint8_t propertyAlpha() const { return m_propertyAlpha; }
    std::uint8_t ownAlpha() const { return m_ownAlpha; }
    std::uint8_t inheritedAlpha() const { return m_inheritedAlpha; }
    std::uint8_t drawAlpha() const { return m_drawAlpha; }
    static std::uint8_t combineAlpha(std::uint8_t a, std::uint8_t b);
    void applyAlpha(std::uint8_t alpha);
    void updateEffectiveAlpha(std::uint8_t parentAlpha);
    std::uint32_t colorCache() const { return m_colorCache; }
    // colorsRefreshed on the window and, when recursive, first on each
    // descendant (children before parents); each visible one repaints.
    void refreshColors(bool recursive);

    // Cursor.

    // The window's own cursor, the arrow when it has none.
    Cursor currentCursor() const;
    bool cursorSet() const { return m_cursorSet; }
    void setCursorOverride(const Cursor& cursor, bool force);
    void clearCursorOverride();
    void applyCursor(const Cursor& cursor, bool force);

    // Tooltip.

    Window* toolTipSource() const { return m_toolTipSource; }
    void setToolTipSource(Window* source) { m_toolTipSource = source; }
    // "ToolTip" of the tooltip source (this window when it names none).
    String toolTipText() const;
    bool hasToolTip() const;

    // Drawing and invalidation.

    // Asks the frame to repaint the area (window coordinates, or frame
    // coordinates with frameCoordinates; the whole window when the area is
    // invalid). Nothing while the window or an ancestor is hidden unless
    // evenIfHidden.
    void invalidate(const checked_value<Rect>& area = {}, bool frameCoordinates = false,
                    bool evenIfHidden = false);
    bool needsDrawing(const Window& child, const Rect& clip) const;

    // Layouts.

    // The name (without ".layout") of the window's own layout file.
    String getLayoutName() const { return m_layoutName; }
    void setLayoutName(const String& name) { m_layoutName = name; }
    // A copy of "HelpLayoutKey".
    const checked_value<String>& helpLayoutKey() const { return m_helpLayoutKey; }
    // Loads the layout of the key: the disk-override folder first, then the
    // embedded archive.
    bool loadLayout(const String& key);
    bool loadOwnLayout();
    // Writes the window's subtree to its own layout file in the
    // disk-override folder; false, writing nothing, without one or when the
    // layout name is not a plain relative name.
    bool saveLayout(bool saveRoot);

    // Property access.

    std::uint32_t color() const;
    void setColor(std::uint32_t color);
    void setAlphaProperty(std::uint8_t alpha);
    void setSaveSize(bool save);
    // Stores the text when "name" holds a String; the property then no
    // longer follows its style default.
    bool setStringByName(const String& name, const String& text);
    checked_value<String> getString(const String& name) const { return getProperty<String>(name); }
    // The style sheet's value for the property, searched over the window's
    // style classes from the last added to the first; entries of another
    // type are passed over.
    checked_value<std::uint32_t> styleUnsigned(const String& property) const;
    checked_value<checked_value<Rect>> styleCheckedRect(const String& property) const;
    checked_value<String> styleString(const String& property) const;
    checked_value<Cursor::CursorShape> styleCursorShape(const String& property) const;
    checked_value<bool> styleBool(const String& property) const;
    // The canvas palette's colour of that name.
    checked_value<std::uint32_t> paletteColor(const String& name) const;

    // Drop formats: the drag formats the window accepts.
    const std::set<String>& acceptedDropFormats() const { return m_acceptedDropFormats; }
    void setAcceptedDropFormats(const std::set<String>& formats);

    // Other.

    // The value a window draws from that the window animator moves; the
    // animator calls animatedValueChanged after every change.
    float animationValue() const { return m_animationValue; }
    void setAnimationValue(float value) { m_animationValue = value; }
    // Sets "Text" when the window has that property, which announces it;
    // nothing otherwise.
    void setText(const String& text);
    void setParamListProvider(ParamListProvider provider) { m_paramListProvider = std::move(provider); }
    ParamList paramListAt(Point point);

    // The virtual operations, with what Window itself does.

    virtual void layoutLoaded() {}
    // Draws the children bottom-most first.
    virtual void draw(DrawContext& dc);
    // setFocusWindow(this) when visible and enabled.
    virtual void takeFocus();
    // "Focus Rect Override" moved by framePosition when it is checked, else
    // the frame rectangle.
    virtual Rect focusRect();
    virtual int focusIndicatorStyle() { return 0; }
    // A window answered here takes the focus instead of this one.
    virtual Window* focusProxy() { return nullptr; }
    // Accessibility: what the window's accessibility server answers a
    // client (Canvas/UI/Native/accessibility/AccessibilityServer.h). The defaults are those
    // of a plain container; each widget class overrides what it reports.
    //
    // The type and value texts that test tools read.
    virtual String accessibleTypeName() { return String(""); }
    virtual String accessibleValue() { return String(""); }
    // True for containers: a client sees their children. Controls answer
    // false and are the leaves of the tree.
    virtual bool accessibilityIgnored() { return true; }
    // The name a client reads: the object name, which controls trim of their
    // class word ("Gain Slider" is "Gain").
    virtual String accessibleName() { return getName(); }
    // The value of the control; none when it has none.
    virtual std::optional<String> accessibleCurrentValue() { return std::nullopt; }
    // The ends of the value range, as texts; empty without a range.
    virtual String accessibleRangeMinimum() { return String(); }
    virtual String accessibleRangeMaximum() { return String(); }
    // An Accessible::Role.
    virtual std::int32_t accessibleRole() { return Accessible::RoleClient; }
    // The Accessible::State bits of the control's own state (checked,
    // pressed); visibility, enabling and focus are added by the server.
    virtual std::uint32_t accessibleStateBits() { return 0; }
    virtual std::optional<String> accessibleKeyboardShortcut() { return std::nullopt; }
    virtual std::optional<String> accessibleDefaultAction() { return std::nullopt; }
    // Carries out the default action; false when the window has none.
    virtual bool doAccessibleDefaultAction() { return false; }
    // Takes a value typed by the client; false when the text is refused or
    // the window takes no value.
    virtual bool setAccessibleValueFromText(const String& text) { return false; }
    // The area a client sees, in the window's own coordinates.
    virtual Rect accessibleBounds() { return Rect(0, width() - 1, 0, height() - 1); }
    // The window reported when this one has the keyboard focus (a part
    // reports its composite).
    virtual Window* accessibleFocusTarget() { return this; }
    // Connects the slot to the signal the window emits when its value
    // changes, for as long as the token lives; nothing for a window whose
    // value does not change.
    virtual void connectAccessibleValueChanged(std::function<void()> slot, const Trackable::Token& token) {}
    // The server of a window whose items a client reads as children (a list
    // box's rows); null makes a plain one. The tree adopts the new server.
    virtual Native::AccessibilityServer*
    createAccessibilityServer(Native::AccessibilityServer& parent,
                              Native::AccessibilityServerRootWin32& root) {
        return nullptr;
    }
    // Dialog windows answer true: a window they cover shows no tooltip there.
    virtual bool isDialog() const { return false; }
    virtual void animatedValueChanged() {}
    // Wraps the two in a CommandInvocation and answers handleCommand of it.
    virtual bool invokeCommand(const String& commandName, Window* sender);
    // The frame's handleCommandInvocation.
    virtual bool handleCommand(const Command::CommandInvocation& invocation);
    // "Info" and "GetScreenPos"; false for any other query.
    virtual bool answerAutomationQuery(const String& query, const std::vector<String>& arguments,
                                       TestAutomation::ReplyDictionary& reply);
    virtual void childAdded(Window* child) {}
    virtual void childRemoved(Window* child) {}
    virtual void shown() {}
    virtual void hidden() {}
    virtual void enabledChanged(bool enabled) {}
    virtual void geometryChanged() {}
    virtual void colorPropertyChanged();
    virtual void alphaPropertyChanged();
    virtual void colorChanged() {}
    virtual void alphaChanged() {}
    virtual void colorsRefreshed() {}
    virtual void focusGained() {}
    virtual void focusLost() {}
    virtual void focusDisplayChanged() {}
    virtual void timerFired(std::uint32_t timerId) {}
    virtual void applyMetric(std::uint32_t index, std::int32_t value) {}
    virtual void scaleChanged() {}
    virtual bool leftButtonDown(Point point, std::uint32_t flags) { return false; }
    virtual bool leftButtonUp(Point point, std::uint32_t flags) { return false; }
    virtual bool leftDoubleClick(Point point, std::uint32_t flags) { return leftButtonDown(point, flags); }
    virtual bool rightButtonDown(Point point, std::uint32_t flags) { return false; }
    virtual bool rightButtonUp(Point point, std::uint32_t flags) { return false; }
    virtual bool rightDoubleClick(Point point, std::uint32_t flags) { return rightButtonDown(point, flags); }
    virtual bool mouseMove(Point point, std::uint32_t flags) { return false; }
    virtual void mouseEnter() {}
    virtual void mouseLeave() {}
    virtual bool mouseWheel(Point point, std::int32_t delta, std::uint32_t flags) { return false; }
    virtual bool keyDown(std::uint32_t key, std::uint32_t modifiers, bool repeat) { return false; }
    virtual bool keyUp(std::uint32_t key, std::uint32_t modifiers) { return false; }
    // A typed character as a Unicode code point.
    virtual bool character(std::uint32_t codePoint, std::uint32_t modifiers, bool repeat) { return false; }
    virtual bool dragEnter(Point framePoint, const Native::DragInfo& drag);
    virtual bool dragOver(Point framePoint, const Native::DragInfo& drag) {
        return dragEnter(framePoint, drag);
    }
    virtual void dragLeave() {}
    virtual bool drop(Point framePoint, const Native::DragInfo& drag) { return false; }

private:
    friend class Frame;

    void addChild(Window* child);
    void removeChild(Window* child);
    // Moves the window within its parent's list; see sendBehind.
    void restack(Window* sibling, bool above);
    // The frame's repaint request for a rectangle of the frame, made only
    // while the window and every ancestor are visible.
    void requestRepaint(const Rect& frameRectangle);
    void setFrameOfSubtree(Frame& frame);
    void registerProperties();
    void helpLayoutKeyChanged();
    void cursorPropertyChanged();
    void enableControllerChanged();
    void bindEnabledState(Controller::BoolParam& param);
    void applyControllerValue(bool value);
    template <typename T>
    checked_value<T> styleValue(const String& property) const;
    // Replaces the value of a property holding a T and announces it; the
    // property stops following its style default either way.
    template <typename T>
    bool setOwnValue(const String& name, const T& value);

    Frame* m_frame;
    Window* m_parent;
    bool m_deleteWithParent = true;
    std::int32_t m_layoutOrigin;
    std::vector<std::int32_t> m_metrics;
    String m_layoutName;
    checked_value<String> m_helpLayoutKey;
    std::vector<Window*> m_children;
    std::map<String, Window*> m_childrenByName;
    bool m_destroying = false;
    bool m_widthLocked = false;
    bool m_heightLocked = false;
    Rect m_rect{0, 0, 0, 0};
    Rect m_layoutSize{0, 0, 0, 0};
    Point m_framePosition;
    bool m_visible = true;
    bool m_enabled = true;
    bool m_focused = false;
    bool m_focusWithin = false;
    bool m_wantsMouseMoves = false;
    std::uint32_t m_colorCache = 0;
    std::uint8_t m_propertyAlpha = 255;
    std::uint8_t m_ownAlpha = 255;
    std::uint8_t m_inheritedAlpha = 255;
    std::uint8_t m_drawAlpha = 255;
    // Null means the arrow.
    std::unique_ptr<Cursor> m_cursor;
    bool m_cursorSet = false;
    Window* m_toolTipSource = nullptr;
    bool m_createdDynamically = false;
    bool m_hiddenInLayout = false;
    float m_animationValue = 0.0f;
    ParamListProvider m_paramListProvider;
    std::set<String> m_acceptedDropFormats;
    // The connections of the current "Enable/Disable Controller" binding.
    std::vector<SignalConnection> m_enableBinding;
};

// Draws one window in its own coordinates: pushes it on the canvas's stack
// of drawing windows, narrows the clip to the window (and its parent), sets
// the origin to the window's top-left corner, runs its draw and puts clip,
// origin and stack back, also when drawing throws.
void drawWindow(DrawContext& dc, Window& window);

} // namespace UI
