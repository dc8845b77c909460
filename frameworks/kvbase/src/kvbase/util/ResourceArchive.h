#pragma once

#include "kvbase/util/String.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace Util {

// The process-wide reader of the resource archive linked into the library:
// layouts, the style sheet and images addressed by relative paths such as
// "UI/StyleSheet.json". Lookups hand out pointers straight into the linked
// bytes, or, when an override folder is set and enabled, into copies of the
// same paths read from disk; either stays valid until the process ends and is
// read-only for callers.
//
// Threads: any thread may call anything. load() is serialised and publishes
// the directory before the data pointer, so lookups that see the archive see
// all of it, and lookups in the archive take no lock. The override settings
// and the disk cache sit behind the settings' mutex, which a lookup holds
// while it reads an override file.
class ResourceArchive {
public:
    struct Entry {
        std::uint32_t offset = 0;
        std::uint32_t size = 0;
    };

    // Byte-wise order of the paths, without copying them.
    struct PathOrder {
        using is_transparent = void;
        static std::string_view view(const String& s) { return std::string_view(s.c_str(), s.length()); }
        bool operator()(const String& a, const String& b) const { return view(a) < view(b); }
        bool operator()(const String& a, std::string_view b) const { return view(a) < b; }
        bool operator()(std::string_view a, const String& b) const { return a < view(b); }
    };
    using Directory = std::map<String, Entry, PathOrder>;

    // A found resource; data is null when there is none.
    struct Bytes {
        const std::uint8_t* data = nullptr;
        std::uint32_t size = 0;
    };

    // The override folder searched before the archive, and every file read
    // from it so far, each version kept under its modification time so that
    // pointers handed out earlier stay valid. Readable from any thread.
    class Settings {
    public:
        // A folder path ending in "/"; empty at first.
        String overrideFolder() const;
        bool overrideEnabled() const;

    private:
        friend class ResourceArchive;
        using Versions = std::map<std::int32_t, std::vector<std::uint8_t>>;

        mutable std::mutex m_mutex;
        String m_overrideFolder = "";
        bool m_overrideEnabled = false;
        std::map<String, Versions, PathOrder> m_diskCache;
    };

    // Created on first use, with nothing loaded and no override.
    static ResourceArchive& instance();

    // The process uses instance(); tests make archives of their own.
    ResourceArchive();
    ResourceArchive(const ResourceArchive&) = delete;
    ResourceArchive& operator=(const ResourceArchive&) = delete;

    // Finds the archive embedded under `name` (ASCII case ignored) in the
    // module holding addressInModule (the main program when null) and indexes
    // it. True at once, whatever the arguments, once a load has succeeded.
    // False, with nothing loaded, when there is no such resource or its
    // directory does not fit in it.
    bool load(const void* addressInModule, const String& name);

    // Whether a path may be looked up at all: a non-empty relative name
    // without a ".." component or a NUL. Names come from layouts and the
    // style sheet, which may come from disk; archive paths never climb out
    // of the archive's root, and an override must not climb out of its
    // folder (nor be cut short by a NUL in the system call).
    static bool isResourceName(const String& path);

    // The override file when there is one, else the archived file; nothing
    // for a path that is no resource name (above). Archive paths match
    // exactly, letter case included. An override file counts only when it is
    // a regular file (a FIFO there is never waited on) no larger than its
    // kind allows: 16 MiB for a layout, the style sheet and files of other
    // kinds, 136 MiB for a PNG image.
    Bytes find(const String& path);
    // The archived file alone, whatever the override; nothing for a path
    // that is no resource name.
    Bytes findArchived(const String& path) const;
    // find() with out-parameters; false with null and 0 when nothing is found.
    bool get(const String& path, const std::uint8_t*& data, std::uint32_t& size);

    // Every archived path, in byte order.
    std::vector<String> paths() const;

    const Settings& settings() const { return *m_settings; }
    // Replaces the folder and the flag; files already read stay cached.
    void setSettings(const String& folder, bool enabled);

    // The directory at the start of an archive of `size` bytes, or nothing
    // when it is corrupt: a path or an offset-size pair runs past the end,
    // the terminating empty path is missing, or an entry's bytes would lie
    // outside the archive. A path met twice keeps its later entry.
    static std::optional<Directory> parseDirectory(const std::uint8_t* data, std::size_t size);

private:
    std::optional<Bytes> findInArchive(const String& path) const;
    std::optional<Bytes> findOnDisk(const String& path);

    // Set once, after m_directory is complete, and never released: the
    // bytes live as long as the library.
    std::atomic<const std::uint8_t*> m_data{nullptr};
    Directory m_directory;
    const std::unique_ptr<Settings> m_settings;
    std::mutex m_loadMutex;
};

} // namespace Util
