#pragma once

#include "Canvas/UI/Native/text/NativeCanvasServices.h"

namespace UI {

// The services the library installs: the native ones, with the runtime
// design tools (each frame's design mode, the canvas's design aid, the
// palette editor).
//
// Threads: as CanvasServices (the canvas's user-interface thread, several
// such threads at once); it keeps no state.
class DesignCanvasServices : public NativeCanvasServices {
public:
    std::unique_ptr<FrameDesign> makeDesign(Frame& frame) override;
    std::shared_ptr<DesignAidLink> makeDesignAid(Frame& frame, std::shared_ptr<Util::ConfigFile> settings) override;
    // A UI::PaletteEditor with the default key names.
    Window* makePaletteEditor(Frame& frame, std::shared_ptr<Util::ConfigFile> settings) override;
};

} // namespace UI
