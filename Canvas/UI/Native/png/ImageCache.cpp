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

std::size_t ImageCache::bytesOf(const std::shared_ptr<DIBits>& bitmap) {
    if (!bitmap || bitmap->width() <= 0 || bitmap->height() <= 0)
        return 0;
    return std::size_t(bitmap->stride()) * std::size_t(bitmap->height()) * sizeof(std::uint32_t);
}

void ImageCache::forgetRecent(const String& path) {
    const auto indexed = m_index.find(path);
    if (indexed == m_index.end())
        return;
    m_recentBytes -= bytesOf(indexed->second->second);
    m_recent.erase(indexed->second);
    m_index.erase(indexed);
}

void ImageCache::makeMostRecent(const String& path, std::shared_ptr<DIBits> bitmap) {
    // A path has at most one node: an old one is replaced, not orphaned.
    forgetRecent(path);
    const std::size_t bytes = bytesOf(bitmap);
    // Held by its users alone: making room for it would empty the list.
    if (bytes > m_byteBudget)
        return;
    trim(bytes);
    m_recent.emplace_front(path, std::move(bitmap));
    m_index.emplace(path, m_recent.begin());
    m_recentBytes += bytes;
}

std::shared_ptr<DIBits> ImageCache::find(const String& path, checked_value<float> gammaCorrection) {
    const auto entry = m_entries.find(path);
    if (entry == m_entries.end())
        return nullptr;
    std::shared_ptr<DIBits> bitmap = entry->second.bitmap.lock();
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

void ImageCache::insert(const String& path, std::shared_ptr<DIBits> bitmap, float gammaCorrection) {
    m_entries.emplace(path, Entry{bitmap, gammaCorrection});
    makeMostRecent(path, std::move(bitmap));
}

void ImageCache::trim(std::size_t incomingBytes) {
    while (!m_recent.empty() &&
           (m_recent.size() >= kCapacity || m_recentBytes + incomingBytes > m_byteBudget)) {
        m_recentBytes -= bytesOf(m_recent.back().second);
        m_index.erase(m_recent.back().first);
        m_recent.pop_back();
    }
}

std::shared_ptr<DIBits> ImageCache::getImage(const String& path, checked_value<float> gammaCorrection,
                                             bool reportMissing) {
    if (std::shared_ptr<DIBits> cached = find(path, gammaCorrection))
        return cached;
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    if (path.isEmpty() || !m_source || !m_source(path, data, size)) {
        // A missing file is only a diagnostic, which nothing reads; the
        // caller draws nothing.
        (void)reportMissing;
        return nullptr;
    }
    const float gamma = gammaCorrection.valid ? gammaCorrection.value : 0.0f;
    std::shared_ptr<DIBits> bitmap = decodePngBitmap(size, data, gamma);
    insert(path, bitmap, gamma);
    return bitmap;
}

std::shared_ptr<DIBits> ImageCache::getImageWithGamma(const String& path, bool reportMissing,
                                                      float gammaCorrection) {
    return getImage(path, checked_value<float>(gammaCorrection), reportMissing);
}

checked_value<Size> ImageCache::imageSize(const String& path) {
    const std::shared_ptr<DIBits> bitmap = getImage(path, {}, true);
    if (!bitmap)
        return {};
    return checked_value<Size>(bitmap->size());
}

} // namespace UI
