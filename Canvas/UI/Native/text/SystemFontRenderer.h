#pragma once

#include "Canvas/UI/FontSpec.h"
#include "Canvas/UI/Native/text/PlatformTextLayout.h"

#include "platform/FontFace.h"

#include "params/UI/Point.h"
#include "params/UI/Rect.h"

#include "kvbase/util/String.h"
#include "kvbase/util/noncopyable.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace UI {

namespace Native {
class DIBSection;
}

// The system text renderer's side of a font, for fonts that are to be
// system-rendered or whose outline engine found no face. It follows the
// rules of a system renderer rather than the toolkit's own: a font file
// given in the FontSpec is searched for a family of the requested
// name (compared without regard to ASCII case, the family name with its
// blanks simplified); otherwise an installed family is taken only when the
// system's own choice for the name is that family or one of its stand-ins
// (see SystemFontLookup). Metrics come from the face's clipping ascent and
// descent, each rounded up plus one pixel. Texts are measured by their
// advances and drawn anti-aliased in grey for smoothing 1, one bit per pixel
// otherwise, without kerning and without the canvas's fallback fonts; a
// text with right-to-left or joining characters, or with characters the
// face lacks, is laid out as the platform lays it out (PlatformTextLayout:
// such a character comes from the face the platform falls back to for it,
// or shows as a missing glyph), the rest one glyph a character, left to
// right.
//
// A renderer that finds no family keeps the metrics at 1, measures every
// non-empty text as 10 pixels and draws nothing.
//
// Threads: a renderer belongs to the user-interface thread of its font; the
// process's count of renderers is atomic, as every such thread makes and
// drops them.
class SystemFontRenderer : noncopyable {
public:
    // Takes a user slot. The FontSpec's size becomes 12 when it is no
    // usable size.
    explicit SystemFontRenderer(FontSpec& spec);
    ~SystemFontRenderer();

    // Live renderers in the process.
    static int userCount();

    bool hasFont() const { return m_face != nullptr; }
    int ascent() const { return m_ascent; }
    int descent() const { return m_descent; }
    int lineHeight() const { return m_lineHeight; }
    // The family name of the face found; empty without one.
    String familyName() const;
    // The face at its size for the platform's layout; no face without one.
    PlatformTextLayout::Face layoutFace() const;
    // Whether the text is laid out as the platform lays it out
    // (needsPlatformLayout for the face).
    bool needsLayout(std::u32string_view text) const;

    int measure(const String& text) const;
    // The point, clip and box in target pixels; answers the drawn rectangle
    // in target pixels, moved down one pixel like the system's text cells.
    Rect draw(Point point, const String& text, std::uint32_t color, std::uint8_t alpha, const Rect& clip,
              Native::DIBSection& target, int horizontalAlignment, int verticalAlignment,
              const Rect& box) const;

private:
    struct CellMetrics {
        int ascent = 0;
        int descent = 0;
        int emHeight = 0;
    };

    // The text laid out as the platform lays it out; nothing for a text that
    // needs no layout (needsLayout).
    std::optional<PlatformTextLayout> layOut(const String& text) const;
    bool loadPrivateFont(const FontSpec& spec, CellMetrics& cell);
    bool loadInstalledFont(FontSpec& spec, CellMetrics& cell);
    bool sizeFace(float size);

    std::shared_ptr<Platform::FontFace> m_face;
    std::unique_ptr<Platform::FontFace::Size> m_size;
    // The size the face was set to, 26.6 at 72 dots per inch.
    long m_charHeight = 0;
    unsigned m_loadFlags = 0;
    bool m_smooth = false;
    int m_ascent = 1;
    int m_descent = 1;
    int m_lineHeight = 1;
    // The baseline below the top of the text cell.
    int m_cellAscent = 0;
};

} // namespace UI
