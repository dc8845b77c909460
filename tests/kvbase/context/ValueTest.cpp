/*
 * Pins down the variant value and the dictionary built from it: which tag each kind carries, that
 * typed access and equality do not convert between kinds, and that a copy shares nothing with its
 * source. Values nest, since arrays and dictionaries hold further values, so the copy test changes
 * the inner containers and then looks at the source again. The last test fixes the order in which
 * a dictionary is walked.
 */
#include "kvbase/context/Value.h"

#include <gtest/gtest.h>

#include <boost/variant/get.hpp>

namespace {

using Context::Array;
using Context::Bytes;
using Context::Dictionary;
using Context::Value;

TEST(ContextValue, DefaultIsUnsignedZero) {
    const Value value;
    EXPECT_EQ(static_cast<int>(value.tag()), 0);
    EXPECT_EQ(value.asUInt(), 0u);
}

TEST(ContextValue, EachKindKeepsItsTag) {
    struct Case {
        Value value;
        int tag;
    };
    // The bare literal must land on tag 4: a pointer converts to bool by a built-in conversion, so
    // it could otherwise end up as tag 3.
    const Case cases[] = {
        {Value(std::uint32_t{7}), 0},
        {Value(std::int32_t{-7}), 1},
        {Value(1.5f), 2},
        {Value(true), 3},
        {Value("text"), 4},
        {Value(String("text")), 4},
        {Value(Bytes{1, 2}), 5},
        {Value(Array{Value(1)}), 6},
        {Value(Dictionary{{"k", Value(1)}}), 7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<int>(c.value.tag()), c.tag);
    }
    EXPECT_EQ(Value("text").asString(), "text");
    EXPECT_EQ(Value(std::int32_t{-7}).asInt(), -7);
}

TEST(ContextValue, WrongKindThrowsBadGet) {
    const Value value(std::int32_t{5});
    // The stored 5 would fit an unsigned integer, but the stored kind decides, not the number.
    EXPECT_THROW(value.asUInt(), boost::bad_get);
    EXPECT_THROW(value.asDictionary(), boost::bad_get);
}

TEST(ContextValue, EqualityNeedsSameKind) {
    EXPECT_NE(Value(std::uint32_t{5}), Value(std::int32_t{5}));
    EXPECT_NE(Value(1.0f), Value(true));
    EXPECT_EQ(Value(String()), Value(String(""))); // null and empty text are equal Strings
    EXPECT_EQ(Value(Array{Value(1), Value("a")}), Value(Array{Value(1), Value("a")}));
    EXPECT_NE(Value(Array{Value(1)}), Value(Array{Value(1), Value(1)}));
}

TEST(ContextDictionary, CopyIsDeep) {
    Dictionary source;
    source["list"] = Value(Array{Value(1), Value(2)});
    source["inner"] = Value(Dictionary{{"x", Value(1)}});
    Dictionary copy = source;

    copy["list"].asArray().push_back(Value(3));
    copy["list"].asArray()[0] = Value("changed");
    copy["inner"].asDictionary()["x"] = Value(2);
    copy["inner"].asDictionary()["y"] = Value(3);

    EXPECT_EQ(source["list"], Value(Array{Value(1), Value(2)}));
    EXPECT_EQ(source["inner"], Value(Dictionary{{"x", Value(1)}}));
    EXPECT_NE(source, copy);
}

TEST(ContextDictionary, MovedFromValueCanBeReassigned) {
    Value value(Dictionary{{"a", Value(1)}});
    Value moved = std::move(value);
    // Assigning to a moved-from value must work whatever the move left in it.
    value = Value(2);
    EXPECT_EQ(value, Value(2));
    EXPECT_EQ(moved.asDictionary().at("a"), Value(1));
}

TEST(ContextDictionary, KeysSortByBytes) {
    Dictionary dictionary;
    // The accented key starts with byte 0xC3, which a signed char comparison would put before the
    // digits; "10" precedes "9" because '1' is below '9'.
    for (const char* key : {"beta", "Zulu", "alpha", "Alpha", "_", "\xC3\xA9t\xC3\xA9", "10", "9"}) {
        dictionary[key] = Value(1);
    }
    std::vector<std::string> keys;
    for (const auto& entry : dictionary) {
        keys.push_back(entry.first.toStdString());
    }
    // Digits, then upper case, "_", lower case, then non-ASCII bytes.
    const std::vector<std::string> expected = {"10", "9",     "Alpha", "Zulu",
                                               "_",  "alpha", "beta",  "\xC3\xA9t\xC3\xA9"};
    EXPECT_EQ(keys, expected);
}

} // namespace
