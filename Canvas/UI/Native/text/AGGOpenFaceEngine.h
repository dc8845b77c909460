#pragma once

#include "platform/FontFace.h"

#include "kvbase/util/noncopyable.h"

#include <agg_basics.h>
#include <agg_font_cache_manager.h>
#include <agg_path_storage_integer.h>
#include <agg_scanline_storage_aa.h>
#include <agg_scanline_storage_bin.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace UI {

// The glyph source of AGG's font_cache_manager, over faces that are already
// open (the toolkit's shared faces) instead of files it opens itself. It
// turns a character of the attached face into a glyph outline in 26.6
// integer coordinates (y growing downward when flipped) that the cache
// manager stores, and names every combination of face and size by a
// signature text under which the manager keeps that face's glyphs:
//   "<family>,<char map>,<face index>,<rendering>,<resolution>:
//    <height>x<width>,<hinting>,<force-autohint>,<flip y>,<gamma CRC>"
// (without the line break; sizes in 26.6, the CRC in eight hex digits).
//
// The engine never opens or closes a face; it keeps the current one alive
// while attached. Each face it attached keeps a size handle of its own, so
// sizing it here never resizes the face for its other users, and the
// handle's size follows the engine's height and width.
//
// User-interface thread only; every call into the font library goes through
// the face, which holds the process-wide FreeType lock for it.
class AGGOpenFaceEngine : noncopyable {
public:
    using path_adaptor_type = agg::serialized_integer_path_adaptor<agg::int32, 6>;
    using gray8_adaptor_type = agg::serialized_scanlines_adaptor_aa<agg::int8u>;
    using gray8_scanline_type = gray8_adaptor_type::embedded_scanline;
    using mono_adaptor_type = agg::serialized_scanlines_adaptor_bin;
    using mono_scanline_type = mono_adaptor_type::embedded_scanline;

    AGGOpenFaceEngine();
    ~AGGOpenFaceEngine();

    // Makes the face current (null detaches); false when it has no size
    // handle to give.
    bool attach(const std::shared_ptr<Platform::FontFace>& face);
    Platform::FontFace* face() const { return m_face.get(); }

    // Pixel sizes; the face is set to truncate(width) x truncate(height).
    void setHeight(double height);
    void setWidth(double width);
    void setHinting(bool on);
    void setFlipY(bool on);
    void setForceAutohint(bool on);
    // The current face's metrics at the current size.
    std::optional<Platform::FontFace::SizeMetrics> sizeMetrics();

    // What font_cache_manager asks of its engine.
    const char* font_signature() const { return m_signature.c_str(); }
    int change_stamp() const { return m_changeStamp; }
    bool prepare_glyph(unsigned code);
    unsigned glyph_index() const { return m_glyphIndex; }
    unsigned data_size() const { return m_dataSize; }
    agg::glyph_data_type data_type() const { return m_dataType; }
    const agg::rect_i& bounds() const { return m_bounds; }
    double advance_x() const { return m_advanceX; }
    double advance_y() const { return m_advanceY; }
    void write_glyph_to(agg::int8u* data) const;
    bool add_kerning(unsigned first, unsigned second, double* x, double* y);

private:
    struct SizedFace {
        std::weak_ptr<Platform::FontFace> face;
        std::unique_ptr<Platform::FontFace::Size> size;
    };

    // Sets a dimension (pixels, kept in 26.6) and resizes the face.
    void resize(int& dimension, double pixels);
    void applySize();
    void updateSignature();

    std::vector<SizedFace> m_faces;
    std::shared_ptr<Platform::FontFace> m_face;
    Platform::FontFace::Size* m_size = nullptr;
    int m_height = 0;
    int m_width = 0;
    bool m_hinting = true;
    bool m_flipY = false;
    bool m_forceAutohint = false;
    std::string m_signature;
    int m_changeStamp = 0;

    agg::path_storage_integer<agg::int32, 6> m_path;
    unsigned m_glyphIndex = 0;
    unsigned m_dataSize = 0;
    agg::glyph_data_type m_dataType = agg::glyph_data_invalid;
    agg::rect_i m_bounds{1, 1, 0, 0};
    double m_advanceX = 0.0;
    double m_advanceY = 0.0;
};

} // namespace UI
