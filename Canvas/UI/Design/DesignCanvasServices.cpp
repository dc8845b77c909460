/*
 * Constructs the design tools behind the canvas services interface, handing the design over as a
 * unique pointer and the design aid as a shared one.
 */
#include "Canvas/UI/Design/DesignCanvasServices.h"

#include "Canvas/UI/Design/Design.h"
#include "Canvas/UI/Design/DesignAid.h"
#include "Canvas/UI/Design/PaletteEditor.h"

#include <utility>

namespace UI {

std::unique_ptr<FrameDesign> DesignCanvasServices::makeDesign(Frame& frame) {
    return std::make_unique<Design>(frame);
}

std::shared_ptr<DesignAidLink> DesignCanvasServices::makeDesignAid(Frame& frame,
                                                                   std::shared_ptr<Util::ConfigFile> settings) {
    return std::make_shared<DesignAid>(frame, std::move(settings));
}

// The new window is returned as a bare pointer; nothing here keeps it.
Window* DesignCanvasServices::makePaletteEditor(Frame& frame, std::shared_ptr<Util::ConfigFile> settings) {
    return new PaletteEditor(frame, nullptr, std::move(settings));
}

} // namespace UI
