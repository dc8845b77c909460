/*
 * Checks how language codes map to indices and how a translator looks texts up in a table filled
 * at run time. The chosen index selects one string from the list stored under a key, and a text
 * without a match comes back unchanged. The fixture fills a small table that the later tests query
 * after setting the language.
 */
#include "kvbase/util/Translator.h"

#include <gtest/gtest.h>

namespace {

TEST(LanguageCodes, CodesAndIndices) {
    const struct {
        const char* code;
        int index;
    } cases[] = {{"en", 0}, {"ja", 1}, {"de", 2}, {"DE", 2}, {"Fr", 3},   {"it", 4},
                 {"es", 5}, {"ko", 6}, {"pt", 7}, {"", 7},   {"en-US", 7}};
    for (const auto& c : cases)
        EXPECT_EQ(Language::indexFromCode(c.code), c.index) << c.code;

    EXPECT_EQ(Language::codeFromIndex(2), "de");
    EXPECT_EQ(Language::codeFromIndex(6), "ko");
    // Only 0 is English's own index; the others fall back to it. An unknown code gives 7, which
    // therefore turns back into "en".
    for (int index : {0, 7, -1, 100})
        EXPECT_EQ(Language::codeFromIndex(index), "en") << index;
}

TEST(Translator, AnEmptyTablePassesEveryTextThrough) {
    Language::Translator translator;
    translator.setLanguageIndex(2);
    EXPECT_EQ(translator.translate("Gain"), "Gain");
    EXPECT_EQ(translator.translate("Two\nlines", "menu"), "Two\nlines");
    EXPECT_TRUE(translator.translate(String()).isNull());
}

class TranslatorWithTable : public ::testing::Test {
protected:
    // Each list is ordered by language index, so "Verstaerkung" at position 2 is the German text.
    // A context follows its text in the key after a bar, as in "Open|File".
    void SetUp() override {
        translator.setTranslations("Gain", {"Gain", "Gein", "Verstaerkung"});
        translator.setTranslations("%1 Hz", {"%1 Hz", "%1 Hz!", "%1 Hertz"});
        translator.setTranslations("Open|File", {"Open", "Hiraku", "Oeffnen"});
        translator.setTranslations("Line one\\nLine two", {"One\\nTwo", "Ichi\\nNi", "Eins\\nZwei"});
    }
    Language::Translator translator;
};

TEST_F(TranslatorWithTable, LooksUpTheCurrentLanguage) {
    translator.setLanguageIndex(2);
    EXPECT_EQ(translator.translate("Gain"), "Verstaerkung");
    EXPECT_EQ(translator.translate("Volume"), "Volume");
}

TEST_F(TranslatorWithTable, TheContextIsPartOfTheKey) {
    translator.setLanguageIndex(2);
    EXPECT_EQ(translator.translate("Open", "File"), "Oeffnen");
    EXPECT_EQ(translator.translate("Open"), "Open");
}

TEST_F(TranslatorWithTable, TheFirstNumberIsCarriedIntoTheTranslation) {
    translator.setLanguageIndex(2);
    // The digits 440 give way to %1, "%1 Hz" is found, and 440 goes back into "%1 Hertz".
    EXPECT_EQ(translator.translate("440 Hz"), "440 Hertz");
    // Only the first run of digits is tried; a sign or point ends it.
    EXPECT_EQ(translator.translate("44.1 Hz"), "44.1 Hz");
    EXPECT_EQ(translator.translate("-3 Hz"), "-3 Hz");
}

TEST_F(TranslatorWithTable, ALanguageBeyondTheEntryGivesTheSource) {
    // The entries hold three strings, so index 5 is a known language with nothing stored for it.
    translator.setLanguageIndex(5);
    EXPECT_EQ(translator.translate("Gain"), "Gain");
    translator.setLanguageIndex(-1);
    EXPECT_EQ(translator.translate("Gain"), "Gain");
}

TEST_F(TranslatorWithTable, NewlinesTravelAsBackslashN) {
    translator.setLanguageIndex(2);
    EXPECT_EQ(translator.translate("Line one\nLine two"), "Eins\nZwei");
}

} // namespace
