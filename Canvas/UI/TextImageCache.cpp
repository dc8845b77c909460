/*
 * Keeps rendered text images per frame in a sorted map, with a list beside it that holds the order
 * of use. The list stores pointers to the map's own keys, and each entry stores its place in the
 * list, so neither a hit nor an eviction has to search the list. Map and list must change
 * together.
 */
#include "Canvas/UI/TextImageCache.h"

#include "Canvas/UI/DIBits.h"

namespace UI {

struct TextImageCache::FrameEntries {
    struct Entry {
        std::shared_ptr<DIBits> image;
        std::list<const Key*>::iterator recency;
    };
    std::map<Key, Entry> entries;
    // Most recently used first.
    std::list<const Key*> recency;
};

// Defined here because destroying the map of unique_ptr needs the complete FrameEntries type.
TextImageCache::TextImageCache() = default;
TextImageCache::~TextImageCache() = default;

std::shared_ptr<DIBits> TextImageCache::find(const Frame* frame, std::uint32_t fontKey, const String& text,
                                             std::int32_t color) {
    const auto frameIt = m_frames.find(frame);
    if (frameIt == m_frames.end())
        return nullptr;
    FrameEntries& frameEntries = *frameIt->second;
    const auto it = frameEntries.entries.find(Key(fontKey, text, color));
    if (it == frameEntries.entries.end())
        return nullptr;
    // splice relinks the node without copying it, so the iterator stored in the entry stays valid.
    frameEntries.recency.splice(frameEntries.recency.begin(), frameEntries.recency, it->second.recency);
    return it->second.image;
}

void TextImageCache::insert(const Frame* frame, std::uint32_t fontKey, const String& text, std::int32_t color,
                            std::shared_ptr<DIBits> image) {
    std::unique_ptr<FrameEntries>& slot = m_frames[frame];
    if (!slot)
        slot = std::make_unique<FrameEntries>();
    FrameEntries& frameEntries = *slot;
    const auto [it, added] = frameEntries.entries.try_emplace(Key(fontKey, text, color));
    it->second.image = std::move(image);
    if (!added) {
        frameEntries.recency.splice(frameEntries.recency.begin(), frameEntries.recency, it->second.recency);
        return;
    }
    frameEntries.recency.push_front(&it->first);
    it->second.recency = frameEntries.recency.begin();
    // The new entry is at the front and so is not the victim: a 2049th entry drops the one at the
    // back and leaves 2048.
    while (frameEntries.entries.size() > kMaxEntriesPerFrame) {
        const Key* oldest = frameEntries.recency.back();
        frameEntries.recency.pop_back();
        frameEntries.entries.erase(*oldest);
    }
}

void TextImageCache::dropFrame(const Frame* frame) {
    m_frames.erase(frame);
}

std::size_t TextImageCache::entryCount(const Frame* frame) const {
    const auto it = m_frames.find(frame);
    return it == m_frames.end() ? 0 : it->second->entries.size();
}

} // namespace UI
