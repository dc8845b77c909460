#pragma once

#include "kvbase/util/String.h"

#include <map>
#include <vector>

namespace Language {

// "en" 0, "ja" 1, "de" 2, "fr" 3, "it" 4, "es" 5, "ko" 6, compared with ASCII
// letters in lower case; 7 (no language) for any other code.
int indexFromCode(const String& code);

// The code of the indices 1 to 6; "en" for every other index.
String codeFromIndex(int index);

// Maps user-visible texts to the current language. A text is looked up under
// its key: the text with each newline written as backslash-n, then "|" and
// the context when one is given. A key that is missing is tried once more
// with its first run of decimal digits replaced by "%1", and the digits are
// put back for "%1" in the translation, so "440 Hz" is found under "%1 Hz".
// Backslash-n in a translation becomes a newline. Whatever has no
// translation comes back unchanged; with an empty table, every text does.
//
// Threads: filled (setTranslations) before it is shared; after that, lookups
// from any thread, and the language set on the thread that owns the plug-in
// core while no lookup runs.
class Translator {
public:
    Translator() = default;

    String translate(const String& text, const String& context = String()) const;

    int languageIndex() const noexcept { return m_languageIndex; }
    void setLanguageIndex(int index) noexcept { m_languageIndex = index; }

    // Stores the translations of a key (built as described above), indexed
    // by language; a key given again replaces its entry.
    void setTranslations(const String& key, std::vector<String> translations);

private:
    int m_languageIndex = 0;
    std::map<String, std::vector<String>> m_table;
};

} // namespace Language
