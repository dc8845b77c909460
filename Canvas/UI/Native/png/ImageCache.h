#pragma once

#include "params/UI/Size.h"

#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"
#include "kvbase/util/noncopyable.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace UI {

class DIBits;

// The process-wide cache of decoded pictures: each PNG file of the resource
// archive is decoded once while it is in use or among the most recently used
// paths, at most kCapacity of them holding at most the byte budget of pixels
// (kByteBudget for the process's cache). Entries hold their bitmaps weakly,
// so a bitmap that left the recency list but is still drawn somewhere is
// found again and comes back into the list; the list holds the recent ones
// strongly. A bitmap larger than the whole budget is handed out but never
// held by the list. One variant per path: asking with another gamma
// correction decodes again and replaces the cached one.
//
// Threads: any thread may call anything; every thread that owns an
// instance's editor paints from the one process-wide cache. One mutex guards
// the entries and the recency list and is held only for their bookkeeping:
// reading the file and decoding it run outside it, so two threads that miss
// the same path at once may both decode, and the first to finish is the one
// cached and handed to both. A cached bitmap is shared by those threads and
// must not be written: a user that changes one works on a clone (the display
// scale is stamped by the cache, getImageAtScale).
class ImageCache : noncopyable {
public:
    // Finds a file's bytes (valid for the life of the process); false when
    // there is no such file.
    using Source = std::function<bool(const String& path, const std::uint8_t*& data, std::uint32_t& size)>;

    static constexpr std::size_t kCapacity = 1500;
    // A count alone would let 1,500 pictures of any size stay: the override
    // folder may hold pictures of up to 128 MiB each. Every picture of the
    // archive together takes a few MiB decoded, so 64 MiB holds all of them
    // many times over (gamma variants, pictures from disk).
    static constexpr std::size_t kByteBudget = std::size_t(64) << 20;

    // The process's cache over the resource archive (and its override folder).
    static ImageCache& instance();

    explicit ImageCache(Source source, std::size_t byteBudget = kByteBudget);
    ~ImageCache();

    // The bitmap for the path: cached when the variant matches (an absent
    // gamma accepts any), else decoded with the gamma (0 when absent) and
    // cached. Empty when the file is missing or cannot be decoded.
    std::shared_ptr<DIBits> getImage(const String& path, checked_value<float> gammaCorrection,
                                     bool reportMissing);
    std::shared_ptr<DIBits> getImageWithGamma(const String& path, bool reportMissing, float gammaCorrection);
    // As getImageWithGamma with gamma 0, the bitmap's display scale factor
    // set to `scale`: a bitmap decoded for it is stamped before anyone else
    // sees it, and a cached one of another scale is replaced by a stamped
    // copy.
    std::shared_ptr<DIBits> getImageAtScale(const String& path, float scale);
    // The size of whatever variant getImage gives without a gamma; absent
    // when it gives nothing.
    checked_value<Size> imageSize(const String& path);

    // The cached bitmap, made most recently used; empty on a miss, and a
    // variant mismatch drops the cached one.
    std::shared_ptr<DIBits> find(const String& path, checked_value<float> gammaCorrection);
    void insert(const String& path, std::shared_ptr<DIBits> bitmap, float gammaCorrection);
    // Drops the least recently used bitmaps until one more of incomingBytes
    // fits, by count and by bytes.
    void trim(std::size_t incomingBytes = 0);

    std::size_t recentCount() const;
    // The pixel bytes the recency list holds.
    std::size_t recentBytes() const;
    std::size_t byteBudget() const { return m_byteBudget; }

private:
    struct Entry {
        std::weak_ptr<DIBits> bitmap;
        float gammaCorrection = 0.0f;
    };
    using Recent = std::list<std::pair<String, std::shared_ptr<DIBits>>>;

    // The bitmap for the path, decoded outside the lock on a miss; stamped
    // with the scale when one is given.
    std::shared_ptr<DIBits> lookUp(const String& path, checked_value<float> gammaCorrection,
                                   checked_value<float> scale);

    // These take the entries as they are: the caller holds m_mutex.
    std::shared_ptr<DIBits> findLocked(const String& path, checked_value<float> gammaCorrection);
    void insertLocked(const String& path, std::shared_ptr<DIBits> bitmap, float gammaCorrection);
    void trimLocked(std::size_t incomingBytes);
    void makeMostRecent(const String& path, std::shared_ptr<DIBits> bitmap);
    void forgetRecent(const String& path);

    static std::size_t bytesOf(const std::shared_ptr<DIBits>& bitmap);

    const Source m_source;
    const std::size_t m_byteBudget;
    mutable std::mutex m_mutex;
    std::unordered_map<String, Entry> m_entries;
    Recent m_recent;
    std::size_t m_recentBytes = 0;
    std::unordered_map<String, Recent::iterator> m_index;
};

} // namespace UI
