#include "Canvas/UI/Design/DesignAid.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/Design/PixelZoom.h"
#include "Canvas/UI/Frame.h"

#include <utility>

namespace UI {

// The contract of the design aid; its window, settings and tools are still
// to come.

DesignAid::DesignAid(Frame& frame, std::shared_ptr<Util::ConfigFile> settings)
    : Window(frame, nullptr, "DesignAid")
    , m_settings(std::move(settings)) {
    setDeleteWithParent(false);
    m_pixelZoom = new PixelZoom(frame, m_settings);
}

DesignAid::~DesignAid() = default;

std::shared_ptr<DesignAid> DesignAid::existing(const Canvas& canvas) {
    return std::dynamic_pointer_cast<DesignAid>(canvas.existingDesignAid());
}

std::shared_ptr<DesignAid> DesignAid::obtain(Canvas& canvas) {
    return std::dynamic_pointer_cast<DesignAid>(canvas.designAid());
}

void DesignAid::setLiveDesignFrame(Frame* frame) {
    if (frame == m_liveDesignFrame)
        return;
    m_liveDesignFrame = frame;
    m_selection.clear();
    designFrameChanged.emit();
    updateStatus();
}

void DesignAid::forgetFrame(Frame* frame) {
    if (m_liveDesignFrame == frame)
        setLiveDesignFrame(nullptr);
    m_pixelZoom->forgetFrame(frame);
}

void DesignAid::frameEntered(Frame* frame) {
    m_pixelZoom->setSourceFrame(frame);
}

void DesignAid::show() {}

bool DesignAid::handleKey(std::int32_t, std::uint32_t) {
    return false;
}

void DesignAid::hide() {
    m_forceDesign = false;
}

void DesignAid::hideAllTools() {
    hide();
}

bool DesignAid::isShown() const {
    return false;
}

bool DesignAid::isForceDesignOn() const {
    return m_forceDesign;
}

void DesignAid::toggleForceDesign() {
    m_forceDesign = !m_forceDesign;
}

bool DesignAid::snapToGuides() const {
    return m_snapToGuides;
}

void DesignAid::toggleSnapToGuides() {
    m_snapToGuides = !m_snapToGuides;
}

void DesignAid::togglePropertyEditor() {}

void DesignAid::syncPropertyEditor() {}

void DesignAid::showPropertyEditor() {}

void DesignAid::showWindowMaker() {}

void DesignAid::showWindowTree() {}

void DesignAid::setSelection(std::vector<Window*> windows) {
    if (!windows.empty() && &windows.front()->frame() != m_liveDesignFrame)
        setLiveDesignFrame(&windows.front()->frame());
    m_selection = std::move(windows);
    updateStatus();
    selectionChanged.emit();
}

void DesignAid::setInfoText(const String&) {}

void DesignAid::updateStatus() {}

void DesignAid::notifyLayoutReloaded() {
    layoutReloaded.emit();
}

} // namespace UI
