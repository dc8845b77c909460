#pragma once

#include "Canvas/UI/Cursor.h"
#include "platform/WindowSystem.h"

#include <optional>

namespace UI::Native {

// The pointer picture of a cursor shape: the system's named picture for the
// shapes the system has, the toolkit's own 32x32 drawing for the others
// ("H-Beam", the zoom glasses, the custom beams and cross, the grabbing
// hand, "Blank"); the arrow for shapes without a picture ("Lasso", "Magic
// Wand", "Custom").
struct CursorPicture {
    std::optional<Platform::CursorName> name;
    std::optional<Platform::CursorBitmap> bitmap;
};

CursorPicture cursorPictureFor(Cursor::CursorShape shape);

// The toolkit's drawing of a shape; nothing for shapes it does not draw.
// Made once per shape and kept for the process; any thread may ask.
const Platform::CursorBitmap* drawnCursor(Cursor::CursorShape shape);

} // namespace UI::Native
