#include "Canvas/UI/Native/text/PlatformTextLayout.h"

#include "Canvas/UI/Native/pixels/DIBSection.h"
#include "Canvas/UI/Native/pixels/PixelBlend.h"

#include "platform/FontEngine.h"
#include "platform/TextLayout.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

namespace UI {

struct PlatformTextLayout::SizedFace {
    Face face;
    // Null when the face could not be sized: it draws nothing.
    std::unique_ptr<Platform::FontFace::Size> size;
};

namespace {

// The face's em at its size, 26.6.
long emOf(const PlatformTextLayout::Face& face) {
    return long(std::int64_t(face.charHeight) * face.dpi / 72);
}

// The least a missing glyph moves the pen on: half an em.
long missingAdvance(const PlatformTextLayout::Face& face) {
    return std::max(2L * 64, emOf(face) / 2);
}

// An outlined box in the missing glyph's advance, from the baseline up to
// seven tenths of the em, a pixel clear of its neighbours on each side.
Platform::FontFace::GlyphBitmap missingGlyphBox(long advance, const PlatformTextLayout::Face& face) {
    Platform::FontFace::GlyphBitmap box;
    box.left = 1;
    box.width = std::max(2, int(Platform::roundedPixels(advance)) - 2);
    box.rows = std::max(3, int(Platform::roundedPixels(emOf(face) * 7 / 10)));
    box.top = box.rows;
    box.pitch = box.width;
    box.mode = Platform::FontFace::RenderMode::Gray;
    box.pixels.assign(std::size_t(box.pitch) * std::size_t(box.rows), 0);
    for (int r = 0; r < box.rows; ++r)
        for (int k = 0; k < box.width; ++k)
            if (r == 0 || r == box.rows - 1 || k == 0 || k == box.width - 1)
                box.pixels[std::size_t(r) * std::size_t(box.pitch) + std::size_t(k)] = 255;
    return box;
}

} // namespace

PlatformTextLayout::PlatformTextLayout(std::u32string_view text, std::vector<Face> faces) {
    for (Face& given : faces) {
        SizedFace sized{std::move(given), nullptr};
        if (sized.face.face) {
            sized.size = sized.face.face->newSize();
            if (sized.size &&
                !sized.face.face->setCharSize(*sized.size, 0, sized.face.charHeight, 0, sized.face.dpi))
                sized.size.reset();
        }
        m_faces.push_back(std::move(sized));
    }
    m_characters.assign(text.size(), Character{});
    m_glyphs.reserve(text.size());
    const auto usable = [this](std::size_t face) {
        return m_faces[face].size != nullptr;
    };
    std::size_t firstUsable = 0;
    while (firstUsable < m_faces.size() && !usable(firstUsable))
        ++firstUsable;
    if (text.empty() || firstUsable == m_faces.size())
        return;

    // The face of each character: the first of the given faces that has it,
    // a mark or joiner staying with the character before it where that face
    // has it too, so that the two shape together. A character none of the
    // given faces has comes from the face the platform falls back to for it
    // (FontEngine::fallbackFace), sized as the first; one that no face has,
    // or that shows as nothing, stays with the character before it, whose
    // face draws it as its missing glyph.
    const std::shared_ptr<Platform::FontEngine> engine = Platform::fontEngine();
    const std::size_t given = m_faces.size();
    const auto has = [this](std::size_t face, char32_t code) {
        return m_faces[face].size && m_faces[face].face.face->glyphIndex(code) != 0;
    };
    std::unordered_map<char32_t, std::optional<std::size_t>> fallbackOf;
    const auto fallback = [&](char32_t code) -> std::optional<std::size_t> {
        const auto known = fallbackOf.find(code);
        if (known != fallbackOf.end())
            return known->second;
        std::optional<std::size_t> index;
        if (std::shared_ptr<Platform::FontFace> face = engine->fallbackFace(code)) {
            const auto same =
                std::find_if(m_faces.begin() + std::ptrdiff_t(given), m_faces.end(),
                             [&face](const SizedFace& sized) { return sized.face.face == face; });
            if (same != m_faces.end()) {
                index = std::size_t(same - m_faces.begin());
            } else {
                const Face& first = m_faces[firstUsable].face;
                SizedFace sized{Face{std::move(face), first.charHeight, first.dpi, first.loadFlags}, nullptr};
                sized.size = sized.face.face->newSize();
                if (sized.size &&
                    sized.face.face->setCharSize(*sized.size, 0, first.charHeight, 0, first.dpi)) {
                    index = m_faces.size();
                    m_faces.push_back(std::move(sized));
                }
            }
        }
        fallbackOf.emplace(code, index);
        return index;
    };
    std::vector<std::size_t> faceOf(text.size(), firstUsable);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t code = text[i];
        const std::size_t before = i > 0 ? faceOf[i - 1] : firstUsable;
        if (i > 0 && engine && engine->continuesCluster(code) && has(before, code)) {
            faceOf[i] = before;
            continue;
        }
        std::optional<std::size_t> chosen;
        for (std::size_t f = 0; f < given && !chosen; ++f) {
            if (has(f, code))
                chosen = f;
        }
        if (!chosen && engine && !Platform::drawsNothing(code))
            chosen = fallback(code);
        faceOf[i] = chosen.value_or(before);
    }

    const std::vector<Platform::DirectionalRun> runs =
        engine ? engine->visualRuns(text)
               : std::vector<Platform::DirectionalRun>{Platform::DirectionalRun{0, text.size(), false}};
    long pen = 0;
    for (const Platform::DirectionalRun& run : runs) {
        const std::size_t runEnd = std::min(run.start + run.length, text.size());
        // The run's stretches of one face, in logical order; shown the other
        // way round in a right-to-left run.
        std::vector<std::pair<std::size_t, std::size_t>> items;
        for (std::size_t i = run.start; i < runEnd;) {
            std::size_t end = i + 1;
            while (end < runEnd && faceOf[end] == faceOf[i])
                ++end;
            items.emplace_back(i, end);
            i = end;
        }
        if (run.rightToLeft)
            std::reverse(items.begin(), items.end());
        for (const auto& [start, end] : items) {
            const std::size_t face = faceOf[start];
            SizedFace& sized = m_faces[face];
            const std::vector<Platform::FontFace::ShapedGlyph> shaped = sized.face.face->shape(
                *sized.size, text, start, end - start, run.rightToLeft, sized.face.loadFlags);
            // Each cluster's stretch of the line (26.6), by its first
            // character, in the characters' order. The shaper gives them in
            // the order they show, so that a right-to-left run's come
            // reversed; a long line's are sorted without a node each.
            struct Cluster {
                std::size_t first;
                long left;
                long right;
            };
            std::vector<Cluster> clusters;
            clusters.reserve(shaped.size());
            for (const Platform::FontFace::ShapedGlyph& glyph : shaped) {
                const std::size_t cluster = std::clamp(glyph.cluster, start, end - 1);
                Glyph placed{face, glyph.index, pen + glyph.offset.x, glyph.offset.y};
                // A character no face has shows as a box, never as nothing.
                placed.missing = glyph.index == 0 && !Platform::drawsNothing(text[cluster]);
                placed.advance =
                    placed.missing ? std::max(glyph.advance.x, missingAdvance(sized.face)) : glyph.advance.x;
                m_glyphs.push_back(placed);
                const long next = pen + placed.advance;
                clusters.push_back(Cluster{cluster, pen, next});
                pen = next;
            }
            if (clusters.empty()) {
                for (std::size_t i = start; i < end; ++i)
                    m_characters[i] = Character{int(Platform::roundedPixels(pen)),
                                                int(Platform::roundedPixels(pen)), run.rightToLeft};
                continue;
            }
            const auto byFirst = [](const Cluster& a, const Cluster& b) {
                return a.first < b.first;
            };
            if (run.rightToLeft)
                std::reverse(clusters.begin(), clusters.end());
            if (!std::is_sorted(clusters.begin(), clusters.end(), byFirst))
                std::stable_sort(clusters.begin(), clusters.end(), byFirst);
            // The glyphs of one cluster make one stretch.
            std::size_t merged = 0;
            for (std::size_t i = 1; i < clusters.size(); ++i) {
                Cluster& last = clusters[merged];
                if (clusters[i].first == last.first) {
                    last.left = std::min(last.left, clusters[i].left);
                    last.right = std::max(last.right, clusters[i].right);
                } else {
                    clusters[++merged] = clusters[i];
                }
            }
            clusters.resize(merged + 1);
            // A cluster covers the characters up to the next one; the first
            // also those before it.
            for (auto it = clusters.begin(); it != clusters.end(); ++it) {
                const std::size_t first = it == clusters.begin() ? start : it->first;
                const auto following = std::next(it);
                const std::size_t last = following == clusters.end() ? end : following->first;
                const long left = it->left;
                const long right = it->right;
                const long count = long(last - first);
                for (std::size_t i = first; i < last; ++i) {
                    const long k = long(i - first);
                    const long from = run.rightToLeft ? right - (right - left) * (k + 1) / count
                                                      : left + (right - left) * k / count;
                    const long to = run.rightToLeft ? right - (right - left) * k / count
                                                    : left + (right - left) * (k + 1) / count;
                    m_characters[i] = Character{int(Platform::roundedPixels(from)),
                                                int(Platform::roundedPixels(to)), run.rightToLeft};
                }
            }
        }
    }
    m_advance = pen;
}

PlatformTextLayout::~PlatformTextLayout() = default;
PlatformTextLayout::PlatformTextLayout(PlatformTextLayout&&) noexcept = default;
PlatformTextLayout& PlatformTextLayout::operator=(PlatformTextLayout&&) noexcept = default;

int PlatformTextLayout::width() const {
    return int(std::max(0L, (m_advance + 63) >> 6));
}

void PlatformTextLayout::draw(int x, int baseline, std::uint32_t color, bool smooth, const Rect& clip,
                              Native::DIBSection& target) const {
    if (!target.hasPixels())
        return;
    const Rect paintable = clip.intersected(target.bounds());
    if (paintable.isEmpty())
        return;
    const auto mode = smooth ? Platform::FontFace::RenderMode::Gray : Platform::FontFace::RenderMode::Mono;
    // The clip's columns from the line's start, 26.6.
    const long clipLeft = (long(paintable.left) - x) * 64;
    const long clipRight = (long(paintable.right) + 1 - x) * 64;
    for (const Glyph& glyph : m_glyphs) {
        const SizedFace& sized = m_faces[glyph.face];
        if ((glyph.index == 0 && !glyph.missing) || !sized.size)
            continue;
        // A glyph's ink keeps well within two ems of its advance's stretch
        // (16 pixels at least).
        const long reach = std::max(2 * emOf(sized.face), 16L * 64);
        const long from = std::min(glyph.x, glyph.x + glyph.advance);
        const long to = std::max(glyph.x, glyph.x + glyph.advance);
        if (to + reach < clipLeft || from - reach > clipRight)
            continue;
        std::optional<Platform::FontFace::GlyphBitmap> bitmap =
            sized.face.face->renderGlyph(*sized.size, glyph.index, sized.face.loadFlags, mode);
        // A face whose missing glyph is blank gets a box drawn for it.
        if (glyph.missing && (!bitmap || std::all_of(bitmap->pixels.begin(), bitmap->pixels.end(),
                                                     [](std::uint8_t value) { return value == 0; })))
            bitmap = missingGlyphBox(glyph.advance, sized.face);
        if (!bitmap)
            continue;
        blendGlyphBitmap(*bitmap, std::int64_t(x) + Platform::roundedPixels(glyph.x) + bitmap->left,
                         std::int64_t(baseline) - Platform::roundedPixels(glyph.y) - bitmap->top, color,
                         paintable, target);
    }
}

bool needsPlatformLayout(std::u32string_view text, Platform::FontFace* face) {
    return Platform::needsTextLayout(text) ||
           (face && std::any_of(text.begin(), text.end(), [face](char32_t code) {
                return !Platform::drawsNothing(code) && face->glyphIndex(code) == 0;
            }));
}

void blendGlyphBitmap(const Platform::FontFace::GlyphBitmap& bitmap, std::int64_t left, std::int64_t top,
                      std::uint32_t color, const Rect& paintable, Native::DIBSection& target) {
    for (int r = 0; r < bitmap.rows; ++r) {
        const std::int64_t y = top + r;
        if (y < paintable.top || y > paintable.bottom)
            continue;
        const std::uint8_t* row = bitmap.pixels.data() + std::size_t(r) * std::size_t(bitmap.pitch);
        std::uint32_t* line = target.row(int(y));
        for (int k = 0; k < bitmap.width; ++k) {
            const std::int64_t x = left + k;
            if (x < paintable.left || x > paintable.right)
                continue;
            const std::uint32_t coverage = bitmap.mode == Platform::FontFace::RenderMode::Mono
                                               ? ((row[k / 8] & (0x80 >> (k % 8))) ? 255u : 0u)
                                               : row[k];
            if (coverage != 0)
                line[x] = blendStraightAlpha(line[x], color, float(coverage) / 255.0f);
        }
    }
}

} // namespace UI
