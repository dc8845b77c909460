#pragma once

#include "Canvas/UI/DrawContext.h"

#include <cstdint>

namespace UI::Native {

// Makes the top-level window that holds `window` (a native window of the
// thread's window system) alpha / 255 opaque, never below 51 / 255; 255
// makes it opaque again. Only a top-level window that another window owns,
// with that owner's top-level showing a non-empty area, is changed: a plug-in
// editor floating over its host. It shows only under a compositing manager.
//
// User-interface thread only.
void setRootWindowOpacity(WindowHandle window, std::uint8_t alpha);

} // namespace UI::Native
