#include "kvbase/util/Base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> bytes(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::string decoded(const char* text) {
    std::vector<std::uint8_t> out = {0xAA, 0xBB}; // replaced, never appended to
    Util::base64Decode(String(text), out);
    return std::string(out.begin(), out.end());
}

TEST(Base64, Encoding) {
    struct Case {
        std::string data;
        const char* text;
    };
    const Case cases[] = {
        {"abc", "YWJj"},      {"ab", "YWI="},         {"a", "YQ=="},
        {"abcd", "YWJjZA=="}, {"foobar", "Zm9vYmFy"}, {std::string("\x00\xFF\xFE\x3E\x3F", 5), "AP/+Pj8="},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Util::base64Encode(bytes(c.data)), c.text);
    }
    EXPECT_TRUE(Util::base64Encode({}).isNull());
}

TEST(Base64, Decoding) {
    struct Case {
        const char* text;
        std::string data;
    };
    const Case cases[] = {
        {"YWJj", "abc"},
        {"YW\r\nJj", "abc"},  // line breaks are skipped
        {" Y W J j ", "abc"}, // so are blanks
        {"YQ==", "a"},
        {"YQ==\n", "a"}, // pads still end the text
        {"YWI=", "ab"},
        {"YQ", ""},  // no padding: the short group is dropped
        {"YQ=", ""}, // too few pads to complete it
        {"Y===", ""},
        {"YWJjYQ==", "abca"},
        {"YWJj-_", "abc"}, // URL-safe characters are not in the alphabet
        {"AP/+Pj8=", std::string("\x00\xFF\xFE\x3E\x3F", 5)},
        {"", ""},
        {"====", ""},
        {"\xC3\xA9", ""}, // bytes above 127 are skipped
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decoded(c.text), c.data) << c.text;
    }
}

TEST(Base64, EveryByteValueRoundTrips) {
    std::vector<std::uint8_t> all;
    for (int length = 0; length < 3; ++length) {
        all.clear();
        for (int i = 0; i < 256 + length; ++i) {
            all.push_back(static_cast<std::uint8_t>(i * 7));
        }
        std::vector<std::uint8_t> back;
        Util::base64Decode(Util::base64Encode(all), back);
        EXPECT_EQ(back, all);
    }
}

} // namespace
