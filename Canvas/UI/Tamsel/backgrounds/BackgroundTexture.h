#pragma once

#include "Canvas/UI/Tamsel/pictures/TiledImage.h"

namespace UI::Tamsel {

// The family's dialog background: "png/DialogBackground.png" tiled over the
// window, following the gamma setting. Never written to layouts.
//
// User-interface thread only.
class BackgroundTexture : public TiledImage {
public:
    static constexpr const char* kTexture = "png/DialogBackground.png";

    BackgroundTexture(Frame& frame, Window* parent, const String& name);
    ~BackgroundTexture() override;
};

} // namespace UI::Tamsel
