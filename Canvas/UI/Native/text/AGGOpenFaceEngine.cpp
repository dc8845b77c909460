/*
 * Feeds AGG's font cache manager with glyph outlines taken from faces that are already open.
 * Attaching a face or changing a setting rewrites the signature and raises the change stamp, from
 * which the manager learns that it needs another glyph set. prepare_glyph then loads one character
 * into m_path and the metric fields, and write_glyph_to copies that path out, so they must run in
 * this order. Without an attached face and its size handle, the glyph, kerning and metric calls
 * report failure.
 */
#include "Canvas/UI/Native/text/AGGOpenFaceEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace UI {

AGGOpenFaceEngine::AGGOpenFaceEngine() {
    updateSignature();
}

AGGOpenFaceEngine::~AGGOpenFaceEngine() = default;

// Detaches first, so a failed attach leaves no face current rather than the old one. A face seen
// before gets its earlier handle back. m_faces may reallocate, but m_size points at the handle's
// own heap object and stays valid.
bool AGGOpenFaceEngine::attach(const std::shared_ptr<Platform::FontFace>& face) {
    m_face.reset();
    m_size = nullptr;
    // Handles of faces that have gone are of no more use.
    std::erase_if(m_faces, [](const SizedFace& sized) { return sized.face.expired(); });
    if (face) {
        auto sized = std::find_if(m_faces.begin(), m_faces.end(),
                                  [&](const SizedFace& entry) { return entry.face.lock() == face; });
        if (sized == m_faces.end()) {
            std::unique_ptr<Platform::FontFace::Size> size = face->newSize();
            if (size)
                sized = m_faces.insert(m_faces.end(), SizedFace{face, std::move(size)});
        }
        if (sized != m_faces.end()) {
            m_face = face;
            m_size = sized->size.get();
            // The handle may still have the size of an earlier attachment, so it is brought to the
            // present height and width.
            applySize();
        }
    }
    updateSignature();
    return m_face != nullptr;
}

void AGGOpenFaceEngine::setHeight(double height) {
    resize(m_height, height);
}

void AGGOpenFaceEngine::setWidth(double width) {
    resize(m_width, width);
}

void AGGOpenFaceEngine::resize(int& dimension, double pixels) {
    // Truncated to 1/64 pixel: 12.3 becomes 787. An unchanged value returns early and spares the
    // cache manager a new stamp.
    const int value = int(pixels * 64.0);
    if (value == dimension)
        return;
    dimension = value;
    applySize();
    updateSignature();
}

void AGGOpenFaceEngine::setHinting(bool on) {
    m_hinting = on;
    updateSignature();
}

void AGGOpenFaceEngine::setFlipY(bool on) {
    m_flipY = on;
    updateSignature();
}

void AGGOpenFaceEngine::setForceAutohint(bool on) {
    m_forceAutohint = on;
    updateSignature();
}

// Passes on whole pixels: 787 >> 6 sets a height of 12, while the signature keeps the 787. A width
// that is unset or negative goes through as 0.
void AGGOpenFaceEngine::applySize() {
    if (!m_face || !m_size || m_height <= 0)
        return;
    // A failed size leaves the face unusable for glyphs, which then come
    // back absent.
    (void)m_face->setPixelSizes(*m_size, unsigned(std::max(m_width, 0) >> 6), unsigned(m_height >> 6));
}

std::optional<Platform::FontFace::SizeMetrics> AGGOpenFaceEngine::sizeMetrics() {
    if (!m_face || !m_size)
        return std::nullopt;
    return m_face->sizeMetrics(*m_size);
}

void AGGOpenFaceEngine::updateSignature() {
    const Platform::FontFace::Info* info = m_face ? &m_face->info() : nullptr;
    // The engine rasterises no glyph itself (it makes outlines only), so no
    // gamma table takes part: its checksum is 0.
    const unsigned gammaChecksum = 0;
    char buffer[512];
    std::snprintf(buffer, sizeof(buffer), "%s,%u,%d,%d,%d:%dx%d,%d,%d,%d,%08X",
                  info ? info->familyName.c_str() : "", info ? unsigned(info->charMap) : 0u,
                  info ? int(info->faceIndex) : 0, int(agg::glyph_ren_outline), 0, m_height, m_width,
                  int(m_hinting), int(m_forceAutohint), int(m_flipY), gammaChecksum);
    m_signature = buffer;
    // Raised even when the text comes out the same; the cache manager compares this number to
    // decide whether to read the signature again.
    ++m_changeStamp;
}

bool AGGOpenFaceEngine::prepare_glyph(unsigned code) {
    if (!m_face || !m_size)
        return false;
    m_glyphIndex = m_face->glyphIndex(code);
    unsigned flags = m_forceAutohint ? unsigned(Platform::FontFace::LoadForceAutohint) : 0u;
    if (!m_hinting)
        flags |= Platform::FontFace::LoadNoHinting;
    // When this fails, the glyph index is already the new one, while path, bounds and advances are
    // still those of the glyph before.
    const std::optional<Platform::FontFace::GlyphOutline> outline =
        m_face->glyphOutline(*m_size, m_glyphIndex, flags);
    if (!outline)
        return false;
    m_advanceX = double(outline->advance.x) / 64.0;
    m_advanceY = double(outline->advance.y) / 64.0;
    m_path.remove_all();
    if (!outline->isOutline) {
        // Bitmap strikes are not drawn; the advance still counts.
        m_dataType = agg::glyph_data_invalid;
        m_dataSize = 0;
        m_bounds = agg::rect_i(1, 1, 0, 0);
        return true;
    }
    const long flip = m_flipY ? -1 : 1;
    const auto x = [](const Platform::FontVector& p) {
        return agg::int32(p.x);
    };
    const auto y = [flip](const Platform::FontVector& p) {
        return agg::int32(flip * p.y);
    };
    std::size_t point = 0;
    const std::vector<Platform::FontVector>& points = outline->points;
    for (const Platform::FontFace::PathVerb verb : outline->verbs) {
        using Verb = Platform::FontFace::PathVerb;
        // A verb takes its points from the front of those left over. If too few remain, the path
        // ends there instead of reading past the list.
        const std::size_t needed = verb == Verb::Conic ? 2 : verb == Verb::Cubic ? 3 : 1;
        if (point + needed > points.size())
            break;
        const Platform::FontVector* p = points.data() + point;
        switch (verb) {
        case Verb::Move:
            m_path.move_to(x(p[0]), y(p[0]));
            break;
        case Verb::Line:
            m_path.line_to(x(p[0]), y(p[0]));
            break;
        case Verb::Conic:
            m_path.curve3(x(p[0]), y(p[0]), x(p[1]), y(p[1]));
            break;
        case Verb::Cubic:
            m_path.curve4(x(p[0]), y(p[0]), x(p[1]), y(p[1]), x(p[2]), y(p[2]));
            break;
        }
        point += needed;
    }
    // The path divides its 26.6 coordinates by 64 here, so the box is in pixels. Rounding outward
    // keeps partly covered edges: 0.3 to 7.2 gives 0 to 8.
    const agg::rect_d box = m_path.bounding_rect();
    m_bounds = agg::rect_i(int(std::floor(box.x1)), int(std::floor(box.y1)), int(std::ceil(box.x2)),
                           int(std::ceil(box.y2)));
    m_dataType = agg::glyph_data_outline;
    m_dataSize = m_path.byte_size();
    return true;
}

// The buffer must hold the data_size() bytes that prepare_glyph counted for this same path.
void AGGOpenFaceEngine::write_glyph_to(agg::int8u* data) const {
    if (data && m_dataType == agg::glyph_data_outline)
        m_path.serialize(data);
}

// Adds to the caller's x and y rather than setting them; a face without kerning leaves them
// untouched.
bool AGGOpenFaceEngine::add_kerning(unsigned first, unsigned second, double* x, double* y) {
    if (!m_face || !m_size || !m_face->info().hasKerning)
        return false;
    const Platform::FontVector delta = m_face->kerning(*m_size, first, second);
    *x += double(delta.x) / 64.0;
    *y += double(delta.y) / 64.0;
    return true;
}

} // namespace UI
