/*
 * Behaviour of a frame's design mode when no design tools are present. Settings are read once on
 * construction, and the input hooks decline, so the frame carries on with its own routing.
 */
#include "Canvas/UI/FrameDesign.h"

#include "Canvas/UI/Frame.h"

#include "kvbase/util/ConfigFile.h"

namespace UI {

FrameDesign::FrameDesign(Frame& frame)
    : m_frame(&frame) {
    FrameDesign::readSettings();
}

FrameDesign::~FrameDesign() = default;

void FrameDesign::readSettings() {
    const Util::ConfigFile settings("SOFTWARE/Quorlan");
    m_preventRuntimeDesign = settings.getUInt("PreventRuntimeDesign", 0) != 0;
    // A missing entry reads as 0, so runtime design counts as disabled unless the setting is
    // present and nonzero.
    m_runtimeDesignDisabled = settings.getUInt("RuntimeDesignEnable", 0) == 0;
}

void FrameDesign::updateActive() {
    // Without the design tools there is nothing to switch on.
    m_active = false;
}

void FrameDesign::draw(DrawContext&) {}

Rect FrameDesign::captureRect() const {
    if (m_captureRect.valid)
        return m_captureRect.value;
    // Edges are inclusive: an 800 by 600 frame gives Rect(0, 799, 0, 599).
    const Size size = m_frame->size();
    return Rect(0, size.width - 1, 0, size.height - 1);
}

bool FrameDesign::handleKey(std::int32_t, std::uint32_t, std::uint32_t, std::uint32_t, bool) {
    return false;
}

bool FrameDesign::handleMouse(std::int32_t, Point) {
    return false;
}

void FrameDesign::windowRemoved(Window*) {}

} // namespace UI
