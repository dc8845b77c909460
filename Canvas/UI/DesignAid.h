#pragma once

#include "Canvas/UI/Window.h"

#include <cstdint>
#include <memory>

namespace Util {
class ConfigFile;
}

namespace UI {

class PixelZoom;

// The canvas's design assistant window, in the frame of its own host window
// ("Design Aid Host Window"). The canvas owns it (Canvas::designAid), so the
// frame never deletes it. Only what frames ask of it exists so far: the
// frame under design, the loupe, and a key binding that takes no key yet.
//
// User-interface thread only.
class DesignAid : public Window {
public:
    DesignAid(Frame& frame, std::shared_ptr<Util::ConfigFile> settings);
    ~DesignAid() override;

    Frame* liveDesignFrame() const { return m_liveDesignFrame; }
    void setLiveDesignFrame(Frame* frame) { m_liveDesignFrame = frame; }
    PixelZoom& pixelZoom() const { return *m_pixelZoom; }
    // The aid's own key binding; true when it consumed the key.
    bool handleKey(std::int32_t kind, std::uint32_t key);

private:
    Frame* m_liveDesignFrame = nullptr;
    std::unique_ptr<PixelZoom> m_pixelZoom;
};

} // namespace UI
