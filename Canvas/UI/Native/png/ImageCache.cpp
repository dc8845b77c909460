/*
 * Finds decoded bitmaps by path through two linked structures under one mutex. m_entries holds
 * weak references with the gamma used, so a bitmap stays findable while anyone uses it; m_recent
 * holds strong references, newest first, to keep recent ones alive within a count and byte limit,
 * and m_index points to its nodes. lookUp searches, decodes on a miss and inserts. The helpers
 * that touch these structures expect m_mutex to be held, and the public methods take it.
 */
#include "Canvas/UI/Native/png/ImageCache.h"

#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/Native/png/PngDecoder.h"
#include "kvbase/util/ResourceArchive.h"

namespace UI {

ImageCache& ImageCache::instance() {
    static ImageCache cache([](const String& path, const std::uint8_t*& data, std::uint32_t& size) {
        return Util::ResourceArchive::instance().get(path, data, size);
    });
    return cache;
}

ImageCache::ImageCache(Source source, std::size_t byteBudget)
    : m_source(std::move(source))
    , m_byteBudget(byteBudget) {}

ImageCache::~ImageCache() = default;

// Must give the same figure when a node leaves as when it was added, or m_recentBytes drifts. A
// stride of 100 and height of 50 count as 20000 bytes; null counts as 0.
std::size_t ImageCache::bytesOf(const std::shared_ptr<DIBits>& bitmap) {
    if (!bitmap || bitmap->width() <= 0 || bitmap->height() <= 0)
        return 0;
    return std::size_t(bitmap->stride()) * std::size_t(bitmap->height()) * sizeof(std::uint32_t);
}

void ImageCache::forgetRecent(const String& path) {
    const auto indexed = m_index.find(path);
    if (indexed == m_index.end())
        return;
    // The index entry goes last because its iterator is what reaches the list node.
    m_recentBytes -= bytesOf(indexed->second->second);
    m_recent.erase(indexed->second);
    m_index.erase(indexed);
}

// Forgetting the old node first also stops its bytes counting twice: if this path holds 60 of a
// 100-byte budget, 60 incoming bytes still fit without evicting others.
void ImageCache::makeMostRecent(const String& path, std::shared_ptr<DIBits> bitmap) {
    // A path has at most one node: an old one is replaced, not orphaned.
    forgetRecent(path);
    const std::size_t bytes = bytesOf(bitmap);
    // Held by its users alone: making room for it would empty the list.
    if (bytes > m_byteBudget)
        return;
    trimLocked(bytes);
    m_recent.emplace_front(path, std::move(bitmap));
    m_index.emplace(path, m_recent.begin());
    m_recentBytes += bytes;
}

// A hit also moves the path to the front of the recent list. An invalid gammaCorrection accepts
// whatever gamma is cached; a valid one that differs drops the bitmap, so a path has one gamma at
// a time.
std::shared_ptr<DIBits> ImageCache::findLocked(const String& path, checked_value<float> gammaCorrection) {
    const auto entry = m_entries.find(path);
    if (entry == m_entries.end())
        return nullptr;
    std::shared_ptr<DIBits> bitmap = entry->second.bitmap.lock();
    // The recent list holds strong references, so an expired entry has no live bitmap there to
    // forget.
    if (!bitmap) {
        m_entries.erase(entry);
        return nullptr;
    }
    if (gammaCorrection.valid && gammaCorrection.value != entry->second.gammaCorrection) {
        m_entries.erase(entry);
        forgetRecent(path);
        return nullptr;
    }
    makeMostRecent(path, bitmap);
    return bitmap;
}

void ImageCache::insertLocked(const String& path, std::shared_ptr<DIBits> bitmap, float gammaCorrection) {
    // The entry copies the pointer before the next line moves it away. A null bitmap is not a
    // remembered miss: its entry cannot be locked, so the next lookup decodes again.
    m_entries.insert_or_assign(path, Entry{bitmap, gammaCorrection});
    makeMostRecent(path, std::move(bitmap));
}

void ImageCache::trimLocked(std::size_t incomingBytes) {
    // The >= leaves room for the node about to be added. With a budget of 100, nodes of 50 and 30
    // (oldest) and 40 incoming, 120 is too much; dropping the 30 leaves 90.
    while (!m_recent.empty() &&
           (m_recent.size() >= kCapacity || m_recentBytes + incomingBytes > m_byteBudget)) {
        m_recentBytes -= bytesOf(m_recent.back().second);
        // Runs before pop_back, which destroys the path used as the key. An evicted bitmap still
        // in use elsewhere stays findable through m_entries.
        m_index.erase(m_recent.back().first);
        m_recent.pop_back();
    }
}

std::shared_ptr<DIBits> ImageCache::find(const String& path, checked_value<float> gammaCorrection) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return findLocked(path, gammaCorrection);
}

void ImageCache::insert(const String& path, std::shared_ptr<DIBits> bitmap, float gammaCorrection) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    insertLocked(path, std::move(bitmap), gammaCorrection);
}

// Even 0 bytes evicts the oldest node when the list is at kCapacity.
void ImageCache::trim(std::size_t incomingBytes) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    trimLocked(incomingBytes);
}

std::size_t ImageCache::recentCount() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_recent.size();
}

std::size_t ImageCache::recentBytes() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_recentBytes;
}

std::shared_ptr<DIBits> ImageCache::lookUp(const String& path, checked_value<float> gammaCorrection,
                                           checked_value<float> scale) {
    // A cached bitmap of another scale may be drawn by another thread right
    // now: it is replaced by a stamped copy rather than changed.
    const auto stamped = [&](const std::shared_ptr<DIBits>& bitmap) -> std::shared_ptr<DIBits> {
        if (!scale.valid || bitmap->scaleFactor() == scale.value)
            return bitmap;
        std::shared_ptr<DIBits> copy = bitmap->clone();
        copy->setScaleFactor(scale.value);
        // Reached with m_mutex held at both calls of stamped, as insertLocked requires.
        insertLocked(path, copy, gammaCorrection.valid ? gammaCorrection.value : 0.0f);
        return copy;
    };
    {
        // The lock ends with this block, so reading and decoding do not hold up other lookups. The
        // source can therefore be called by several threads at once.
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (std::shared_ptr<DIBits> cached = findLocked(path, gammaCorrection))
            return stamped(cached);
    }
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    if (path.isEmpty() || !m_source || !m_source(path, data, size))
        return nullptr;
    const float gamma = gammaCorrection.valid ? gammaCorrection.value : 0.0f;
    std::shared_ptr<DIBits> bitmap = decodePngBitmap(size, data, gamma);
    // Not yet shared, so it can be stamped in place without a clone.
    if (bitmap && scale.valid)
        bitmap->setScaleFactor(scale.value);
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Another thread that missed the same path may have cached its bitmap
    // meanwhile: every caller gets that one.
    if (std::shared_ptr<DIBits> cached = findLocked(path, gammaCorrection))
        return stamped(cached);
    insertLocked(path, bitmap, gamma);
    return bitmap;
}

std::shared_ptr<DIBits> ImageCache::getImage(const String& path, checked_value<float> gammaCorrection,
                                             bool reportMissing) {
    // A missing file is only a diagnostic, which nothing reads; the caller
    // draws nothing.
    (void)reportMissing;
    return lookUp(path, gammaCorrection, {});
}

std::shared_ptr<DIBits> ImageCache::getImageWithGamma(const String& path, bool reportMissing,
                                                      float gammaCorrection) {
    return getImage(path, checked_value<float>(gammaCorrection), reportMissing);
}

std::shared_ptr<DIBits> ImageCache::getImageAtScale(const String& path, float scale) {
    // Demands gamma 0, so a bitmap cached under this path with another gamma is dropped and
    // decoded anew.
    return lookUp(path, checked_value<float>(0.0f), checked_value<float>(scale));
}

checked_value<Size> ImageCache::imageSize(const String& path) {
    // Without a gamma demand, whatever is cached answers and stays put; a miss decodes the whole
    // picture and caches it for the drawing that follows.
    const std::shared_ptr<DIBits> bitmap = getImage(path, {}, true);
    if (!bitmap)
        return {};
    return checked_value<Size>(bitmap->size());
}

} // namespace UI
