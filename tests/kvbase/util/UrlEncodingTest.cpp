/*
 * Checks that URL encoding keeps ASCII letters and digits, swaps whitespace for a replacement the
 * caller chooses, and writes other bytes as a percent sign with two upper-case hex digits.
 */
#include "kvbase/util/UrlEncoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(UrlEncoding, Table) {
    struct Case {
        // A std::string carries its length, so the row with an embedded zero byte reaches the
        // encoder whole.
        std::string text;
        const char* replacement;
        const char* escaped;
    };
    const Case cases[] = {
        {"a b-c", "%20", "a%20b%2Dc"},
        {"\x07", "%20", "%07"},
        {"\xE9", "%20", "%E9"},
        {"AZaz09", "+", "AZaz09"},
        {"._~", "+", "%2E%5F%7E"},
        {"\t\n\v\f\r ", "+", "++++++"},
        {"a b", "", "ab"},
        {"&=?/%", "+", "%26%3D%3F%2F%25"},
        {"\xC3\xA9t\xC3\xA9", "+", "%C3%A9t%C3%A9"},
        {std::string("a\0b", 3), "+", "a%00b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Util::urlEncode(String(c.text), String(c.replacement)), c.escaped) << c.text;
    }
}

TEST(UrlEncoding, EmptyTextGivesEmptyNonNullString) {
    // A null input also has to come back non-null.
    for (const String& text : {String(), String("")}) {
        const String escaped = Util::urlEncode(text, "%20");
        EXPECT_TRUE(escaped.isEmpty());
        EXPECT_FALSE(escaped.isNull());
    }
}

} // namespace
