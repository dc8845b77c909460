#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace Platform {

// The header of a device-independent bitmap, the clipboard's picture format
// (id 8): 40 little-endian bytes, then the colour table (none for 32-bit
// pixels) and the rows. A positive height stores the rows bottom-up.
struct BitmapInfoHeader {
    std::uint32_t size = 40;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t planes = 1;
    std::uint16_t bitCount = 32;
    std::uint32_t compression = 0; // 0: uncompressed RGB; 3: bit fields
    std::uint32_t sizeImage = 0;
    std::int32_t xPelsPerMeter = 0;
    std::int32_t yPelsPerMeter = 0;
    std::uint32_t clrUsed = 0;
    std::uint32_t clrImportant = 0;

    static constexpr std::uint32_t kUncompressed = 0;
    static constexpr std::uint32_t kBitFields = 3;

    // The header at the start of the bytes; false when they are too short.
    // (Little-endian host, as the platform is.)
    static bool read(const std::vector<std::uint8_t>& bytes, BitmapInfoHeader& header) {
        if (bytes.size() < sizeof(BitmapInfoHeader))
            return false;
        std::memcpy(&header, bytes.data(), sizeof header);
        return true;
    }
    void appendTo(std::vector<std::uint8_t>& bytes) const {
        const auto* raw = reinterpret_cast<const std::uint8_t*>(this);
        bytes.insert(bytes.end(), raw, raw + sizeof *this);
    }
};
static_assert(sizeof(BitmapInfoHeader) == 40);
static_assert(offsetof(BitmapInfoHeader, width) == 4);
static_assert(offsetof(BitmapInfoHeader, height) == 8);
static_assert(offsetof(BitmapInfoHeader, planes) == 12);
static_assert(offsetof(BitmapInfoHeader, bitCount) == 14);
static_assert(offsetof(BitmapInfoHeader, compression) == 16);
static_assert(offsetof(BitmapInfoHeader, sizeImage) == 20);
static_assert(offsetof(BitmapInfoHeader, xPelsPerMeter) == 24);
static_assert(offsetof(BitmapInfoHeader, yPelsPerMeter) == 28);
static_assert(offsetof(BitmapInfoHeader, clrUsed) == 32);
static_assert(offsetof(BitmapInfoHeader, clrImportant) == 36);

// The 14 bytes before the DIB in a BMP file ("image/bmp"). Packed: its
// 32-bit fields sit at offsets 2 and 10.
#pragma pack(push, 2)
struct BitmapFileHeader {
    std::uint16_t type = 0x4D42; // "BM"
    std::uint32_t fileSize = 0;
    std::uint16_t reserved1 = 0;
    std::uint16_t reserved2 = 0;
    std::uint32_t pixelOffset = 0;
};
#pragma pack(pop)
static_assert(sizeof(BitmapFileHeader) == 14);
static_assert(offsetof(BitmapFileHeader, fileSize) == 2);
static_assert(offsetof(BitmapFileHeader, reserved1) == 6);
static_assert(offsetof(BitmapFileHeader, pixelOffset) == 10);

} // namespace Platform
