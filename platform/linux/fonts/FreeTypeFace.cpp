/*
 * Answers a font's sizes, glyph metrics, bitmaps, outlines, kerning and shaped runs from one
 * FreeType face read out of memory, with HarfBuzz laid over the same bytes for shaping. Opening
 * fills a Shared block that the face object and its size handles own together. An operation that
 * depends on a size takes the library lock, activates the caller's size, and copies its answer out
 * before letting go, because FreeType keeps the current size and the loaded glyph in the face
 * itself. The calls that load glyphs or shape go through withRoom to their Here counterparts,
 * which take the lock on the thread that does the work.
 */
#include "platform/linux/fonts/FreeTypeFace.h"

#include "platform/StackRoom.h"
#include "platform/linux/fonts/FontFileBytes.h"

#include FT_GLYPH_H
#include FT_SIZES_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_ADVANCES_H

#include <hb.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <utility>

namespace Platform {

struct FreeTypeFace::Shared {
    // Declared first and so released last: the destructor body still locks the library, and the
    // bytes go before it.
    std::shared_ptr<FreeTypeLibrary> library;
    // The font file's bytes, which the face and the shaper read for as long
    // as they live (FT_New_Memory_Face and the shaper's blob keep no copy).
    std::shared_ptr<const FontFileBytes> bytes;
    // Null until open succeeds, which is what lets the destructor run for a font that was refused.
    FT_Face face = nullptr;
    // The shaper's view of the same bytes, made at the first shaping (under
    // the FreeType lock); null when it has not been made or has no glyphs.
    hb_face_t* shaperFace = nullptr;
    // Kept apart from the pointer, since null also stands for a font without glyphs; with the
    // pointer alone such a font would be parsed again at each shaping.
    bool shaperFaceMade = false;

    Shared(std::shared_ptr<FreeTypeLibrary> library, std::shared_ptr<const FontFileBytes> bytes)
        : library(std::move(library))
        , bytes(std::move(bytes)) {}
    // The faces go before the bytes they read.
    ~Shared() {
        if (shaperFace)
            hb_face_destroy(shaperFace);
        if (face) {
            // The lock ends with this block, before the members are released; the library
            // reference may be the last one.
            auto lock = library->lock();
            FT_Done_Face(face);
        }
    }
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

    // Call with the FreeType lock held.
    hb_face_t* shaper() {
        if (!shaperFaceMade) {
            shaperFaceMade = true;
            hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes->data()),
                                             static_cast<unsigned>(bytes->size()), HB_MEMORY_MODE_READONLY,
                                             nullptr, nullptr);
            // Collections number their faces the same way in both libraries, so the low half of
            // FreeType's index picks the matching face.
            hb_face_t* made = hb_face_create(blob, static_cast<unsigned>(face->face_index & 0xFFFF));
            // The HarfBuzz face holds its own reference to the blob, so ours is dropped whatever
            // comes next.
            hb_blob_destroy(blob);
            // hb_face_create does not answer null for data it cannot read; it gives a face with no
            // glyphs, so the count is the test.
            if (hb_face_get_glyph_count(made) > 0)
                shaperFace = made;
            else
                hb_face_destroy(made);
        }
        return shaperFace;
    }
};

// Owns one FT_Size and a share of the face it belongs to. The share keeps FT_Done_Face, which
// frees a face's remaining sizes, from running before this handle has given its size back.
class FreeTypeFace::SizeHandle final : public FontFace::Size {
public:
    SizeHandle(std::shared_ptr<Shared> owner, FT_Size size)
        : m_owner(std::move(owner))
        , m_size(size) {}
    ~SizeHandle() override {
        // Released at the end of the body, before m_owner goes; if that was the last share,
        // Shared's destructor takes the lock again for itself.
        auto lock = m_owner->library->lock();
        FT_Done_Size(m_size);
    }
    SizeHandle(const SizeHandle&) = delete;
    SizeHandle& operator=(const SizeHandle&) = delete;

    // For comparing by address in activate; it hands over no share.
    const Shared* owner() const { return m_owner.get(); }
    FT_Size size() const { return m_size; }

private:
    std::shared_ptr<Shared> m_owner;
    FT_Size m_size;
};

namespace {

// What work answers, made where FreeType's large frames fit (see
// FontFace::kStackRoom), with the lock taken there; fallback when it could
// not be made at all. For the calls that open a face, size it, load glyphs
// or shape text: a host's small thread may have less stack in all.
template <typename Result, typename Work>
Result withRoom(Result fallback, Work&& work) {
    // Filled through a reference and read right after the call, so a true answer has to mean that
    // the work has finished. When Result is itself an optional, the outer one says whether the
    // work ran and the inner one what it found.
    std::optional<Result> result;
    if (!runWithStackRoom(FontFace::kStackRoom, [&] { result.emplace(work()); }))
        return fallback;
    return std::move(*result);
}

// The bits add up, and a flag not named here is ignored. Drawing and the advances asked for in
// shaping both use this translation, so a run is spaced by the same hinting its glyphs are drawn
// with.
FT_Int32 freeTypeLoadFlags(unsigned flags) {
    FT_Int32 result = FT_LOAD_DEFAULT;
    // The target chooses hinting meant for one-bit output; whether the pixels are one-bit is
    // decided later, by the mode given to FT_Render_Glyph.
    if (flags & FontFace::LoadMonochrome)
        result |= FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME;
    if (flags & FontFace::LoadForceAutohint)
        result |= FT_LOAD_FORCE_AUTOHINT;
    if (flags & FontFace::LoadNoHinting)
        result |= FT_LOAD_NO_HINTING;
    return result;
}

// The numbers pass unchanged, in the 26.6 pixels FreeType uses for advances, outlines and scaled
// kerning: 640 is ten pixels.
FontVector vector(const FT_Vector& v) {
    return FontVector{long(v.x), long(v.y)};
}

// The collector behind FT_Outline_Decompose.
struct OutlineSink {
    FontFace::GlyphOutline* outline;

    // Verbs and points go to two separate lists, so a reader must take one point for Move and
    // Line, two for Conic and three for Cubic. A move, a line and a conic leave three verbs and
    // four points.
    void add(FontFace::PathVerb verb, std::initializer_list<const FT_Vector*> points) {
        outline->verbs.push_back(verb);
        for (const FT_Vector* point : points)
            outline->points.push_back(vector(*point));
    }

    static OutlineSink& of(void* user) { return *static_cast<OutlineSink*>(user); }
    // Zero tells FreeType to go on, here and in the other three; another value would end the walk
    // and make FT_Outline_Decompose fail.
    static int moveTo(const FT_Vector* to, void* user) {
        of(user).add(FontFace::PathVerb::Move, {to});
        return 0;
    }
    static int lineTo(const FT_Vector* to, void* user) {
        of(user).add(FontFace::PathVerb::Line, {to});
        return 0;
    }
    static int conicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
        of(user).add(FontFace::PathVerb::Conic, {control, to});
        return 0;
    }
    static int cubicTo(const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to,
                       void* user) {
        of(user).add(FontFace::PathVerb::Cubic, {control1, control2, to});
        return 0;
    }
};

} // namespace

std::shared_ptr<FreeTypeFace> FreeTypeFace::open(const std::shared_ptr<FreeTypeLibrary>& library,
                                                 const std::string& path, std::int32_t faceIndex) {
    // Negative indices ask FreeType for counts rather than a face, and the
    // upper half of an index selects variation instances.
    if (!library || path.empty() || faceIndex < 0 || faceIndex > 0xFFFF)
        return nullptr;
    // The face reads the bytes the process holds, never the file, which may
    // change on disk while the face lives.
    std::shared_ptr<const FontFileBytes> bytes = FontFileBytes::load(path);
    // Asked before either library parses the bytes: a font with a table past its end is refused
    // here.
    if (!bytes || !bytes->holdsWholeTables(faceIndex))
        return nullptr;
    // The bytes move into the shared block before the face is made over them, so they stay in
    // place for as long as the face points at them.
    auto shared = std::make_shared<Shared>(library, std::move(bytes));
    const bool opened = withRoom(false, [&] {
        auto lock = library->lock();
        // A null library handle counts as a failed open, like an error from FreeType.
        return *lock && FT_New_Memory_Face(*lock, shared->bytes->data(), FT_Long(shared->bytes->size()),
                                           faceIndex, &shared->face) == 0;
    });
    // Reached when FreeType refused the bytes and also when the work could not be run. Clearing
    // the pointer keeps Shared's destructor from closing a face that was never opened.
    if (!opened) {
        shared->face = nullptr;
        return nullptr;
    }
    // Plain new, because make_shared cannot reach the private constructor.
    return std::shared_ptr<FreeTypeFace>(new FreeTypeFace(std::move(shared)));
}

// Needs an opened face. What info() answers is copied here once, so later reads of it need neither
// the lock nor FreeType.
FreeTypeFace::FreeTypeFace(std::shared_ptr<Shared> shared)
    : m_shared(std::move(shared)) {
    auto lock = m_shared->library->lock();
    const FT_Face face = m_shared->face;
    m_info.familyName = face->family_name ? face->family_name : "";
    m_info.styleName = face->style_name ? face->style_name : "";
    m_info.faceIndex = std::int32_t(face->face_index & 0xFFFF);
    m_info.faceCount = std::int32_t(face->num_faces);
    m_info.scalable = FT_IS_SCALABLE(face);
    m_info.hasKerning = FT_HAS_KERNING(face);
    m_info.unitsPerEm = face->units_per_EM;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // FreeType marks a missing OS/2 table with version 0xFFFF; the face's own ascender and
    // descender then stand in.
    if (os2 && os2->version != 0xFFFF) {
        m_info.winAscent = os2->usWinAscent;
        m_info.winDescent = os2->usWinDescent;
    } else {
        m_info.winAscent = face->ascender;
        // FreeType counts the descender downwards as negative, while winDescent is a positive
        // distance: -512 becomes 512.
        m_info.winDescent = -face->descender;
    }
    // The encoding is a four-letter tag packed in a number; zero also stands for a face with no
    // map selected.
    m_info.charMap = face->charmap ? std::uint32_t(face->charmap->encoding) : 0;
}

FT_Size FreeTypeFace::activate(Size& size) const {
    auto* handle = dynamic_cast<SizeHandle*>(&size);
    // Refuses a handle of another kind of face or of another FreeType face; activating the latter
    // would change that face's size and leave this one at whatever size it had.
    if (!handle || handle->owner() != m_shared.get())
        return nullptr;
    // From here to the end of the caller's lock, calls on the FT_Face work at this size. Another
    // user may activate theirs once the lock is free, so the activation is repeated in each
    // operation and never remembered.
    if (FT_Activate_Size(handle->size()) != 0)
        return nullptr;
    return handle->size();
}

// The new size is not activated and has no scale yet; setCharSize or setPixelSizes must come
// before its metrics mean anything.
std::unique_ptr<FontFace::Size> FreeTypeFace::newSize() {
    auto lock = m_shared->library->lock();
    FT_Size size = nullptr;
    if (FT_New_Size(m_shared->face, &size) != 0 || !size)
        return nullptr;
    return std::make_unique<SizeHandle>(m_shared, size);
}

// Width and height are in 26.6 points, and FreeType takes a zero one from the other. A height of
// 768 is 12 points, which at 96 dpi gives 12 * 96 / 72 = 16 pixels to the em. The result is stored
// in the activated size, so it stays with the handle.
bool FreeTypeFace::setCharSize(Size& size, long width, long height, unsigned horizontalDpi,
                               unsigned verticalDpi) {
    return withRoom(false, [&] {
        auto lock = m_shared->library->lock();
        return activate(size) &&
               FT_Set_Char_Size(m_shared->face, width, height, horizontalDpi, verticalDpi) == 0;
    });
}

// The same in whole pixels to the em, a zero side again following the other. Setting a size can
// run the font's own hinting program, hence the stack room.
bool FreeTypeFace::setPixelSizes(Size& size, unsigned width, unsigned height) {
    return withRoom(false, [&] {
        auto lock = m_shared->library->lock();
        return activate(size) && FT_Set_Pixel_Sizes(m_shared->face, width, height) == 0;
    });
}

// Reads numbers FreeType worked out when the size was set, so it stays on the caller's stack. They
// are in 26.6 pixels, the descender negative: an ascender of 960 is 15 pixels.
std::optional<FontFace::SizeMetrics> FreeTypeFace::sizeMetrics(Size& size) {
    auto lock = m_shared->library->lock();
    const FT_Size active = activate(size);
    if (!active)
        return std::nullopt;
    return SizeMetrics{long(active->metrics.ascender), long(active->metrics.descender),
                       long(active->metrics.height)};
}

// Needs no size, as the character map does not depend on one. Zero means the face has no glyph for
// the character, and the fallback search relies on that.
unsigned FreeTypeFace::glyphIndex(std::uint32_t code) {
    auto lock = m_shared->library->lock();
    return FT_Get_Char_Index(m_shared->face, code);
}

std::optional<FontFace::GlyphMetrics> FreeTypeFace::glyphMetricsHere(Size& size, unsigned index,
                                                                     unsigned loadFlags) {
    auto lock = m_shared->library->lock();
    if (!activate(size) || FT_Load_Glyph(m_shared->face, index, freeTypeLoadFlags(loadFlags)) != 0)
        return std::nullopt;
    // The slot belongs to the face and the next load overwrites it, whoever asks, so whatever is
    // needed from it is copied while the lock is held.
    const FT_GlyphSlot slot = m_shared->face->glyph;
    FT_Glyph glyph = nullptr;
    if (FT_Get_Glyph(slot, &glyph) != 0)
        return std::nullopt;
    FT_BBox box{};
    // Rounds outwards to whole pixels, lower edges down and upper edges up: 10 to 150 in 26.6
    // becomes 0 to 3. The advance below stays in 26.6, so the two are not in the same unit.
    FT_Glyph_Get_CBox(glyph, FT_GLYPH_BBOX_PIXELS, &box);
    FT_Done_Glyph(glyph);
    return GlyphMetrics{int(box.xMin), int(box.yMin), int(box.xMax), int(box.yMax), vector(slot->advance)};
}

std::optional<FontFace::GlyphBitmap> FreeTypeFace::renderGlyphHere(Size& size, unsigned index,
                                                                   unsigned loadFlags, RenderMode mode) {
    auto lock = m_shared->library->lock();
    if (!activate(size) || FT_Load_Glyph(m_shared->face, index, freeTypeLoadFlags(loadFlags)) != 0)
        return std::nullopt;
    const FT_GlyphSlot slot = m_shared->face->glyph;
    // Turns an outline into a bitmap inside the slot; a glyph that was loaded as a bitmap stays as
    // it is.
    if (FT_Render_Glyph(slot, mode == RenderMode::Mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0)
        return std::nullopt;
    const FT_Bitmap& bitmap = slot->bitmap;
    // The mode is read from the bitmap and not from the request, since a font's own one-bit bitmap
    // can come back when gray was asked for. Other layouts, such as colour, are refused.
    const bool mono = bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
    if (!mono && bitmap.pixel_mode != FT_PIXEL_MODE_GRAY)
        return std::nullopt;
    GlyphBitmap result;
    result.left = slot->bitmap_left;
    result.top = slot->bitmap_top;
    result.width = int(bitmap.width);
    result.rows = int(bitmap.rows);
    result.mode = mono ? RenderMode::Mono : RenderMode::Gray;
    result.advance = vector(slot->advance);
    // The bytes from one row to the next, padding included, without the sign. A one-bit row ten
    // pixels wide takes two bytes, so callers must step by pitch and not by width.
    const int pitch = bitmap.pitch < 0 ? -bitmap.pitch : bitmap.pitch;
    result.pitch = pitch;
    // A glyph without ink, such as a space, can have no rows; the pixels then stay empty, and the
    // advance is still answered.
    result.pixels.resize(std::size_t(pitch) * bitmap.rows);
    // A negative pitch stores the rows bottom first; ours always run from the top.
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        // With three rows and a pitch of -4, the top row is read from byte 8 and the last from
        // byte 0.
        const unsigned char* source = bitmap.pitch < 0
                                          ? bitmap.buffer + std::size_t(bitmap.rows - 1 - row) * pitch
                                          : bitmap.buffer + std::size_t(row) * pitch;
        std::memcpy(result.pixels.data() + std::size_t(row) * pitch, source, std::size_t(pitch));
    }
    return result;
}

std::optional<FontFace::GlyphOutline> FreeTypeFace::glyphOutlineHere(Size& size, unsigned index,
                                                                     unsigned loadFlags) {
    auto lock = m_shared->library->lock();
    if (!activate(size) || FT_Load_Glyph(m_shared->face, index, freeTypeLoadFlags(loadFlags)) != 0)
        return std::nullopt;
    const FT_GlyphSlot slot = m_shared->face->glyph;
    GlyphOutline result;
    result.advance = vector(slot->advance);
    // A bitmap glyph is no failure: the caller gets its advance, with isOutline left unset.
    // Nothing at all is answered for a load that failed.
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE)
        return result;
    OutlineSink sink{&result};
    // Zeroed for the sake of its shift and delta fields, which would otherwise scale and move the
    // points.
    FT_Outline_Funcs funcs{};
    funcs.move_to = &OutlineSink::moveTo;
    funcs.line_to = &OutlineSink::lineTo;
    funcs.conic_to = &OutlineSink::conicTo;
    funcs.cubic_to = &OutlineSink::cubicTo;
    if (FT_Outline_Decompose(&slot->outline, &funcs, &sink) != 0)
        return std::nullopt;
    // Set after the whole walk has succeeded. A space gets here too, as an outline with no verbs.
    result.isOutline = true;
    return result;
}

FontVector FreeTypeFace::kerning(Size& size, unsigned left, unsigned right) {
    auto lock = m_shared->library->lock();
    FT_Vector delta{};
    // No kerning data, a foreign handle and a failed lookup all give a zero vector, so a caller
    // can add the answer without a test but cannot tell these cases apart.
    if (!FT_HAS_KERNING(m_shared->face) || !activate(size) ||
        FT_Get_Kerning(m_shared->face, left, right, FT_KERNING_DEFAULT, &delta) != 0)
        return FontVector{};
    return vector(delta);
}

namespace {

// The script of each character of the run: characters common to scripts
// (spaces, digits, punctuation) and marks take their neighbour's, so that a
// run is split only where a script really changes.
std::vector<hb_script_t> runScripts(std::u32string_view run) {
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    std::vector<hb_script_t> scripts(run.size(), HB_SCRIPT_COMMON);
    const auto isReal = [](hb_script_t script) {
        return script != HB_SCRIPT_COMMON && script != HB_SCRIPT_INHERITED && script != HB_SCRIPT_UNKNOWN;
    };
    hb_script_t current = HB_SCRIPT_COMMON;
    for (std::size_t i = 0; i < run.size(); ++i) {
        const hb_script_t script = hb_unicode_script(unicode, run[i]);
        if (isReal(script)) {
            // Happens at the first real script alone, since current stays real from then on. In "1
            // aб" the digit and the space are filled in as Latin when the a is reached, and б then
            // starts Cyrillic. A run with no real script stays common throughout and makes one
            // stretch.
            if (!isReal(current))
                std::fill(scripts.begin(), scripts.begin() + static_cast<std::ptrdiff_t>(i), script);
            current = script;
        }
        scripts[i] = current;
    }
    return scripts;
}

// The face and load flags a shaping asks its advances of, and the advances
// it was given: a hinted advance loads the glyph, and a long run repeats few
// glyphs.
struct HintedAdvances {
    FT_Face face;
    FT_Int32 loadFlags;
    // Good for one shaping, because the advances depend on the size and the load flags.
    std::unordered_map<hb_codepoint_t, hb_position_t> known;
};

// FreeType's advance of a glyph at the face's active size, in 26.6 (it
// answers 16.16).
hb_position_t hintedAdvance(hb_font_t*, void* data, hb_codepoint_t glyph, void*) {
    auto* advances = static_cast<HintedAdvances*>(data);
    const auto known = advances->known.find(glyph);
    if (known != advances->known.end())
        return known->second;
    FT_Fixed advance = 0;
    // Going from 16.16 to 26.6 drops ten bits, and 512 rounds to the nearest: 10.5 pixels is
    // 688128, which gives 672, or 10.5 * 64. A glyph that fails counts as zero wide and is
    // remembered so, like the others.
    const hb_position_t value = FT_Get_Advance(advances->face, glyph, advances->loadFlags, &advance) != 0
                                    ? 0
                                    : hb_position_t((advance + 512) >> 10);
    advances->known.emplace(glyph, value);
    return value;
}

// One table serves all shapings, made at the first use and kept for the life of the process. What
// differs between shapings travels as the font's data, so the table can be immutable.
hb_font_funcs_t* hintedAdvanceFuncs() {
    static hb_font_funcs_t* const funcs = [] {
        hb_font_funcs_t* made = hb_font_funcs_create();
        hb_font_funcs_set_glyph_h_advance_func(made, &hintedAdvance, nullptr, nullptr);
        hb_font_funcs_make_immutable(made);
        return made;
    }();
    return funcs;
}

} // namespace

std::vector<FontFace::ShapedGlyph> FreeTypeFace::shapeHere(Size& size, std::u32string_view text,
                                                           std::size_t start, std::size_t length,
                                                           bool rightToLeft, unsigned loadFlags) {
    start = std::min(start, text.size());
    // The start was clamped first, so the subtraction cannot wrap. A start of 10 in a text of 6
    // becomes 6, leaves a length of 0 and answers nothing.
    length = std::min(length, text.size() - start);
    if (length == 0)
        return {};
    // Under the lock throughout: the shaper asks the face for advances.
    auto lock = m_shared->library->lock();
    const FT_Size active = activate(size);
    if (!active)
        return {};
    hb_face_t* shaperFace = FT_IS_SCALABLE(m_shared->face) ? m_shared->shaper() : nullptr;
    // The shaper's units become 26.6 pixels at this scale.
    const FT_Long xScale = FT_MulFix(m_shared->face->units_per_EM, active->metrics.x_scale);
    // Font units times a 16.16 scale give 26.6. At 16 pixels to an em of 2048 units the scale is
    // 32768, and the product is 1024, or 16 * 64.
    const FT_Long yScale = FT_MulFix(m_shared->face->units_per_EM, active->metrics.y_scale);
    // HarfBuzz takes the scales and the text length as int. What does not fit, and a bitmap face
    // or one without a usable shaper face, is laid out by the base class.
    if (!shaperFace || xScale <= 0 || yScale <= 0 || xScale > INT_MAX || yScale > INT_MAX ||
        text.size() > std::size_t(INT_MAX))
        return FontFace::shape(size, text, start, length, rightToLeft, loadFlags);

    hb_font_t* tables = hb_font_create(shaperFace);
    hb_font_set_scale(tables, int(xScale), int(yScale));
    // Lets HarfBuzz apply the position corrections a font gives for particular pixel sizes.
    hb_font_set_ppem(tables, active->metrics.x_ppem, active->metrics.y_ppem);
    // The advances the glyphs are drawn with, hinted as they are; the rest
    // from the face's tables.
    hb_font_t* font = hb_font_create_sub_font(tables);
    // The sub-font keeps its parent alive, so our reference can go at once.
    hb_font_destroy(tables);
    HintedAdvances advances{m_shared->face, freeTypeLoadFlags(loadFlags), {}};
    // The font keeps the bare address of advances, which must therefore outlive it; the font is
    // destroyed below, before this function returns.
    hb_font_set_funcs(font, hintedAdvanceFuncs(), &advances, nullptr);
    hb_buffer_t* buffer = hb_buffer_create();
    const std::vector<hb_script_t> scripts = runScripts(text.substr(start, length));
    // Each stretch of one script, in logical order; a right-to-left run
    // shows them the other way round.
    std::vector<std::vector<ShapedGlyph>> stretches;
    // Indices here count from start, as those of scripts do, hence start + first when the text is
    // handed over. Scripts Latin, Latin, Cyrillic give the stretches 0 to 2 and 2 to 3.
    for (std::size_t first = 0; first < length;) {
        std::size_t end = first + 1;
        while (end < length && scripts[end] == scripts[first])
            ++end;
        hb_buffer_clear_contents(buffer);
        // The whole text goes in as context, so that letters join across the
        // stretch's ends as they would inside it.
        hb_buffer_add_utf32(buffer, reinterpret_cast<const std::uint32_t*>(text.data()), int(text.size()),
                            unsigned(start + first), int(end - first));
        // Clearing the buffer also drops its direction, script and language, so they are set again
        // for each stretch.
        hb_buffer_set_direction(buffer, rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        hb_buffer_set_script(buffer, scripts[first]);
        hb_buffer_set_language(buffer, hb_language_get_default());
        hb_shape(font, buffer, nullptr, 0);
        unsigned count = 0;
        // After shaping, codepoint holds a glyph index and no longer a character. The cluster is a
        // position in the whole text, not in the run, because the whole text was handed over.
        const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
        std::vector<ShapedGlyph>& glyphs = stretches.emplace_back();
        glyphs.reserve(count);
        for (unsigned i = 0; i < count; ++i)
            glyphs.push_back(ShapedGlyph{infos[i].codepoint, infos[i].cluster,
                                         FontVector{positions[i].x_advance, positions[i].y_advance},
                                         FontVector{positions[i].x_offset, positions[i].y_offset}});
        first = end;
    }
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    if (stretches.size() == 1)
        return std::move(stretches.front());
    // HarfBuzz has already put the glyphs inside a right-to-left stretch in left-to-right display
    // order, so the stretches change places and their contents do not.
    if (rightToLeft)
        std::reverse(stretches.begin(), stretches.end());
    std::vector<ShapedGlyph> shaped;
    for (const std::vector<ShapedGlyph>& glyphs : stretches)
        shaped.insert(shaped.end(), glyphs.begin(), glyphs.end());
    return shaped;
}

std::optional<FontFace::GlyphMetrics> FreeTypeFace::glyphMetrics(Size& size, unsigned index,
                                                                 unsigned loadFlags) {
    // The Result type is spelled out because nullopt alone would be deduced as its own type. No
    // lock is taken out here: the work may run on another thread, which would wait for it while
    // this one waits for the work.
    return withRoom<std::optional<GlyphMetrics>>(std::nullopt,
                                                 [&] { return glyphMetricsHere(size, index, loadFlags); });
}

std::optional<FontFace::GlyphBitmap> FreeTypeFace::renderGlyph(Size& size, unsigned index, unsigned loadFlags,
                                                               RenderMode mode) {
    return withRoom<std::optional<GlyphBitmap>>(
        std::nullopt, [&] { return renderGlyphHere(size, index, loadFlags, mode); });
}

std::optional<FontFace::GlyphOutline> FreeTypeFace::glyphOutline(Size& size, unsigned index,
                                                                 unsigned loadFlags) {
    return withRoom<std::optional<GlyphOutline>>(std::nullopt,
                                                 [&] { return glyphOutlineHere(size, index, loadFlags); });
}

std::vector<FontFace::ShapedGlyph> FreeTypeFace::shape(Size& size, std::u32string_view text,
                                                       std::size_t start, std::size_t length,
                                                       bool rightToLeft, unsigned loadFlags) {
    // An empty list also stands for work that could not be run, so callers cannot tell that from
    // an empty run.
    return withRoom<std::vector<ShapedGlyph>>(
        {}, [&] { return shapeHere(size, text, start, length, rightToLeft, loadFlags); });
}

} // namespace Platform
