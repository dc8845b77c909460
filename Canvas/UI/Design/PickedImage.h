#pragma once

#include "Canvas/UI/Native/dialogs/MessageBoxes.h"

#include "kvbase/util/String.h"

#include <cstdint>

namespace UI {

// Whether an image file a person picked in the design tools may be read
// whole: a file larger than the image decoder could ever accept
// (kMaxPngFileBytes) is refused before a byte of it is read, with a message
// box that names it, since reading gigabytes would hold the user-interface
// thread for many seconds and then show nothing.
//
// User-interface thread.
bool pickedImageFits(Native::WindowHandle owner, const String& path, std::uint64_t bytes);

} // namespace UI
