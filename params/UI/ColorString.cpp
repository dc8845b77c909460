/*
 * Converts packed colours to hex text and back; alpha is written only when below 255, so six
 * digits read back as opaque.
 */
#include "params/UI/ColorString.h"

namespace UI {

namespace {

// Keeps every channel two digits wide, since the parser finds channels by position.
const checked_value<unsigned int> kMinDigits(2u);

} // namespace

String colorToString(unsigned int color, bool withHash) {
    String text = String("%1%2%3%4")
                      .arg(withHash ? String("#") : String(""))
                      .arg((color >> 16) & 0xFFu, 16, kMinDigits)
                      .arg((color >> 8) & 0xFFu, 16, kMinDigits)
                      .arg(color & 0xFFu, 16, kMinDigits);
    const unsigned int alpha = color >> 24;
    if (alpha < 255)
        text += String(".") + String::number(alpha, 16, kMinDigits);
    return text;
}

checked_value<unsigned int> parseColorString(const String& text) {
    String digits = text.trimmed();
    if (digits.startsWith(String("#")))
        digits = digits.mid(1);
    const unsigned int length = digits.length();
    // Nine characters are six colour digits, a separator and two alpha digits.
    if (length != 6 && length != 9)
        return {};

    // Each piece goes through the ordinary unsigned parser, which is why
    // "+F" is a piece of value 15.
    unsigned int channels[4] = {0, 0, 0, 255};
    // Offset 6 is the separator, so alpha starts at 7: "#FF8000.80" gives FF, 80, 00 and 80,
    // packed as 0x80FF8000.
    const unsigned int positions[4] = {0, 2, 4, 7};
    const int pieces = length == 9 ? 4 : 3;
    for (int i = 0; i < pieces; ++i) {
        const checked_value<unsigned int> piece = digits.mid(positions[i], 2u).toUInt(16);
        if (!piece.valid)
            return {};
        channels[i] = piece.value;
    }
    return (channels[3] << 24) | (channels[0] << 16) | (channels[1] << 8) | channels[2];
}

} // namespace UI
