#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace Platform::X11 {

// How an image of a true-colour visual holds its pixels: each channel's
// mask, the bits a pixel takes and the byte order, as the server wants them
// (16-bit 5-6-5, 24-bit 8-8-8, 30-bit 10-10-10, 32-bit with alpha). It turns
// the toolkit's pixels (0xAARRGGBB) into that layout, each channel rounded
// to the nearest level the visual has and every bit of the depth that no
// channel holds (a 32-bit visual's alpha) set, so the window shows opaque;
// and turns an image's pixel back into 0xFFRRGGBB.
class VisualFormat {
public:
    // The layout of images of the visual at the depth on the display; none
    // for a visual that is not TrueColor, a channel that is empty, not one
    // run of bits or wider than 16 bits, or pixels of other than 8, 16, 24
    // or 32 bits.
    static std::optional<VisualFormat> of(Display* display, const Visual* visual, int depth);
    // The layout an image read from the server carries (its masks, depth,
    // pixel size and byte order); none on the same terms.
    static std::optional<VisualFormat> ofImage(const XImage& image);

    // The toolkit's words as they are: 32-bit pixels with red in bits
    // 16-23, least significant byte first, no bits beyond the 24 of colour
    // (a depth-24 visual): no conversion at all.
    bool isIdentity() const { return m_identity; }
    int bytesPerPixel() const { return m_bytesPerPixel; }
    // Writes `count` pixels at `target`, bytesPerPixel() each.
    void encodeRow(const std::uint32_t* source, std::size_t count, std::uint8_t* target) const;
    // A pixel value of this layout as 0xFFRRGGBB.
    std::uint32_t decode(unsigned long pixel) const;

private:
    struct Channel {
        unsigned long mask = 0;
        int shift = 0;
        int bits = 0;
    };

    VisualFormat(const Channel& red, const Channel& green, const Channel& blue, int depth, int bitsPerPixel,
                 int byteOrder);
    static std::optional<VisualFormat> make(unsigned long red, unsigned long green, unsigned long blue,
                                            int depth, int bitsPerPixel, int byteOrder);

    std::array<Channel, 3> m_channels;
    int m_bytesPerPixel = 4;
    bool m_mostSignificantFirst = false;
    bool m_identity = false;
    // Every bit of the depth that no channel holds.
    std::uint32_t m_fill = 0;
    // Each channel's 256 levels already at their place in the pixel.
    std::array<std::array<std::uint32_t, 256>, 3> m_levels{};
};

} // namespace Platform::X11
