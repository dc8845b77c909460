/*
 * Sets up a tiled image window with one fixed picture and marks it an internal part.
 */
#include "Canvas/UI/Tamsel/backgrounds/BackgroundTexture.h"

namespace UI::Tamsel {

BackgroundTexture::BackgroundTexture(Frame& frame, Window* parent, const String& name)
    : TiledImage(frame, parent, name, kTexture, false) {
    setLayoutOrigin(InternalPart);
}

BackgroundTexture::~BackgroundTexture() = default;

} // namespace UI::Tamsel
