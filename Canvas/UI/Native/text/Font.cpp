/*
 * Measures, shortens and draws text through one of two engines picked in the constructor:
 * afterwards either m_renderer or m_system is set, and the methods branch on which. Widths go from
 * textWidthScaled through the cache to measureUncached; drawing goes through draw, which turns
 * logical coordinates into device pixels. The platform variants first try platformLayout and take
 * the ordinary path when it answers null. The outline renderer's scale factor is shared state even
 * for these const methods, so it is set right before the renderer measures or draws.
 */
#include "Canvas/UI/Native/text/Font.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/Native/pixels/DIBSection.h"
#include "Canvas/UI/Native/text/FreeTypeFont.h"
#include "Canvas/UI/Native/text/FreeTypeFontAGG.h"
#include "Canvas/UI/Native/text/SystemFontRenderer.h"
#include "Canvas/UI/Native/text/TextPlacement.h"
#include "Canvas/UI/PixelGeometry.h"
#include "Canvas/UI/StringMeasurementCache.h"

#include "kvbase/util/ConfigFile.h"
#include "kvtext/Utf8.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <string>

namespace UI {

namespace {

// A scale that is no positive number measures as 1.
float usableScale(float scale) {
    // The isfinite test catches infinity, which would pass the comparison; NaN fails both.
    return std::isfinite(scale) && scale > 0.0f ? scale : 1.0f;
}

bool startsCharacter(unsigned char byte) {
    // UTF-8 continuation bytes have the form 10xxxxxx and answer false: of the two bytes C3 A9, C3
    // starts a character and A9 does not.
    return (byte & 0x80) == 0 || (byte & 0xC0) == 0xC0;
}

} // namespace

Font::Font(Canvas& canvas, const FontSpec& spec)
    : m_canvas(&canvas)
    , m_spec(spec) {
    // Read anew for every font, so that switching it takes effect with the
    // next fonts made.
    const bool forceSystem = Util::ConfigFile("SOFTWARE/Quorlan").getBool("ForceSystemFontRenderer", false);
    if (!forceSystem && spec.systemRenderer == 0) {
        std::unique_ptr<FreeTypeFont> renderer = spec.antialiasMode == 2
                                                     ? std::make_unique<FreeTypeFontAGG>(canvas, spec)
                                                     : std::make_unique<FreeTypeFont>(canvas, spec);
        // A renderer that could not load is destroyed at the end of this block, and the system
        // renderer below takes its place.
        if (renderer->isLoaded()) {
            m_ascent = int(renderer->ascent());
            m_descent = int(renderer->descent());
            m_lineHeight = int(renderer->lineHeight());
            m_renderer = std::move(renderer);
        }
    }
    if (!m_renderer) {
        m_system = std::make_unique<SystemFontRenderer>(m_spec);
        m_ascent = m_system->ascent();
        m_descent = m_system->descent();
        m_lineHeight = m_system->lineHeight();
    }
}

Font::~Font() = default;

int Font::textWidth(const String& text) const {
    return textWidthScaled(text, 1.0f);
}

int Font::textWidthScaled(const String& text, float scale) const {
    StringMeasurementCache* cache = m_canvas->stringMeasurementCache().get();
    // A text filter changes what is measured while the key would hold the unfiltered text, so
    // filtered widths bypass the cache.
    if (!cache || m_canvas->textFilterSet())
        return measureUncached(text, scale);
    // The renderer's FontSpec holds the font file it found.
    const FontSpec& keySpec = m_renderer ? m_renderer->spec() : m_spec;
    const checked_value<std::uint32_t> cached = cache->lookup(text, keySpec, scale);
    if (cached.valid)
        return int(std::min<std::uint32_t>(cached.value, std::numeric_limits<int>::max()));
    const int width = measureUncached(text, scale);
    cache->insert(text, keySpec, scale, std::uint32_t(width));
    return width;
}

int Font::measureUncached(const String& text, float scale) const {
    const String measured = m_canvas->textFilterSet() ? m_canvas->filterText(text) : text;
    if (m_renderer) {
        m_renderer->setScaleFactor(usableScale(scale));
        FreeTypeFont::GlyphList glyphs;
        const int device = m_renderer->measureText(measured, glyphs);
        // Device pixels are brought back to scale 1 and rounded up, so the answer is not narrower
        // than the text: 31 device pixels at scale 1.5 are 20.67 and answer 21.
        const double width = std::ceil(double(device) / double(m_renderer->scaleFactor()));
        return int(std::clamp(width, 0.0, double(std::numeric_limits<int>::max())));
    }
    // The system renderer measures without regard to the scale.
    return m_system ? m_system->measure(measured) : 0;
}

// The ellipsis starts out absent, so the default is used, and what is written back is dropped.
String Font::elideText(const String& text, int maxWidth, int mode) const {
    checked_value<String> ellipsis;
    return elideText(text, maxWidth, mode, ellipsis);
}

// Grows the prefix character by character, and for ElideMiddle the suffix with it, until the
// candidate is too wide, then takes the last step back. With every character and dot 7 pixels wide
// and maxWidth 50, "abcdefghij" becomes "abcd..." (49) for ElideEnd and "ab...ij" (49) for
// ElideMiddle.
String Font::elideText(const String& text, int maxWidth, int mode, checked_value<String>& ellipsis) const {
    if (textWidth(text) < maxWidth)
        return text;
    if (!ellipsis.valid)
        ellipsis = String("...");
    const std::string dots = ellipsis.value.toStdString();
    if (textWidth(ellipsis.value) > maxWidth)
        return String("");
    const bool middle = mode == ElideMiddle;
    const std::string bytes = text.toStdString();
    std::string prefix;
    std::string suffix;
    std::size_t prefixCharacters = 0;
    std::size_t suffixCharacters = 0;
    // Where the suffix begins in the text; it never reaches into the prefix.
    std::size_t suffixStart = bytes.size();
    const auto widthOf = [this](const std::string& candidate) {
        return textWidth(String(candidate));
    };
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(bytes[i]);
        // Continuation bytes follow their lead byte unmeasured. Widths are taken where the next
        // character starts, when the prefix holds whole characters.
        if (!startsCharacter(byte)) {
            prefix += char(byte);
            continue;
        }
        ++prefixCharacters;
        if (widthOf(prefix + dots + suffix) > maxWidth) {
            // In the middle mode a suffix character goes first; if that is enough, the prefix
            // keeps its last one. With maxWidth 56 in the example above, "abc...hij" (63) becomes
            // "abc...ij" (56).
            if (middle && !suffix.empty()) {
                std::size_t next = 1;
                while (next < suffix.size() && !startsCharacter(static_cast<unsigned char>(suffix[next])))
                    ++next;
                suffix.erase(0, next);
                if (widthOf(prefix + dots + suffix) <= maxWidth)
                    break;
            }
            // Walks back over continuation bytes to the lead byte, so that the prefix loses its
            // last character whole.
            std::size_t cut = prefix.size();
            while (cut > 0 && !startsCharacter(static_cast<unsigned char>(prefix[cut - 1])))
                --cut;
            prefix.erase(cut > 0 ? cut - 1 : 0);
            break;
        }
        prefix += char(byte);
        // The suffix stays clear of the character just begun, whose
        // continuation bytes the prefix takes next.
        std::size_t characterEnd = i + 1;
        while (characterEnd < bytes.size() &&
               !startsCharacter(static_cast<unsigned char>(bytes[characterEnd])))
            ++characterEnd;
        // The suffix gains at most one character for each one of the prefix, which keeps the two
        // halves balanced, and stops growing where it would meet the prefix.
        if (middle && suffixCharacters < prefixCharacters && suffixStart > characterEnd) {
            std::size_t start = suffixStart;
            do
                --start;
            while (start > characterEnd && !startsCharacter(static_cast<unsigned char>(bytes[start])));
            suffix.insert(0, bytes, start, suffixStart - start);
            suffixStart = start;
            ++suffixCharacters;
        }
    }
    return String(prefix + dots + suffix);
}

// The font's own face comes first and the fallbacks follow in the canvas's order. A fallback font
// without an outline engine has no face to lend here and is left out.
std::vector<PlatformTextLayout::Face> Font::layoutFaces(float scale) const {
    std::vector<PlatformTextLayout::Face> faces;
    if (m_system) {
        if (m_system->hasFont())
            faces.push_back(m_system->layoutFace());
        return faces;
    }
    if (!m_renderer)
        return faces;
    faces.push_back(m_renderer->layoutFace(usableScale(scale)));
    for (unsigned int index = 0; index < 3; ++index) {
        const Font* fallback = m_canvas->fallbackFont(index);
        const FreeTypeFont* renderer = fallback ? fallback->renderer() : nullptr;
        // A missing fallback answers as the first one: each face once.
        if (!renderer || !renderer->sharedFace() ||
            std::any_of(faces.begin(), faces.end(),
                        [renderer](const auto& face) { return face.face == renderer->sharedFace(); }))
            continue;
        faces.push_back(renderer->layoutFace(usableScale(scale)));
    }
    return faces;
}

bool Font::needsPlatformLayout(std::u32string_view text) const {
    // The qualifier is needed because this member hides the free function of the same name.
    if (m_renderer)
        return UI::needsPlatformLayout(text, m_renderer->sharedFace().get());
    return m_system && m_system->needsLayout(text);
}

std::shared_ptr<const Font::PlatformLine> Font::platformLine(std::u32string_view text, float scale) const {
    scale = usableScale(scale);
    std::vector<PlatformTextLayout::Face> faces = layoutFaces(scale);
    // The faces are compared too, so a changed fallback font makes a new line. Just the last line
    // made is remembered, and weakly: once its last holder lets go, the next call shapes the text
    // anew.
    if (const std::shared_ptr<const PlatformLine> held = m_heldLine.lock();
        held && held->scale == scale && held->text == text && held->faces == faces)
        return held;
    // The layout is built first because the faces are moved into the line right after.
    PlatformTextLayout layout(text, faces);
    auto line = std::make_shared<const PlatformLine>(
        PlatformLine{std::u32string(text), scale, std::move(faces), std::move(layout)});
    m_heldLine = line;
    return line;
}

std::shared_ptr<const Font::PlatformLine> Font::platformLayout(const String& shown, float scale) const {
    // The system renderer lays its texts out itself.
    if (!m_renderer)
        return nullptr;
    const std::u32string text =
        Util::decodeUtf8SkippingMalformed(std::string_view(shown.c_str(), shown.length()));
    // Null sends the caller to its ordinary measuring or drawing.
    if (!needsPlatformLayout(text))
        return nullptr;
    return platformLine(text, scale);
}

std::vector<int> Font::platformAdvances(std::u32string_view text, float scale) const {
    scale = usableScale(scale);
    // Each character's advance in the layout's pixels.
    std::vector<long> device;
    device.reserve(text.size());
    if (m_renderer && !needsPlatformLayout(text)) {
        std::u16string units;
        units.reserve(text.size());
        for (const char32_t code : text) {
            // The outline engine takes UTF-16, so a character above U+FFFF becomes a surrogate
            // pair: U+1F600 gives D83D and DE00.
            if (code >= 0x10000 && code <= 0x10FFFF) {
                units.push_back(char16_t(0xD800 + ((code - 0x10000) >> 10)));
                units.push_back(char16_t(0xDC00 + ((code - 0x10000) & 0x3FF)));
            } else {
                units.push_back(char16_t(code));
            }
        }
        m_renderer->setScaleFactor(scale);
        const std::vector<long> each = m_renderer->advances(units);
        std::size_t unit = 0;
        // Folds the advances per UTF-16 unit back into one per character. The pair test must match
        // the one above, or the index drifts away from the characters.
        for (const char32_t code : text) {
            const bool pair = code >= 0x10000 && code <= 0x10FFFF;
            device.push_back(pair ? each[unit] + each[unit + 1] : each[unit]);
            unit += pair ? 2 : 1;
        }
    } else {
        if (layoutFaces(scale).empty())
            return {};
        const std::shared_ptr<const PlatformLine> line = platformLine(text, scale);
        for (const PlatformTextLayout::Character& character : line->layout.characters())
            device.push_back(character.right - character.left);
    }
    std::vector<int> advances;
    advances.reserve(device.size());
    long pen = 0;
    long shown = 0;
    for (const long advance : device) {
        // Rounds the running position, not each advance, so errors do not add up: three advances
        // of 10 at scale 1.5 end at 6.67, 13.33 and 20, giving 7, 6 and 7, which sum to 20. A
        // negative advance counts as 0, so the pen does not move back.
        pen += std::max(0L, advance);
        const long at = std::lround(double(pen) / double(scale));
        advances.push_back(int(std::min(at - shown, long(std::numeric_limits<int>::max()))));
        shown = at;
    }
    return advances;
}

int Font::platformTextWidth(const String& text, float scale) const {
    scale = usableScale(scale);
    const std::shared_ptr<const PlatformLine> laidOut =
        platformLayout(m_canvas->textFilterSet() ? m_canvas->filterText(text) : text, scale);
    // The fallback gets the unfiltered text, since measureUncached applies the filter itself; the
    // filtered one would be filtered twice.
    if (!laidOut)
        return textWidthScaled(text, scale);
    return int(std::min(std::ceil(double(laidOut->layout.width()) / double(scale)),
                        double(std::numeric_limits<int>::max())));
}

Rect Font::drawText(Point point, const String& text, std::uint32_t color, std::uint8_t alpha,
                    const Rect& clip, Native::DIBSection& target, int horizontalAlignment,
                    int verticalAlignment, const Rect& box) const {
    return draw(point, text, color, alpha, clip, target, horizontalAlignment, verticalAlignment, box, false);
}

Rect Font::drawPlatformText(Point point, const String& text, std::uint32_t color, std::uint8_t alpha,
                            const Rect& clip, Native::DIBSection& target, int horizontalAlignment,
                            int verticalAlignment, const Rect& box) const {
    return draw(point, text, color, alpha, clip, target, horizontalAlignment, verticalAlignment, box, true);
}

Rect Font::draw(Point point, const String& text, std::uint32_t color, std::uint8_t alpha, const Rect& clip,
                Native::DIBSection& target, int horizontalAlignment, int verticalAlignment, const Rect& box,
                bool platformLayoutWanted) const {
    const String shown = m_canvas->textFilterSet() ? m_canvas->filterText(text) : text;
    const float scale = usableScale(target.scaleFactor());
    const Point at{roundHalfAway(float(point.x) * scale), roundHalfAway(float(point.y) * scale)};
    // An empty clip or box stays an empty rectangle instead of being scaled.
    const Rect deviceClip = clip.isEmpty() ? Rect() : clip.scaled(scale);
    const Rect deviceBox = box.isEmpty() ? Rect() : box.scaled(scale);
    const std::shared_ptr<const PlatformLine> laidOut =
        platformLayoutWanted ? platformLayout(shown, scale) : nullptr;
    // A layout exists only with the outline engine, since platformLayout answers null without it,
    // so m_renderer can be used here unchecked.
    if (laidOut) {
        // Placed as the outline engine places the font's other texts.
        const Rect placed = alignTextRect(laidOut->layout.width(), int(scale * m_renderer->lineHeight()), at,
                                          horizontalAlignment, verticalAlignment, deviceBox);
        const Rect visible = placed.intersected(deviceClip).intersected(target.bounds());
        if (visible.isEmpty())
            return Rect();
        const double baseline = std::floor(double(placed.top) + double(scale * m_renderer->ascent()));
        // The clamp comes before the conversion because turning an out-of-range double into an int
        // is undefined. The alpha is widened before the shift, so that values from 128 up do not
        // run into a sign bit.
        laidOut->layout.draw(placed.left, int(std::clamp(baseline, double(INT_MIN), double(INT_MAX))),
                             std::uint32_t(alpha) << 24 | (color & 0x00FFFFFFu), m_spec.smoothing != 0,
                             visible, target);
        // Answers the rectangle of the whole text, even where the clip hid part of it.
        return placed.scaled(1.0f / scale);
    }
    if (m_renderer) {
        m_renderer->setScaleFactor(scale);
        // Only the colour's RGB is drawn; the opacity travels apart.
        const std::uint32_t opaque = color | 0xFF000000u;
        const Rect drawn = m_renderer->drawText(at, shown, opaque, alpha, deviceClip, target,
                                                horizontalAlignment, verticalAlignment, deviceBox);
        // Back to logical pixels: at scale 2 a drawn rectangle is scaled by 0.5.
        return drawn.isEmpty() ? Rect() : drawn.scaled(1.0f / scale);
    }
    return m_system ? m_system->draw(at, shown, color, alpha, deviceClip, target, horizontalAlignment,
                                     verticalAlignment, deviceBox)
                    : Rect();
}

} // namespace UI
