/*
 * Turns bytes into Base64 text and back, three bytes to four characters at a time. One alphabet
 * serves both directions: the encoder indexes it, and the decoder looks characters up in a reverse
 * table built from it at compile time. Nothing is kept between calls.
 */
#include "kvbase/util/Base64.h"

#include <array>
#include <string>

namespace Util {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> makeDecodeTable() {
    std::array<std::int8_t, 256> table{};
    for (auto& entry : table) {
        // -1 marks a character outside the alphabet. It has to fill the table before the real
        // entries go in, as 0 is the valid value of 'A'.
        entry = -1;
    }
    for (int i = 0; i < 64; ++i) {
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    }
    return table;
}

constexpr std::array<std::int8_t, 256> kDecode = makeDecodeTable();

} // namespace

String base64Encode(const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) {
        return String();
    }
    std::string text;
    text.reserve(4 * ((bytes.size() + 2) / 3));
    // The single byte 0x4D gives 77 >> 2 = 19, 'T', then (77 << 4) & 63 = 16, 'Q', and two pads:
    // "TQ==".
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        const unsigned int b0 = bytes[i];
        const unsigned int b1 = left > 1 ? bytes[i + 1] : 0;
        const unsigned int b2 = left > 2 ? bytes[i + 2] : 0;
        text += kAlphabet[b0 >> 2];
        text += kAlphabet[((b0 << 4) & 63) | (b1 >> 4)];
        text += left > 1 ? kAlphabet[((b1 << 2) & 63) | (b2 >> 6)] : '=';
        text += left > 2 ? kAlphabet[b2 & 63] : '=';
    }
    return String(text);
}

void base64Decode(const String& text, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    bytes.reserve(text.length() / 4 * 3);

    unsigned int values[4] = {0, 0, 0, 0};
    unsigned int count = 0;
    unsigned int pads = 0;
    auto emit = [&](unsigned int usable) {
        const std::uint8_t group[3] = {static_cast<std::uint8_t>((values[0] << 2) | (values[1] >> 4)),
                                       static_cast<std::uint8_t>((values[1] << 4) | (values[2] >> 2)),
                                       static_cast<std::uint8_t>((values[2] << 6) | values[3])};
        bytes.insert(bytes.end(), group, group + usable);
    };

    const char* chars = text.c_str();
    for (unsigned int i = 0; i < text.length(); ++i) {
        const char c = chars[i];
        if (c == '=') {
            ++pads;
            continue;
        }
        // The cast matters where char is signed: a byte from 0x80 up would otherwise index before
        // the table.
        const int value = kDecode[static_cast<unsigned char>(c)];
        if (value < 0) {
            continue;
        }
        values[count++] = static_cast<unsigned int>(value);
        // A real character cancels the pads before it. Skipped characters don't, so a line break
        // between two final pads does no harm.
        pads = 0;
        if (count == 4) {
            emit(3);
            count = 0;
        }
    }

    // Pads stand in for the missing values of a final short group; the more
    // pads ended it, the fewer of its three bytes are real. Too few pads leave
    // the group incomplete, and it is dropped.
    if (count > 0 && count + pads >= 4) {
        for (unsigned int i = count; i < 4; ++i) {
            values[i] = 0;
        }
        // "TQ==" ends with the values 19 and 16 and two pads, so 3 - 2 = 1 byte is kept: (19 << 2)
        // | (16 >> 4) = 0x4D. Testing for three pads first keeps the unsigned subtraction from
        // wrapping.
        emit(pads >= 3 ? 0 : 3 - pads);
    }
}

} // namespace Util
