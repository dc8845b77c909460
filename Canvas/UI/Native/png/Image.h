#pragma once

#include "params/UI/Rect.h"
#include "params/UI/Size.h"

#include "kvbase/util/String.h"
#include "kvbase/util/noncopyable.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace UI {

class DIBits;
class ImageCache;

// A named picture of the resource archive that hands out the bitmap to draw
// at a display scale: at 1.0 the file named, at any other scale the file
// whose name carries the scale before the extension ("png/Checkmark_Blue.png"
// at 2.0 is "png/Checkmark_Blue@2x.png"). Every bitmap asked for is kept in
// the image, a missing one as an empty entry that is not looked for again;
// files are decoded through the image cache and shared with it until the
// image is tinted, which recolours private copies only.
//
// Threads: shared through std::shared_ptr; an image is made and used on one
// user-interface thread. The bitmaps it shares with the cache may be drawn
// at the same time by other threads' images, so it never writes them.
class Image : noncopyable {
public:
    static std::shared_ptr<Image> create(const String& name);
    // An image over another cache (tests, tools).
    static std::shared_ptr<Image> create(const String& name, ImageCache& cache);

    // Learns the size from the scale-1.0 file at once (-1 x -1 when it is
    // missing or cannot be decoded).
    Image(const String& name, ImageCache& cache);
    // An image of one bitmap (possibly empty), under the bitmap's own scale;
    // it has no name to load other scales from.
    explicit Image(std::shared_ptr<DIBits> bitmap);
    ~Image();

    const String& name() const { return m_name; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    Size size() const { return Size{m_width, m_height}; }
    Rect bounds() const { return Rect(0, m_width - 1, 0, m_height - 1); }

    // The bitmap for the scale, empty when there is none. Remembers the
    // answer, so it is logically const.
    std::shared_ptr<DIBits> bitmapForScale(float scale) const;
    // Red, green and blue of every bitmap become the colour's; each pixel
    // keeps its alpha.
    void setTintColor(std::uint32_t color);
    // The archive name for a scale; the null String when the name has no
    // extension to put the scale before. The scale is written with "." in
    // every locale: archive names do not change with the user's settings.
    String scaledName(float scale) const;

    // Resamples part of one image's bitmap for the scale into part of
    // another's.
    static void copyRectAtScale(const Image* source, const Rect& sourceRect, const Image* destination,
                                const Rect& destinationRect, int interpolation, float scale);

private:
    String m_name;
    int m_width = -1;
    int m_height = -1;
    mutable std::unordered_map<float, std::shared_ptr<DIBits>> m_bitmaps;
    std::uint32_t m_tintColor = 0;
    bool m_tinted = false;
    ImageCache* m_cache = nullptr;
};

} // namespace UI
