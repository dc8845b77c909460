/*
 * Compares, checks and splits the names of settings, and derives a document's file name from its
 * top key, folding it first so that spellings differing only in ASCII case reach the same file.
 */
#include "platform/linux/SettingsNames.h"

#include "kvtext/Utf8.h"

namespace Platform::SettingsFiles {

std::string fold(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

bool isValidName(std::string_view name) {
    return name.find('\0') == std::string_view::npos && Util::isWellFormedUtf8(name);
}

std::vector<std::string> splitKeyPath(const std::string& path) {
    std::vector<std::string> components;
    std::size_t start = 0;
    // After the last component start is one past path.size(), which ends the loop. "\A\\B" gives
    // {"A", "B"}, and an empty path gives nothing.
    while (start <= path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start)
            components.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

std::string documentFileName(const std::string& topKeyName) {
    static const char digits[] = "0123456789ABCDEF";
    std::string name;
    for (char c : fold(topKeyName)) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '-' || byte == '_') {
            name += c;
        } else {
            // "%" is itself escaped, as "%25", so different folded names never share a file. "My
            // App" becomes "my%20app.json".
            name += '%';
            name += digits[byte >> 4];
            name += digits[byte & 0x0F];
        }
    }
    return name + kDocumentSuffix;
}

} // namespace Platform::SettingsFiles
