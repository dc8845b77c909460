#pragma once

#include "Canvas/UI/Window.h"

#include <array>
#include <memory>

namespace Util {
class ConfigFile;
}

namespace Controller {
class BoolParam;
class BoolParamConfigFile;
class BoolParamMemory;
class FloatParam;
class FloatParamConfigFile;
} // namespace Controller

namespace UI {

// The design aid's magnifier: it shows the pixels around the mouse pointer
// in another frame of the canvas (the source frame, the last ordinary frame
// the mouse entered), enlarged. It also owns the design-grid settings that
// design mode draws over a frame under design.
//
// A top-level window of the design aid's frame; the frame owns it.
//
// User-interface thread only.
class PixelZoom : public Window {
public:
    static constexpr unsigned int designGridCount() { return 2; }

    PixelZoom(Frame& frame, std::shared_ptr<Util::ConfigFile> settings);
    ~PixelZoom() override;

    Frame* sourceFrame() const { return m_sourceFrame; }
    Frame* pendingSourceFrame() const { return m_pendingSourceFrame; }
    // While frozen only the pending source changes.
    void setSourceFrame(Frame* frame);
    // A frame that is being destroyed stops being the source (frozen or not)
    // and the pending source.
    void forgetFrame(Frame* frame);
    void toggleFreeze();
    bool isFrozen() const;

    // The design-grid settings (null past the end).
    Controller::BoolParam* designGridShownParam(unsigned int grid) const;
    Controller::FloatParam* designGridSizeParam(unsigned int grid, unsigned int dimension) const;
    Controller::FloatParam& designGridOpacityParam() const;
    Controller::BoolParam& designGridsOnWindowParam() const;
    Controller::FloatParam& zoomParam() const;

private:
    void onFreezeChanged(bool frozen);

    std::shared_ptr<Util::ConfigFile> m_settings;
    Frame* m_sourceFrame = nullptr;
    Frame* m_pendingSourceFrame = nullptr;
    std::unique_ptr<Controller::FloatParamConfigFile> m_zoom;
    std::array<std::array<std::shared_ptr<Controller::FloatParamConfigFile>, 2>, 2> m_gridSizes;
    std::array<std::shared_ptr<Controller::BoolParamConfigFile>, 2> m_gridLinks;
    std::array<std::shared_ptr<Controller::BoolParamConfigFile>, 2> m_gridShown;
    std::unique_ptr<Controller::FloatParamConfigFile> m_opacity;
    std::unique_ptr<Controller::BoolParamConfigFile> m_pixelGrid;
    std::unique_ptr<Controller::BoolParamConfigFile> m_gridsOnWindow;
    std::unique_ptr<Controller::BoolParamMemory> m_freeze;
};

} // namespace UI
