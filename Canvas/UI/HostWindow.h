#pragma once

#include "Canvas/UI/DrawContext.h"

#include "params/UI/Rect.h"

#include "kvbase/util/Signal.h"
#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

#include <array>
#include <cstdint>
#include <set>

namespace UI {

class Frame;

namespace Native {

// The eleven style bytes of a host window, each 0 or 1: [0] borderless
// popup, [1] tool window (no task-bar entry), [2] resizable, [3] minimize
// box, [4] maximize box, [5] system menu, [6] always on top, the rest unused.
using WindowStyleFlags = std::array<std::uint8_t, 11>;

// One native window that shows one frame of the toolkit. The platform layer
// implements it; the toolkit core only calls what is declared here. A host
// window owns its frame: it makes the frame, stores itself in it
// (Frame::setHostWindow) and hands it its native window and draw context
// (Frame::attachHostWindow) once the native window exists. It feeds the
// frame's input entries from the system's events, asks for paint passes
// (Frame::paint) when its update request comes due, and runs the canvas tick
// (Canvas::onTick) on its timer.
//
// User-interface thread only.
class HostWindow {
public:
    HostWindow() = default;
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;
    virtual ~HostWindow();

    virtual Frame* frame() = 0;
    // Null before the native window is created and after it is released.
    virtual WindowHandle nativeWindow() const = 0;

    // Opens the native window at the rectangle (clamped to the work area
    // when asked and there is no parent); shows and activates it when asked.
    virtual void create(WindowHandle owner, WindowHandle parent, const String& title, const Rect& rect,
                        bool maximized, bool show, const WindowStyleFlags& style, bool clampToWorkArea) = 0;
    // The same with the geometry the settings store remembers for this host
    // window, else the default rectangle.
    virtual void createWithSavedGeometry(WindowHandle owner, WindowHandle parent, const String& title,
                                         const Rect& defaultRect, bool defaultMaximized, bool show,
                                         const WindowStyleFlags& style, bool fixedSize,
                                         bool clampToWorkArea) = 0;

    virtual bool isVisible() const = 0;
    virtual void show(bool activate) = 0;
    virtual void hide() = 0;
    // The outer rectangle in screen pixels.
    virtual void setWindowRect(const Rect& rect) = 0;
    virtual void setMinimumClientSize(checked_value<int> width, checked_value<int> height) = 0;
    // An auxiliary switch, on by default, that only the native layer reads.
    virtual void setAuxFlag(bool on) = 0;
    // Whether the native window sits inside another application's window
    // (its native parent then stands for it).
    virtual bool isEmbedded() const = 0;

    // Device pixels per logical pixel.
    virtual float scaleFactor() const = 0;
    // A rectangle in the form create and setWindowRect take (its position
    // in screen pixels, its size in the frame's) moved, and shrunk where it
    // must be, into the work area (PlatformSupport::clampRectToWorkArea),
    // its size measured in screen pixels at this window's scale.
    // The window manager's frame goes inside the work area too.
    Rect fittedToWorkArea(const Rect& rect) const;
    // What a window manager's frame adds on each side of the window, in
    // screen pixels: none when there is no frame or it is not known yet.
    struct FrameMargins {
        int left = 0;
        int right = 0;
        int top = 0;
        int bottom = 0;
    };
    virtual FrameMargins frameMargins() const { return {}; }
    // Whether the native window under the pointer is this one.
    virtual bool isUnderCursor() const = 0;

    // Posts one request for a paint pass unless one is still pending;
    // forgetCanvasUpdateRequest drops the pending mark.
    virtual void requestCanvasUpdate() = 0;
    virtual void forgetCanvasUpdateRequest() = 0;
    // Told of every rectangle the frame adds to its dirty list.
    virtual void dirtyRectAdded(const Rect& rect);
    // Something joined the canvas tick (a frame timer, an animation, a
    // pointer rest for a tooltip): a host window that runs the tick, and
    // stopped it while nothing was due, starts it again.
    virtual void tickWanted();

    // The drag formats the system drop target accepts.
    virtual void setAcceptedDropFormats(const std::set<String>& formats) = 0;

    // Popups (a combo box's list). A popup host takes the pointer and the
    // keys while it shows, and emits popupDismissed when it loses them: the
    // keyboard focus goes elsewhere or a button goes down outside it.
    virtual void markAsPopup() {}
    // Brings the native window to the top, shows and activates it.
    virtual void raise() { show(true); }
    // Asks once for the native window to close; the request stays pending
    // until it has been carried out.
    virtual void close() { hide(); }
    virtual bool isClosePending() const { return false; }
    Signal<> popupDismissed;
};

} // namespace Native
} // namespace UI
