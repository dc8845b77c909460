/*
 * Converts between 0xAARRGGBB words and the pixels of a TrueColor layout. Both factories gather
 * masks, depth, pixel size and byte order and meet in make(), which turns away layouts the
 * arithmetic cannot hold before the constructor runs. The constructor works out a table of shifted
 * levels for each channel, so encodeRow() needs just three lookups and an OR per pixel, while
 * decode() computes its way back from the masks.
 */
#include "platform/linux/x11/VisualFormat.h"

#include <bit>
#include <cstring>

namespace Platform::X11 {

namespace {

// A channel of at most 16 bits in one run; none otherwise.
bool channelOf(unsigned long mask, int& shift, int& bits) {
    // Without this, countr_zero would return the full width of the mask, and shifting by that is
    // undefined.
    if (mask == 0)
        return false;
    shift = std::countr_zero(mask);
    const unsigned long run = mask >> shift;
    bits = std::countr_one(run);
    // A green mask of 0x07E0 gives shift 5, run 0x3F and 6 bits, with nothing left above them. A
    // split mask such as 0x0F0F leaves 0xF0 after its first 4 bits and is refused. The width test
    // comes first, so the shift stays below the width of the type.
    return bits <= 16 && (run >> bits) == 0;
}

void storeLittle(std::uint8_t* target, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        target[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void storeBig(std::uint8_t* target, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        target[i] = static_cast<std::uint8_t>(value >> (8 * (bytes - 1 - i)));
}

} // namespace

std::optional<VisualFormat> VisualFormat::of(Display* display, const Visual* visual, int depth) {
    if (!display || !visual || visual->c_class != TrueColor)
        return std::nullopt;
    // Xlib knows the pixel size the server stores the depth in and its byte
    // order; an image without data costs no request.
    XImage* probe = XCreateImage(display, const_cast<Visual*>(visual), static_cast<unsigned>(depth), ZPixmap,
                                 0, nullptr, 1, 1, 32, 0);
    if (!probe)
        return std::nullopt;
    // Copied out first, as the image is gone after XDestroyImage.
    const int bitsPerPixel = probe->bits_per_pixel;
    const int byteOrder = probe->byte_order;
    XDestroyImage(probe);
    return make(visual->red_mask, visual->green_mask, visual->blue_mask, depth, bitsPerPixel, byteOrder);
}

std::optional<VisualFormat> VisualFormat::ofImage(const XImage& image) {
    return make(image.red_mask, image.green_mask, image.blue_mask, image.depth, image.bits_per_pixel,
                image.byte_order);
}

std::optional<VisualFormat> VisualFormat::make(unsigned long red, unsigned long green, unsigned long blue,
                                               int depth, int bitsPerPixel, int byteOrder) {
    if (depth <= 0 || depth > 32 || bitsPerPixel < depth ||
        (bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32))
        return std::nullopt;
    Channel channels[3] = {{red}, {green}, {blue}};
    // Depth 32 has its own case because shifting by 32 is undefined where unsigned long has 32
    // bits.
    const unsigned long depthMask = depth == 32 ? 0xFFFFFFFFul : (1ul << depth) - 1;
    for (Channel& channel : channels) {
        if (!channelOf(channel.mask, channel.shift, channel.bits) || (channel.mask & ~depthMask) != 0)
            return std::nullopt;
    }
    // Encoding ORs the channels together, so a shared bit would mix two colours.
    if ((red & green) || (red & blue) || (green & blue))
        return std::nullopt;
    return VisualFormat(channels[0], channels[1], channels[2], depth, bitsPerPixel, byteOrder);
}

VisualFormat::VisualFormat(const Channel& red, const Channel& green, const Channel& blue, int depth,
                           int bitsPerPixel, int byteOrder)
    : m_channels{red, green, blue}
    , m_bytesPerPixel(bitsPerPixel / 8)
    , m_mostSignificantFirst(byteOrder == MSBFirst) {
    const std::uint32_t depthMask = depth == 32 ? 0xFFFFFFFFu : (1u << depth) - 1;
    // With 8-8-8 masks, depth 32 gives 0xFF000000 and depth 24 gives 0.
    m_fill = depthMask & ~static_cast<std::uint32_t>(red.mask | green.mask | blue.mask);
    // These masks with no fill mean a depth of 24, so the source's alpha byte lands in padding and
    // can be copied along.
    m_identity = std::endian::native == std::endian::little && !m_mostSignificantFirst &&
                 m_bytesPerPixel == 4 && red.mask == 0xFF0000 && green.mask == 0x00FF00 &&
                 blue.mask == 0x0000FF && m_fill == 0;
    for (std::size_t c = 0; c < 3; ++c) {
        const Channel& channel = m_channels[c];
        const std::uint32_t top = (1u << channel.bits) - 1;
        // Adding 127 before the division rounds to the nearest level: in a 5-bit channel, 128
        // becomes (128 * 31 + 127) / 255 = 16, and 255 becomes 31. At 16 bits the product still
        // fits in 32.
        for (std::uint32_t level = 0; level < 256; ++level)
            m_levels[c][level] = ((level * top + 127) / 255) << channel.shift;
    }
}

void VisualFormat::encodeRow(const std::uint32_t* source, std::size_t count, std::uint8_t* target) const {
    if (m_identity) {
        std::memcpy(target, source, count * 4);
        return;
    }
    const auto& red = m_levels[0];
    const auto& green = m_levels[1];
    const auto& blue = m_levels[2];
    // The word's own alpha is dropped; the fill bits take its place.
    const auto pixel = [&](std::uint32_t word) {
        return red[(word >> 16) & 0xFF] | green[(word >> 8) & 0xFF] | blue[word & 0xFF] | m_fill;
    };
    // The common layouts in loops of their own; the pixel's bytes in the
    // image's order otherwise.
    if (!m_mostSignificantFirst && std::endian::native == std::endian::little && m_bytesPerPixel == 4) {
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t value = pixel(source[i]);
            // Copied as bytes because the target need not be aligned for a 32-bit store.
            std::memcpy(target + 4 * i, &value, 4);
        }
    } else if (!m_mostSignificantFirst && std::endian::native == std::endian::little &&
               m_bytesPerPixel == 2) {
        for (std::size_t i = 0; i < count; ++i) {
            // Nothing is lost in the narrowing: make() refuses a depth above the pixel size.
            const auto value = static_cast<std::uint16_t>(pixel(source[i]));
            std::memcpy(target + 2 * i, &value, 2);
        }
    } else {
        const int bytes = m_bytesPerPixel;
        for (std::size_t i = 0; i < count; ++i) {
            if (m_mostSignificantFirst)
                storeBig(target + bytes * i, pixel(source[i]), bytes);
            else
                storeLittle(target + bytes * i, pixel(source[i]), bytes);
        }
    }
}

std::uint32_t VisualFormat::decode(unsigned long pixel) const {
    std::uint32_t colour = 0xFF000000u;
    for (std::size_t c = 0; c < 3; ++c) {
        const Channel& channel = m_channels[c];
        const std::uint32_t top = (1u << channel.bits) - 1;
        const auto level = static_cast<std::uint32_t>((pixel & channel.mask) >> channel.shift);
        // Half of top rounds to the nearest: 5-bit level 16 becomes (16 * 255 + 15) / 31 = 132, so
        // a 128 that was encoded comes back as 132. Red, green and blue go to bits 16, 8 and 0.
        colour |= ((level * 255 + top / 2) / top) << (16 - 8 * static_cast<int>(c));
    }
    return colour;
}

} // namespace Platform::X11
