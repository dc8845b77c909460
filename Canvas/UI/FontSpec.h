#pragma once

#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

#include <array>
#include <cstdint>

namespace UI {

// The description a canvas font is made from (Canvas::addFont and the
// fallback fonts). An empty font file path makes the font look its face, then
// its fallback face, up among the system's fonts.
struct FontSpec {
    FontSpec(const String& face, float pointSize, std::int32_t style)
        : face(face)
        , pointSize(pointSize)
        , style(style) {}

    String fontFilePath;
    checked_value<unsigned int> faceIndex;
    String face;
    String fallbackFace;
    float pointSize = 0.0f;
    std::array<float, 4> adjustments{};
    // Non-zero: rendered by the system's text engine rather than from the
    // outlines (the user setting "ForceSystemFontRenderer" forces it too).
    std::int32_t systemRenderer = 0;
    std::int32_t style = 0;
    // 0 the default engine; 2 outlines drawn through the anti-aliased painter.
    std::int32_t rendererKind = 0;
    bool forceAutoHinting = false;
    bool useKerning = true;
    bool reservedFlag = false;
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

} // namespace UI
