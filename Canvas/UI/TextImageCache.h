#pragma once

#include "kvbase/util/String.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <tuple>

namespace UI {

class DIBits;
class Frame;

// Rendered texts kept for reuse while frames repaint: images by frame, font
// key (the font's scale and identity), text and colour. The canvas owns one.
//
// Each frame keeps at most kMaxEntriesPerFrame images; a new one beyond that
// pushes out the frame's least recently used image (a later request simply
// renders it again). A frame's images go when the frame goes (dropFrame).
//
// User-interface thread only.
class TextImageCache {
public:
    static constexpr std::size_t kMaxEntriesPerFrame = 2048;

    TextImageCache();
    ~TextImageCache();
    TextImageCache(const TextImageCache&) = delete;
    TextImageCache& operator=(const TextImageCache&) = delete;

    // Null when nothing is stored under the key; a hit becomes the frame's
    // most recently used image.
    std::shared_ptr<DIBits> find(const Frame* frame, std::uint32_t fontKey, const String& text,
                                 std::int32_t color);
    // Stores the image, replacing one stored under the key before.
    void insert(const Frame* frame, std::uint32_t fontKey, const String& text, std::int32_t color,
                std::shared_ptr<DIBits> image);
    void dropFrame(const Frame* frame);

    std::size_t entryCount(const Frame* frame) const;

private:
    using Key = std::tuple<std::uint32_t, String, std::int32_t>;
    struct FrameEntries;

    std::map<const Frame*, std::unique_ptr<FrameEntries>> m_frames;
};

} // namespace UI
