/*
 * Turns text into pixels with one font face, from finding the font file to blending the last
 * glyph. The constructor opens the face and loads the common glyphs for scale 1; after that,
 * setScaleFactor just stores a number, and applySize must run before anything is measured or drawn
 * at the new scale. Text is turned into a glyph list, one entry per UTF-16 unit, which is passed
 * along so that measuring and drawing need not map it twice. drawText either goes through the
 * canvas's text images or draws straight into the target, and both paths end in drawTextToPixels
 * and rasterizeGlyphs.
 */
#include "Canvas/UI/Native/text/FreeTypeFont.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/FreeTypeFontFaceCache.h"
#include "Canvas/UI/Native/pixels/DIBSection.h"
#include "Canvas/UI/Native/pixels/PixelBlend.h"
#include "Canvas/UI/Native/pixels/PixelOps.h"
#include "Canvas/UI/Native/text/Font.h"
#include "Canvas/UI/Native/text/SystemFontLookup.h"
#include "Canvas/UI/Native/text/TextPlacement.h"
#include "Canvas/UI/PixelGeometry.h"
#include "Canvas/UI/TextImageCache.h"
#include "params/UI/Rounding.h"

#include "kvbase/util/Path.h"
#include "kvbase/util/SpecialFolders.h"
#include "platform/StackRoom.h"

#include <algorithm>
#include <cmath>

namespace UI {

namespace {

// A null wide buffer becomes an empty string. The copy runs to the first zero unit, so anything
// after an embedded zero is dropped.
std::u16string utf16(const String& text) {
    const boost::shared_array<char16_t> wide = text.toWide();
    return wide ? std::u16string(wide.get()) : std::u16string();
}

} // namespace

FreeTypeFont::FreeTypeFont(Canvas& canvas, const FontSpec& spec)
    : m_canvas(&canvas)
    , m_spec(spec) {
    // Creates the empty glyph map for scale 1, the initial m_scale. openFace ends by calling
    // preloadGlyphs, which returns without loading anything when the current scale has no map.
    m_glyphCache[1.0f];
    m_loaded = openFace();
    // Hashed after openFace, which may have filled in the path and changed the weight. The hash is
    // part of the key for cached text images, so it has to come from the spec in its resolved
    // form.
    m_specHash = m_spec.hash();
}

FreeTypeFont::~FreeTypeFont() {
    // The size handle goes before the face reference it belongs to.
    m_size.reset();
}

// Works in three stages: find a path, get the face from the shared cache, then make and size a
// handle of this font's own. Without a path in the spec the order is installed family, installed
// fallback, family by file name, fallback by file name. A false result can still leave m_face set,
// for example when sizing fails, so isLoaded is the test for success and not face().
bool FreeTypeFont::openFace() {
    const bool hasFallback = !m_spec.fallbackFace.isEmpty();
    if (m_spec.path.isEmpty()) {
        String path = findSystemFontFile(m_spec.face, m_spec.bold, m_spec.italic);
        bool fromFallback = false;
        if (path.isEmpty() && hasFallback) {
            path = findSystemFontFile(m_spec.fallbackFace, m_spec.bold, m_spec.italic);
            fromFallback = !path.isEmpty();
        }
        if (path.isEmpty())
            path = findFontFileByName(m_spec.face, m_spec.bold, m_spec.italic);
        if (path.isEmpty() && hasFallback) {
            path = findFontFileByName(m_spec.fallbackFace, m_spec.bold, m_spec.italic);
            fromFallback = !path.isEmpty();
        }
        if (path.isEmpty())
            return false;
        m_spec.path = path;
        // A fallback face draws with a thickening weight only: thinning a
        // face made for another size would break it up.
        if (fromFallback)
            m_spec.weight = std::fabs(m_spec.weight);
    }
    const std::int32_t faceIndex = m_spec.faceIndex.valid ? std::int32_t(m_spec.faceIndex.value) : 0;
    m_face = m_canvas->fontFaceCache().getFace(m_spec, faceIndex);
    if (!m_face && hasFallback) {
        // The file given is no font: the fallback family's installed file.
        String path = findSystemFontFile(m_spec.fallbackFace, m_spec.bold, m_spec.italic);
        if (path.isEmpty())
            path = findFontFileByName(m_spec.fallbackFace, m_spec.bold, m_spec.italic);
        m_spec.path = path;
        m_spec.weight = std::fabs(m_spec.weight);
        m_face = m_canvas->fontFaceCache().getFace(m_spec, faceIndex);
    }
    if (!m_face)
        return false;

    // The same flags go to glyph metrics, both renderings and layoutFace, so measuring and drawing
    // load a glyph in the same way.
    m_loadFlags = m_spec.antialiasMode == 0 ? unsigned(Platform::FontFace::LoadMonochrome) : 0u;
    if (m_spec.forceAutohint)
        m_loadFlags |= Platform::FontFace::LoadForceAutohint;
    m_kerning = m_spec.kerning && m_face->info().hasKerning;

    m_size = m_face->newSize();
    if (!m_size)
        return false;
    // The AGG variant sizes the face its own way.
    if (m_spec.antialiasMode == 2)
        return true;
    // Sizes are 26.6 fixed point, 64 units to a point: size 12 becomes 768. At 72 dpi a point
    // equals a pixel, which makes the metrics read next pixels at scale 1.
    if (!m_face->setCharSize(*m_size, 0, std::lround(m_spec.size * 64.0f), 72, 72))
        return false;
    // These are 26.6 values with the descender negative below the baseline. An ascender of 700
    // gives 763 / 64 = 11.92 and a descender of -200 gives 263 / 64 = 4.11, so the line height is
    // 16.03 and truncates to 16 pixels at scale 1.
    const std::optional<Platform::FontFace::SizeMetrics> metrics = m_face->sizeMetrics(*m_size);
    if (!metrics)
        return false;
    m_pointSize = m_spec.size;
    // Rounded up by the + 63, so that the integer metrics cover the pixels.
    setMetrics(float(metrics->ascender + 63) / 64.0f, float(63 - metrics->descender) / 64.0f);
    // Has to follow setCharSize, because the glyph boxes are read through m_size at whatever size
    // it has at that moment.
    preloadGlyphs();
    return true;
}

// The descent is a positive distance below the baseline, and the line height is the plain sum with
// no extra gap. Text heights are later cut to int(scale * line height), so these three values must
// stay in step.
void FreeTypeFont::setMetrics(float ascent, float descent) {
    m_ascent = ascent;
    m_descent = descent;
    m_lineHeight = ascent + descent;
}

String FreeTypeFont::findFontFileByName(const String& family, bool bold, bool italic) {
    static const char* const suffixes[] = {"", "bd", "i", "bi"};
    // Bold adds 1 and italic adds 2 to the index, so the suffix order matters: a family "Sample"
    // in bold italic picks entry 3 and looks for "Samplebi.ttf". The first folder that holds the
    // file wins.
    const String name = family + suffixes[(bold ? 1 : 0) + (italic ? 2 : 0)] + ".ttf";
    for (const String& folder : Util::fontFolders()) {
        const String path = Util::Path::join(folder, name);
        if (!path.isNull() && Util::Path::exists(path))
            return path;
    }
    return String("");
}

// Takes the scale as an argument and leaves m_scale and m_size alone, so asking for a layout face
// does not disturb drawing. The resolution is cut to a whole number, 1.25 giving 90 and 1.3 giving
// 93, and must be computed as in applySize or layout and drawing would differ in size.
PlatformTextLayout::Face FreeTypeFont::layoutFace(float scale) const {
    // As applySize sizes the face for the scale.
    return PlatformTextLayout::Face{m_face, std::lround(m_spec.size * 64.0f),
                                    unsigned(std::max(0.0f, std::trunc(72.0f * scale))), m_loadFlags};
}

void FreeTypeFont::applySize() {
    if (!m_face || !m_size)
        return;
    // The scale goes into the resolution and the point size stays: 12 points at scale 1.5 are
    // sized at 108 dpi, which is 18 pixels. A negative scale is held at 0, since converting a
    // negative float to unsigned is undefined.
    const unsigned dpi = unsigned(std::max(0.0f, std::trunc(72.0f * m_scale)));
    (void)m_face->setCharSize(*m_size, 0, std::lround(m_spec.size * 64.0f), 0, dpi);
}

int FreeTypeFont::measureText(const String& text, GlyphList& glyphs) {
    applySize();
    return measureTextWithGlyphs(text, glyphs);
}

// A list that already has entries is taken as the mapping of this same text, so a list must not be
// reused for another text without clearing it. The size is not set here; the caller must have run
// applySize for the current scale.
int FreeTypeFont::measureTextWithGlyphs(const String& text, GlyphList& glyphs) {
    const std::u16string units = utf16(text);
    if (glyphs.empty())
        mapGlyphs(units, glyphs);
    return textWidth(&units, glyphs);
}

// Appends one entry per unit, including units without a glyph, so that entry i of a list that
// started empty belongs to unit i. The measuring and drawing loops index both in parallel and
// depend on this. The halves of a surrogate pair are looked up separately.
void FreeTypeFont::mapGlyphs(const std::u16string& text, GlyphList& glyphs) {
    glyphs.reserve(glyphs.size() + text.size());
    for (const char16_t unit : text) {
        GlyphRef ref{0, this};
        if (m_face)
            ref.index = m_face->glyphIndex(unit);
        // Tries up to three fallback fonts in order and stops at the first with a glyph. If none
        // has one, the entry keeps index 0 and this font, and the later loops skip it.
        for (unsigned fallback = 0; ref.index == 0 && fallback < 3; ++fallback) {
            Font* font = m_canvas->fallbackFont(fallback);
            FreeTypeFont* renderer = font ? font->renderer() : nullptr;
            if (!renderer || !renderer->face())
                continue;
            if (const std::uint32_t index = renderer->face()->glyphIndex(unit))
                ref = GlyphRef{index, renderer};
        }
        glyphs.push_back(ref);
    }
}

void FreeTypeFont::preloadGlyphs() {
    const auto current = m_glyphCache.find(m_scale);
    // The map for the scale must exist beforehand; the constructor and glyph() each create it
    // before calling here.
    if (current == m_glyphCache.end() || !m_face || !m_size)
        return;
    GlyphList probe;
    mapGlyphs(utf16(kProbeText), probe);
    // All where the font library's frames fit at once, rather than each
    // load on a thread of its own on a host's small stack.
    Platform::runWithStackRoom(Platform::FontFace::kStackRoom, [&] {
        for (const GlyphRef& ref : probe) {
            // Glyphs of the fallback fonts belong to other faces.
            if (ref.index == 0 || ref.font != this || current->second.count(ref.index))
                continue;
            // Metrics that cannot be read are left out of the map, so glyph() asks the face again
            // when such a glyph is needed.
            if (const auto metrics = m_face->glyphMetrics(*m_size, ref.index, m_loadFlags))
                current->second.emplace(ref.index, *metrics);
        }
    });
}

// Cached boxes are filed under m_scale but measured at the size m_size has when they are loaded.
// If the scale changed and applySize had not run, the boxes of the old size would be stored under
// the new scale and stay there.
std::optional<Platform::FontFace::GlyphMetrics> FreeTypeFont::glyph(const GlyphRef& ref) {
    auto current = m_glyphCache.find(m_scale);
    if (current == m_glyphCache.end()) {
        // The empty map goes in first because preloadGlyphs looks it up. The iterator stays valid,
        // as filling the inner map does not move the outer entry.
        current = m_glyphCache.emplace(m_scale, GlyphMap()).first;
        preloadGlyphs();
    }
    if (!ref.font || !ref.font->m_face || !ref.font->m_size)
        return std::nullopt;
    // The map is keyed by glyph index alone, and the same index means a different glyph in another
    // face, so glyphs of other faces bypass it.
    if (ref.font->m_face == m_face) {
        const auto cached = current->second.find(ref.index);
        if (cached != current->second.end())
            return cached->second;
    }
    // Glyphs outside the probe text are fetched on each request and not added to the map. A
    // fallback glyph is read through its own font's size handle, which this font's applySize does
    // not touch.
    return ref.font->m_face->glyphMetrics(*ref.font->m_size, ref.index, m_loadFlags);
}

// previousIndex is passed separately because the callers carry the last glyph drawn across units
// that have none: in "A", a missing character, "V", all in this font, the pair is still A and V.
// Index 0 means no glyph came before. Pairs from different faces get no kerning.
Platform::FontVector FreeTypeFont::kerningBetween(const GlyphRef& previous, std::uint32_t previousIndex,
                                                  const GlyphRef& current) const {
    if (!m_kerning || previousIndex == 0 || !previous.font || !current.font ||
        previous.font->m_face != current.font->m_face || !current.font->m_face || !current.font->m_size)
        return Platform::FontVector{};
    return current.font->m_face->kerning(*current.font->m_size, previousIndex, current.index);
}

// Each glyph's advance is added when the next one is reached, and the last counts up to its ink
// edge instead. With a first glyph of xMin 1 and advance 7, a second of xMax 5 and no kerning, the
// width is -1 + 7 + 5 = 11. A single glyph measures xMax - xMin.
int FreeTypeFont::textWidth(const std::u16string* text, const GlyphList& glyphs) {
    if (!text)
        return 1;
    long sum = 0;
    std::uint32_t previousIndex = 0;
    std::optional<Platform::FontVector> previousAdvance;
    const std::size_t count = std::min(text->size(), glyphs.size());
    for (std::size_t i = 0; i < count; ++i) {
        const GlyphRef& ref = glyphs[i];
        if (ref.index == 0)
            continue;
        if (i > 0)
            sum += Platform::roundedPixels(kerningBetween(glyphs[i - 1], previousIndex, ref).x);
        previousIndex = ref.index;
        const std::optional<Platform::FontFace::GlyphMetrics> metrics = glyph(ref);
        if (!metrics)
            continue;
        if (i == 0)
            sum -= metrics->xMin;
        else if (previousAdvance)
            sum += Platform::roundedPixels(previousAdvance->x);
        if (i + 1 == count)
            sum += metrics->xMax;
        previousAdvance = metrics->advance;
    }
    return saturatedInt(sum);
}

std::vector<long> FreeTypeFont::advances(const std::u16string& units) {
    applySize();
    GlyphList glyphs;
    mapGlyphs(units, glyphs);
    // Has one slot per unit whatever the mapping finds, so a caller can index it by text position.
    // Kerning goes to the later unit of a pair: an advance of 7 with kerning -1 gives 6 there.
    std::vector<long> pen(units.size(), 0);
    // Each glyph's advance looked up once: a long text repeats few glyphs.
    std::map<std::pair<const FreeTypeFont*, std::uint32_t>, long> known;
    std::uint32_t previousIndex = 0;
    for (std::size_t i = 0; i < units.size() && i < glyphs.size(); ++i) {
        const GlyphRef& ref = glyphs[i];
        if (ref.index == 0)
            continue;
        if (i > 0)
            pen[i] += Platform::roundedPixels(kerningBetween(glyphs[i - 1], previousIndex, ref).x);
        previousIndex = ref.index;
        // The key includes the font, because an index from a fallback font names another glyph
        // than the same index here. Unreadable metrics are remembered as an advance of 0.
        auto found = known.find({ref.font, ref.index});
        if (found == known.end()) {
            const std::optional<Platform::FontFace::GlyphMetrics> metrics = glyph(ref);
            found = known
                        .emplace(std::make_pair(ref.font, ref.index),
                                 metrics ? Platform::roundedPixels(metrics->advance.x) : 0L)
                        .first;
        }
        pen[i] += found->second;
    }
    return pen;
}

// Contrast 0 gives 1.0, 255 gives 0.7 and -255 gives 1.3. Applied to an alpha between 0 and 1, an
// exponent below 1 raises it and makes the text heavier: 0.5 becomes about 0.62 at 0.7 and about
// 0.41 at 1.3.
float FreeTypeFont::contrastGamma(int contrast) const {
    return 1.0f - float(contrast) * 0.3f / 255.0f;
}

// 0 draws the one-bit shape alone and 1 the anti-aliased one alone. Between them, smaller text
// leans more on the one-bit shape. The limits are exclusive: size 12 at scale 1 is not below 12,
// so it takes 0.7, and at scale 1.25 it is 15 pixels and takes 0.85.
float FreeTypeFont::monoMixFactor() const {
    if (m_spec.smoothing == 0)
        return 0.0f;
    if (m_spec.antialiasMode == 1 || m_spec.antialiasMode == 3)
        return 1.0f;
    const float pixels = m_scale * m_spec.size;
    static const struct {
        float below;
        float factor;
    } steps[] = {{11, 0.6f}, {12, 0.65f}, {13, 0.7f}, {14, 0.75f}, {15, 0.8f}, {16, 0.85f}};
    for (const auto& step : steps)
        if (pixels < step.below)
            return step.factor;
    return 0.9f;
}

Rect FreeTypeFont::drawText(Point point, const String& text, std::uint32_t color, std::uint8_t opacity,
                            const Rect& clip, Native::DIBSection& target, int horizontalAlignment,
                            int verticalAlignment, const Rect& box) {
    applySize();
    const int textHeight = int(m_scale * m_lineHeight);
    GlyphList glyphs;
    if (Frame* frame = m_canvas->textImageCacheFrame()) {
        TextImageCache& cache = m_canvas->textImageCache();
        const std::uint32_t fontKey = std::uint32_t(2.0f * m_scale) ^ m_specHash;
        std::shared_ptr<DIBits> image = cache.find(frame, fontKey, text, std::int32_t(color));
        if (!image) {
            // Also fills the glyph list, which the drawing reuses whether it goes into a new image
            // or, for a text too large for one, into the target.
            const int width = measureTextWithGlyphs(text, glyphs);
            if (width < 1 || textHeight < 1)
                return Rect();
            // A text wider than the screen (a label of megabytes) gets no
            // picture of its own: it is drawn into the target below, which
            // clips it.
            const Size limit = surfaceSizeLimit();
            if (width <= limit.width && textHeight <= limit.height) {
                image = DIBits::create(Size{width, textHeight}, 0u);
                image->setHasAlpha(true);
                image->setScaleFactor(m_scale);
                // Rendered at full opacity, since opacity is not in the cache key and is applied
                // at each blit. The blank image has brightness 0, which counts as 64, so the
                // weight of cached text does not follow the real background: white text gets 1 -
                // 191 * 0.3 / 255, about 0.78.
                drawTextToPixels(Point{0, 0}, text, color, 255, image->bounds(), image->size(),
                                 image->stride(), image->pixels(), 0, 0, Rect(), glyphs);
                cache.insert(frame, fontKey, text, std::int32_t(color), image);
            }
        }
        if (image) {
            // The image holds the text at its own origin, so alignment is worked out here for each
            // draw and one image serves many positions.
            const Rect placed =
                alignTextRect(image->width(), textHeight, point, horizontalAlignment, verticalAlignment, box);
            PixelOps::blitBitmapToSection(*image, image->bounds(), target, Point{placed.left, placed.top},
                                          opacity, clip);
            return Rect();
        }
    }
    if (!target.hasPixels())
        return Rect();
    return drawTextToPixels(point, text, color, opacity, clip, target.size(), target.stride(),
                            target.pixels(), horizontalAlignment, verticalAlignment, box, glyphs);
}

Rect FreeTypeFont::drawTextToPixels(Point point, const String& text, std::uint32_t color,
                                    std::uint8_t opacity, const Rect& clip, Size bitmapSize, int stride,
                                    std::uint32_t* pixels, int horizontalAlignment, int verticalAlignment,
                                    const Rect& box, GlyphList& glyphs) {
    if (text.isEmpty() || !pixels)
        return Rect();
    const std::u16string units = utf16(text);
    if (units.empty())
        return Rect();
    if (glyphs.empty())
        mapGlyphs(units, glyphs);
    const int width = textWidth(&units, glyphs);
    const int height = int(m_scale * m_lineHeight);
    const Rect placed = alignTextRect(width, height, point, horizontalAlignment, verticalAlignment, box);
    // Rect edges are inclusive, hence the - 1: a bitmap 100 wide spans 0 to 99. This intersection
    // keeps the reads and writes below inside the buffer.
    const Rect visible =
        placed.intersected(clip).intersected(Rect(0, bitmapSize.width - 1, 0, bitmapSize.height - 1));
    if (visible.isEmpty())
        return Rect();
    // From here on positions are relative to the visible rectangle. The pen goes negative when the
    // left part is clipped: text placed at 5 with a visible left of 20 starts at -15.
    int penX = placed.left - visible.left;
    const int dy = placed.top - visible.top;

    // The background's brightness under the text decides how heavy the text
    // is drawn: light text on dark grounds gets a lighter exponent.
    std::uint64_t sum = 0;
    for (int y = visible.top; y <= visible.bottom; ++y) {
        // The stride counts pixels, not bytes, as it is added to a 32-bit pointer.
        const std::uint32_t* row = pixels + std::int64_t(y) * stride;
        for (int x = visible.left; x <= visible.right; ++x) {
            const std::uint32_t p = row[x];
            sum += (p & 0xFF) + 3 * ((p >> 8) & 0xFF) + 2 * ((p >> 16) & 0xFF);
        }
    }
    // The channel weights 1, 3 and 2 add up to 6, so dividing by 6 and the pixel count brings the
    // average back to 0 to 255.
    std::uint64_t brightness = sum / (std::uint64_t(visible.width()) * std::uint64_t(visible.height()) * 6);
    if (brightness == 0)
        brightness = 64;
    const int brightest = int(std::max({(color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF}));
    const float gamma = contrastGamma(brightest - int(brightness));
    // floor keeps the baseline on the same bitmap row however much is clipped at the top. With an
    // ascent of 11.92 at scale 1 it is 11 unclipped and -2 with 13 rows cut off; truncation would
    // give -1 and shift the text by a row.
    const int baseline = int(std::floor(m_scale * m_ascent + float(dy)));

    // penX is passed by reference and comes back moved by the first glyph's left ink offset; the
    // underline below starts from the moved value.
    if (!rasterizeGlyphs(width, units, glyphs, penX, baseline, visible, clip, bitmapSize, gamma, pixels,
                         stride, color, float(opacity) / 255.0f))
        return Rect();

    if (m_spec.underline) {
        // The line sits one pixel under the baseline when the scaled descent is at least one
        // pixel, and on the baseline when it truncates to 0.
        int offset = int(m_scale * m_descent);
        if (offset > 0)
            offset = 1;
        const int row = baseline + offset;
        if (row >= 0 && row < visible.height()) {
            std::uint32_t* line = pixels + (std::int64_t(visible.top) + row) * stride + visible.left;
            const std::int64_t first = std::max<std::int64_t>(penX, 0);
            // Cuts the line to the visible part: a pen of -15, width 60 and visible width 40 give
            // 0 to 39.
            const std::int64_t last =
                std::min<std::int64_t>(std::int64_t(penX) + width - 1, visible.width() - 1);
            for (std::int64_t x = first; x <= last; ++x)
                line[x] = blendStraightAlpha(line[x], color, float(opacity) / 255.0f);
        }
    }
    return placed;
}

// Makes two passes over the run. The first gathers the anti-aliased coverage of all glyphs in a
// buffer, the second renders each glyph in one bit, mixes the two and blends into the pixels. An
// empty overlap counts as success; false means a glyph could not be rendered.
bool FreeTypeFont::rasterizeGlyphs(int textWidth, const std::u16string& text, const GlyphList& glyphs,
                                   int& penX, int baseline, const Rect& visible, const Rect&, Size,
                                   float gamma, std::uint32_t* pixels, int stride, std::uint32_t color,
                                   float opacity) {
    const int textHeight = int(m_scale * m_lineHeight);
    // Only pixels inside both the visible rectangle and the text block are
    // touched, so the coverage needs no more room than their overlap.
    const int coverageWidth = int(std::min<std::int64_t>(textWidth, visible.width()));
    const int coverageHeight = int(std::min<std::int64_t>(textHeight, visible.height()));
    if (coverageWidth <= 0 || coverageHeight <= 0)
        return true;
    std::vector<std::uint8_t> coverage(std::size_t(coverageWidth) * std::size_t(coverageHeight), 0);
    const auto inside = [&](std::int64_t x, std::int64_t y) {
        return x >= 0 && y >= 0 && x < coverageWidth && y < coverageHeight;
    };
    const std::size_t count = std::min(text.size(), glyphs.size());

    if (count > 0 && glyphs[0].index != 0) {
        // Puts the first glyph's ink, rather than its origin, at the left edge, matching
        // textWidth, which subtracts the same xMin.
        if (const auto first = glyph(glyphs[0]))
            penX -= first->xMin;
    }

    // Anti-aliased coverage of the whole run.
    long x = penX;
    long y = baseline;
    std::uint32_t previous = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const GlyphRef& ref = glyphs[i];
        if (ref.index == 0 || !ref.font || !ref.font->face() || !ref.font->sizeHandle())
            continue;
        if (i > 0)
            x += Platform::roundedPixels(kerningBetween(glyphs[i - 1], previous, ref).x);
        const auto bitmap = ref.font->face()->renderGlyph(*ref.font->sizeHandle(), ref.index, m_loadFlags,
                                                          Platform::FontFace::RenderMode::Gray);
        // A failure in this pass leaves the target untouched, because so far just the coverage
        // buffer has been written.
        if (!bitmap)
            return false;
        for (int r = 0; r < bitmap->rows; ++r) {
            // The bitmap's top is its height above the baseline: baseline 11 and top 9 put the
            // first row at 2.
            const std::int64_t ty = std::int64_t(y) - bitmap->top + r;
            for (int k = 0; k < bitmap->width; ++k) {
                const std::int64_t tx = std::int64_t(x) + bitmap->left + k;
                if (!inside(tx, ty))
                    continue;
                std::uint8_t& cell = coverage[std::size_t(ty) * coverageWidth + std::size_t(tx)];
                // Where neighbouring glyphs overlap the stronger coverage wins; adding them could
                // overflow the byte.
                cell = std::max(cell, bitmap->pixels[std::size_t(r) * bitmap->pitch + k]);
            }
        }
        x += Platform::roundedPixels(bitmap->advance.x);
        y += Platform::roundedPixels(bitmap->advance.y);
        previous = ref.index;
    }

    // The one-bit rendering, mixed with the coverage and blended.
    const float mix = monoMixFactor();
    const std::uint32_t rgb = color & 0x00FFFFFFu;
    std::uint32_t* origin = pixels + std::int64_t(visible.top) * stride + visible.left;
    // The pen starts over from the shifted penX, so both passes begin at the same point.
    x = penX;
    y = baseline;
    previous = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const GlyphRef& ref = glyphs[i];
        if (!ref.font || !ref.font->face() || !ref.font->sizeHandle())
            continue;
        const std::uint32_t index = ref.font->face()->glyphIndex(text[i]);
        if (index == 0)
            continue;
        const GlyphRef current{index, ref.font};
        if (i > 0)
            x += Platform::roundedPixels(kerningBetween(glyphs[i - 1], previous, current).x);
        const auto bitmap = ref.font->face()->renderGlyph(*ref.font->sizeHandle(), index, m_loadFlags,
                                                          Platform::FontFace::RenderMode::Mono);
        if (!bitmap)
            return false;
        for (int r = 0; r < bitmap->rows; ++r) {
            const std::int64_t ty = std::int64_t(y) - bitmap->top + r;
            const std::uint8_t* bits = bitmap->pixels.data() + std::size_t(r) * bitmap->pitch;
            for (int k = 0; k < bitmap->width; ++k) {
                const std::int64_t tx = std::int64_t(x) + bitmap->left + k;
                if (!inside(tx, ty))
                    continue;
                // One-bit rows hold eight pixels per byte, leftmost in the highest bit: pixel 10
                // is byte 1, mask 0x20.
                const float m = (bits[k / 8] & (0x80 >> (k % 8))) ? 255.0f : 0.0f;
                const float a = coverage[std::size_t(ty) * coverageWidth + std::size_t(tx)];
                // With mix 0.7, coverage 155 and the bit set, the value is 0.7 * (155 - 255) + 255
                // = 185; with the bit clear it is 108.5. The mix lies between 0 and 1, so the base
                // of the power stays in that range too.
                const float alpha = std::pow((mix * (a - m) + m) / 255.0f, gamma);
                // The computed alpha takes the top byte, so any alpha carried in the text colour
                // has no effect on the glyphs.
                const std::uint32_t source = std::uint32_t(std::lround(alpha * 255.0f)) << 24 | rgb;
                std::uint32_t& pixel = origin[ty * stride + tx];
                pixel = blendStraightAlpha(pixel, source, opacity);
            }
        }
        x += Platform::roundedPixels(bitmap->advance.x);
        y += Platform::roundedPixels(bitmap->advance.y);
        previous = index;
    }
    return true;
}

} // namespace UI
