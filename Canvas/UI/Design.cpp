/*
 * Reads two settings at construction and otherwise stays inert: updateActive leaves the mode off,
 * and both input handlers return false, so the frame handles the event itself.
 */
#include "Canvas/UI/Design.h"

#include "Canvas/UI/Frame.h"

#include "kvbase/util/ConfigFile.h"

namespace UI {

Design::Design(Frame& frame)
    : m_frame(&frame) {
    readSettings();
}

Design::~Design() = default;

void Design::readSettings() {
    const Util::ConfigFile settings("SOFTWARE/Quorlan");
    m_preventRuntimeDesign = settings.getUInt("PreventRuntimeDesign", 0) != 0;
    // A missing RuntimeDesignEnable reads as 0 and counts as disabled.
    m_runtimeDesignDisabled = settings.getUInt("RuntimeDesignEnable", 0) == 0;
}

void Design::updateActive() {
    // Without the design tools there is nothing to switch on.
    m_active = false;
}

void Design::draw(DrawContext&) {}

Rect Design::captureRect() const {
    if (m_captureRect.valid)
        return m_captureRect.value;
    // Rect edges are inclusive: 800 by 600 gives 0 to 799 and 0 to 599.
    const Size size = m_frame->size();
    return Rect(0, size.width - 1, 0, size.height - 1);
}

bool Design::handleKey(std::int32_t, std::uint32_t, std::uint32_t, std::uint32_t, bool) {
    return false;
}

bool Design::handleMouse(std::int32_t, Point) {
    return false;
}

void Design::windowRemoved(Window*) {}

} // namespace UI
