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

// The runtime design mode of one frame, as the window core sees it: while
// on, it takes the frame's key and mouse events first and draws an overlay
// over the frame's windows. The frame makes one in its constructor through
// CanvasServices::makeDesign and owns it.
//
// This base is the design mode of a process without the design tools: it
// keeps the settings, the frame's exclusion flag and the capture rectangle,
// and stays off, so its input handlers decline every event and it draws
// nothing. The design tools (UI::Design) override the rest.
//
// User-interface thread only.
class FrameDesign : noncopyable {
public:
    explicit FrameDesign(Frame& frame);
    virtual ~FrameDesign();

    Frame& frame() const { return *m_frame; }
    bool isActive() const { return m_active; }
    // Design mode stays off in an excluded frame (tool windows, popups).
    bool isExcluded() const { return m_excluded; }
    void setExcluded(bool excluded) { m_excluded = excluded; }

    // Re-reads "PreventRuntimeDesign" and "RuntimeDesignEnable" from the
    // settings under "SOFTWARE/Quorlan".
    virtual void readSettings();
    bool preventRuntimeDesign() const { return m_preventRuntimeDesign; }
    bool runtimeDesignDisabled() const { return m_runtimeDesignDisabled; }
    // Re-evaluates whether design mode is on (after setExcluded, on every
    // tick of the frame's timers).
    virtual void updateActive();

    // Draws the overlay; nothing while off.
    virtual void draw(DrawContext& dc);
    // Input entries; false lets the frame handle the event.
    virtual bool handleKey(std::int32_t kind, std::uint32_t key, std::uint32_t character,
                           std::uint32_t modifiers, bool repeat);
    virtual bool handleMouse(std::int32_t kind, Point point);
    // Forgets a window that leaves the frame (and its subtree).
    virtual void windowRemoved(Window* window);

    // The rectangle frame captures take, in logical pixels: the capture
    // rectangle when one is set, else the whole frame.
    Rect captureRect() const;
    // An unset rectangle goes back to the whole frame.
    void setCaptureRect(const checked_value<Rect>& rect) { m_captureRect = rect; }

protected:
    void setActiveFlag(bool active) { m_active = active; }

private:
    Frame* m_frame;
    bool m_active = false;
    bool m_excluded = false;
    bool m_preventRuntimeDesign = false;
    bool m_runtimeDesignDisabled = true;
    checked_value<Rect> m_captureRect;
};

} // namespace UI
