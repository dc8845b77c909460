/*
 * Maps display scales to bitmaps: bitmapForScale looks in m_bitmaps, then asks the cache for the
 * file scaledName gives and stores the answer. Tinting parts the image from the cache:
 * setTintColor clones what is held, and bitmapForScale clones what arrives later. An image made
 * from a bitmap has neither name nor cache, so it offers that bitmap's scale at most.
 */
#include "Canvas/UI/Native/png/Image.h"

#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/Native/pixels/BitmapScaling.h"
#include "Canvas/UI/Native/png/ImageCache.h"

#include <charconv>

namespace UI {

std::shared_ptr<Image> Image::create(const String& name) {
    return std::make_shared<Image>(name, ImageCache::instance());
}

std::shared_ptr<Image> Image::create(const String& name, ImageCache& cache) {
    return std::make_shared<Image>(name, cache);
}

// Keeps a bare pointer to the cache, which must therefore outlive the image.
Image::Image(const String& name, ImageCache& cache)
    : m_name(name)
    , m_cache(&cache) {
    const checked_value<Size> size = cache.imageSize(name);
    if (size.valid) {
        m_width = size.value.width;
        m_height = size.value.height;
    }
}

Image::Image(std::shared_ptr<DIBits> bitmap) {
    if (!bitmap)
        return;
    m_width = bitmap->width();
    m_height = bitmap->height();
    // std::move is just a cast here, so scaleFactor() is read before emplace takes the pointer,
    // whichever argument is evaluated first.
    m_bitmaps.emplace(bitmap->scaleFactor(), std::move(bitmap));
}

Image::~Image() = default;

String Image::scaledName(float scale) const {
    if (scale == 1.0f)
        return m_name;
    const checked_value<unsigned int> dot = m_name.lastIndexOf('.');
    if (!dot.valid || dot.value == 0)
        return String();
    // "%g", without the locale's decimal separator.
    char number[32];
    const auto written = std::to_chars(number, number + sizeof number, scale, std::chars_format::general, 6);
    return m_name.left(dot.value) + "@" + String(std::string(number, written.ptr)) + "x" +
           m_name.mid(dot.value);
}

std::shared_ptr<DIBits> Image::bitmapForScale(float scale) const {
    const auto known = m_bitmaps.find(scale);
    if (known != m_bitmaps.end())
        return known->second;
    if (m_name.isEmpty() || !m_cache)
        return nullptr;
    // The cache's bitmap is shared with other images, maybe on other
    // threads: the cache stamps the scale, and a tint goes on a copy.
    std::shared_ptr<DIBits> bitmap = m_cache->getImageAtScale(scaledName(scale), scale);
    if (bitmap && m_tinted) {
        bitmap = bitmap->clone();
        bitmap->tint(m_tintColor, false);
    }
    m_bitmaps.emplace(scale, bitmap);
    return bitmap;
}

void Image::setTintColor(std::uint32_t color) {
    // Needed on the first tint alone; afterwards the held bitmaps are private and recoloured in
    // place. Bitmaps handed out before the first tint keep their colours, those handed out later
    // change with each new tint.
    if (!m_tinted) {
        for (auto& [scale, bitmap] : m_bitmaps)
            if (bitmap)
                bitmap = bitmap->clone();
    }
    m_tintColor = color;
    m_tinted = true;
    for (auto& [scale, bitmap] : m_bitmaps)
        if (bitmap)
            bitmap->tint(color, false);
}

void Image::copyRectAtScale(const Image* source, const Rect& sourceRect, const Image* destination,
                            const Rect& destinationRect, int interpolation, float scale) {
    if (!source || !destination)
        return;
    const std::shared_ptr<DIBits> from = source->bitmapForScale(scale);
    const std::shared_ptr<DIBits> to = destination->bitmapForScale(scale);
    PixelOps::copyRect(from.get(), sourceRect, to.get(), destinationRect, interpolation);
}

} // namespace UI
