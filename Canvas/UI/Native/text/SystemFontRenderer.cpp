/*
 * Turns a font request into one sized face with cell metrics, then measures and draws runs of text
 * with it. The constructor tries the request's font file first and an installed family second;
 * both loaders leave their result in the same face and size members and report metrics in font
 * units, which the constructor scales to pixels. Measuring and drawing first ask for a platform
 * layout and, when the text needs none, walk its UTF-16 units one glyph at a time. A failed load
 * leaves no face, and both check for that before touching a glyph.
 */
#include "Canvas/UI/Native/text/SystemFontRenderer.h"

#include "Canvas/UI/Native/pixels/DIBSection.h"
#include "Canvas/UI/Native/text/SystemFontLookup.h"
#include "Canvas/UI/Native/text/TextPlacement.h"

#include "platform/FontEngine.h"

#include "kvbase/util/Path.h"
#include "kvtext/Utf8.h"

#include <atomic>
#include <climits>
#include <cmath>
#include <optional>
#include <string>

namespace UI {

namespace {

// Renderers are made and dropped by every user-interface thread's fonts.
std::atomic<int> systemRendererUsers{0};

// Sizes the system renderer refuses; they fall back to 12 points.
bool isUsableSize(float size) {
    // Zero, negative, infinite and NaN sizes are refused; 16384 itself passes. The private loader
    // gives up on a refused size, and only the installed loader substitutes another.
    return std::isfinite(size) && size > 0.0f && size <= 16384.0f;
}

std::u16string unitsOf(const String& text) {
    const boost::shared_array<char16_t> wide = text.toWide();
    // Building a string from a null pointer is undefined, so a null array becomes an empty string.
    return wide ? std::u16string(wide.get()) : std::u16string();
}

// The width of a text whose glyphs advance so far (26.6), as the system
// renderer measures it: one pixel short of the advances rounded up.
int widthOfAdvance(long advance) {
    // An advance of 640 is exactly 10 pixels and gives 9; 641 rounds up to 11 and gives 10. An
    // advance of 0 would give -1, which the clamp lifts to 0.
    const long width = (advance + 63) / 64 - 1;
    return int(std::clamp<long>(width, 0, std::numeric_limits<int>::max()));
}

bool sameFamily(const String& a, const String& b) {
    return a.toLower() == b.toLower();
}

} // namespace

bool SystemFontRenderer::needsLayout(std::u32string_view text) const {
    return needsPlatformLayout(text, m_face.get());
}

std::optional<PlatformTextLayout> SystemFontRenderer::layOut(const String& text) const {
    // Decoded once, so the test and the layout see the same code points.
    const std::u32string decoded =
        Util::decodeUtf8SkippingMalformed(std::string_view(text.c_str(), text.length()));
    if (!needsLayout(decoded))
        return std::nullopt;
    return PlatformTextLayout(decoded, {layoutFace()});
}

SystemFontRenderer::SystemFontRenderer(FontSpec& spec) {
    // Counted before the early return below, so the destructor's decrement has its match even when
    // no face was found.
    ++systemRendererUsers;
    m_smooth = spec.smoothing == 1;
    m_loadFlags = m_smooth ? Platform::FontFace::LoadDefault : Platform::FontFace::LoadMonochrome;
    CellMetrics cell;
    bool found = !spec.path.isNull() && loadPrivateFont(spec, cell);
    if (!found) {
        // A private attempt can fail after it has set the face, so both members are cleared before
        // the second attempt. The size goes first because it was made from the face.
        m_size.reset();
        m_face.reset();
        found = loadInstalledFont(spec, cell);
    }
    // The em height is the divisor below, so a face that reports none is treated as not found.
    if (!found || cell.emHeight <= 0) {
        m_size.reset();
        m_face.reset();
        return;
    }
    // Font units to pixels: at size 16 with 2048 units per em, a clipping ascent of 1854 scales to
    // 14.48. That gives m_ascent 15 + 1 = 16, while the drawing baseline m_cellAscent is merely
    // rounded, to 14.
    const float scale = spec.size / float(cell.emHeight);
    m_ascent = int(std::ceil(float(cell.ascent) * scale)) + 1;
    m_descent = int(std::ceil(float(cell.descent) * scale)) + 1;
    m_lineHeight = std::max(1, m_ascent + m_descent);
    m_cellAscent = int(std::lround(float(cell.ascent) * scale));
}

SystemFontRenderer::~SystemFontRenderer() {
    m_size.reset();
    m_face.reset();
    --systemRendererUsers;
}

int SystemFontRenderer::userCount() {
    return systemRendererUsers;
}

String SystemFontRenderer::familyName() const {
    return m_face ? String(m_face->info().familyName) : String("");
}

// Needs m_face set. At 72 dots per inch a point is a pixel, so a size of 12.5 pixels becomes a
// height of 800 in 26.6 units. The height is kept for layoutFace, so that the platform layout uses
// the same size.
bool SystemFontRenderer::sizeFace(float pixels) {
    m_size = m_face->newSize();
    m_charHeight = std::lround(pixels * 64.0f);
    return m_size && m_face->setCharSize(*m_size, 0, m_charHeight, 72, 72);
}

PlatformTextLayout::Face SystemFontRenderer::layoutFace() const {
    return PlatformTextLayout::Face{m_face, m_charHeight, 72, m_loadFlags};
}

// Face 0 is opened first because it tells how many faces the file holds; if it fails, the file is
// given up, while a later face that fails is skipped. The first face with the requested family
// name wins, without regard to bold or italic.
bool SystemFontRenderer::loadPrivateFont(const FontSpec& spec, CellMetrics& cell) {
    const std::shared_ptr<Platform::FontEngine> engine = Platform::fontEngine();
    if (!engine || !isUsableSize(spec.size))
        return false;
    const std::string path = Util::Path::toNative(spec.path).toStdString();
    std::shared_ptr<Platform::FontFace> face = engine->openFace(path, 0);
    if (!face)
        return false;
    const std::int32_t count = face->info().faceCount;
    for (std::int32_t index = 0; index < count; ++index) {
        if (index > 0)
            face = engine->openFace(path, index);
        if (!face)
            continue;
        // The request is only lower-cased; the family's name is also
        // simplified, as the system lists it.
        if (!(spec.face.toLower() == String(face->info().familyName).simplified().toLower()))
            continue;
        // Set before sizing because sizeFace works on m_face; if sizing fails, the constructor
        // clears it.
        m_face = face;
        if (!sizeFace(spec.size))
            return false;
        cell = CellMetrics{face->info().winAscent, face->info().winDescent, face->info().unitsPerEm};
        return true;
    }
    return false;
}

bool SystemFontRenderer::loadInstalledFont(FontSpec& spec, CellMetrics& cell) {
    const std::shared_ptr<Platform::FontEngine> engine = Platform::fontEngine();
    if (!engine || spec.face.isEmpty())
        return false;
    const std::optional<Platform::FontEngine::FamilyMatch> match =
        engine->matchFamily(spec.face.toStdString(), spec.bold, spec.italic);
    if (!match)
        return false;
    // The system substitutes some family for every name: only the family
    // itself, or one of its stand-ins, counts as found.
    const String family(match->family);
    bool accepted = sameFamily(family, spec.face);
    for (const String& standIn : fontFaceAliases(spec.face))
        accepted = accepted || sameFamily(family, standIn);
    if (!accepted)
        return false;
    // From here on a failure can leave m_face set without a usable size; the constructor drops
    // both.
    m_face = engine->openFace(match->file, match->faceIndex);
    if (!m_face)
        return false;
    float pixels = spec.size;
    if (!isUsableSize(spec.size)) {
        // 12 points at the system's 96 dots per inch.
        spec.size = 12.0f;
        pixels = 16.0f;
    }
    if (!sizeFace(pixels))
        return false;
    cell = CellMetrics{m_face->info().winAscent, m_face->info().winDescent, m_face->info().unitsPerEm};
    return true;
}

int SystemFontRenderer::measure(const String& text) const {
    if (text.isEmpty())
        return 0;
    if (!m_face || !m_size)
        return 10;
    long advance = 0;
    if (const std::optional<PlatformTextLayout> laidOut = layOut(text)) {
        advance = laidOut->advance();
    } else {
        for (const char16_t unit : unitsOf(text)) {
            const auto metrics = m_face->glyphMetrics(*m_size, m_face->glyphIndex(unit), m_loadFlags);
            // A single glyph without metrics discards the sum and gives the same 10 as a renderer
            // without a face.
            if (!metrics)
                return 10;
            advance += metrics->advance.x;
        }
    }
    return widthOfAdvance(advance);
}

Rect SystemFontRenderer::draw(Point point, const String& text, std::uint32_t color, std::uint8_t alpha,
                              const Rect& clip, Native::DIBSection& target, int horizontalAlignment,
                              int verticalAlignment, const Rect& box) const {
    if (!m_face || !m_size || text.isEmpty() || !target.hasPixels())
        return Rect();
    const std::optional<PlatformTextLayout> laidOut = layOut(text);
    // Without a layout, measure walks the glyphs, so the text is placed by the same width that
    // callers are told.
    const int width = laidOut ? widthOfAdvance(laidOut->advance()) : measure(text);
    const Rect placed =
        alignTextRect(width, m_lineHeight, point, horizontalAlignment, verticalAlignment, box);
    Rect shown = placed.intersected(clip).intersected(target.bounds());
    if (shown.isEmpty())
        return Rect();
    // The system's text cell sits one pixel lower than the rectangle asked
    // for.
    shown = Rect(shown.left, shown.right, shown.top + 1, shown.bottom + 1);
    // Clipped to the target a second time because the shift can push the last row out: with a last
    // target row of 99, a rectangle ending at 99 is answered as ending at 100, but painting stops
    // at 99.
    const Rect paintable = shown.intersected(target.bounds());

    // The alpha replaces the colour's own top byte: alpha 0x80 with 0xFF112233 gives 0x80112233.
    const std::uint32_t source = std::uint32_t(alpha) << 24 | (color & 0x00FFFFFFu);
    // Taken from the placed rectangle, not the clipped one, so clipping the top hides rows without
    // moving the text. The sum is 64-bit because a saturated top would overflow an int.
    const std::int64_t baseline = std::int64_t(placed.top) + 1 + m_cellAscent;
    if (laidOut) {
        laidOut->draw(placed.left, int(std::clamp<std::int64_t>(baseline, INT_MIN, INT_MAX)), source,
                      m_smooth, paintable, target);
        return shown;
    }
    const auto mode = m_smooth ? Platform::FontFace::RenderMode::Gray : Platform::FontFace::RenderMode::Mono;
    // The pen stays in 26.6 units and is cut to whole pixels per glyph, so fractions carry over:
    // advances of 600 from 0 put glyphs at 0, 9, 18 and 28.
    long penX = std::int64_t(placed.left) * 64;
    for (const char16_t unit : unitsOf(text)) {
        const auto bitmap = m_face->renderGlyph(*m_size, m_face->glyphIndex(unit), m_loadFlags, mode);
        // A glyph that cannot be rendered ends the drawing, yet the full rectangle is still
        // answered.
        if (!bitmap)
            break;
        blendGlyphBitmap(*bitmap, penX / 64 + bitmap->left, baseline - bitmap->top, source, paintable,
                         target);
        penX += bitmap->advance.x;
    }
    return shown;
}

} // namespace UI
