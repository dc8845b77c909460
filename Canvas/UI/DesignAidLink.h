#pragma once

#include <cstdint>

namespace UI {

class Frame;

// What the canvas and its frames need of the canvas's design aid (the
// design tools' UI::DesignAid, a window in the frame of the canvas's "Design
// Aid Host Window"). The canvas keeps the one it made through
// CanvasServices::makeDesignAid; frames reach it through
// Canvas::existingDesignAid.
//
// User-interface thread only.
class DesignAidLink {
public:
    virtual ~DesignAidLink() = default;

    // The frame being designed, or null.
    virtual Frame* liveDesignFrame() const = 0;
    virtual void setLiveDesignFrame(Frame* frame) = 0;
    // A frame that is being destroyed: it stops being the live design frame
    // and the pixel zoom's source.
    virtual void forgetFrame(Frame* frame) = 0;
    // The mouse entered a frame that is not excluded from design: the pixel
    // zoom samples it from now on.
    virtual void frameEntered(Frame* frame) = 0;
    // Opens the design aid's window, or brings it to the front.
    virtual void show() = 0;
    // The aid's own key bindings, in any frame of the canvas; true when it
    // consumed the key.
    virtual bool handleKey(std::int32_t kind, std::uint32_t key) = 0;
};

} // namespace UI
