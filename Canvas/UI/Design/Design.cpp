/*
 * Switches a frame's design mode on and off and keeps its selection, guides, hover window and
 * status text. updateActive weighs the settings, the requests and the host window, and hands a
 * change to switchActive, which resets the working state and starts or stops the timer and helper
 * window. select adds a window and notifySelection passes the list to the design aid. The
 * invalidate functions read the current state, so an old area must be invalidated before the state
 * changes and a new one afterwards. The members hold plain window pointers, so windowRemoved must
 * run before a window is freed.
 */
#include "Canvas/UI/Design/Design.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/Cursor.h"
#include "Canvas/UI/Design/DesignAid.h"
#include "Canvas/UI/Design/DesignGeometry.h"
#include "Canvas/UI/Design/PixelZoom.h"
#include "Canvas/UI/FocusIndicator.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/HostWindow.h"
#include "Canvas/UI/Native/png/Image.h"
#include "Canvas/UI/Native/text/Font.h"
#include "Canvas/UI/Native/windows/SimpleTimer.h"
#include "Canvas/UI/PlatformSupport.h"
#include "Canvas/UI/Widgets/buttons/PixmapButton.h"
#include "Canvas/UI/Widgets/buttons/PushButton.h"
#include "Canvas/UI/Widgets/lists/ComboBox.h"
#include "Canvas/UI/Widgets/lists/ListBox.h"
#include "Canvas/UI/Widgets/values/Edit.h"
#include "Canvas/UI/Widgets/values/Slider.h"
#include "Canvas/UI/Widgets/values/SliderGroupBase.h"
#include "Canvas/UI/Window.h"

#include "params/BoolParam.h"
#include "params/BoolParamConfigFile.h"
#include "params/FloatParam.h"

#include "kvbase/util/ConfigFile.h"

#include <algorithm>
#include <iostream>

namespace UI {

using namespace DesignGeometry;

namespace {

constexpr int kTimerIntervalMs = 100;

Rect grown(const Rect& rect, int by) {
    return Rect(rect.left - by, rect.right + by, rect.top - by, rect.bottom + by);
}

// The function-local static is built on first use, so a sink can be set during start-up whatever
// the order in which other statics are initialised.
Design::LogSink& logSink() {
    static Design::LogSink sink;
    return sink;
}

} // namespace

// The visibility parameter keeps a raw pointer to the config file. m_configFile is declared first
// in the class, so it is built before the parameter and released after it; keep that order.
Design::Design(Frame& frame)
    : FrameDesign(frame)
    , m_configFile(std::make_shared<Util::ConfigFile>("SOFTWARE/Quorlan"))
    , m_designAidVisible(std::make_unique<Controller::BoolParamConfigFile>(true, m_configFile.get(), "DesignAidVisible",
                                                                           Controller::WriteOnChange)) {
    m_mouseProxy = new Window(frame, nullptr, "Runtime Design Mouse Proxy Window", Window::InternalPart);
    m_mouseProxy->hide();
    // The settings must be read before updateActive, which tests them. Both calls are virtual, but
    // inside a constructor they run this class's versions, even for an object of a derived class.
    readSettings();
    updateActive();
}

Design::~Design() {
    // The timer's callback captures this, so the timer goes first; no tick can then reach a design
    // whose other members are being torn down.
    m_timer.reset();
    m_designHostWindow.reset();
}

Design* Design::of(Frame& frame) {
    return dynamic_cast<Design*>(&frame.design());
}

void Design::setLogSink(LogSink sink) {
    logSink() = std::move(sink);
}

void Design::readSettings() {
    FrameDesign::readSettings();
}

// Activation.

void Design::updateActive() {
    Canvas& canvas = frame().canvas();
    bool on = false;
    bool requested = false;
    // All three conditions are vetoes. When one of them applies, neither the canvas toggle nor the
    // design aid is asked, and requested stays false.
    const bool allowedBySettings = !preventRuntimeDesign() && !runtimeDesignDisabled() && !isExcluded();
    if (allowedBySettings) {
        requested = canvas.designToggle();
        if (!requested) {
            const std::shared_ptr<DesignAid> aid = DesignAid::existing(canvas);
            requested = aid && aid->isForceDesignOn();
        }
        on = requested && canvas.designModeAllowed();
        const Native::HostWindow* host = frame().hostWindow();
        // A request is not enough: the frame also needs a native window and a host that is visible
        // or embedded. The request itself is kept in requested, because the last argument of
        // switchActive depends on it.
        if (!host || !frame().nativeWindow() || !(host->isVisible() || host->isEmbedded()))
            on = false;
    }
    // switchActive clears the selection and the drag state, so it may run only on a real change;
    // calling updateActive again with the same outcome leaves the user's work alone.
    if (on == isActive())
        return;
    // The tools are hidden only when the settings allow design mode and nobody asks for it any
    // more. If the mode ends because the host window was hidden, the request still stands and the
    // tools are left as they are.
    switchActive(on, allowedBySettings && !requested);
}

void Design::switchActive(bool on, bool hideTools) {
    setActiveFlag(on);

    // Must come before m_bandActive is cleared: invalidateBand does nothing for an inactive band
    // and computes its area from the anchor and current points reset below.
    invalidateBand();
    m_bandActive = false;
    m_bandAnchor = m_bandCurrent = Point{};
    m_bandContainer = nullptr;
    invalidateSelection();
    m_selection.clear();
    // The prompt may still be active here, but the selection is empty, so notifySelection can't
    // mistake it for the choice of a new parent.
    notifySelection();
    m_dragStart = Point{};
    m_dragging = false;
    m_dragZone = 0;
    m_dragStartRects.clear();
    m_pressedWindow = nullptr;
    m_hoverWindow = nullptr;
    for (DraggedGuide& guide : m_draggedGuide)
        guide.valid = false;
    // The pending placement is announced as a design change while m_promptActive still tells that
    // there was one; the flag is cleared only afterwards.
    if (m_promptActive && m_promptType == PlaceNewWindow && m_designAid)
        m_designAid->designChanged.emit();
    m_promptActive = false;

    if (on) {
        openDesignHostWindow();
        // The design aid is kept when the mode goes off, so the grid settings are connected once
        // and later activations don't add a second set of repaint handlers.
        if (!m_designAid) {
            m_designAid = DesignAid::obtain(frame().canvas());
            if (m_designAid)
                connectGridSettings();
        }
        if (m_designAid) {
            m_designAid->setLiveDesignFrame(&frame());
            if (m_designAidVisible->getValue())
                m_designAid->show();
            else
                m_designAid->hide();
            m_designAid->syncPropertyEditor();
        }
        updateStatusLine();
        m_timer = std::make_unique<SimpleTimer>([this] { onTimer(); }, kTimerIntervalMs, false,
                                                frame().canvas().uiCodeToken());
    } else {
        m_designHostWindow.reset();
        if (hideTools && m_designAid)
            m_designAid->hideAllTools();
        m_timer.reset();
        Cursor::setArrow();
        // The capture is given up only if the proxy holds it; a capture held by another window is
        // not this design's to release.
        if (frame().captureWindow() == m_mouseProxy)
            frame().releaseMouseCapture();
    }

    invalidateSelection();
    invalidateGuides();
    invalidateHints(true);
    invalidateCursorGuides();
    if (m_guideImage)
        frame().invalidate(m_guideImage->bounds(), true);
    const Size size = frame().size();
    frame().invalidate(Rect(0, size.width - 1, 0, size.height - 1), true);
}

void Design::openDesignHostWindow() {
    Canvas& canvas = frame().canvas();
    // The old value is saved rather than assumed to be true, and it is restored before the null
    // check below, so a failed creation doesn't leave design mode forbidden for the whole canvas.
    const bool allowed = canvas.designModeAllowed();
    // The host window's own frame must not turn design on while it is made.
    canvas.setDesignModeAllowed(false);
    m_designHostWindow =
        Native::PlatformSupport::current().createHostWindow(canvas, "Runtime Design Host Window", 0, m_configFile);
    if (m_designHostWindow) {
        // Borderless popup; resizable, minimise and maximise boxes and the
        // sixth flag on; the rest off.
        const Native::WindowStyleFlags style{1, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0};
        m_designHostWindow->create(0, 0, "Dynamic Layout", Rect(1, 1, 1, 1), false, false, style, true);
        if (Frame* hostFrame = m_designHostWindow->frame()) {
            hostFrame->setPaintingEnabled(true);
            // The canvas permission is restored a few lines further down, so this lasting mark is
            // needed to keep the helper's frame out of design mode afterwards.
            hostFrame->setDesignExcluded(true);
        }
    }
    canvas.setDesignModeAllowed(allowed);
    if (!m_designHostWindow)
        return;
    // Just below the frame's bottom-left pixel.
    const Point below = frame().frameToScreen(Point{0, frame().size().height});
    // Equal edges make a rectangle of a single pixel, since edges are inclusive. With a frame 600
    // high, the y passed to frameToScreen is 600, one past its last row 599.
    m_designHostWindow->setWindowRect(Rect(below.x, below.x, below.y, below.y));
    m_designHostWindow->show(false);
}

// Repaints the whole frame whenever a grid setting changes. Requires m_designAid to be set. The
// handlers capture this, and the token of m_tracker ends their connections together with the
// design. Parameters returned as null are skipped.
void Design::connectGridSettings() {
    PixelZoom& zoom = m_designAid->pixelZoom();
    auto repaintFrame = [this] {
        const Size size = frame().size();
        frame().invalidate(Rect(0, size.width - 1, 0, size.height - 1), true);
    };
    const auto& token = m_tracker.trackableInternals();
    for (unsigned grid = 0; grid < PixelZoom::designGridCount(); ++grid) {
        if (Controller::BoolParam* shown = zoom.designGridShownParam(grid))
            shown->valueChanged->connect([repaintFrame](const bool&) { repaintFrame(); }, token);
        for (unsigned dimension = 0; dimension < 2; ++dimension) {
            if (Controller::FloatParam* size = zoom.designGridSizeParam(grid, dimension))
                size->valueChanged->connect([repaintFrame](const float&) { repaintFrame(); }, token);
        }
    }
    zoom.designGridsOnWindowParam().valueChanged->connect([repaintFrame](const bool&) { repaintFrame(); }, token);
    zoom.designGridOpacityParam().valueChanged->connect([repaintFrame](const float&) { repaintFrame(); }, token);
}

// Windows leaving the frame.

void Design::windowRemoved(Window* window) {
    // While the design itself moves windows to a new parent, the removal is only apparent.
    // Handling it would drop living windows from the selection and from the undo and redo stacks.
    if (!window || m_reparenting)
        return;
    // The window's subtree goes with it; every place that holds windows
    // forgets them before they are freed.
    forgetWindows([window](Window* candidate) { return candidate && candidate->isDescendantOf(window, true); });
    // Emitted after the purge, so that a listener calling back into the design no longer finds the
    // window in its lists.
    if (m_designAid)
        m_designAid->windowDestroyed.emit(window);
}

// Removes the windows that satisfy gone from the lists, maps, snapshots and single pointers. The
// predicate must accept null, because the pointer members are passed to it unchecked.
void Design::forgetWindows(const std::function<bool(Window*)>& gone) {
    auto eraseFromList = [&gone](std::vector<Window*>& list) { std::erase_if(list, gone); };
    auto eraseFromMap = [&gone](auto& map) { std::erase_if(map, [&gone](const auto& entry) { return gone(entry.first); }); };

    const std::size_t selected = m_selection.size();
    eraseFromList(m_selection);
    eraseFromList(m_noSelectWindows);
    eraseFromList(m_reparentWindows);
    eraseFromMap(m_initialGeometry);
    eraseFromMap(m_abSelectedGeometry);
    eraseFromMap(m_abAllGeometry);
    eraseFromMap(m_dragStartRects);
    for (std::vector<Snapshot>* stack : {&m_undoStack, &m_redoStack}) {
        for (Snapshot& snapshot : *stack)
            eraseFromMap(snapshot);
        // A snapshot left without windows would make an undo or redo step that changes nothing, so
        // it is dropped, and canUndo and canRedo stay meaningful.
        std::erase_if(*stack, [](const Snapshot& snapshot) { return snapshot.empty(); });
    }
    if (gone(m_pressedWindow))
        m_pressedWindow = nullptr;
    if (gone(m_hoverWindow))
        m_hoverWindow = nullptr;
    if (gone(m_bandContainer))
        m_bandContainer = nullptr;
    if (gone(m_newWindowParent))
        m_newWindowParent = nullptr;
    // Tells the design aid directly instead of through notifySelection. With a choose-parent
    // prompt open, a selection shrinking from two windows to one would otherwise make the survivor
    // the new parent.
    if (m_selection.size() != selected && m_designAid)
        m_designAid->setSelection(m_selection);
}

// Selection.

void Design::select(Window* window) {
    // Null and already selected windows are ignored, so the selection holds no duplicates. Order
    // matters too: the first entry is the starting point for selectParent, selectChild and
    // selectSibling.
    if (!window || std::find(m_selection.begin(), m_selection.end(), window) != m_selection.end())
        return;
    m_selection.push_back(window);
    // try_emplace keeps an existing entry. A window first selected at left 10, moved to 40 and
    // selected again still has 10 recorded as its initial position.
    m_initialGeometry.try_emplace(window, window->rect());
    notifySelection();
}

void Design::clearSelection() {
    invalidateSelection();
    m_selection.clear();
    notifySelection();
}

void Design::selectOnly(Window* window) {
    // The old selection is repainted before it is cleared; the repaint in notifySelection covers
    // only the windows selected by then.
    invalidateSelection();
    m_selection.clear();
    select(window);
    edited.emit();
}

void Design::setSelection(const std::vector<Window*>& windows) {
    invalidateSelection();
    m_selection.clear();
    for (Window* window : windows)
        select(window);
    edited.emit();
}

void Design::selectParent() {
    if (m_selection.empty() || !m_selection.front()->parent())
        return;
    Window* parent = m_selection.front()->parent();
    invalidateSelection();
    m_selection.clear();
    select(parent);
    edited.emit();
}

void Design::selectChild() {
    Window* child = nullptr;
    // With nothing selected, the walk down the tree starts at the first top-level window.
    if (m_selection.empty()) {
        const std::vector<Window*>& top = frame().topLevelWindows();
        child = top.empty() ? nullptr : top.front();
    } else {
        const std::vector<Window*>& children = m_selection.front()->childList();
        child = children.empty() ? nullptr : children.front();
    }
    if (!child)
        return;
    invalidateSelection();
    m_selection.clear();
    select(child);
    edited.emit();
}

void Design::selectSibling(bool next) {
    Window* first = m_selection.empty() ? nullptr : m_selection.front();
    // Top-level windows have no parent, so the frame's own list serves as their siblings. It is
    // also used when nothing is selected, and then index 0 is taken in either direction.
    const std::vector<Window*>& siblings =
        first && first->parent() ? first->parent()->childList() : frame().topLevelWindows();
    if (siblings.empty())
        return;
    const std::size_t n = siblings.size();
    std::size_t index = 0;
    if (first) {
        const auto it = std::find(siblings.begin(), siblings.end(), first);
        if (it == siblings.end())
            return;
        const std::size_t i = static_cast<std::size_t>(it - siblings.begin());
        // Wraps at both ends: with n = 4, next from 3 gives 4 % 4 = 0 and previous from 0 gives 3
        // % 4 = 3. Adding n before subtracting 1 keeps the unsigned value from going below zero.
        index = next ? (i + 1) % n : (i + n - 1) % n;
    }
    Window* sibling = siblings[index];
    invalidateSelection();
    m_selection.clear();
    select(sibling);
    edited.emit();
}

// Unlike clearSelection, this drops the selected guides as well. The guides themselves stay, only
// their selection goes.
void Design::deselectAll() {
    invalidateSelection();
    invalidateGuides();
    m_selection.clear();
    for (std::set<unsigned>& selected : m_selectedGuides)
        selected.clear();
    notifySelection();
    if (m_designAid)
        m_designAid->updateStatus();
}

void Design::notifySelection() {
    // While a parent is being chosen, a selection of exactly one window is the answer to the
    // prompt and is applied at once, before the design aid gets the list.
    if (m_promptActive && m_promptType == ChooseParent && m_selection.size() == 1)
        applyReparent();
    if (m_designAid)
        m_designAid->setSelection(m_selection);
    invalidateSelection();
}

// Repaint areas.

void Design::invalidateWindow(Window* window) {
    if (!window)
        return;
    const Rect rect = window->frameRect();
    const Size size = frame().size();
    // The guides run across the whole frame, so each needs its own strip besides the window's
    // area. For a window spanning columns 100 to 199, the vertical edge guides lie just outside,
    // at 99 and 200.
    frame().invalidate(grown(rect, 5), true);
    if (m_showCentreGuides) {
        const int cx = centre(*window, 0);
        const int cy = centre(*window, 1);
        frame().invalidate(Rect(0, size.width - 1, cy, cy), true);
        frame().invalidate(Rect(cx, cx, 0, size.height - 1), true);
    }
    if (m_showEdgeGuides) {
        frame().invalidate(Rect(0, size.width - 1, rect.top - 1, rect.top - 1), true);
        frame().invalidate(Rect(0, size.width - 1, rect.bottom + 1, rect.bottom + 1), true);
        frame().invalidate(Rect(rect.left - 1, rect.left - 1, 0, size.height - 1), true);
        frame().invalidate(Rect(rect.right + 1, rect.right + 1, 0, size.height - 1), true);
    }
}

void Design::invalidateSelection() {
    for (Window* window : m_selection)
        invalidateWindow(window);
}

void Design::invalidateGuides() {
    const Size size = frame().size();
    // Two pixels on either side are included, so a guide at 50 repaints columns 48 to 52.
    for (int x : m_guides[0])
        frame().invalidate(Rect(x - 2, x + 2, 0, size.height - 1), true);
    for (int y : m_guides[1])
        frame().invalidate(Rect(0, size.width - 1, y - 2, y + 2), true);
}

Rect Design::hintArea() const {
    // A right edge below the left one marks the area as empty. The first rectangle then replaces
    // this placeholder instead of being united with it, which could stretch the area to the
    // frame's origin.
    Rect area(0, -1, 0, -1);
    auto add = [&area](const Rect& rect) { area = area.isEmpty() ? rect : area.united(rect); };
    for (Window* window : m_selection)
        add(window->frameRect());
    if (m_hoverWindow)
        add(m_hoverWindow->frameRect());
    if (area.isEmpty())
        return area;
    const Font* font = frame().canvas().font(1u);
    const int textHeight = (font ? font->lineHeight() : 0) + 5;
    // The text height is added above and below: a line height of 16 gives 21 pixels, and without a
    // font 5 remain.
    return Rect(area.left - 30, area.right + 30, area.top - textHeight, area.bottom + textHeight);
}

void Design::invalidateHints(bool force) {
    // Unless forced, nothing is repainted when no window is pressed or hovered, even if the
    // selection alone would give an area.
    if (!force && !m_pressedWindow && !m_hoverWindow)
        return;
    const Rect area = hintArea();
    if (!area.isEmpty())
        frame().invalidate(area, true);
}

Rect Design::bandRect() const {
    // The band can be dragged in any direction, so the corners are sorted: anchor (80, 20) and
    // current (30, 60) give columns 30 to 80 and rows 20 to 60.
    return Rect(std::min(m_bandAnchor.x, m_bandCurrent.x), std::max(m_bandAnchor.x, m_bandCurrent.x),
                std::min(m_bandAnchor.y, m_bandCurrent.y), std::max(m_bandAnchor.y, m_bandCurrent.y));
}

void Design::invalidateBand() {
    if (!m_bandActive)
        return;
    frame().invalidate(bandRect().united(rubberBandLabelRect(100)), true);
}

void Design::invalidateCursorGuides() {
    if (!m_cursorGuideV.isEmpty())
        frame().invalidate(m_cursorGuideV, true);
    if (!m_cursorGuideH.isEmpty())
        frame().invalidate(m_cursorGuideH, true);
}

// No-select marks.

void Design::toggleNoSelect() {
    // Each window flips on its own, so a mixed selection swaps its marks. select doesn't consult
    // the marks, so a marked window can still be selected by other means than hitTest and unmarked
    // here.
    for (Window* window : m_selection) {
        const auto it = std::find(m_noSelectWindows.begin(), m_noSelectWindows.end(), window);
        if (it != m_noSelectWindows.end())
            m_noSelectWindows.erase(it);
        else
            m_noSelectWindows.push_back(window);
    }
    invalidateSelection();
    m_selection.clear();
    if (m_designAid)
        m_designAid->setSelection(m_selection);
    showStatus("Toggled no-select state for selected windows");
}

void Design::clearNoSelect() {
    m_noSelectWindows.clear();
    showStatus("Cleared no-select state for all windows");
}

bool Design::isNoSelect(const Window* window) const {
    return std::find(m_noSelectWindows.begin(), m_noSelectWindows.end(), window) != m_noSelectWindows.end();
}

// Guides.

void Design::addGuide(int position, int axis) {
    const std::size_t a = axisIndex(axis);
    m_guides[a].push_back(position);
    m_selectedGuides[a].insert(static_cast<unsigned>(m_guides[a].size() - 1));
    invalidateGuides();
}

std::vector<int> Design::selectedGuidePositions(int axis) const {
    const std::size_t a = axisIndex(axis);
    std::vector<int> positions;
    for (unsigned index : m_selectedGuides[a]) {
        // An index past the end of the list is skipped. Sorting puts the lowest position first,
        // which moveSelectedGuides relies on.
        if (index < m_guides[a].size())
            positions.push_back(m_guides[a][index]);
    }
    std::sort(positions.begin(), positions.end());
    return positions;
}

void Design::moveSelectedGuides(int position, int axis) {
    const std::size_t a = axisIndex(axis);
    const std::vector<int> positions = selectedGuidePositions(axis);
    if (positions.empty())
        return;
    invalidateGuides();
    // The lowest selected guide lands on the position and the others keep their distance: guides
    // at 40 and 100 moved to 60 shift by 20, to 60 and 120.
    offsetSelectedGuides(a, position - positions.front(), a == 0 ? frame().size().width : frame().size().height);
    if (m_designAid)
        m_designAid->updateStatus();
    invalidateGuides();
}

void Design::offsetSelectedGuides(std::size_t axis, int delta, int limit) {
    for (unsigned index : m_selectedGuides[axis]) {
        // Each guide is clamped separately, so guides pushed against a border can end up on the
        // same position. std::max keeps the upper bound from falling below 0, which std::clamp
        // doesn't permit.
        if (index < m_guides[axis].size())
            m_guides[axis][index] = std::clamp(m_guides[axis][index] + delta, 0, std::max(limit, 0));
    }
}

void Design::placeWindow(Window* window, const Rect& rect) {
    // Repaints the old place, so it has to precede setGeometry; the second call repaints the new
    // one.
    invalidateWindow(window);
    window->setGeometry(rect.left, rect.top, static_cast<int>(rect.width()), static_cast<int>(rect.height()));
    invalidateWindow(window);
}

void Design::deleteSelectedGuides() {
    invalidateGuides();
    for (std::size_t a = 0; a < 2; ++a) {
        // From the highest index down, so that the lower ones stay valid.
        for (auto it = m_selectedGuides[a].rbegin(); it != m_selectedGuides[a].rend(); ++it) {
            // With guides 10, 20 and 30 and indices 0 and 2 selected, 30 is erased first, then 10,
            // leaving 20.
            if (*it < m_guides[a].size())
                m_guides[a].erase(m_guides[a].begin() + *it);
        }
        // After the erasures the stored indices would point at other guides, so the selection and
        // any running guide drag are dropped.
        m_selectedGuides[a].clear();
        m_draggedGuide[a].valid = false;
    }
    if (m_designAid)
        m_designAid->updateStatus();
    const Size size = frame().size();
    frame().invalidate(Rect(0, size.width - 1, 0, size.height - 1), true);
}

// Drawing switches.

void Design::toggleSelectionFrames() {
    m_showSelectionFrames = !m_showSelectionFrames;
    invalidateSelection();
}

void Design::toggleCentreGuides() {
    // invalidateWindow includes the guide strips only while the switch is on. Calling it on both
    // sides of the change covers them whether they are appearing or disappearing.
    invalidateSelection();
    m_showCentreGuides = !m_showCentreGuides;
    invalidateSelection();
}

void Design::toggleEdgeGuides() {
    invalidateSelection();
    m_showEdgeGuides = !m_showEdgeGuides;
    invalidateSelection();
}

void Design::toggleCursorGuides() {
    // The strips are repainted before they are reset below; afterwards their position would be
    // lost and the old lines would stay on screen.
    invalidateCursorGuides();
    m_showCursorGuides = !m_showCursorGuides;
    if (!m_showCursorGuides)
        m_cursorGuideV = m_cursorGuideH = Rect();
    invalidateCursorGuides();
}

// Guide image.

void Design::setGuideImage(std::shared_ptr<Image> image) {
    // Collects the bounds of the old and the new picture, so replacing a large one by a smaller
    // one also repaints the part uncovered. A null image removes the picture.
    Rect area(0, -1, 0, -1);
    if (m_guideImage)
        area = m_guideImage->bounds();
    m_guideImage = std::move(image);
    if (m_guideImage)
        area = area.isEmpty() ? m_guideImage->bounds() : area.united(m_guideImage->bounds());
    if (!area.isEmpty())
        frame().invalidate(area, true);
}

void Design::setGuideImageAlpha(unsigned alpha) {
    // Limited before the narrowing cast, because 300 would otherwise wrap round to 44.
    m_guideImageAlpha = static_cast<std::uint8_t>(std::min(alpha, 255u));
    if (m_guideImage)
        frame().invalidate(m_guideImage->bounds(), true);
}

// Status line.

void Design::showStatus(const String& text) {
    m_infoText = text;
    if (m_designAid)
        m_designAid->setInfoText(text);
}

void Design::updateStatusLine() {
    showStatus(statusText());
}

String Design::statusText() const {
    // A prompt takes precedence over everything else, and a hovered window over the selection.
    if (m_promptActive)
        return promptText();
    if (m_selection.empty() && !m_hoverWindow)
        return "No windows selected";
    if (m_hoverWindow || m_selection.size() == 1) {
        const Window* window = m_hoverWindow ? m_hoverWindow : m_selection.front();
        const Rect& rect = window->rect();
        return String("%1 [%2,%3 %4x%5]")
            .args({window->getName(), String::number(rect.left), String::number(rect.top),
                   String::number(window->width()), String::number(window->height())});
    }
    // Several windows may have different parents, so their union is built in frame coordinates.
    // The loop then looks upwards for the nearest ancestor common to all and makes the area
    // relative to it: a left edge of 110 in a panel at 100 shows as 10. Without such an ancestor
    // it stays relative to the frame.
    Rect area = m_selection.front()->frameRect();
    for (const Window* window : m_selection)
        area = area.united(window->frameRect());
    for (const Window* ancestor = m_selection.front()->parent(); ancestor; ancestor = ancestor->parent()) {
        const bool common = std::all_of(m_selection.begin(), m_selection.end(),
                                        [ancestor](const Window* w) { return ancestor->isAncestorOf(w, false); });
        if (common) {
            const Point origin = ancestor->framePosition();
            area = Rect(area.left - origin.x, area.right - origin.x, area.top - origin.y, area.bottom - origin.y);
            break;
        }
    }
    return String("%1 windows [%2,%3 %4x%5]")
        .args({String::number(static_cast<unsigned long>(m_selection.size())), String::number(area.left),
               String::number(area.top), String::number(static_cast<long long>(area.width())),
               String::number(static_cast<long long>(area.height()))});
}

// Hit testing.

Window* Design::windowAt(Point point) const {
    const std::vector<Window*>& top = frame().topLevelWindows();
    // Walks backwards so that, where windows overlap, the later one in the list wins.
    for (auto it = top.rbegin(); it != top.rend(); ++it) {
        Window* window = *it;
        if (!window || !window->isVisible())
            continue;
        // The focus indicator is a top-level window too and would otherwise be picked in place of
        // the window beneath it.
        if (window == static_cast<Window*>(frame().focusIndicator()))
            continue;
        if (Window* found = hitTest(point, window))
            return found;
    }
    return nullptr;
}

Window* Design::hitTest(Point point, Window* window) const {
    // Rejecting a window rejects its whole subtree, so a no-select mark also hides the children
    // and the search goes on with the windows behind. Visibility is not tested here for the window
    // passed in; windowAt and the loop below do that before calling.
    if (!window || !window->frameRect().contains(point) || isNoSelect(window))
        return nullptr;
    // Controls made of parts are selected as a whole.
    if (dynamic_cast<ComboBox*>(window) || dynamic_cast<ListBox*>(window) || dynamic_cast<PushButton*>(window) ||
        dynamic_cast<PixmapButton*>(window) || dynamic_cast<Slider*>(window) ||
        dynamic_cast<SliderGroupBase*>(window) || dynamic_cast<Edit*>(window))
        return window;
    const std::vector<Window*>& children = window->childList();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        Window* child = *it;
        if (!child || !child->isVisible())
            continue;
        if (Window* found = hitTest(point, child))
            return found;
    }
    // The point lies in the window but in none of its eligible children, so the window itself is
    // the hit.
    return window;
}

// Hover tracking.

void Design::onTimer() {
    if (!isActive())
        return;
    Native::PlatformSupport& platform = Native::PlatformSupport::current();
    const Native::HostWindow* host = frame().hostWindow();
    const bool over = host && host->isUnderCursor();
    // Hovering needs Ctrl held and the cursor over the host window; as soon as either ends, the
    // next tick clears the hover window below.
    if (platform.isControlKeyDown() && over) {
        Window* hover = windowAt(frame().cursorPosition());
        if (hover != m_hoverWindow) {
            invalidateWindow(m_hoverWindow);
            // hintArea depends on m_hoverWindow, so the hints are invalidated once with the old
            // window and once with the new. Either may be null, which invalidateWindow accepts.
            invalidateHints();
            m_hoverWindow = hover;
            invalidateWindow(m_hoverWindow);
            invalidateHints();
            updateStatusLine();
        }
    } else if (m_hoverWindow) {
        invalidateWindow(m_hoverWindow);
        invalidateHints();
        m_hoverWindow = nullptr;
        updateStatusLine();
    }
}

bool Design::shiftDown() const {
    // Mouse events bring no modifier flags, so the live keyboard state is consulted besides the
    // flags of the key event.
    return (m_eventModifiers & kShiftFlag) != 0 || Native::PlatformSupport::current().isShiftKeyDown();
}

bool Design::controlDown() const {
    return (m_eventModifiers & kControlFlag) != 0 || Native::PlatformSupport::current().isControlKeyDown();
}

bool Design::altDown() const {
    return Native::PlatformSupport::current().isAltKeyDown();
}

bool Design::snapping() const {
    return m_designAid && m_designAid->snapToGuides();
}

void Design::emitToLog(const String& text) {
    if (logSink())
        logSink()(text);
    else
        std::cerr << text.toStdString() << std::flush;
}

} // namespace UI
