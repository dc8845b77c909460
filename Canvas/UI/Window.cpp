/*
 * Keeps a tree of rectangular windows inside a frame and turns changes to them into repaint
 * requests. Each window stores its position relative to its parent; the absolute position and the
 * inherited alpha are cached and pushed down the tree whenever a window moves, changes alpha or
 * gets a new parent. Drawing runs the other way round from invalidation: the frame collects
 * rectangles, and drawWindow then walks from parent to child with a narrowed clip. Properties take
 * their starting values from the style sheet, and their change signals drive colour, alpha, cursor
 * and enabling. Hooks such as shown or geometryChanged run after the state they report has been
 * stored.
 */
#include "Canvas/UI/Window.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/CanvasServices.h"
#include "Canvas/UI/CommandInvocation.h"
#include "Canvas/UI/DragInfo.h"
#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/HostWindow.h"
#include "Canvas/UI/PixelGeometry.h"
#include "Canvas/UI/PlatformSupport.h"
#include "Canvas/UI/ReplyDictionary.h"

#include "params/BoolParam.h"
#include "params/PropertySerialization.h"
#include "params/StyleSheet.h"
#include "params/UI/CoordinateRange.h"

#include "kvbase/util/UiThreadCheck.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace UI {

namespace {

// These texts are the keys for registration, for the style lookup and for later reads, so the
// three must agree to the letter.
const String kToolTip = "ToolTip";
const String kColor = "Color";
const String kAlpha = "Alpha";
const String kHelpLayoutKey = "HelpLayoutKey";
const String kEnableController = "Enable/Disable Controller";
const String kInvertEnableController = "Invert Enable/Disable Controller";
const String kCursor = "Cursor";
const String kFocusRectOverride = "Focus Rect Override";

// Restores what a scope changed of a draw context and the canvas's drawing
// stack, also when drawing throws.
class DrawingScope {
public:
    DrawingScope(DrawContext& dc, Canvas& canvas, Window& window)
        : m_dc(dc)
        , m_canvas(canvas)
        , m_window(window)
        , m_clip(dc.clipRect())
        , m_origin(dc.origin()) {
        // The push comes last: if it throws, the destructor does not run, and nothing has been
        // changed that would need restoring.
        canvas.pushDrawingWindow(&window);
    }
    ~DrawingScope() {
        m_dc.setClipRect(m_clip);
        m_dc.setOrigin(m_origin);
        m_canvas.popDrawingWindow(&m_window);
    }
    DrawingScope(const DrawingScope&) = delete;
    DrawingScope& operator=(const DrawingScope&) = delete;

    const Rect& savedClip() const { return m_clip; }

private:
    DrawContext& m_dc;
    Canvas& m_canvas;
    Window& m_window;
    Rect m_clip;
    Point m_origin;
};

// Coordinate sums saturate: a layout file may place a window at the end of
// the int range.
int shifted(int coordinate, int by) {
    // The sum is formed in 64 bits, so 2147483647 + 10 is computed exactly and then cut back to
    // 2147483647 instead of overflowing.
    return saturatedInt(std::int64_t(coordinate) + by);
}

Rect movedBy(const Rect& rect, Point offset) {
    // Rect takes left, right, top, bottom, so both x values come before the y values.
    return Rect(shifted(rect.left, offset.x), shifted(rect.right, offset.x), shifted(rect.top, offset.y),
                shifted(rect.bottom, offset.y));
}

// Frame rectangles are drawn at the frame's drawing origin.
Rect drawingRect(const Window& window) {
    return movedBy(window.frameRect(), window.frame().origin());
}

// The inclusive right or bottom edge of an extent; a layout file or a
// widget's arithmetic may ask for one beyond the int range, which stops at
// its end.
int farEdge(int start, int extent) {
    // An extent of 5 starting at 10 ends at 14. An extent of 0 ends at 9, before its start, which
    // overlapsNonEmpty counts as having no pixels.
    return saturatedInt(std::int64_t(start) + extent - 1);
}

// Whether the intersection has at least one pixel; inline, since every
// paint pass asks it of every child of every window it draws.
bool overlapsNonEmpty(const Rect& a, const Rect& b) {
    // The edges are inclusive, hence <=: spans 0..9 and 9..12 share column 9, while 0..9 and
    // 10..12 share nothing.
    return std::max(a.left, b.left) <= std::min(a.right, b.right) &&
           std::max(a.top, b.top) <= std::min(a.bottom, b.bottom);
}

} // namespace

// Joins the tree first, then derives alpha and position from the parent, then registers the
// properties. During all this the object is still a plain Window, so virtual calls made here do
// not reach the overrides of a derived class.
Window::Window(Frame& frame, Window* parent, const String& name, std::int32_t layoutOrigin)
    : Object(name)
    , m_frame(&frame)
    , m_parent(parent)
    , m_layoutOrigin(layoutOrigin)
    , m_colorCache(frame.defaultColors()[2]) {
    frame.canvas().requireUiThread("UI::Window::Window");
    // A window always lives in its parent's frame.
    assert(!parent || &parent->frame() == &frame);
    // The parent's frame wins over the argument, also in builds where the assertion is compiled
    // out.
    if (parent)
        m_frame = &parent->frame();

    // The sheet and the style class must be in place before registerProperties, which looks up the
    // starting values through them.
    setStyleSheet(canvas().styleSheet());
    addStyleClass("Window");

    // The parent's childAdded hook runs inside this call, before the new window has its absolute
    // position or its properties.
    if (m_parent)
        m_parent->addChild(this);
    else
        m_frame->addTopLevelWindow(this);
    m_frame->windowCreated(this);

    if (m_parent)
        updateEffectiveAlpha(m_parent->inheritedAlpha());
    // Needs m_parent and its cached position, and sets the window's own cache that frameRect
    // reads.
    updateAbsolutePosition();

    registerProperties();
}

// Takes the window apart from the outside in: repaint, signal, children, parent, frame.
// Destructors of derived classes have already run, so listeners and hooks called from here may use
// the Window part alone.
Window::~Window() {
    // May run on another thread: a host deletes the instance there once the
    // canvas's thread has ended.
    [[maybe_unused]] const Util::UiThreadCheck::Teardown teardown{};
    if (!m_destroying) {
        // Asked before anything is detached, because the visibility test walks the parent chain
        // and the rectangle must still be the one on screen.
        if (isVisibleUpTo(nullptr))
            m_frame->invalidate(frameRect(), true);
        m_destroying = true;
        // Listeners hear of the end while the children and the parent link are still in place.
        destroyedSignal.emit();
        // From the last child, re-reading the count: a child's destruction
        // may change the list.
        while (!m_children.empty()) {
            // Deleting the child makes its own destructor call removeChild on this window, which
            // shortens the list and so moves the loop on.
            Window* child = m_children.back();
            if (child->m_deleteWithParent) {
                delete child;
            } else {
                // A child that is not deleted with its parent lives on as a top-level window of
                // the same frame.
                child->reparent(nullptr, m_frame);
                // A refused move must not leave the loop spinning.
                if (!m_children.empty() && m_children.back() == child)
                    removeChild(child);
            }
        }
        if (m_parent) {
            Window* parent = m_parent;
            // The list entry goes first, so that childRemoved sees the parent without this window.
            parent->removeChild(this);
            parent->childRemoved(this);
        }
        // The true says that the window leaves this frame for good, as in reparent when the frame
        // changes.
        m_frame->windowRemoved(this, true);
    }
    // The enable binding's connections end with the tracked window anyway;
    // ending them here keeps a parameter from reaching a half-destroyed one.
    for (SignalConnection& connection : m_enableBinding)
        connection.disconnect();
}

// Reached through the frame, so the answer follows a window that reparent moves to another frame.
Canvas& Window::canvas() const {
    return m_frame->canvas();
}

// Tree.

Window* Window::childAt(std::uint32_t index) const {
    return index < m_children.size() ? m_children[index] : nullptr;
}

Window* Window::childNamed(const String& name) const {
    const auto it = m_childrenByName.find(name);
    return it == m_childrenByName.end() ? nullptr : it->second;
}

bool Window::hasChild(const Window* window) const {
    // Both directions are tested because they can differ for a moment: while reparent runs
    // childRemoved, the window is out of the list but its m_parent still names the old parent.
    return window && window->m_parent == this &&
           std::find(m_children.begin(), m_children.end(), window) != m_children.end();
}

// Climbs from the given window towards the root, so the cost is its depth and not the size of this
// subtree. Null is nobody's descendant and answers false.
bool Window::isAncestorOf(const Window* window, bool includeSelf) const {
    if (!window)
        return false;
    if (includeSelf && window == this)
        return true;
    for (const Window* w = window->m_parent; w; w = w->m_parent) {
        if (w == this)
            return true;
    }
    return false;
}

bool Window::isDescendantOf(const Window* window, bool includeSelf) const {
    return window && window->isAncestorOf(this, includeSelf);
}

// The stop window itself is not tested. With null, or with a window that is not on the chain, the
// walk goes up to the root.
bool Window::isVisibleUpTo(const Window* stop) const {
    for (const Window* w = this; w && w != stop; w = w->m_parent) {
        if (!w->m_visible)
            return false;
    }
    return true;
}

// The same walk for enabling. It is needed because setEnabled changes one window's own flag and
// leaves those of its children alone.
bool Window::isEnabledUpTo(const Window* stop) const {
    for (const Window* w = this; w && w != stop; w = w->m_parent) {
        if (!w->m_enabled)
            return false;
    }
    return true;
}

// The caller sets the child's m_parent beforehand, as the constructor and reparent do, so
// childAdded sees both directions of the link.
void Window::addChild(Window* child) {
    m_children.push_back(child);
    // try_emplace keeps an existing entry: of two children with one name, childNamed finds the one
    // added first, though both are in the list.
    m_childrenByName.try_emplace(child->getName(), child);
    childAdded(child);
}

// Does not touch the child's m_parent; resetting that is left to the caller. A window that is not
// in the list causes no error.
void Window::removeChild(Window* child) {
    const auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it != m_children.end())
        m_children.erase(it);
    // Whichever window the name maps to: a second child of the same name
    // does not take the entry over.
    m_childrenByName.erase(child->getName());
}

// The list order is the drawing order, and later entries cover earlier ones. From A, B, C, placing
// C below A gives C, A, B; placing A above B gives B, A, C. The caller must have checked that
// m_parent is set.
void Window::restack(Window* sibling, bool above) {
    std::vector<Window*>& list = m_parent->m_children;
    const auto self = std::find(list.begin(), list.end(), this);
    if (self == list.end())
        return;
    list.erase(self);
    // Searched after the erase, which would have invalidated an earlier iterator. A null sibling,
    // the window itself or a window of another parent yields end, and the window then goes to the
    // very top or bottom.
    const auto at = sibling && sibling != this && sibling->m_parent == m_parent
                        ? std::find(list.begin(), list.end(), sibling)
                        : list.end();
    if (at == list.end())
        list.insert(above ? list.end() : list.begin(), this);
    else
        list.insert(above ? at + 1 : at, this);
    // Both are repainted, since either may now show pixels that the other covered.
    invalidate();
    if (sibling)
        sibling->invalidate();
}

void Window::sendBehind(Window* sibling) {
    canvas().requireUiThread("UI::Window::sendBehind");
    // Top-level windows have no parent list; the frame keeps their order.
    if (!m_parent) {
        m_frame->sendTopLevelWindowBehind(this, sibling);
        return;
    }
    restack(sibling, false);
}

void Window::bringAbove(Window* sibling) {
    canvas().requireUiThread("UI::Window::bringAbove");
    if (!m_parent) {
        m_frame->bringTopLevelWindowAbove(this, sibling);
        return;
    }
    restack(sibling, true);
}

void Window::setFrameOfSubtree(Frame& frame) {
    m_frame = &frame;
    for (Window* child : m_children)
        child->setFrameOfSubtree(frame);
    // The new frame has not yet heard of this window's drop formats, so each window of the subtree
    // registers with it, children before parents.
    frame.registerDropFormats(this);
}

// Moves the window with its subtree under a new parent, or to the top level when the parent is
// null. Without a frame it takes the new parent's, or stays in its own. The refusals come before
// the first change, so a refused move leaves the tree as it was. The position relative to the
// parent is kept, so the window usually lands elsewhere in the frame.
void Window::reparent(Window* newParent, Frame* newFrame) {
    canvas().requireUiThread("UI::Window::reparent");
    if (!newFrame)
        newFrame = newParent ? &newParent->frame() : m_frame;
    if (newParent == m_parent && newFrame == m_frame)
        return;
    // A window under itself would make a cycle that nothing could walk.
    if (newParent && (newParent == this || isAncestorOf(newParent, false)))
        return;
    // A window must share its parent's frame, so a pair that disagrees is refused.
    if (newParent && &newParent->frame() != newFrame)
        return;

    // Marks the old place for repainting while the cached position and the parent chain still
    // describe it.
    invalidate();
    Frame* oldFrame = m_frame;
    const bool frameChanges = newFrame != oldFrame;
    if (frameChanges) {
        std::vector<Window*>& order = oldFrame->m_focusOrder;
        // The whole subtree leaves the old frame's focus order, not just its root; otherwise that
        // frame would keep pointers to windows it no longer holds.
        order.erase(std::remove_if(order.begin(), order.end(),
                                   [this](const Window* w) { return isAncestorOf(w, true); }),
                    order.end());
    }
    if (m_parent) {
        Window* oldParent = m_parent;
        oldParent->removeChild(this);
        oldParent->childRemoved(this);
    }
    // The old frame is kept in a local because the next step overwrites m_frame throughout the
    // subtree.
    oldFrame->windowRemoved(this, frameChanges);
    setFrameOfSubtree(*newFrame);
    // Set after the old parent has let go and before addChild, whose hook relies on the new link.
    m_parent = newParent;
    if (newParent)
        newParent->addChild(this);
    else
        newFrame->addTopLevelWindow(this);
    // 255 is the neutral value of combineAlpha, so a window without a parent keeps its own alpha.
    updateEffectiveAlpha(newParent ? newParent->inheritedAlpha() : 255);
    updateAbsolutePosition();
}

// Deletes the children marked as created dynamically, at any depth; children without the mark stay
// and are searched in turn.
void Window::deleteDynamicChildren() {
    canvas().requireUiThread("UI::Window::deleteDynamicChildren");
    // From the last child down; a deletion moves the index by the number of
    // children it took away, so that the next lower child comes next.
    for (std::ptrdiff_t i = std::ptrdiff_t(m_children.size()) - 1; i >= 0;) {
        // The recursion below can shorten this list through signals or destructors, so an index
        // past the end restarts at the last child.
        if (std::size_t(i) >= m_children.size()) {
            i = std::ptrdiff_t(m_children.size()) - 1;
            continue;
        }
        Window* child = m_children[std::size_t(i)];
        if (child->m_createdDynamically) {
            const std::ptrdiff_t before = std::ptrdiff_t(m_children.size());
            delete child;
            // With five children and i = 4, a deletion that takes two away leaves three and sets i
            // to 2, the new last one. The step is at least 1, so the loop also advances when a
            // destructor adds children.
            i -= std::max<std::ptrdiff_t>(before - std::ptrdiff_t(m_children.size()), 1);
        } else {
            child->deleteDynamicChildren();
            --i;
        }
    }
}

void Window::setMetric(std::uint32_t index, std::int32_t value, bool apply) {
    canvas().requireUiThread("UI::Window::setMetric");
    // Grows the list on demand and fills the gap with zeros: index 3 in an empty list gives four
    // entries. applyMetric is not called for the filled ones. The cast comes before the + 1 so
    // that the sum is formed as std::size_t.
    if (m_metrics.size() < std::size_t(index) + 1)
        m_metrics.resize(std::size_t(index) + 1, 0);
    m_metrics[index] = value;
    if (apply)
        applyMetric(index, value);
}

// Geometry.

Rect Window::frameRect() const {
    // Built from the cached absolute position, so it is right only once updateAbsolutePosition has
    // followed a change of m_rect.
    return Rect(m_framePosition.x, farEdge(m_framePosition.x, width()), m_framePosition.y,
                farEdge(m_framePosition.y, height()));
}

// The central place for changes of position and size; the coordinates are relative to the parent.
// Clamping comes first, then the locks, then the comparison, so a request that ends at the present
// geometry triggers no hook, signal or repaint.
void Window::setGeometry(int x, int y, int newWidth, int newHeight) {
    canvas().requireUiThread("UI::Window::setGeometry");
    // Whatever a layout, the style sheet or a widget's arithmetic asked
    // for, the window stays in the coordinate range, where the sums of its
    // edges and sizes cannot overflow.
    x = clampCoordinate(x);
    y = clampCoordinate(y);
    newWidth = clampExtent(newWidth);
    newHeight = clampExtent(newHeight);
    // A locked dimension ignores the request and keeps its present size. setWidth, setHeight and
    // setSize lift the lock before they call this.
    if (m_widthLocked)
        newWidth = width();
    if (m_heightLocked)
        newHeight = height();
    const bool moved = x != m_rect.left || y != m_rect.top;
    const bool resized = newWidth != width() || newHeight != height();
    if (!moved && !resized)
        return;

    // Must be read before m_rect and the cached position change, or the old place would not be
    // repainted.
    const Rect oldFrameRect = frameRect();
    m_rect = Rect(x, farEdge(x, newWidth), y, farEdge(y, newHeight));
    // A pure resize skips this walk, because the children's positions count from the top left
    // corner, which has not moved.
    if (moved)
        updateAbsolutePosition();
    if (m_focused || m_focusWithin)
        m_frame->updateFocusIndicator(false);
    // The class's own hook runs before the signal, so outside listeners find its reaction already
    // done.
    geometryChanged();
    geometrySignal.emit();

    if (m_visible) {
        const Rect newFrameRect = frameRect();
        // Overlapping places are repainted as one rectangle, separate ones as two, to spare the
        // gap. A window 10 wide moved from x 0 to 5 repaints 0..14; moved to 500 it repaints 0..9
        // and 500..509.
        if (overlapsNonEmpty(oldFrameRect, newFrameRect)) {
            requestRepaint(oldFrameRect.united(newFrameRect));
        } else {
            requestRepaint(oldFrameRect);
            requestRepaint(newFrameRect);
        }
    }
}

void Window::setFrameGeometry(int x, int y, int newWidth, int newHeight) {
    canvas().requireUiThread("UI::Window::setFrameGeometry");
    if (m_parent) {
        // Turns a frame coordinate into one relative to the parent: with the parent at 100, an x
        // of 130 becomes 30. A top-level window needs no conversion.
        x = clampCoordinate(std::int64_t(x) - m_parent->m_framePosition.x);
        y = clampCoordinate(std::int64_t(y) - m_parent->m_framePosition.y);
    }
    setGeometry(x, y, newWidth, newHeight);
}

void Window::move(int x, int y) {
    canvas().requireUiThread("UI::Window::move");
    setGeometry(x, y, width(), height());
}

// Places the window so that the point named by the anchor lies at (x, y). Codes 0 to 3 are the
// corners top left, top right, bottom left and bottom right; 4 is the centre; 5 to 8 are the
// middles of the top, bottom, left and right edges. Another code leaves the window where it is.
void Window::moveAnchored(int x, int y, std::uint32_t anchor) {
    canvas().requireUiThread("UI::Window::moveAnchored");
    // In 64 bits: the point may lie at either end of the int range.
    const std::int64_t w = width();
    const std::int64_t h = height();
    std::int64_t left = x;
    std::int64_t top = y;
    switch (anchor) {
    case 0:
        break;
    case 1:
        // With x = 100 and a width of 20 the window covers 80..99, so x is the first column to its
        // right.
        left = x - w;
        break;
    case 2:
        top = y - h;
        break;
    case 3:
        left = x - w;
        top = y - h;
        break;
    case 4:
        left = x - w / 2;
        top = y - h / 2;
        break;
    case 5:
        left = x - w / 2;
        break;
    case 6:
        left = x - w / 2;
        top = y - h;
        break;
    case 7:
        top = y - h / 2;
        break;
    case 8:
        left = x - w;
        top = y - h / 2;
        break;
    default:
        return;
    }
    setGeometry(clampCoordinate(left), clampCoordinate(top), width(), height());
}

void Window::setCenterX(int c) {
    canvas().requireUiThread("UI::Window::setCenterX");
    // The half is rounded down: width 5 around 10 covers 8..12, width 4 covers 8..11.
    move(clampCoordinate(std::int64_t(c) - width() / 2), m_rect.top);
}

void Window::setCenterY(int c) {
    canvas().requireUiThread("UI::Window::setCenterY");
    move(m_rect.left, clampCoordinate(std::int64_t(c) - height() / 2));
}

// Sets the width and pins it, so that a later setGeometry from a layout cannot change it. The lock
// is set even when the width was already right.
void Window::setWidth(int newWidth) {
    canvas().requireUiThread("UI::Window::setWidth");
    if (newWidth != width()) {
        // Lifted for the one call, since setGeometry would otherwise put the old width back.
        m_widthLocked = false;
        setGeometry(m_rect.left, m_rect.top, newWidth, height());
    }
    m_widthLocked = true;
}

void Window::setHeight(int newHeight) {
    canvas().requireUiThread("UI::Window::setHeight");
    if (newHeight != height()) {
        m_heightLocked = false;
        setGeometry(m_rect.left, m_rect.top, width(), newHeight);
    }
    m_heightLocked = true;
}

void Window::setSize(int newWidth, int newHeight) {
    canvas().requireUiThread("UI::Window::setSize");
    // One differing dimension is enough to lift both locks; the other is then simply set to the
    // value it has.
    if (newWidth != width() || newHeight != height()) {
        m_widthLocked = false;
        m_heightLocked = false;
        setGeometry(m_rect.left, m_rect.top, newWidth, newHeight);
    }
    m_widthLocked = true;
    m_heightLocked = true;
}

void Window::restoreSavedSize() {
    canvas().requireUiThread("UI::Window::restoreSavedSize");
    // Goes through setGeometry without lifting the locks, so a pinned width or height stays as it
    // is.
    setGeometry(m_rect.left, m_rect.top, clampExtent(m_layoutSize.width()),
                clampExtent(m_layoutSize.height()));
}

// Cuts the window by the rectangles of its ancestors. Visibility flags and covering siblings play
// no part in it.
Rect Window::visibleFrameRect() const {
    Rect visible = frameRect();
    for (const Window* w = m_parent; w; w = w->m_parent)
        visible = visible.intersected(w->frameRect());
    return visible;
}

// Each level adds its parent's cached position: a child at 10 in a parent at 100 gets 110. The own
// position must therefore be finished before the children are visited.
void Window::updateAbsolutePosition() {
    canvas().requireUiThread("UI::Window::updateAbsolutePosition");
    m_framePosition = Point{m_rect.left, m_rect.top};
    if (m_parent) {
        m_framePosition.x = shifted(m_framePosition.x, m_parent->m_framePosition.x);
        m_framePosition.y = shifted(m_framePosition.y, m_parent->m_framePosition.y);
    }
    for (Window* child : m_children)
        child->updateAbsolutePosition();
}

// Visibility, enabling, focus.

void Window::show() {
    canvas().requireUiThread("UI::Window::show");
    if (m_visible)
        return;
    // Set before the hook, the focus indicator and invalidate, which depend on the new state. If
    // an ancestor is hidden, invalidate does nothing, though the signal still fires.
    m_visible = true;
    shown();
    if (m_focused || m_focusWithin)
        m_frame->updateFocusIndicator(false);
    invalidate();
    visibilitySignal.emit(true);
}

void Window::hide() {
    canvas().requireUiThread("UI::Window::hide");
    if (!m_visible)
        return;
    // Read before the flag is cleared, since afterwards the answer would be false in every case.
    const bool wasOnScreen = isVisibleUpTo(nullptr);
    m_visible = false;
    hidden();
    // A focused descendant counts as well, because it disappears together with this window.
    if (m_focused || m_focusWithin)
        m_frame->setFocusWindow(nullptr);
    // The last argument is needed here: the window is already hidden, and invalidate would
    // otherwise return without clearing its pixels from the screen.
    if (wasOnScreen)
        invalidate({}, false, true);
    visibilitySignal.emit(false);
}

void Window::setEnabled(bool enabled) {
    canvas().requireUiThread("UI::Window::setEnabled");
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    enabledChanged(enabled);
    // Compares with this window itself, unlike hide, which also looks at focus further down the
    // tree.
    if (!enabled && m_frame->focusWindow() == this)
        m_frame->setFocusWindow(nullptr);
    invalidate();
}

void Window::setFocused(bool focused) {
    canvas().requireUiThread("UI::Window::setFocused");
    if (focused == m_focused)
        return;
    m_focused = focused;
    // Writes the flag into every ancestor without asking who else has focus. When focus moves
    // between two children of one parent, the loss must therefore be reported before the gain; the
    // reverse order would leave the parent's flag false.
    for (Window* w = m_parent; w; w = w->m_parent)
        w->m_focusWithin = focused;
    if (focused)
        focusGained();
    else
        focusLost();
    invalidate();
}

// Alpha and colour.

std::uint8_t Window::combineAlpha(std::uint8_t a, std::uint8_t b) {
    // Adds up the transparency of both values: 200 and 155 give 100, 100 and 100 give 0. The sum
    // is an int, so it cannot wrap before the lower bound is applied.
    return static_cast<std::uint8_t>(std::max(0, int(a) + int(b) - 255));
}

// Changes the alpha that the whole subtree inherits, in contrast to the "Alpha" property, which
// affects this window alone.
void Window::applyAlpha(std::uint8_t alpha) {
    canvas().requireUiThread("UI::Window::applyAlpha");
    if (alpha == m_ownAlpha)
        return;
    m_ownAlpha = alpha;
    updateEffectiveAlpha(m_parent ? m_parent->m_inheritedAlpha : 255);
    invalidate();
}

void Window::updateEffectiveAlpha(std::uint8_t parentAlpha) {
    // Two results are kept. With a parent alpha of 255, an own alpha of 200 and a property alpha
    // of 155, the inherited value is 200 and the draw value 100; the children are given the 200.
    m_inheritedAlpha = combineAlpha(parentAlpha, m_ownAlpha);
    m_drawAlpha = combineAlpha(m_inheritedAlpha, m_propertyAlpha);
    for (Window* child : m_children)
        child->updateEffectiveAlpha(m_inheritedAlpha);
}

void Window::refreshColors(bool recursive) {
    canvas().requireUiThread("UI::Window::refreshColors");
    if (recursive) {
        // A copy: a handler may add or remove children.
        const std::vector<Window*> children = m_children;
        for (Window* child : children)
            child->refreshColors(true);
    }
    // Runs after the children, so a parent's handler finds their colours already refreshed.
    colorsRefreshed();
    if (m_visible)
        invalidate();
}

void Window::colorPropertyChanged() {
    const std::uint32_t value = getProperty<unsigned int>(kColor).valueOr(0);
    // The property signal also fires when the same value is set again; the cache stops the hook
    // and the repaint in that case.
    if (value == m_colorCache)
        return;
    m_colorCache = value;
    colorChanged();
    invalidate();
}

void Window::alphaPropertyChanged() {
    const std::uint32_t value = getProperty<unsigned int>(kAlpha).valueOr(0);
    if (value == m_propertyAlpha)
        return;
    // Just the low eight bits are kept, so 300 becomes 44. m_inheritedAlpha stays as it is, and
    // the children need no update.
    m_propertyAlpha = static_cast<std::uint8_t>(value & 0xFF);
    m_drawAlpha = combineAlpha(m_inheritedAlpha, m_propertyAlpha);
    alphaChanged();
    if (m_visible)
        invalidate();
}

// Cursor.

Cursor Window::currentCursor() const {
    // A null m_cursor stands for the default cursor, because applyCursor allocates nothing for an
    // arrow.
    return m_cursor ? *m_cursor : Cursor();
}

void Window::setCursorOverride(const Cursor& cursor, bool force) {
    canvas().requireUiThread("UI::Window::setCursorOverride");
    m_cursorSet = true;
    applyCursor(cursor, force);
}

void Window::clearCursorOverride() {
    canvas().requireUiThread("UI::Window::clearCursorOverride");
    m_cursorSet = false;
    applyCursor(Cursor(), false);
}

// Stores the cursor first and then decides whether the pointer on screen must change now. Force
// skips the comparison with the present cursor and the foreground and front-window tests, but not
// the tests for host, capture and mouse position.
void Window::applyCursor(const Cursor& cursor, bool force) {
    canvas().requireUiThread("UI::Window::applyCursor");
    if (cursor == currentCursor() && !force)
        return;
    if (cursor.shape() != Cursor::Arrow)
        m_cursor = std::make_unique<Cursor>(cursor);
    else
        m_cursor.reset();

    Native::HostWindow* host = m_frame->hostWindow();
    if (!host)
        return;
    const Point mouse = m_frame->cursorPosition();
    Window* capture = m_frame->captureWindow();
    // While another window holds the mouse capture, the pointer belongs to that one.
    if (capture && capture != this)
        return;
    if (!capture) {
        const Rect r = frameRect();
        if (mouse.x < r.left || mouse.x > r.right || mouse.y < r.top || mouse.y > r.bottom)
            return;
    }
    Native::PlatformSupport& platform = Native::PlatformSupport::current();
    const Native::WindowHandle native = m_frame->nativeWindow();
    const bool foreground = native != 0 && platform.activeWindow() == native && host->isUnderCursor();
    if (foreground) {
        Window* applying = capture;
        if (!applying) {
            // Asked as if this window already had its cursor.
            const bool wasSet = m_cursorSet;
            // The flag is raised for the length of the search and put back afterwards, so that
            // clearCursorOverride still ends with it false.
            m_cursorSet = true;
            const checked_value<Window*> found = m_frame->cursorWindowAt(mouse);
            m_cursorSet = wasSet;
            applying = found.valid ? found.value : nullptr;
        }
        if (applying != this && !force)
            return;
    } else if (!force) {
        return;
    }
    currentCursor().apply();
}

// Tooltip.

String Window::toolTipText() const {
    // The source is followed for one step: its own text property counts, not a further source it
    // may name.
    const Window* source = m_toolTipSource ? m_toolTipSource : this;
    return source->getProperty<String>(kToolTip).valueOr(String(""));
}

bool Window::hasToolTip() const {
    return !toolTipText().isEmpty();
}

// Drawing and invalidation.

void Window::requestRepaint(const Rect& frameRectangle) {
    // Takes a rectangle in frame coordinates and drops the request if this window or an ancestor
    // is hidden.
    if (isVisibleUpTo(nullptr))
        m_frame->invalidate(frameRectangle, true);
}

// Without an area the whole window is repainted. A frame rectangle is passed on uncut, while a
// window rectangle is moved and cut to the window: columns 0..9 of a window at x 100 become
// 100..109.
void Window::invalidate(const checked_value<Rect>& area, bool frameCoordinates, bool evenIfHidden) {
    canvas().requireUiThread("UI::Window::invalidate");
    if (!evenIfHidden && !isVisibleUpTo(nullptr))
        return;
    Rect region;
    if (!area.valid)
        region = frameRect();
    else if (frameCoordinates)
        region = area.value;
    else
        region = movedBy(area.value, m_framePosition).intersected(frameRect());
    m_frame->invalidate(region, true);
}

// A child with a draw alpha of 0 is left out together with its subtree, which is normally reached
// through the child's own draw.
bool Window::needsDrawing(const Window& child, const Rect& clip) const {
    return child.m_visible && child.m_drawAlpha != 0 && overlapsNonEmpty(drawingRect(child), clip);
}

// Draws the children from first to last, so later ones cover earlier ones. It paints nothing for
// the window itself; that is up to the overrides.
void Window::draw(DrawContext& dc) {
    const Rect clip = dc.clipRect().intersected(drawingRect(*this));
    // The count is re-read at each step: a child may go while drawing.
    for (std::size_t i = 0; i < m_children.size(); ++i) {
        Window* child = m_children[i];
        if (needsDrawing(*child, clip))
            drawWindow(dc, *child);
    }
}

// Draws one window in its own coordinates: the origin moves to its top left corner, while the clip
// stays in drawing coordinates and is cut by the parent and the window. The scope puts both back
// for the next sibling.
void drawWindow(DrawContext& dc, Window& window) {
    DrawingScope scope(dc, window.canvas(), window);
    Rect clip = scope.savedClip();
    if (Window* parent = window.parent())
        clip = clip.intersected(drawingRect(*parent));
    const Point drawingOrigin = window.frame().origin();
    dc.setOrigin(
        Point{drawingOrigin.x + window.framePosition().x, drawingOrigin.y + window.framePosition().y});
    dc.setClipRect(clip.intersected(drawingRect(window)));
    window.draw(dc);
}

// Focus.

void Window::takeFocus() {
    // Looks at the window's own flags and not at those of its ancestors.
    if (m_visible && m_enabled)
        m_frame->setFocusWindow(this);
}

Rect Window::focusRect() {
    const checked_value<checked_value<Rect>> override = getProperty<checked_value<Rect>>(kFocusRectOverride);
    // Two levels of validity: the outer says that the property could be read, the inner that a
    // rectangle is set in it. That rectangle is relative to the window and is moved into frame
    // coordinates.
    if (override.valid && override.value.valid)
        return movedBy(override.value.value, m_framePosition);
    return frameRect();
}

// Layouts.

bool Window::loadLayout(const String& key) {
    canvas().requireUiThread("UI::Window::loadLayout");
    return m_frame->loadLayoutFile(key, this);
}

bool Window::loadOwnLayout() {
    canvas().requireUiThread("UI::Window::loadOwnLayout");
    return loadLayout(m_layoutName);
}

bool Window::saveLayout(bool saveRoot) {
    canvas().requireUiThread("UI::Window::saveLayout");
    CanvasServices::LayoutSaveOptions options;
    // One flag decides for position, size and properties of the root together.
    options.x = options.y = options.width = options.height = options.properties = saveRoot;
    return m_frame->saveLayoutFile(m_layoutName, this, options);
}

// Properties.

template <typename T>
checked_value<T> Window::styleValue(const String& property) const {
    const std::shared_ptr<Util::StyleSheet>& sheet = styleSheet();
    if (!sheet)
        return {};
    const std::vector<String>& classes = styleClasses();
    // Searched from the last class to the first, so a class later in the list overrides an earlier
    // one. No sheet or no match gives an invalid result, for which the callers supply a fallback.
    for (auto it = classes.rbegin(); it != classes.rend(); ++it) {
        const checked_value<T> found = sheet->get<T>(*it, property);
        if (found.valid)
            return found;
    }
    return {};
}

checked_value<std::uint32_t> Window::styleUnsigned(const String& property) const {
    const checked_value<unsigned int> found = styleValue<unsigned int>(property);
    return found.valid ? checked_value<std::uint32_t>(found.value) : checked_value<std::uint32_t>();
}

checked_value<checked_value<Rect>> Window::styleCheckedRect(const String& property) const {
    return styleValue<checked_value<Rect>>(property);
}

checked_value<String> Window::styleString(const String& property) const {
    return styleValue<String>(property);
}

checked_value<Cursor::CursorShape> Window::styleCursorShape(const String& property) const {
    return styleValue<Cursor::CursorShape>(property);
}

checked_value<bool> Window::styleBool(const String& property) const {
    return styleValue<bool>(property);
}

checked_value<std::uint32_t> Window::paletteColor(const String& name) const {
    return canvas().getPaletteColor(name);
}

std::uint32_t Window::color() const {
    return getProperty<unsigned int>(kColor).valueOr(0);
}

template <typename T>
bool Window::setOwnValue(const String& name, const T& value) {
    // Writes a property by hand and emits its change signal, also for an unchanged value. A
    // missing property or one of another type returns false without a signal.
    Entry* entry = findProperty(name);
    if (!entry)
        return false;
    // Set by hand: later style values no longer replace it.
    entry->second.applyOnSet = false;
    // The type must match exactly, with no conversion, which is why setAlphaProperty names
    // unsigned int for its eight-bit value.
    if (entry->second.value.type() != typeid(T))
        return false;
    entry->second.value = value;
    entry->second.changedSignal().emit();
    return true;
}

// The effect comes through the signal, which leads to colorPropertyChanged and from there to the
// hook and the repaint.
void Window::setColor(std::uint32_t value) {
    canvas().requireUiThread("UI::Window::setColor");
    (void)setOwnValue<unsigned int>(kColor, value);
}

void Window::setAlphaProperty(std::uint8_t alpha) {
    canvas().requireUiThread("UI::Window::setAlphaProperty");
    (void)setOwnValue<unsigned int>(kAlpha, alpha);
}

void Window::setSaveSize(bool save) {
    canvas().requireUiThread("UI::Window::setSaveSize");
    for (const char* name : {"SaveWidth", "SaveHeight"}) {
        if (Entry* entry = findProperty(name))
            setPropertyValue(entry->second, boost::any(save));
    }
}

bool Window::setStringByName(const String& name, const String& text) {
    canvas().requireUiThread("UI::Window::setStringByName");
    return setOwnValue<String>(name, text);
}

// registerProperties adds no "Text" property here, so on a window whose class has not added one
// the call has no effect.
void Window::setText(const String& text) {
    canvas().requireUiThread("UI::Window::setText");
    (void)setStringByName("Text", text);
}

void Window::registerProperties() {
    Util::PropertySerialization& types = canvas().propertySerialization();
    const String empty("");

    addProperty<String>(kToolTip, "String", styleString(kToolTip).valueOr(empty));
    // The fallback is the same default colour that the constructor put into m_colorCache.
    addProperty<unsigned int>(kColor, "Color", styleUnsigned(kColor).valueOr(m_frame->defaultColors()[2]));
    propertyChangedSignal(kColor).connectM(&Window::colorPropertyChanged, *this);
    addProperty<unsigned int>(kAlpha, "UInt", styleUnsigned(kAlpha).valueOr(255));
    propertyChangedSignal(kAlpha).connectM(&Window::alphaPropertyChanged, *this);
    addProperty<String>("UndoPrefix", "String", styleString("UndoPrefix").valueOr(empty));
    addProperty<String>("UndoUnits", "String", styleString("UndoUnits").valueOr(empty));
    addProperty<String>(kHelpLayoutKey, "String", styleString(kHelpLayoutKey).valueOr(empty));
    propertyChangedSignal(kHelpLayoutKey).connectM(&Window::helpLayoutKeyChanged, *this);
    for (const char* name : {"SaveXPosition", "SaveYPosition", "SaveWidth", "SaveHeight", "SaveProperties"})
        addProperty<bool>(name, "Bool", styleBool(name).valueOr(true));
    addProperty<String>(kEnableController, "KeyPath", styleString(kEnableController).valueOr(empty));
    propertyChangedSignal(kEnableController).connectM(&Window::enableControllerChanged, *this);
    addProperty<bool>(kInvertEnableController, "Bool", styleBool(kInvertEnableController).valueOr(false));

    // The first window of a canvas gives the cursor shapes their text form.
    if (!types.isRegistered(kCursor))
        types.registerEnum<Cursor::CursorShape>(kCursor, Cursor::shapeNames());
    // Comes after the enum registration, because the property refers to that type by name.
    addProperty<Cursor::CursorShape>(kCursor, kCursor, styleCursorShape(kCursor).valueOr(Cursor::Arrow));
    propertyChangedSignal(kCursor).connectM(&Window::cursorPropertyChanged, *this);
    addProperty<checked_value<Rect>>(kFocusRectOverride, "Checked Rect",
                                     styleCheckedRect(kFocusRectOverride).valueOr(checked_value<Rect>()));
}

void Window::helpLayoutKeyChanged() {
    m_helpLayoutKey = getProperty<String>(kHelpLayoutKey);
}

void Window::cursorPropertyChanged() {
    const Cursor cursor(getProperty<Cursor::CursorShape>(kCursor).valueOr(Cursor::Arrow));
    // Choosing a cursor through the property counts as an override even when it is the arrow.
    m_cursorSet = true;
    applyCursor(cursor, true);
}

void Window::enableControllerChanged() {
    // The property no longer names the parameter bound before: it stops
    // driving the window, whatever the new key path leads to.
    for (SignalConnection& connection : m_enableBinding)
        connection.disconnect();
    m_enableBinding.clear();

    const checked_value<String> keyPath = getProperty<String>(kEnableController);
    if (!keyPath.valid || keyPath.value.isEmpty())
        return;
    const boost::any found = m_frame->valueForKeyPath(keyPath.value);
    // The pointer form of any_cast returns null for another type instead of throwing, so a key
    // path to something else ends quietly. The second test covers a stored null pointer.
    Controller::BoolParam* const* param = boost::any_cast<Controller::BoolParam*>(&found);
    if (!param || !*param)
        return;
    bindEnabledState(**param);
}

// Ties the enabled state to the parameter through two connections: a new value and a new invert
// setting each recompute it. Both are kept in m_enableBinding so that a new key path can end them
// together.
void Window::bindEnabledState(Controller::BoolParam& param) {
    m_enableBinding.push_back(
        param.valueChanged->connectM([this](const bool& value) { applyControllerValue(value); }, *this));
    Controller::BoolParam* bound = &param;
    // The parameter may die before the window: its own token ends the slot.
    m_enableBinding.push_back(
        propertyChangedSignal(kInvertEnableController)
            .connect([this, bound] { applyControllerValue(bound->getValue()); }, param.trackableInternals()));
    // Applied at once, so the window does not wait for the first change to match the parameter.
    applyControllerValue(param.getValue());
}

void Window::applyControllerValue(bool value) {
    const bool invert = getProperty<bool>(kInvertEnableController).valueOr(false);
    // With invert set, a parameter value of true disables the window and false enables it.
    setEnabled(invert ? !value : value);
}

void Window::setAcceptedDropFormats(const std::set<String>& formats) {
    canvas().requireUiThread("UI::Window::setAcceptedDropFormats");
    // Stored before the call, which hands the frame the window and not the set.
    m_acceptedDropFormats = formats;
    m_frame->registerDropFormats(this);
}

Window::ParamList Window::paramListAt(Point point) {
    canvas().requireUiThread("UI::Window::paramListAt");
    if (!m_paramListProvider)
        return {};
    return m_paramListProvider(point, *this);
}

// Commands and automation.

bool Window::invokeCommand(const String& commandName, Window* sender) {
    canvas().requireUiThread("UI::Window::invokeCommand");
    const Command::CommandInvocation invocation(commandName, sender);
    return handleCommand(invocation);
}

// The base answer passes the command to the frame and returns whatever the frame says.
bool Window::handleCommand(const Command::CommandInvocation& invocation) {
    return m_frame->handleCommandInvocation(invocation);
}

bool Window::answerAutomationQuery(const String& query, const std::vector<String>&,
                                   TestAutomation::ReplyDictionary& reply) {
    canvas().requireUiThread("UI::Window::answerAutomationQuery");
    // Reports the top left corner in screen coordinates. A query that is not known here returns
    // false and leaves the reply as it was.
    const Point screen = m_frame->frameToScreen(m_framePosition);
    const std::int32_t x = screen.x;
    const std::int32_t y = screen.y;
    if (query == "Info") {
        reply.setInt(x, "screen-x");
        reply.setInt(y, "screen-y");
        reply.setInt(width(), "width");
        reply.setInt(height(), "height");
        // These are the window's own flags: under a hidden parent it still reports itself as
        // visible.
        reply.setBool(m_visible, "visible");
        reply.setBool(m_enabled, "enabled");
        reply.setBool(m_focused, "focused");
        return true;
    }
    if (query == "GetScreenPos") {
        reply.setInt(x, "x");
        reply.setInt(y, "y");
        return true;
    }
    return false;
}

// A drag that offers no format at all is declined; the position is not considered.
bool Window::dragEnter(Point, const Native::DragInfo& drag) {
    return !drag.formatNames().empty();
}

} // namespace UI
