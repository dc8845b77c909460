// Design mode's mouse editing: selecting by click and rubber band, guides,
// moving and resizing with handles, snapping and rounding, the clamped
// rectangle setter, nudging, undo and redo, the A/B comparison, deleting and
// placing new windows.

#include "Canvas/UI/Design/Design.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/Cursor.h"
#include "Canvas/UI/Design/DesignAid.h"
#include "Canvas/UI/Design/DesignGeometry.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Window.h"
#include "Canvas/UI/WindowFactory.h"

#include <algorithm>
#include <cstdlib>

namespace UI {

using namespace DesignGeometry;

namespace {

// A handle zone is five pixels deep, edge pixel included: handleZone reaches kHandleSize - 1
// further, so a left edge at 10 answers for 10 to 14.
constexpr int kHandleSize = 5;
constexpr int kGuideHitDistance = 4;
// Dragged guides compare with < and so snap from up to 4 pixels away, while dragged windows
// compare with <= and snap from up to 5.
constexpr int kSnapDistance = 5;

// Handle zones that move a window's near edge, or its far edge, on an axis.
bool movesNearEdge(int zone, int axis) {
    // Zones run round the window from the top left corner: 1 top left, 2 left, 3 bottom left, 4
    // bottom, 5 bottom right, 6 right, 7 top right, 8 top. Zone 0 is the interior and matches
    // neither function. Axis 0 is horizontal, axis 1 vertical.
    return axis == 0 ? (zone == 1 || zone == 2 || zone == 3) : (zone == 1 || zone == 7 || zone == 8);
}

bool movesFarEdge(int zone, int axis) {
    return axis == 0 ? (zone == 5 || zone == 6 || zone == 7) : (zone == 3 || zone == 4 || zone == 5);
}

// Shift-drag of a handle rounds the size to a multiple of 10.
int roundedOffset(int offset, int size) {
    // Returns the offset that brings offset + size to the nearest ten, halves going up. A far edge
    // dragged by 7 on a size of 48 gives 10 * (60 / 10) - 48 = 12, so the size becomes 60.
    return 10 * ((offset + size + 5) / 10) - size;
}

} // namespace

bool Design::handleMouse(std::int32_t kind, Point point) {
    if (!isActive())
        return false;
    const bool result = processMouse(kind, point);
    // Tested after the event is processed, so a right click that empties the selection emits
    // nothing, while a mere mouse move over a kept selection does emit.
    if (!m_selection.empty())
        edited.emit();
    return result;
}

bool Design::processMouse(std::int32_t kind, Point point) {
    switch (kind) {
    case LeftDown:
        leftDown(point);
        break;
    case LeftUp:
        leftUp();
        break;
    case LeftDoubleClick:
        leftDoubleClick(point);
        break;
    case MouseMove:
        mouseMoved(point);
        break;
    case RightDown:
        // The selection is invalidated while m_selection still lists the windows; after the clear
        // there would be nothing left to name the areas to repaint.
        invalidateSelection();
        m_selection.clear();
        notifySelection();
        if (m_promptActive)
            endPrompt();
        updateStatusLine();
        break;
    default:
        updateStatusLine();
        break;
    }
    return true;
}

// Tries the possible targets in a fixed order and stops at the first that applies: a pending
// placement, an Alt rubber band, guides, then a window or one of its handles. Only the last starts
// a window drag, which mouseMoved continues and leftUp ends.
void Design::leftDown(Point point) {
    if (m_promptActive && m_promptType == PlaceNewWindow) {
        placeNewWindow(point);
        return;
    }
    if (m_promptActive && m_promptType != ChooseParent)
        endPrompt();

    const bool shift = shiftDown();
    const bool control = controlDown();

    if (altDown()) {
        m_bandAnchor = m_bandCurrent = point;
        m_bandActive = true;
        // The band selects among siblings. Climbing from the window under the pointer to the first
        // one that has children picks whose children; ending at null means the frame's top level
        // windows, as mouseMoved reads it.
        m_bandContainer = windowAt(point);
        while (m_bandContainer && m_bandContainer->childList().empty())
            m_bandContainer = m_bandContainer->parent();
        invalidateBand();
        frame().setMouseCapture(m_mouseProxy);
        updateStatusLine();
        return;
    }

    // Guides first.
    std::array<checked_value<unsigned>, 2> hits;
    for (std::size_t a = 0; a < 2; ++a) {
        const int coordinate = a == 0 ? point.x : point.y;
        for (std::size_t i = 0; i < m_guides[a].size(); ++i) {
            // The first guide in list order within reach wins on each axis. A guide at 100 is hit
            // from 96 to 104. Near a crossing both axes can hit in the same click.
            if (std::abs(m_guides[a][i] - coordinate) <= kGuideHitDistance) {
                hits[a] = static_cast<unsigned>(i);
                break;
            }
        }
    }
    if (hits[0].valid || hits[1].valid) {
        invalidateGuides();
        // Clearing here comes before wasSelected is read, so a plain click finds its guide
        // unselected and goes on to select it and arm it for dragging.
        if (!shift && !control) {
            invalidateSelection();
            m_selection.clear();
            notifySelection();
            for (std::set<unsigned>& selected : m_selectedGuides)
                selected.clear();
        }
        for (std::size_t a = 0; a < 2; ++a) {
            if (!hits[a].valid)
                continue;
            const unsigned index = hits[a].value;
            std::set<unsigned>& selected = m_selectedGuides[a];
            const bool wasSelected = selected.count(index) != 0;
            // Ctrl on a selected guide takes it out; in the other cases the guide ends up
            // selected. Only a guide that this click newly selected is armed for dragging, so a
            // Shift click on a selected one leaves it in place.
            if (control && wasSelected)
                selected.erase(index);
            else
                selected.insert(index);
            if (!wasSelected && selected.count(index))
                m_draggedGuide[a] = DraggedGuide{index, true};
        }
        if (m_designAid)
            m_designAid->updateStatus();
        invalidateGuides();
        updateStatusLine();
        return;
    }

    if (!shift && !control) {
        invalidateGuides();
        for (std::set<unsigned>& selected : m_selectedGuides)
            selected.clear();
        if (m_designAid)
            m_designAid->updateStatus();
    }

    const std::pair<int, bool> zoneAt = handleZoneAt(point);
    Window* window = nullptr;
    // On a handle, the selected windows are asked before windowAt, so the edge of a selected
    // window stays reachable even where another window would be found at that point. The search
    // runs backwards, so the latest selected window containing the point wins.
    if (zoneAt.second && zoneAt.first != 0 && !m_selection.empty()) {
        for (auto it = m_selection.rbegin(); it != m_selection.rend() && !window; ++it) {
            if ((*it)->frameRect().contains(point))
                window = *it;
        }
    } else {
        window = windowAt(point);
    }
    if (!window) {
        // Ctrl keeps the selection when the click lands on no window; Shift alone does not.
        if (!control) {
            invalidateSelection();
            m_selection.clear();
            notifySelection();
        }
        updateStatusLine();
        return;
    }

    // A window that was not yet selected keeps zone 0, so the press that selects it can only move
    // it. Resizing needs a press on a window already selected.
    int zone = 0;
    if (std::find(m_selection.begin(), m_selection.end(), window) == m_selection.end()) {
        if (!control && !shift) {
            invalidateSelection();
            m_selection.clear();
        }
        select(window);
        m_pressedWasSelected = false;
    } else {
        m_pressedWasSelected = true;
        // The zone is worked out again for the chosen window, because handleZoneAt answers for the
        // first selected window under the point and the search above may have picked another.
        zone = handleZone(*window, point);
    }

    // The snapshot is taken once, on the press and before anything moves, so a single undo takes
    // back the whole drag and not one mouse move of it.
    beginGeometryChange();
    // With Ctrl, only the pressed window follows the drag and the other selected ones become snap
    // targets. m_pressedMoved lets leftUp tell a click from a drag.
    if (control) {
        m_pressedWindow = window;
        m_pressedMoved = false;
        invalidateHints(true);
    }
    // Each move is computed from these rectangles and the total offset since the press, so
    // snapping, rounding and clamping do not add up from one mouse move to the next.
    m_dragStartRects.clear();
    for (Window* selected : m_selection)
        m_dragStartRects[selected] = selected->frameRect();
    m_dragStart = point;
    m_dragging = true;
    m_dragZone = zone;
    frame().setMouseCapture(m_mouseProxy);
    updateStatusLine();
}

void Design::placeNewWindow(Point point) {
    Window* parent = m_newWindowParent;
    Window* window = frame().canvas().windowFactory().create(m_newWindowType, frame(), parent, m_newWindowName);
    if (window) {
        // The click is in frame coordinates but setWindowRect expects the parent's, hence the
        // subtraction. With a parent at 100 and a click at 130, the window goes to x = 30.
        if (parent)
            point = Point{point.x - parent->framePosition().x, point.y - parent->framePosition().y};
        // Corners are inclusive, so the far one is position + size - 1. Zone 0 makes the clamping
        // shift the window inside its bounds before it would cut its size.
        setWindowRect(window, point, Point{point.x + window->width() - 1, point.y + window->height() - 1}, 0);
        selectOnly(window);
    }
    // A type the factory cannot make ends the prompt all the same.
    endPrompt();
    updateStatusLine();
}

void Design::mouseMoved(Point point) {
    if (m_showCursorGuides) {
        // Invalidated once before and once after the change, so that both the old and the new
        // lines are repainted. Rect takes left, right, top, bottom.
        invalidateCursorGuides();
        const Size size = frame().size();
        m_cursorGuideV = Rect(point.x, point.x, 0, size.height - 1);
        m_cursorGuideH = Rect(0, size.width - 1, point.y, point.y);
        invalidateCursorGuides();
    }

    for (std::size_t a = 0; a < 2; ++a) {
        if (!m_draggedGuide[a].valid)
            continue;
        const unsigned index = m_draggedGuide[a].index;
        // The stored index is only good while the guide list still holds it; a shorter list skips
        // the guide drag instead of reading past the end.
        if (index >= m_guides[a].size())
            break;
        const int axis = static_cast<int>(a);
        int position = a == 0 ? point.x : point.y;
        if (snapping()) {
            for (const Window* window : m_selection) {
                const int near = nearEdge(*window, axis);
                const int middle = near + extent(*window, axis) / 2;
                const int far = farEdge(*window, axis);
                // Edges and middle are tried in this order and the first match wins for each
                // window. Later windows are tested against the already snapped position. A near
                // edge at 100 catches 96 to 104.
                if (std::abs(position - near) < kSnapDistance)
                    position = near;
                else if (std::abs(position - middle) < kSnapDistance)
                    position = middle;
                else if (std::abs(position - far) < kSnapDistance)
                    position = far;
            }
        }
        const int limit = (a == 0 ? frame().size().width : frame().size().height) - 1;
        invalidateGuides();
        // The inner max keeps the upper bound from dropping to -1 for a frame of size zero;
        // std::clamp is undefined when its upper bound lies below the lower one.
        m_guides[a][index] = std::clamp(position, 0, std::max(limit, 0));
        if (m_designAid)
            m_designAid->updateStatus();
        invalidateGuides();
        return;
    }

    if (m_bandActive) {
        invalidateBand();
        m_bandCurrent = point;
        invalidateBand();
        // The selection is rebuilt on each move, so a window drops out again when the band shrinks
        // away from it. Overlapping the band is enough. While Shift is held the selection stays as
        // it is.
        if (!shiftDown()) {
            invalidateSelection();
            m_selection.clear();
            const Rect band = bandRect();
            const std::vector<Window*>& candidates =
                m_bandContainer ? m_bandContainer->childList() : frame().topLevelWindows();
            for (Window* candidate : candidates) {
                if (candidate && candidate->layoutOrigin() != Window::InternalPart &&
                    !candidate->frameRect().intersected(band).isEmpty())
                    select(candidate);
            }
            notifySelection();
        }
        return;
    }

    if (m_dragging) {
        invalidateSelection();
        // The offset passed is the total since the press, not the step since the last move,
        // because dragSelection starts from the rectangles saved at the press.
        dragSelection(Point{point.x - m_dragStart.x, point.y - m_dragStart.y}, shiftDown());
        invalidateSelection();
        return;
    }

    if (m_promptActive && m_promptType == PlaceNewWindow) {
        Cursor(Cursor::Hand).apply();
        return;
    }

    onTimer();
    const std::pair<int, bool> zone = handleZoneAt(point);
    if (zone.second) {
        // While hovering, this only mirrors the zone under the pointer; leftDown sets it afresh
        // before a drag begins.
        m_dragZone = zone.first;
        Cursor(static_cast<Cursor::CursorShape>(cursorForZone(zone.first))).apply();
    } else {
        Cursor::setArrow();
    }
}

void Design::leftUp() {
    for (DraggedGuide& guide : m_draggedGuide)
        guide.valid = false;
    // The band must be invalidated before its corners and flag are reset, or the area it last
    // covered would be lost.
    invalidateBand();
    m_bandActive = false;
    m_bandAnchor = m_bandCurrent = Point{};
    m_bandContainer = nullptr;
    m_dragging = false;
    m_dragStart = Point{};
    m_dragZone = 0;
    invalidateHints(true);
    // m_pressedWindow is set only by a Ctrl press, and dragSelection sets m_pressedMoved on the
    // first move, so this runs only for a press and release without a drag between.
    if (m_pressedWindow && !m_pressedMoved && m_pressedWasSelected) {
        // A Ctrl click on a selected window unselects it.
        invalidateSelection();
        std::erase(m_selection, m_pressedWindow);
        notifySelection();
    }
    m_pressedWindow = nullptr;
    // Capture is given back only if the proxy still holds it, so a capture that has passed to
    // another window is left alone.
    if (frame().captureWindow() == m_mouseProxy)
        frame().releaseMouseCapture();
    updateStatusLine();
}

void Design::leftDoubleClick(Point point) {
    if (!shiftDown()) {
        invalidateSelection();
        m_selection.clear();
        notifySelection();
        invalidateGuides();
        for (std::set<unsigned>& selected : m_selectedGuides)
            selected.clear();
    }
    // Alt places a horizontal guide at the pointer's y, otherwise a vertical one at its x. Shift
    // keeps the present selections.
    if (altDown())
        addGuide(point.y, 1);
    else
        addGuide(point.x, 0);
    if (m_designAid)
        m_designAid->updateStatus();
    invalidateGuides();
    updateStatusLine();
}

void Design::dragSelection(Point offset, bool shift) {
    // The saved rectangles describe the selection at the press. If the counts no longer match, the
    // move is ignored.
    if (m_dragStartRects.size() != m_selection.size())
        return;
    int d[2] = {offset.x, offset.y};
    // Shift while moving holds the drag to its larger axis: (3, -8) becomes (0, -8), and a tie
    // keeps the horizontal part. On a handle, Shift rounds the size further down instead.
    if (shift && m_dragZone == 0) {
        if (std::abs(d[0]) < std::abs(d[1]))
            d[0] = 0;
        else
            d[1] = 0;
    }
    std::vector<Window*> moved = m_selection;
    if (m_pressedWindow) {
        moved = {m_pressedWindow};
        m_pressedMoved = true;
        invalidateHints(true);
    }
    const int zone = m_dragZone;
    const bool snap = snapping();
    // d is shared by all passes, so a snap or rounding found for one window carries over to the
    // windows after it.
    for (Window* window : moved) {
        const auto start = m_dragStartRects.find(window);
        if (start == m_dragStartRects.end())
            continue;
        const Rect& s = start->second;
        // Saved rectangles are in frame coordinates and setWindowRect wants the parent's. The
        // parent's present position is used, so if a selected parent has already moved from 100 to
        // 110, a child saved at 120 gets 120 - 110 + 10 = 20, its old place within the parent.
        const Point parentAt = window->parent() ? window->parent()->framePosition() : Point{};
        const int l = s.left - parentAt.x;
        const int r = s.right - parentAt.x;
        const int t = s.top - parentAt.y;
        const int b = s.bottom - parentAt.y;

        if (snap) {
            for (int axis = 0; axis < 2; ++axis) {
                const std::vector<int>& guides = m_guides[axisIndex(axis)];
                std::vector<int> nears(guides.begin(), guides.end());
                std::vector<int> centres(guides.begin(), guides.end());
                std::vector<int> fars(guides.begin(), guides.end());
                // Other selected windows are targets only in a Ctrl drag, where they stand still.
                // Descendants of the pressed window are left out because they travel with it.
                if (m_pressedWindow) {
                    for (const Window* other : m_selection) {
                        if (other->isDescendantOf(m_pressedWindow, true))
                            continue;
                        nears.push_back(nearEdge(*other, axis));
                        centres.push_back(centre(*other, axis));
                        fars.push_back(farEdge(*other, axis));
                    }
                }
                const int near = nearOf(s, axis);
                const int far = farOf(s, axis);
                // Moving one edge shifts the middle by half as much, so a resize needs twice the
                // distance. From 100 to 199 the middle is 150; a guide at 153 needs a delta of 3
                // to move the window there, but 6 to resize it.
                const int weight = zone == 0 ? 1 : 2;
                const int middle = near + (far - near + 1) / 2;
                int& delta = d[axis];
                for (int k : centres) {
                    if (std::abs(delta - weight * (k - middle)) <= kSnapDistance)
                        delta = weight * (k - middle);
                }
                // Only an edge that can move may snap. Each test uses the delta left by the
                // previous ones, so a near edge match has the last word over far edges and
                // centres. A delta on an axis the zone does not move is dropped by the switch
                // below.
                if (!movesNearEdge(zone, axis)) {
                    for (int k : fars) {
                        if (std::abs(far + delta - k) <= kSnapDistance)
                            delta = k - far;
                    }
                }
                if (!movesFarEdge(zone, axis)) {
                    for (int k : nears) {
                        if (std::abs(near + delta - k) <= kSnapDistance)
                            delta = k - near;
                    }
                }
            }
        }
        // Rounding comes after snapping and therefore overrides it.
        if (zone != 0 && shift) {
            d[1] = roundedOffset(d[1], b - t + 1);
            d[0] = roundedOffset(d[0], r - l + 1);
        }
        const int dx = d[0];
        const int dy = d[1];
        // Both corners start at the old rectangle, so each case states only what its handle shifts
        // and the opposite edges stay fixed.
        Point from{l, t};
        Point to{r, b};
        switch (zone) {
        case 0: from = {l + dx, t + dy}; to = {r + dx, b + dy}; break;
        case 1: from = {l + dx, t + dy}; break;
        case 2: from = {l + dx, t}; break;
        case 3: from = {l + dx, t}; to = {r, b + dy}; break;
        case 4: to = {r, b + dy}; break;
        case 5: to = {r + dx, b + dy}; break;
        case 6: to = {r + dx, b}; break;
        case 7: from = {l, t + dy}; to = {r + dx, b}; break;
        case 8: from = {l, t + dy}; break;
        default: break;
        }
        setWindowRect(window, from, to, zone);
    }
}

// Takes inclusive corners in the parent's coordinates, fits them to the bounds and applies them.
// The zone tells which edge was dragged, and with it whether position or size gives way.
void Design::setWindowRect(Window* window, Point topLeft, Point bottomRight, int zone) {
    if (!window)
        return;
    invalidateWindow(window);
    int x0 = topLeft.x;
    int y0 = topLeft.y;
    int x1 = bottomRight.x;
    int y1 = bottomRight.y;
    // An edge dragged past its opposite is pinned to it, leaving a size of 1. Zone 2 with x0 = 50
    // and x1 = 40 gives x0 = 40, so the fixed right edge does not move.
    if (x0 > x1) {
        if (zone == 1 || zone == 2 || zone == 3)
            x0 = x1;
        else
            x1 = x0;
    }
    if (y0 > y1) {
        if (zone == 1 || zone == 7 || zone == 8)
            y0 = y1;
        else
            y1 = y0;
    }

    const bool alt = altDown();
    const Window* parent = window->parent();
    const Size frameSize = frame().size();
    const int boundW = parent && !alt ? parent->width() : frameSize.width;
    const int boundH = parent && !alt ? parent->height() : frameSize.height;
    int minX = 0;
    int minY = 0;
    if (parent) {
        const Point at = parent->framePosition();
        // Without Alt the window stays inside the parent and also inside the frame where the
        // parent sticks out: a parent at -20 gives a minimum of 20. With Alt it may leave the
        // parent on the near side up to the frame's edge, so a parent at 30 gives -30.
        minX = alt ? -at.x : std::max(0, -at.x);
        minY = alt ? -at.y : std::max(0, -at.y);
    }

    int w = x1 - x0 + 1;
    int h = y1 - y0 + 1;
    int x = 0;
    int y = 0;
    // A move keeps the size and shifts the position; a resize fixes the position first and cuts
    // the size. With a bound of 200, x0 = 170 and a width of 50, a move ends at x = 150 and a
    // resize ends with a width of 30.
    if (zone == 0) {
        w = w < 1 ? 1 : std::min(w, boundW);
        h = h < 1 ? 1 : std::min(h, boundH);
        x = x0 < minX ? minX : std::min(x0, boundW - w);
        y = y0 < minY ? minY : std::min(y0, boundH - h);
    } else {
        x = x0 < minX ? minX : std::min(x0, boundW - 1);
        y = y0 < minY ? minY : std::min(y0, boundH - 1);
        w = w < 1 ? 1 : std::min(w, boundW - x);
        h = h < 1 ? 1 : std::min(h, boundH - y);
    }
    // The bound less the position can fall to zero or below when the minimum lies beyond the
    // bound, so a size of at least 1 is enforced again.
    window->setGeometry(x, y, std::max(w, 1), std::max(h, 1));
    invalidateWindow(window);

    // The stored A/B rectangles no longer match the layout after an edit, so the next comparison
    // starts afresh by storing the current one.
    m_abSelectedGeometry.clear();
    m_abAllGeometry.clear();
    if (m_designAid)
        m_designAid->updateStatus();
    invalidateHints(true);
    invalidateSelection();
    updateStatusLine();
}

int Design::handleZone(const Window& window, Point point) {
    const Rect f = window.frameRect();
    const int px = point.x;
    const int py = point.y;
    const bool widthLocked = window.widthLocked();
    const bool heightLocked = window.heightLocked();
    const int reach = kHandleSize - 1;
    const bool nearLeft = f.left <= px && px <= f.left + reach;
    const bool nearRight = f.right - reach <= px && px <= f.right;
    const bool nearTop = f.top <= py && py <= f.top + reach;
    const bool nearBottom = f.bottom - reach <= py && py <= f.bottom;
    // Corners are tested before sides, since a corner point also satisfies the side tests. They
    // stay available when only one dimension is locked. In windows too small to keep the handles
    // apart, left is preferred to right and top to bottom.
    if (!(widthLocked && heightLocked)) {
        if (nearLeft && nearTop)
            return 1;
        if (nearLeft && nearBottom)
            return 3;
        if (nearRight && nearBottom)
            return 5;
        if (nearRight && nearTop)
            return 7;
    }
    const bool acrossHeight = f.top <= py && py <= f.bottom + 1;
    const bool acrossWidth = f.left <= px && px <= f.right + 1;
    if (!widthLocked && nearLeft && acrossHeight)
        return 2;
    if (!widthLocked && nearRight && acrossHeight)
        return 6;
    if (!heightLocked && acrossWidth && nearTop)
        return 8;
    if (!heightLocked && acrossWidth && nearBottom)
        return 4;
    return 0;
}

// The flag separates the two meanings of zone 0: with true the point is in the interior of a
// selected window, with false it is in none.
std::pair<int, bool> Design::handleZoneAt(Point point) const {
    for (const Window* window : m_selection) {
        if (window->frameRect().contains(point))
            return {handleZone(*window, point), true};
    }
    return {0, false};
}

int Design::cursorForZone(int zone) {
    switch (zone) {
    case 0: return Cursor::ArrowAll;
    case 1:
    case 5: return Cursor::ArrowNWSE;
    case 2:
    case 6: return Cursor::ArrowWE;
    case 3:
    case 7: return Cursor::ArrowNESW;
    case 4:
    case 8: return Cursor::ArrowNS;
    default: return Cursor::Arrow;
    }
}

// Nudging.

void Design::nudge(std::uint32_t key) {
    int dx = 0;
    int dy = 0;
    switch (key) {
    case 37: dx = -1; break;
    case 38: dy = -1; break;
    case 39: dx = 1; break;
    case 40: dy = 1; break;
    default: return;
    }
    if (shiftDown()) {
        dx *= 10;
        dy *= 10;
    }
    // Selected guides and selected windows are nudged by the same key press. The limits passed are
    // the last valid coordinates of the frame.
    invalidateGuides();
    const Size size = frame().size();
    offsetSelectedGuides(0, dx, size.width - 1);
    offsetSelectedGuides(1, dy, size.height - 1);
    if (m_designAid)
        m_designAid->updateStatus();
    invalidateGuides();

    const bool control = controlDown();
    // Looping over a copy keeps the iteration valid whatever the calls below do to m_selection.
    const std::vector<Window*> windows = m_selection;
    for (Window* window : windows) {
        const Rect r = window->rect();
        // Ctrl resizes through the bottom right corner, hence zone 5, so the top left stays put at
        // a bound and the size gives way. Without it the whole rectangle shifts as a zone 0 move.
        if (control)
            setWindowRect(window, Point{r.left, r.top}, Point{r.right + dx, r.bottom + dy}, 5);
        else
            setWindowRect(window, Point{r.left + dx, r.top + dy}, Point{r.right + dx, r.bottom + dy}, 0);
    }
    updateStatusLine();
}

// Undo, redo, A/B.

Design::Snapshot Design::takeSnapshot() const {
    Snapshot snapshot;
    // Covers the windows in m_initialGeometry, selected or not. For an unselected window
    // selectionIndex equals the selection's size, and restoreSnapshot does not read it.
    for (const auto& [window, initial] : m_initialGeometry) {
        SnapshotEntry entry;
        entry.rect = window->rect();
        const auto it = std::find(m_selection.begin(), m_selection.end(), window);
        entry.selected = it != m_selection.end();
        entry.selectionIndex = static_cast<std::size_t>(it - m_selection.begin());
        snapshot.emplace(window, entry);
    }
    return snapshot;
}

// Call this before changing any geometry, as it records the state to return to. A new change makes
// the undone steps meaningless, so the redo stack goes.
void Design::beginGeometryChange() {
    m_undoStack.push_back(takeSnapshot());
    m_redoStack.clear();
}

void Design::restoreSnapshot(std::vector<Snapshot>& from, std::vector<Snapshot>& to) {
    if (from.empty())
        return;
    // The current state goes onto the opposite stack first, while the selection is still intact,
    // because the snapshot records that too. This is what lets undo and redo share the function
    // with the stacks swapped.
    to.push_back(takeSnapshot());
    const Snapshot snapshot = std::move(from.back());
    from.pop_back();
    invalidateSelection();
    m_selection.clear();
    std::vector<std::pair<std::size_t, Window*>> reselect;
    for (const auto& [window, entry] : snapshot) {
        placeWindow(window, entry.rect);
        if (entry.selected)
            reselect.emplace_back(entry.selectionIndex, window);
    }
    // The snapshot is keyed by window, so the original selection order has to be rebuilt from the
    // saved indexes. That order matters to leftDown and handleZoneAt, which search the selection
    // in sequence.
    std::sort(reselect.begin(), reselect.end());
    for (const auto& [index, window] : reselect)
        select(window);
    notifySelection();
    if (m_designAid)
        m_designAid->updateStatus();
}

void Design::undo() {
    restoreSnapshot(m_undoStack, m_redoStack);
}

void Design::redo() {
    restoreSnapshot(m_redoStack, m_undoStack);
}

void Design::abSelected() {
    abSwap(false);
}

void Design::abAll() {
    abSwap(true);
}

// Works as a toggle. With an empty store it saves the current rectangles and shows the initial
// ones; with a filled store it puts the saved ones back and empties it. A window moved from 10 to
// 40 shows at 10, then at 40 again. Each flip is an undo step of its own.
void Design::abSwap(bool all) {
    beginGeometryChange();
    std::vector<Window*> windows;
    if (all) {
        for (const auto& entry : m_initialGeometry)
            windows.push_back(entry.first);
    } else {
        windows = m_selection;
    }
    std::map<Window*, Rect>& store = all ? m_abAllGeometry : m_abSelectedGeometry;
    invalidateSelection();
    if (!store.empty()) {
        for (Window* window : windows) {
            const auto it = store.find(window);
            if (it != store.end())
                placeWindow(window, it->second);
        }
        store.clear();
    } else {
        for (Window* window : windows) {
            // The current rectangle must be saved before placeWindow overwrites it. A window
            // without an initial geometry stays where it is.
            store[window] = window->rect();
            const auto initial = m_initialGeometry.find(window);
            if (initial != m_initialGeometry.end())
                placeWindow(window, initial->second);
        }
    }
    if (m_designAid)
        m_designAid->updateStatus();
    invalidateHints(true);
    invalidateSelection();
    updateStatusLine();
}

// Deleting and placing windows.

void Design::deleteSelectedWindows() {
    const std::vector<Window*> selected = m_selection;
    bool destroyed = false;
    for (Window* window : selected) {
        // Deleting an ancestor earlier in the list took this one with it.
        if (std::find(m_selection.begin(), m_selection.end(), window) == m_selection.end())
            continue;
        // Only windows created dynamically can be deleted here; others remain in place and
        // selected.
        if (!window->createdDynamically())
            continue;
        invalidateWindow(window);
        // These containers hold plain pointers, so the entries are removed before the delete
        // leaves them dangling.
        m_initialGeometry.erase(window);
        m_abSelectedGeometry.erase(window);
        m_abAllGeometry.erase(window);
        std::erase(m_selection, window);
        delete window;
        destroyed = true;
    }
    if (destroyed) {
        // Snapshots hold window pointers as well, and restoring one would place a destroyed
        // window. Deleting therefore ends the undo history and cannot be undone itself.
        m_undoStack.clear();
        m_redoStack.clear();
    }
    notifySelection();
}

// Only records the request; the next left click creates the window through placeNewWindow. A null
// parent asks for a top level window, and a parent from another frame is refused without touching
// a prompt already running.
void Design::beginPlaceNewWindow(const String& typeName, Window* parent, const String& name) {
    if (parent && &parent->frame() != &frame())
        return;
    m_newWindowType = typeName;
    m_newWindowName = name;
    m_newWindowParent = parent;
    m_promptType = PlaceNewWindow;
    m_promptActive = true;
    updateStatusLine();
}

// Common refresh after a finished edit. Pass true when the edit makes the stored A/B rectangles
// obsolete, false to keep the comparison going.
void Design::editFinished(bool dropAB) {
    if (dropAB) {
        m_abSelectedGeometry.clear();
        m_abAllGeometry.clear();
    }
    if (m_designAid)
        m_designAid->updateStatus();
    invalidateHints(true);
    invalidateSelection();
    updateStatusLine();
}

void Design::endPrompt() {
    // Checked before the flag is cleared, since it depends on it. The signal goes out whenever a
    // placement prompt ends, including when a right click cancels it.
    if (m_promptActive && m_promptType == PlaceNewWindow && m_designAid)
        m_designAid->designChanged.emit();
    m_promptActive = false;
}

} // namespace UI
