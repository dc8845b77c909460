#pragma once

#include "Canvas/UI/FontSpec.h"

#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

#include <cstdint>
#include <map>

namespace Util {
class DataStream;
}

namespace UI {

// The pixel widths that fonts measured, by (text, FontSpec, display
// scale), so that layouts measuring the same captions again get them from a
// map rather than from the glyphs; in a folder it keeps them between runs in
// "stringCache.dat". The file also lists the font files the widths came from
// with their modification times: a font file that changed on disk throws every
// stored width away at the next load.
//
// Sizes are kept in bounds by score ((width + 1) x hits): an insert that
// takes the cache past 1 MiB (224 bytes an entry) drops the half of lowest
// score; a save first cuts it to 512 KiB. A load never holds more entries
// than the memory bound allows, whatever the file claims. Anything but a
// regular file under the file's name (a FIFO, say) is neither read nor
// written, and never waited on. A save is written behind its caller by the
// process's writer (Platform::replaceFileBehind); a load in this process
// finds it at once.
//
// File "stringCache.dat", little-endian; a String is a 32-bit byte length and
// the UTF-8 bytes, a bool one byte:
//   u32 magic 0x34134132, u32 version 4,
//   u32 font-file count, then per file: String path, u32 modification time
//   (seconds since 1970, low 32 bits; 0 when it could not be read),
//   u32 entry count, then per entry in key order: String text, f32 scale,
//   the FontSpec (bool face index present, [u32 face index], String
//   face, String fallback face, f32 size, i32 system renderer, i32 smoothing,
//   i32 anti-alias mode, bool force-autohint, bool extra flag, bool bold,
//   bool italic, bool underline), u32 width.
//
// User-interface thread only; no locks.
class StringMeasurementCache {
public:
    static constexpr std::uint32_t kMagic = 0x34134132;
    static constexpr std::uint32_t kVersion = 4;
    static constexpr std::uint32_t kEntryBytes = 224;
    static constexpr const char* kFileName = "stringCache.dat";

    // Not persistent: the disk is never touched.
    StringMeasurementCache();
    // Persistent in the folder; loads the file at once.
    explicit StringMeasurementCache(const String& folder);

    // The stored width; a hit counts.
    checked_value<std::uint32_t> lookup(const String& text, const FontSpec& spec, float scale);
    // Keeps a width measured after a missed lookup: only non-empty texts of
    // fonts that have a font file or are system-rendered (systemRenderer 1).
    void insert(const String& text, const FontSpec& spec, float scale, std::uint32_t width);
    // When more than thresholdBytes are held, drops amountBytes worth of the
    // entries of lowest score (ties in key order).
    void trim(std::uint32_t thresholdBytes, std::uint32_t amountBytes);
    void load();
    void save();

    bool isPersistent() const { return m_persistent; }
    std::size_t entryCount() const { return m_entries.size(); }
    std::size_t fontFileCount() const { return m_fontFiles.size(); }

private:
    struct Key {
        String text;
        FontSpec spec;
        float scale;
    };
    // Text descending, face index (present first, then descending), scale
    // descending, face, size, renderer choices, flags; path, fallback face,
    // the adjustments and kerning take no part.
    struct KeyOrder {
        bool operator()(const Key& a, const Key& b) const;
    };
    struct Value {
        std::uint32_t width = 0;
        std::uint32_t hits = 0;
    };

    void readFrom(Util::DataStream& stream);
    void writeTo(Util::DataStream& stream) const;
    std::uint32_t maxEntries() const { return m_memoryLimitKiB * 1024 / kEntryBytes; }

    String m_folder;
    std::int32_t m_persistent = 0;
    std::map<Key, Value, KeyOrder> m_entries;
    std::map<String, std::uint32_t> m_fontFiles;
    std::uint32_t m_memoryLimitKiB = 1024;
    std::uint32_t m_fileLimitKiB = 512;
};

} // namespace UI
