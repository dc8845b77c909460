#include "kvbase/util/UrlEncoding.h"

#include <string>

namespace Util {

String urlEncode(const String& text, const String& blankReplacement) {
    static const char kDigits[] = "0123456789ABCDEF";
    const std::string replacement = blankReplacement.toStdString();
    std::string escaped;
    escaped.reserve(text.length());
    const char* chars = text.c_str();
    for (unsigned int i = 0; i < text.length(); ++i) {
        const auto byte = static_cast<unsigned char>(chars[i]);
        // Classified by hand: the C library's tests depend on the locale, and
        // bytes of 128 and above must always be escaped.
        const bool letterOrDigit =
            (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9');
        const bool blank = byte == ' ' || (byte >= '\t' && byte <= '\r');
        if (letterOrDigit) {
            escaped += static_cast<char>(byte);
        } else if (blank) {
            escaped += replacement;
        } else {
            escaped += '%';
            escaped += kDigits[byte >> 4];
            escaped += kDigits[byte & 0x0F];
        }
    }
    return String(escaped);
}

} // namespace Util
