#pragma once

#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

#include <cstdint>

namespace UI {

// The description a font is made from (Canvas::addFont, the fallback fonts,
// the style family's fonts), and the identity of a font in the text caches.
// A plain value, copied freely.
//
// An empty path makes the font look its face, then its fallback face, up
// among the system's fonts; the font writes the file it found back into the
// path.
struct FontSpec {
    // Every other field at its default: no path or face index, no
    // adjustments, the outline engine, monochrome, kerning on.
    FontSpec(const String& face, float size, std::int32_t smoothing)
        : face(face)
        , size(size)
        , smoothing(smoothing) {}

    String path;
    // Face 0 of a collection file when absent.
    checked_value<std::uint32_t> faceIndex;
    String face;
    String fallbackFace;
    // Pixels at display scale 1.
    float size = 0.0f;
    // The anti-aliased outline painter's adjustments (antialiasMode 2):
    // contour weight (thickens when positive, thins when negative), slant,
    // extra advance after each glyph, horizontal stretch (0: none).
    float weight = 0.0f;
    float skew = 0.0f;
    float tracking = 0.0f;
    float stretch = 0.0f;
    // Non-zero: drawn by the system text renderer rather than from the
    // outlines (the user setting "ForceSystemFontRenderer" forces it too).
    std::int32_t systemRenderer = 0;
    // The system renderer: 1 anti-aliased, anything else one bit per pixel.
    // The outline engine mixes in its one-bit rendering unless this is 1.
    std::int32_t smoothing = 0;
    // Outline engine: 0 monochrome, 1 anti-aliased, 2 anti-aliased through
    // the AGG painter (fractional positions and the adjustments above).
    std::int32_t antialiasMode = 0;
    bool forceAutohint = false;
    bool kerning = true;
    // Carried, compared and stored; nothing draws differently for it.
    bool extraFlag = false;
    bool bold = false;
    bool italic = false;
    bool underline = false;

    // A 32-bit identity: the CRC-16/ARC of the path (its system form), the
    // face index (-1 when absent), the face, the size, the three renderer
    // choices and the forced-autohint and style flags, shifted into the top
    // 16 bits.
    std::uint32_t hash() const;
};

} // namespace UI
