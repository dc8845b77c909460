// Frame: timers and the tick, dirty rectangles and the paint pass, the host
// window's area and scale, and the frame's layout file.

#include "Canvas/UI/Frame.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/CanvasLayout.h"
#include "Canvas/UI/CanvasServices.h"
#include "Canvas/UI/Cursor.h"
#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/FrameDesign.h"
#include "Canvas/UI/HostWindow.h"
#include "Canvas/UI/HotDraw.h"
#include "Canvas/UI/PlatformSupport.h"
#include "Canvas/UI/Window.h"
#include "Canvas/UI/WindowAnimator.h"

#include "kvbase/util/Clipboard.h"
#include "kvbase/util/Random.h"
#include "kvbase/util/ResourceArchive.h"
#include "kvbase/util/ScopeExit.h"
#include "kvbase/util/Time.h"

#include "params/UI/CoordinateRange.h"

#include "platform/BitmapInfoHeader.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace UI {

namespace {

// Puts a value back at the end of a scope, also when the scope throws.
template <typename T>
class Restore {
public:
    // The member order matters: m_saved copies the old value before the body overwrites the
    // variable. The variable is held by reference, so it must outlive this object.
    Restore(T& variable, T value)
        : m_variable(variable)
        , m_saved(variable) {
        variable = value;
    }
    ~Restore() { m_variable = m_saved; }
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;

private:
    T& m_variable;
    T m_saved;
};

// Areas in 64 bits: an int32 rectangle's area does not fit in 32.
std::uint64_t areaOf(const Rect& rect) {
    return static_cast<std::uint64_t>(rect.area());
}

// Whether d grown by one pixel on every side meets c: the two overlap or
// touch, corners included. In 64 bits, so that no edge overflows.
bool overlapsOrTouches(const Rect& d, const Rect& c) {
    // Edges are inclusive. With d.right at 9, a c.left of 10 touches (10 <= 9 + 1) and a c.left of
    // 11 does not.
    return std::int64_t(d.left) - 1 <= c.right && std::int64_t(c.left) <= std::int64_t(d.right) + 1 &&
           std::int64_t(d.top) - 1 <= c.bottom && std::int64_t(c.top) <= std::int64_t(d.bottom) + 1;
}

} // namespace

// Timers.

std::uint32_t Frame::startTimer(Window* window, std::uint32_t interval, bool oneShot) {
    // Gives out the lowest free id and inserts the timer at the matching place, which keeps
    // m_timers sorted by id. With ids 1, 2 and 4 in the list, the search stops at position 2 with
    // id 3. An id can therefore come back after its timer is removed.
    m_canvas->requireUiThread("UI::Frame::startTimer");
    std::size_t position = 0;
    std::uint32_t id = 1;
    while (position < m_timers.size() && m_timers[position].id == id) {
        ++position;
        ++id;
    }
    Timer timer;
    timer.id = id;
    timer.interval = interval;
    timer.lastTick = Util::tickCount();
    timer.window = window;
    // Started by a callback of this tick: it waits for the next one.
    timer.eligible = !m_runningTimerValid;
    timer.oneShot = oneShot;
    m_timers.insert(m_timers.begin() + static_cast<std::ptrdiff_t>(position), timer);
    // The insertion moves later entries up by one, so the positions tick() holds during a callback
    // must move with them, or it would go on with the wrong timer.
    if (m_runningTimerValid && position <= m_runningTimer)
        ++m_runningTimer;
    if (m_nextTimerValid && position <= m_nextTimer)
        ++m_nextTimer;
    // The canvas tick may be at rest while nothing is due, so a new timer has to wake it.
    m_canvas->wakeTick();
    return id;
}

// Every removal goes through here, since a callback may remove timers while tick() is walking the
// list. Removing the running timer clears its valid flag, which tells tick() not to touch that
// entry again.
void Frame::removeTimerAt(std::size_t position) {
    if (m_runningTimerValid && position == m_runningTimer) {
        m_runningTimerValid = false;
        m_runningTimer = 0;
    } else if (m_runningTimerValid && position < m_runningTimer) {
        --m_runningTimer;
    }
    // An entry removed before the next position pulls that position down. If timer 2 of the list
    // is running and goes, next falls from 3 to 2, where the following timer now sits. Removal
    // exactly at the next position needs no change, as its successor slides in.
    if (m_nextTimerValid && position < m_nextTimer)
        --m_nextTimer;
    m_timers.erase(m_timers.begin() + static_cast<std::ptrdiff_t>(position));
}

void Frame::removeTimer(std::uint32_t id) {
    m_canvas->requireUiThread("UI::Frame::removeTimer");
    for (std::size_t i = 0; i < m_timers.size(); ++i) {
        if (m_timers[i].id == id) {
            removeTimerAt(i);
            return;
        }
    }
}

void Frame::removeTimersOf(const Window* window) {
    // After a removal the index stays, because the following entry has moved into the freed
    // position.
    for (std::size_t i = 0; i < m_timers.size();) {
        if (m_timers[i].window == window)
            removeTimerAt(i);
        else
            ++i;
    }
}

// Must cover each kind of work that tick() does on a time basis: timers, running animations and
// the focus indicator's timeout. A new kind left out here could wait for a tick that does not
// come.
bool Frame::needsTick() const {
    if (!m_timers.empty() || (m_animations && !m_animations->isEmpty()))
        return true;
    return focusIndicatorHidesAfterTimeout();
}

void Frame::tick() {
    if (m_animations)
        m_animations->tick();
    m_design->updateActive();
    // One reading serves the whole pass, so a slow callback does not make later timers due within
    // it. The difference stays right over the wrap: from 0xFFFFFFF0 to 0x10 it is 32.
    const std::uint32_t now = Util::tickCount();
    hideFocusIndicatorAfterTimeout(now);

    std::size_t i = 0;
    while (i < m_timers.size()) {
        const Timer& timer = m_timers[i];
        // Unsigned differences: the tick count wraps.
        if (!timer.eligible || now - timer.lastTick < timer.interval) {
            ++i;
            continue;
        }
        // The positions live in members rather than locals so that startTimer and removeTimerAt
        // can correct them while the callback runs.
        m_runningTimer = i;
        m_nextTimer = i + 1;
        m_runningTimerValid = true;
        m_nextTimerValid = true;
        if (Window* window = timer.window)
            window->timerFired(timer.id);
        if (m_runningTimerValid) {
            // Looked up afresh, because the callback may have moved or reallocated the list. The
            // interval restarts from this tick and missed ones are not made up: at interval 100, a
            // tick 250 after the last firing fires once.
            Timer& fired = m_timers[m_runningTimer];
            fired.lastTick = now;
            if (fired.oneShot)
                removeTimerAt(m_runningTimer);
        }
        // Read only after a one-shot timer has been removed, since that removal lowers m_nextTimer
        // too.
        i = m_nextTimer;
        m_runningTimer = 0;
        m_nextTimer = 0;
        m_runningTimerValid = false;
        m_nextTimerValid = false;
    }
    for (Timer& timer : m_timers)
        timer.eligible = true;
}

// Dirty rectangles.

void Frame::invalidate(const Rect& rect, bool requestUpdate) {
    m_canvas->requireUiThread("UI::Frame::invalidate");
    if (m_destroying)
        return;
    // Clips to the frame first; a rectangle wholly outside neither dirties anything nor reaches
    // the host window.
    const Rect c = rect.intersected(m_rect);
    if (c.isEmpty())
        return;

    const std::uint64_t areaC = areaOf(c);
    // The list's size stands for "nothing joined yet". The first entry that accepts c grows in
    // place; later ones that also accept it are folded into that entry and noted for removal.
    std::size_t first = m_dirtyRects.size();
    std::vector<std::size_t> merged;
    for (std::size_t i = 0; i < m_dirtyRects.size(); ++i) {
        const Rect& d = m_dirtyRects[i];
        // For two 10 by 10 squares side by side the union is 200, below 2 * 200, so they join.
        // Touching only at a corner, their union is 400, which is not below 400, and they stay
        // apart.
        if (!overlapsOrTouches(d, c))
            continue;
        // Joined only when the union wastes less than the parts' own size.
        if (areaOf(d.united(c)) >= 2 * (areaOf(d) + areaC))
            continue;
        if (first == m_dirtyRects.size()) {
            first = i;
            m_dirtyRects[i] = d.united(c);
        } else {
            m_dirtyRects[first] = m_dirtyRects[first].united(d);
            merged.push_back(i);
        }
    }
    if (first == m_dirtyRects.size()) {
        m_dirtyRects.push_back(c);
    } else {
        // The noted positions ascend, so erasing from the back keeps the remaining ones valid.
        for (auto it = merged.rbegin(); it != merged.rend(); ++it)
            m_dirtyRects.erase(m_dirtyRects.begin() + static_cast<std::ptrdiff_t>(*it));
    }

    if (m_nativeWindow && m_hostWindow) {
        m_hostWindow->dirtyRectAdded(c);
        if (requestUpdate)
            m_hostWindow->requestCanvasUpdate();
    }
}

void Frame::invalidateAndPaintNow(const Rect& rect) {
    m_canvas->requireUiThread("UI::Frame::invalidateAndPaintNow");
    const Rect c = rect.intersected(m_rect);
    if (c.area() == 0)
        return;
    // Added without merging and without telling the host window. The direct pass draws all pending
    // rectangles, not just this one, and leaves them in the list for the next system pass.
    m_dirtyRects.push_back(c);
    paint(false);
}

// Painting.

bool Frame::hotDrawFlashActive() const {
    // Decides whether the flasher is on: by Caps Lock, by the pointer being near the screen's
    // top-left corner, or constantly. Any other mode means off.
    switch (hotDrawMode) {
    case 1:
        return Native::PlatformSupport::current().isCapsLockOn();
    case 2: {
        const Point screen = Cursor::screenPosition();
        return screen.x < 20 && screen.y < 20;
    }
    case 3:
        return true;
    default:
        return false;
    }
}

void Frame::changeScale() {
    invalidate(Rect(0, m_size.width - 1, 0, m_size.height - 1), true);
    // Walks a copy, so that a window changing the top-level list in its notification does not
    // disturb the loop.
    const std::vector<Window*> topLevel = m_topLevelWindows;
    for (Window* window : topLevel) {
        if (window)
            notifyScaleChanged(*window);
    }
}

void Frame::notifyScaleChanged(Window& window) {
    // Children are told before their parent, last child first, so a parent reacts when everything
    // below it already has.
    const std::vector<Window*> children = window.childList();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        notifyScaleChanged(**it);
    window.scaleChanged();
    window.geometryChanged();
}

// Draws the pending rectangles and presents them. A system pass takes the list over and empties
// it; a direct pass leaves it as it is. Without dirty rectangles, a draw context or enabled
// painting, nothing happens.
void Frame::paint(bool fromSystem) {
    m_canvas->requireUiThread("UI::Frame::paint");
    if (m_dirtyRects.empty() || !m_drawContext || !m_paintingEnabled)
        return;
    DrawContext& dc = *m_drawContext;
    // Comes before the list is copied below, so the full-frame rectangle that changeScale adds is
    // drawn in this same pass.
    if (m_hostWindow && m_hostWindow->scaleFactor() != dc.scaleFactor())
        changeScale();

    // Saves the earlier value instead of resetting to false, so a pass nested in another leaves
    // the outer one still marked as painting.
    Restore<bool> painting(m_painting, true);
    // Texts drawn from here on may go to this frame's text-image cache.
    m_canvas->pushPaintingFrame(this);
    const Util::ScopeExit paintingFrame([this] { m_canvas->popPaintingFrame(this); });
    bool flash = hotDrawFlashActive();
    // The switches as this pass reads them: another thread's console may
    // change them meanwhile.
    const std::uint32_t mode = hotDrawMode;
    const bool textOnly = hotDrawTextFlashOn();
    const bool unchanged =
        flash == m_lastHotDrawFlash && mode == m_lastHotDrawMode && textOnly == m_lastHotDrawTextOnly;
    // Put back however the pass ends.
    std::optional<HotDrawTextPause> unwashed;
    // The red wash appears only in a system pass whose switches match the last system pass. Direct
    // passes are always drawn unwashed and do not touch the remembered switches.
    if (!(fromSystem && unchanged)) {
        if (fromSystem) {
            // Switching the flasher repaints everything once, unwashed.
            m_lastHotDrawFlash = flash;
            m_lastHotDrawMode = mode;
            m_lastHotDrawTextOnly = textOnly;
            m_dirtyRects.assign(1, m_rect);
        }
        flash = false;
        unwashed.emplace();
    }

    // A copy, since drawing may invalidate and so change the member list. Clearing it now, before
    // drawing, keeps those new rectangles apart for the following pass.
    const std::vector<Rect> rects = m_dirtyRects;
    if (fromSystem)
        m_dirtyRects.clear();

    dc.resize(m_size, m_hostWindow ? m_hostWindow->scaleFactor() : 1.0f);
    const Rect surface(0, m_size.width - 1, 0, m_size.height - 1);
    for (const Rect& dirty : rects) {
        // Clipped again to the present size, because the frame may have shrunk since the rectangle
        // was added.
        const Rect k = dirty.intersected(surface);
        dc.setUpdateRegion(k);
        dc.setClipRect(k);
        dc.setOrigin(Point{0, 0});
        if (m_backgroundColor.valid)
            dc.drawRect(k, DrawContext::DrawMode::Fill, m_backgroundColor.value, 255);
        // Re-read at each step: drawing may change the list.
        for (std::size_t i = 0; i < m_topLevelWindows.size(); ++i) {
            Window* window = m_topLevelWindows[i];
            if (window && window->isVisible() && window->drawAlpha() != 0 &&
                !window->frameRect().intersected(k).isEmpty())
                drawWindow(dc, *window);
        }
        dc.setUpdateRegion(std::nullopt);
        if (flash && !hotDrawTextFlashOn()) {
            thread_local Util::Random random;
            dc.setClipRect(k);
            dc.setOrigin(Point{0, 0});
            // The strength runs from 50 to 254 and is moved into the red byte: a remainder of 0
            // gives 50, or 0xFF320000 with the opaque top byte.
            const std::uint32_t red = (random.next() % 205 + 50) * 0x10000u;
            dc.drawRect(k, DrawContext::DrawMode::Fill, 0xFF000000u + red, 255);
        }
    }
    // Drawn last and over the whole surface, so the design layer lies on top of the windows,
    // whichever rectangles were dirty.
    if (m_design->isActive()) {
        dc.setClipRect(surface);
        dc.setOrigin(Point{0, 0});
        m_design->draw(dc);
    }
    dc.present(rects, m_nativeWindow, 0);
    // Regions invalidated while the pass ran wait for the next one.
    if (!m_dirtyRects.empty() && m_nativeWindow && m_hostWindow)
        m_hostWindow->requestCanvasUpdate();
}

bool Frame::isDesignExcluded() const {
    return m_design->isExcluded();
}

void Frame::setDesignExcluded(bool excluded) {
    m_canvas->requireUiThread("UI::Frame::setDesignExcluded");
    // Takes effect at once through updateActive, so a paint right after this call sees it without
    // waiting for the tick.
    m_design->setExcluded(excluded);
    m_design->updateActive();
}

void Frame::copyCaptureToClipboard() {
    m_canvas->requireUiThread("UI::Frame::copyCaptureToClipboard");
    if (!m_drawContext)
        return;
    const Rect capture = m_design->captureRect();
    if (capture.isEmpty())
        return;
    const Rect whole(0, m_size.width - 1, 0, m_size.height - 1);
    const bool wasExcluded = isDesignExcluded();
    // The design layer is left out for one direct pass, the picture is taken, then the earlier
    // state is restored and painted again. The null check waits until after that, so a failed
    // snapshot does not leave the layer excluded.
    setDesignExcluded(true);
    invalidateAndPaintNow(whole);
    const std::shared_ptr<DIBits> snapshot = m_drawContext->snapshot();
    setDesignExcluded(wasExcluded);
    invalidateAndPaintNow(whole);
    if (!snapshot)
        return;
    // A rectangle reaching past the picture gives the part on it.
    const Rect area = capture.scaled(snapshot->scaleFactor()).intersected(snapshot->bounds());
    if (area.isEmpty())
        return;

    const auto width = std::int32_t(area.width()), height = std::int32_t(area.height());
    // Four bytes per pixel, so rows need no padding. An area of 100 by 50 gives 400 bytes a row
    // and 20000 in all.
    const std::size_t rowBytes = std::size_t(width) * 4;
    Platform::BitmapInfoHeader header;
    header.width = width;
    header.height = height; // positive: bottom-up
    header.sizeImage = std::uint32_t(rowBytes * std::size_t(height));
    header.xPelsPerMeter = 72;
    header.yPelsPerMeter = 72;
    std::vector<std::uint8_t> dib;
    dib.reserve(sizeof header + header.sizeImage);
    header.appendTo(dib);
    dib.resize(sizeof header + header.sizeImage);
    std::uint8_t* to = dib.data() + sizeof header;
    // Rows are copied from the last to the first, to match the bottom-up order of the header's
    // positive height.
    for (int y = area.bottom; y >= area.top; --y, to += rowBytes)
        std::memcpy(to, snapshot->row(y) + area.left, rowBytes);
    Util::Clipboard::setData(m_nativeWindow, Util::Clipboard::FormatId(8), dib, String());
}

// Host window, area and scale.

void Frame::attachHostWindow(Native::WindowHandle nativeWindow, DrawContext* drawContext) {
    m_canvas->requireUiThread("UI::Frame::attachHostWindow");
    if (nativeWindow == m_nativeWindow && drawContext == m_drawContext)
        return;
    m_nativeWindow = nativeWindow;
    m_drawContext = drawContext;
    // setOrigin may have run before there was a context, so a new one is given the stored offset
    // here.
    if (drawContext)
        drawContext->setPresentOffset(m_origin);
    m_dirtyRects.assign(1, Rect(0, m_size.width - 1, 0, m_size.height - 1));
    if (m_hostWindow) {
        // A request still pending would hold back a new one, so the mark is dropped before asking
        // again for the new native window.
        m_hostWindow->forgetCanvasUpdateRequest();
        m_mouseInHostWindow = nativeWindow != 0 && m_hostWindow->isUnderCursor();
        if (nativeWindow)
            m_hostWindow->requestCanvasUpdate();
    }
}

void Frame::setFrameRect(const Rect& requested) {
    m_canvas->requireUiThread("UI::Frame::setFrameRect");
    // The host may ask for any size: the frame's stays in the coordinate
    // range, where its windows' arithmetic cannot overflow.
    const Rect rect = clampRect(requested.isEmpty() ? Rect(0, 0, 0, 0) : requested);
    if (rect == m_rect)
        return;
    // Size and rectangle are both set before invalidate, which clips to m_rect; with the old one,
    // newly gained area would be cut off. An empty request becomes a single pixel, as edges are
    // inclusive.
    m_size = Size{static_cast<int>(rect.width()), static_cast<int>(rect.height())};
    m_rect = rect;
    if (Window* overlay = m_modalOverlay)
        overlay->setGeometry(overlay->rect().left, overlay->rect().top, m_size.width, m_size.height);
    invalidate(Rect(0, m_size.width - 1, 0, m_size.height - 1), true);
}

void Frame::setOrigin(Point origin) {
    m_canvas->requireUiThread("UI::Frame::setOrigin");
    m_origin = origin;
    if (m_drawContext)
        m_drawContext->setPresentOffset(origin);
}

float Frame::scaleFactor() const {
    return m_hostWindow ? m_hostWindow->scaleFactor() : 1.0f;
}

// Layout file.

bool Frame::loadLayoutFile(const String& key, Window* target) {
    // As for saving: only a plain relative key names a file below the
    // layout folders.
    if (!CanvasLayout::isPlainKey(key))
        return false;
    const String path = CanvasLayout::layoutPath(m_canvas->layoutFolder(), key);
    CanvasServices& services = CanvasServices::current();
    const Util::ResourceArchive::Settings& settings = Util::ResourceArchive::instance().settings();
    // An empty folder is no folder: it must not read relative to wherever
    // the process happens to run.
    const String folder = settings.overrideFolder();
    // The override folder is tried first when enabled; if it yields no layout, loading falls back
    // to the call without a folder.
    if (settings.overrideEnabled() && !folder.isEmpty() && services.loadLayout(folder, path, *this, target))
        return true;
    return services.loadLayout(String(), path, *this, target);
}

bool Frame::saveLayoutFile(const String& key, Window* window,
                           const CanvasServices::LayoutSaveOptions& options) {
    if (!CanvasLayout::isPlainKey(key))
        return false;
    const Util::ResourceArchive::Settings& settings = Util::ResourceArchive::instance().settings();
    const String folder = settings.overrideFolder();
    // Saving has no fallback: without an enabled, named override folder nothing is written and the
    // result is false.
    if (!settings.overrideEnabled() || folder.isEmpty())
        return false;
    return CanvasServices::current().saveLayout(
        folder, CanvasLayout::layoutPath(m_canvas->layoutFolder(), key), *this, window, options);
}

bool Frame::loadLayout() {
    m_canvas->requireUiThread("UI::Frame::loadLayout");
    return loadLayoutFile(m_layoutKey, nullptr);
}

bool Frame::saveLayout() {
    m_canvas->requireUiThread("UI::Frame::saveLayout");
    return saveLayoutFile(m_layoutKey, nullptr, CanvasServices::LayoutSaveOptions());
}

} // namespace UI
