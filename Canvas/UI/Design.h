#pragma once

#include "params/UI/Point.h"
#include "params/UI/Rect.h"

#include "kvbase/util/checked_value.h"
#include "kvbase/util/noncopyable.h"

#include <cstdint>

namespace UI {

class DrawContext;
class Frame;
class Window;

// The runtime design mode of one frame: while on, it takes the frame's key
// and mouse events first and draws an overlay over the frame's windows. The
// frame makes one in its constructor and owns it.
//
// Design mode itself is not part of this library yet: the object keeps its
// settings and the frame's exclusion flag, and stays off, so its input
// handlers decline every event and it draws nothing.
//
// User-interface thread only.
class Design : noncopyable {
public:
    explicit Design(Frame& frame);
    virtual ~Design();

    Frame& frame() const { return *m_frame; }
    bool isActive() const { return m_active; }
    // Design mode stays off in an excluded frame (tool windows, popups).
    bool isExcluded() const { return m_excluded; }
    void setExcluded(bool excluded) { m_excluded = excluded; }

    // Re-reads "PreventRuntimeDesign" and "RuntimeDesignEnable" from the
    // settings under "SOFTWARE/Quorlan".
    void readSettings();
    bool preventRuntimeDesign() const { return m_preventRuntimeDesign; }
    bool runtimeDesignDisabled() const { return m_runtimeDesignDisabled; }
    // Re-evaluates whether design mode is on.
    void updateActive();

    // Draws the overlay; nothing while off.
    void draw(DrawContext& dc);
    // Input entries; false lets the frame handle the event.
    bool handleKey(std::int32_t kind, std::uint32_t key, std::uint32_t character, std::uint32_t modifiers,
                   bool repeat);
    bool handleMouse(std::int32_t kind, Point point);
    // Forgets a window that leaves the frame.
    void windowRemoved(Window* window);

    // What a screenshot of the frame takes, in logical pixels: the capture
    // rectangle when one is set, else the whole frame.
    Rect captureRect() const;
    void setCaptureRect(const checked_value<Rect>& rect) { m_captureRect = rect; }

private:
    Frame* m_frame;
    bool m_active = false;
    bool m_excluded = false;
    bool m_preventRuntimeDesign = false;
    bool m_runtimeDesignDisabled = true;
    checked_value<Rect> m_captureRect;
};

} // namespace UI
