/*
 * Condenses a font description into a hash by feeding its fields to a CRC-16 in a fixed order, so
 * equal descriptions give equal hashes.
 */
#include "Canvas/UI/FontSpec.h"

#include "kvbase/util/Crc16.h"
#include "kvbase/util/Path.h"

#include <cstring>

namespace UI {

namespace {

// Low byte first by shifting, so the result does not depend on the machine's byte order.
void addWord(Util::Crc16& crc, std::uint32_t word) {
    for (int shift = 0; shift < 32; shift += 8)
        crc.update(std::uint8_t(word >> shift));
}

void addText(Util::Crc16& crc, const String& text) {
    const std::string bytes = text.toStdString();
    crc.update(bytes.data(), std::uint32_t(bytes.size()));
}

} // namespace

std::uint32_t FontSpec::hash() const {
    Util::Crc16 crc;
    if (!path.isNull())
        addText(crc, Util::Path::toNative(path));
    // A missing index must not hash like index 0.
    addWord(crc, faceIndex.valid ? faceIndex.value : 0xFFFFFFFFu);
    addText(crc, face);
    std::uint32_t sizeBits = 0;
    std::memcpy(&sizeBits, &size, sizeof sizeBits);
    addWord(crc, sizeBits);
    addWord(crc, std::uint32_t(systemRenderer));
    addWord(crc, std::uint32_t(smoothing));
    addWord(crc, std::uint32_t(antialiasMode));
    for (const bool flag : {forceAutohint, bold, italic, underline})
        crc.update(std::uint8_t(flag ? 1 : 0));
    // 0x1234 becomes 0x12340000.
    return std::uint32_t(crc.value) << 16;
}

} // namespace UI
