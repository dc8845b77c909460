/*
 * Checks that identifiers turn into text and back without loss, and that new ones are distinct and
 * carry the version 4 marks. Text that cannot be parsed gives the default, all-zero identifier, so
 * the parsing table uses that value as its failure result.
 */
#include "kvbase/util/Uuid.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using Util::Uuid;

// All sixteen bytes differ, so any reordering in the text form would show.
const Uuid kSample(std::array<std::uint8_t, 16>{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x10, 0x32,
                                                0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE});

TEST(Uuid, TextFormFollowsStorageOrder) {
    EXPECT_EQ(kSample.toString(), "01234567-89AB-CDEF-1032-547698BADCFE");
    EXPECT_EQ(Uuid().toString(), "00000000-0000-0000-0000-000000000000");
}

TEST(Uuid, Parsing) {
    struct Case {
        const char* text;
        Uuid expected;
    };
    // Characters 8, 13, 18 and 23 are skipped unread, while the others must be hex digits; a sign
    // is refused too.
    const Case cases[] = {
        {"01234567-89AB-CDEF-1032-547698BADCFE", kSample},
        {"01234567-89ab-cdef-1032-547698badcfe", kSample}, // lower case
        {"01234567 89AB_CDEF}1032x547698BADCFE", kSample}, // separators are not looked at
        {"01234567-89AB-CDEF-1032-547698BADCF", Uuid()},   // 35 characters
        {"01234567-89AB-CDEF-1032-547698BADCFEE", Uuid()}, // 37 characters
        {"01234567-89AB-CDEF-1032-547698BADCFG", Uuid()},  // a letter beyond f
        {"0123456-789AB-CDEF-1032-547698BADCFE", Uuid()},  // "-" where a digit belongs
        {"+1234567-89AB-CDEF-1032-547698BADCFE", Uuid()},
        {"", Uuid()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Uuid::fromString(c.text), c.expected) << c.text;
    }
    EXPECT_EQ(Uuid::fromString(String()), Uuid());
}

TEST(Uuid, CreatedIdentifiersAreRandomVersionFourAndRoundTrip) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const Uuid id = Uuid::create();
        const String text = id.toString();
        EXPECT_EQ(Uuid::fromString(text), id);
        // The all-zero value would pass the round trip above, so it is excluded separately.
        EXPECT_NE(id, Uuid());
        // Character 14 opens the third group and holds the version; character 19 opens the fourth,
        // where the variant bits 10 allow only 8, 9, A or B.
        EXPECT_EQ(text.c_str()[14], '4') << text.c_str();
        EXPECT_NE(std::string("89AB").find(text.c_str()[19]), std::string::npos) << text.c_str();
        seen.insert(text.toStdString());
    }
    EXPECT_EQ(seen.size(), 200u);
}

} // namespace
