#include "Canvas/UI/Native/text/PlatformTextLayout.h"

#include "Canvas/UI/Native/pixels/DIBSection.h"
#include "Canvas/UI/Native/pixels/PixelBlend.h"

#include "platform/FontEngine.h"
#include "platform/TextLayout.h"

#include <algorithm>

namespace UI {

struct PlatformTextLayout::SizedFace {
    Face face;
    // Null when the face could not be sized: it draws nothing.
    std::unique_ptr<Platform::FontFace::Size> size;
};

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

    // The face of each character: the first that has it; one that none has
    // (a mark, a joiner, a control) stays with the character before it.
    std::vector<std::size_t> faceOf(text.size(), firstUsable);
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::size_t chosen = i > 0 ? faceOf[i - 1] : firstUsable;
        for (std::size_t f = 0; f < m_faces.size(); ++f) {
            if (usable(f) && m_faces[f].face.face->glyphIndex(text[i]) != 0) {
                chosen = f;
                break;
            }
        }
        faceOf[i] = chosen;
    }

    const std::shared_ptr<Platform::FontEngine> engine = Platform::fontEngine();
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
                m_glyphs.push_back(
                    Glyph{face, glyph.index, pen + glyph.offset.x, glyph.offset.y, glyph.advance.x});
                const long next = pen + glyph.advance.x;
                clusters.push_back(Cluster{std::clamp(glyph.cluster, start, end - 1), pen, next});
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
        if (glyph.index == 0 || !sized.size)
            continue;
        // A glyph's ink keeps well within two ems of its advance's stretch
        // (16 pixels at least).
        const long reach = std::max(2 * sized.face.charHeight * long(sized.face.dpi) / 72, 16L * 64);
        const long from = std::min(glyph.x, glyph.x + glyph.advance);
        const long to = std::max(glyph.x, glyph.x + glyph.advance);
        if (to + reach < clipLeft || from - reach > clipRight)
            continue;
        const auto bitmap =
            sized.face.face->renderGlyph(*sized.size, glyph.index, sized.face.loadFlags, mode);
        if (!bitmap)
            continue;
        blendGlyphBitmap(*bitmap, std::int64_t(x) + Platform::roundedPixels(glyph.x) + bitmap->left,
                         std::int64_t(baseline) - Platform::roundedPixels(glyph.y) - bitmap->top, color,
                         paintable, target);
    }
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
