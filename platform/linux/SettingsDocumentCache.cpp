/*
 * Keeps parsed settings documents in one process-wide map from path to entry. find, store, forget
 * and forgetAll each hold the mutex for their whole body. find hands out a copy, so a caller can
 * go on using an entry's tree after another thread has replaced or forgotten it.
 */
#include "platform/linux/SettingsDocumentCache.h"

#include "platform/linux/NeverDestroyed.h"

#include <functional>
#include <string_view>
#include <utility>

namespace Platform::SettingsFiles {

SettingsDocumentCache& SettingsDocumentCache::shared() {
    // Never destroyed: the process's writer may store a document while the
    // exit destroys statics.
    static NeverDestroyed<SettingsDocumentCache> cache;
    return cache.get();
}

std::optional<SettingsDocumentCache::Entry> SettingsDocumentCache::find(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_entries.find(path);
    if (found == m_entries.end())
        return std::nullopt;
    return found->second;
}

void SettingsDocumentCache::store(const std::string& path, Entry entry) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.insert_or_assign(path, std::move(entry));
}

void SettingsDocumentCache::forget(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.erase(path);
}

void SettingsDocumentCache::forgetAll() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.clear();
}

// std::hash promises equal results only within one run of the program, so a hash must not be kept
// on disk.
std::size_t SettingsDocumentCache::contentHash(std::string_view content) {
    return std::hash<std::string_view>{}(content);
}

} // namespace Platform::SettingsFiles
