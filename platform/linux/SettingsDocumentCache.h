#pragma once

#include "platform/linux/FileIdentity.h"
#include "platform/linux/SettingsKey.h"

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace Platform::SettingsFiles {

// The documents this process has read or written, by path, so that one that
// has not changed since is not parsed again: a settings document can be a few
// megabytes, and creating an instance reads it many times over.
//
// Threads: any thread may call any member; one mutex guards the entries, and
// an entry's key tree is shared and never changed once made.
class SettingsDocumentCache {
public:
    struct Entry {
        FileIdentity identity;
        std::size_t hash = 0;
        std::shared_ptr<const Key> top;
        // The identity alone vouches for the content (isSettled held when
        // the content was last compared).
        bool settled = false;
    };

    // The one cache of the process.
    static SettingsDocumentCache& shared();

    std::optional<Entry> find(const std::string& path);
    void store(const std::string& path, Entry entry);
    void forget(const std::string& path);
    void forgetAll();

    static std::size_t contentHash(std::string_view content);

private:
    std::mutex m_mutex;
    std::map<std::string, Entry> m_entries;
};

} // namespace Platform::SettingsFiles
