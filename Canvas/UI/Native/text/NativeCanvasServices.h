#pragma once

#include "Canvas/UI/CanvasServices.h"

namespace UI {

// The services the library installs: real fonts (UI::Font over the
// installed font engine) and the string-measurement cache; everything else
// as the base class makes it.
//
// Threads: as CanvasServices (the canvas's user-interface thread, several
// such threads at once); it keeps no state.
class NativeCanvasServices : public CanvasServices {
public:
    std::shared_ptr<Font> makeFont(Canvas& canvas, const FontSpec& spec) override;
    std::shared_ptr<Font> makeFont(Canvas& canvas, const String& face, float size) override;
    // Saved to its folder when the canvas lets go of it.
    std::shared_ptr<StringMeasurementCache>
    makeStringMeasurementCache(Canvas& canvas, const checked_value<String>& folder) override;
};

} // namespace UI
