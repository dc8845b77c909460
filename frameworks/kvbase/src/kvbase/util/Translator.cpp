/*
 * Looks up user-visible texts in a table of translations keyed by text and context, and converts
 * between language codes and the indices into each entry's list. A lookup tries the exact key
 * first, then the key with a number taken out, and gives the original text back when either the
 * entry or the language is lacking. The table and the current index are plain members without a
 * lock.
 */
#include "kvbase/util/Translator.h"

#include <array>

namespace Language {

namespace {

constexpr std::array<const char*, 7> kCodes = {"en", "ja", "de", "fr", "it", "es", "ko"};
// Equals the size of kCodes, one past its last index; a code added to the list moves this value
// too.
constexpr int kNoLanguage = 7;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

int indexFromCode(const String& code) {
    const String lower = code.toLower();
    for (int i = 0; i < static_cast<int>(kCodes.size()); ++i) {
        if (lower == kCodes[i])
            return i;
    }
    return kNoLanguage;
}

String codeFromIndex(int index) {
    if (index >= 1 && index < static_cast<int>(kCodes.size()))
        return kCodes[index];
    return kCodes[0];
}

String Translator::translate(const String& text, const String& context) const {
    if (m_table.empty())
        return text;
    String key = text.replace("\n", "\\n");
    if (!context.isEmpty())
        key += String("|") + context;

    auto entry = m_table.find(key);
    String number;
    if (entry == m_table.end()) {
        const std::string bytes = key.toStdString();
        std::size_t start = 0;
        while (start < bytes.size() && !isDigit(bytes[start]))
            ++start;
        if (start == bytes.size())
            return text;
        // For "Band 12 of 24" start is 5 and end is 7: number becomes "12" and the key tried is
        // "Band %1 of 24". Later digit runs stay literal.
        std::size_t end = start;
        while (end < bytes.size() && isDigit(bytes[end]))
            ++end;
        number = String(bytes.substr(start, end - start));
        entry = m_table.find(String(bytes.substr(0, start) + "%1" + bytes.substr(end)));
        if (entry == m_table.end())
            return text;
    }

    const std::vector<String>& translations = entry->second;
    // setLanguageIndex takes any value and an entry may hold fewer translations than there are
    // languages, so the index is checked against this entry's own list.
    if (m_languageIndex < 0 || static_cast<std::size_t>(m_languageIndex) >= translations.size())
        return text;
    String translation = translations[static_cast<std::size_t>(m_languageIndex)];
    // number is set only by the second lookup, so a "%1" in a translation found under its exact
    // key stays as written.
    if (!number.isNull())
        translation = translation.replace("%1", number);
    return translation.replace("\\n", "\n");
}

void Translator::setTranslations(const String& key, std::vector<String> translations) {
    m_table[key] = std::move(translations);
}

} // namespace Language
