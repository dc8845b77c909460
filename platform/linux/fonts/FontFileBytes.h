#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Platform {

// The bytes of one version of a font file, copied whole into memory of the
// process's own (a sealed memory file, or fresh memory where the system
// offers none), mapped read-only. A face reads its file long after it was opened (each glyph when
// first drawn), and a file changed on disk in between (cut short, written
// over in place, removed) would otherwise make it read past the end (a bus
// error where the file was mapped) or read another font's bytes: the faces
// read these instead, and keep drawing as they were opened.
//
// One copy a version of a file for the whole process: every face opened
// from a path while an earlier copy of the same version lives (the same
// file, size and modification time, changed long enough ago that its time
// tells it from a later version) shares that copy, whichever plug-in
// instance opened it. A copy goes with the last face that reads it.
//
// Threads: any; the process's list of copies is locked, a copy is never
// written after it was read.
class FontFileBytes {
public:
    // Files larger than this are not read (no font comes near it).
    static constexpr std::int64_t kMaxSize = std::int64_t(512) << 20;

    // Null when the path names no regular file, an empty one or one larger
    // than kMaxSize, or when it cannot be read whole (cut short or written
    // over while read). Font files come from folders and settings
    // ("InstallPath"): a FIFO under the path is refused without waiting
    // (RegularFile).
    static std::shared_ptr<const FontFileBytes> load(const std::string& path);

    ~FontFileBytes();
    FontFileBytes(const FontFileBytes&) = delete;
    FontFileBytes& operator=(const FontFileBytes&) = delete;

    const std::uint8_t* data() const { return m_data; }
    std::size_t size() const { return m_size; }

    // Whether every table that the face's directory lists (an OpenType or
    // TrueType file, or one face of a collection) lies inside the bytes: a
    // file cut short keeps its directory, and the font library leaves out
    // the tables past the end without a word, giving a face without
    // glyphs. Other formats are not checked.
    bool holdsWholeTables(std::int32_t faceIndex) const;

private:
    FontFileBytes(const std::uint8_t* data, std::size_t size);

    const std::uint8_t* m_data;
    std::size_t m_size;
};

} // namespace Platform
