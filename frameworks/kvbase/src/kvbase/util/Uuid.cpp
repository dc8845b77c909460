/*
 * Makes, parses and prints 16-byte identifiers. New ones are filled from the platform's random
 * source, or from clocks and a counter when that fails, and then get their version and variant
 * bits whichever source was used. Parsing and printing both follow storage order, so a parsed text
 * prints back as the same digits in upper case with "-" at the four separators.
 */
#include "kvbase/util/Uuid.h"

#include "kvtext/HexDigit.h"
#include "platform/RandomBytes.h"

#include <atomic>
#include <chrono>
#include <string>

namespace Util {
namespace {

// 32 hexadecimal digits and 4 separators.
constexpr unsigned int kTextLength = 36;

bool isSeparatorPosition(unsigned int position) {
    return position == 8 || position == 13 || position == 18 || position == 23;
}

// One step of the SplitMix64 generator: the state advances by a fixed odd constant and a mixed
// copy is returned. The state is taken by reference so that consecutive calls give different
// words.
std::uint64_t splitMix64(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Only reached when the kernel refuses random bytes altogether. Identifiers
// must still differ within the process (they name undo-history files), so
// the clock and a counter are mixed in.
void fillFallback(std::array<std::uint8_t, 16>& bytes) {
    // Shared by all threads and atomic, so two calls that read the same clock values still start
    // from different states.
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t state =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) * 31u ^
        (counter.fetch_add(1) << 32);
    for (unsigned int i = 0; i < 16; i += 8) {
        // Two words of eight bytes fill the array, each stored lowest byte first.
        const std::uint64_t word = splitMix64(state);
        for (unsigned int j = 0; j < 8; ++j) {
            bytes[i + j] = static_cast<std::uint8_t>(word >> (8 * j));
        }
    }
}

} // namespace

Uuid Uuid::create() {
    std::array<std::uint8_t, 16> bytes{};
    if (!Platform::fillRandomBytes(bytes.data(), bytes.size())) {
        fillFallback(bytes);
    }
    // Version 4 and the RFC variant, placed so that the text form (which
    // follows storage order) reads as a standard random identifier.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    // Keeps the low six bits and sets the top two to binary 10, so the first digit of the fourth
    // text group is 8, 9, A or B.
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    return Uuid(bytes);
}

Uuid Uuid::fromString(const String& text) {
    if (text.length() != kTextLength) {
        return Uuid();
    }
    const char* chars = text.c_str();
    std::array<std::uint8_t, 16> bytes{};
    // Counts digits only, so separators don't shift the bytes: the character at position 9 is
    // digit 8 and becomes the upper half of bytes[4].
    unsigned int digit = 0;
    for (unsigned int position = 0; position < kTextLength; ++position) {
        if (isSeparatorPosition(position)) {
            continue;
        }
        const int value = hexDigitValue(chars[position]);
        if (value < 0) {
            // One bad digit discards the bytes already read; a partly filled identifier is never
            // returned.
            return Uuid();
        }
        if (digit % 2 == 0) {
            bytes[digit / 2] = static_cast<std::uint8_t>(value << 4);
        } else {
            bytes[digit / 2] = static_cast<std::uint8_t>(bytes[digit / 2] | value);
        }
        ++digit;
    }
    return Uuid(bytes);
}

String Uuid::toString() const {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(kTextLength);
    for (unsigned int i = 0; i < 16; ++i) {
        // A separator before bytes 4, 6, 8 and 10 lands at text positions 8, 13, 18 and 23, the
        // ones fromString skips.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text += '-';
        }
        text += kDigits[m_bytes[i] >> 4];
        text += kDigits[m_bytes[i] & 0x0F];
    }
    return String(text);
}

} // namespace Util
