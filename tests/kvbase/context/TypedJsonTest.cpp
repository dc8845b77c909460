/*
 * Drives the conversion between typed values and JSON text in both directions, where an entry is
 * an object holding a Type name and a Value. Values are written to text, turned into bytes and
 * read back, and the result is compared by content and, where it matters, by tag. A hand-written
 * grammar checker judges written text separately, so a slip shared by writer and reader cannot
 * hide behind a successful round trip. Handmade texts then cover what the reader converts
 * leniently and what it must refuse, and the last tests cover buffer endings and the readers that
 * take already parsed JSON.
 */
#include "kvbase/context/TypedJson.h"

#include "support/SmallStackThread.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using Context::Array;
using Context::Bytes;
using Context::Dictionary;
using Context::Value;

// Copies the text and by default adds one zero byte, the form readText always hands to the reader.
// An empty text therefore still gives a buffer of one byte, which is not the same case as a buffer
// with no bytes.
std::vector<std::uint8_t> bytesOfText(const std::string& text, bool terminated = true) {
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    if (terminated) {
        bytes.push_back(0);
    }
    return bytes;
}

checked_value<Dictionary> readText(const std::string& text) {
    return Context::dictionaryFromJsonBytes(bytesOfText(text));
}

// A strict RFC 8259 checker, independent of JsonCpp: no comments, no special
// words, no trailing commas, no raw control characters in strings, one value
// and nothing after it.
class StrictJson {
public:
    // Success needs both a complete value and the position at the very end. For "{} x" the value
    // ends at 2, the blank moves the position to 3, and 3 is not the size 4, so the text is
    // refused.
    static bool accepts(const std::string& text) {
        StrictJson parser(text);
        parser.skipBlanks();
        if (!parser.value()) {
            return false;
        }
        parser.skipBlanks();
        return parser.m_pos == text.size();
    }

private:
    // Keeps a reference and not a copy, so the text must outlive the parser; accepts() creates and
    // uses it within one call.
    explicit StrictJson(const std::string& text)
        : m_text(text) {}

    // Chooses the rule from the first character alone. On success the position is just past the
    // value, which the callers rely on to look for a comma or a closing bracket; on failure the
    // position means nothing, since every caller gives up at once.
    bool value() {
        if (m_pos >= m_text.size()) {
            return false;
        }
        switch (m_text[m_pos]) {
        case '{':
            return object();
        case '[':
            return array();
        case '"':
            return string();
        case 't':
            return word("true");
        case 'f':
            return word("false");
        case 'n':
            return word("null");
        default:
            // Whatever starts no other kind of value ends here, and number() refuses it unless it
            // begins with a digit or a minus sign. Words such as NaN fail this way.
            return number();
        }
    }
    // Entered with the position on the opening brace. The empty object is settled before the loop,
    // because inside the loop a name is required each time round: after the comma in {"a":1,} the
    // next character is a brace, not a quote, so the text is refused.
    bool object() {
        ++m_pos;
        skipBlanks();
        if (peek('}')) {
            ++m_pos;
            return true;
        }
        for (;;) {
            skipBlanks();
            // The quote has to be checked first, because string() steps over its first character
            // without looking at it.
            if (!peek('"') || !string()) {
                return false;
            }
            skipBlanks();
            if (!peek(':')) {
                return false;
            }
            ++m_pos;
            skipBlanks();
            if (!value()) {
                return false;
            }
            skipBlanks();
            if (peek('}')) {
                ++m_pos;
                return true;
            }
            if (!peek(',')) {
                return false;
            }
            ++m_pos;
        }
    }
    // Works as object() does, without names: [] is accepted ahead of the loop, and a comma must be
    // followed by another value, so [1,] fails when value() meets the closing bracket.
    bool array() {
        ++m_pos;
        skipBlanks();
        if (peek(']')) {
            ++m_pos;
            return true;
        }
        for (;;) {
            skipBlanks();
            if (!value()) {
                return false;
            }
            skipBlanks();
            if (peek(']')) {
                ++m_pos;
                return true;
            }
            if (!peek(',')) {
                return false;
            }
            ++m_pos;
        }
    }
    bool string() {
        ++m_pos;
        while (m_pos < m_text.size()) {
            // The unsigned type matters for UTF-8 text: where char is signed, the byte 0xC3 would
            // be -61 and would be refused below as a control character.
            const auto c = static_cast<unsigned char>(m_text[m_pos]);
            if (c == '"') {
                ++m_pos;
                return true;
            }
            if (c < 0x20) {
                return false;
            }
            if (c == '\\') {
                if (m_pos + 1 >= m_text.size()) {
                    return false;
                }
                const char e = m_text[m_pos + 1];
                if (e == 'u') {
                    // An escape with four hex digits takes six characters in all, so the last one
                    // read is at m_pos + 5. Checking the length first keeps the loop inside the
                    // text when it is cut off in the middle of an escape.
                    if (m_pos + 6 > m_text.size()) {
                        return false;
                    }
                    for (int i = 2; i < 6; ++i) {
                        if (!std::isxdigit(static_cast<unsigned char>(m_text[m_pos + i]))) {
                            return false;
                        }
                    }
                    m_pos += 6;
                    continue;
                }
                if (std::string("\"\\/bfnrt").find(e) == std::string::npos) {
                    return false;
                }
                m_pos += 2;
                continue;
            }
            ++m_pos;
        }
        // The text ran out before a closing quote.
        return false;
    }
    // Reads the longest number the grammar allows and leaves the rest to the caller. A leading 0
    // stands alone: in 012 only the 0 is taken, and the caller then meets a 1 where a comma, a
    // closing bracket or the end belongs. A point or an exponent needs at least one digit after
    // it, so 1. and 1e+ fail. Size is not judged, so 1e+9999 passes.
    bool number() {
        auto digits = [&] {
            const std::size_t start = m_pos;
            while (m_pos < m_text.size() && std::isdigit(static_cast<unsigned char>(m_text[m_pos]))) {
                ++m_pos;
            }
            return m_pos > start;
        };
        if (peek('-')) {
            ++m_pos;
        }
        if (peek('0')) {
            ++m_pos;
        } else if (!digits()) {
            return false;
        }
        if (peek('.')) {
            ++m_pos;
            if (!digits()) {
                return false;
            }
        }
        if (peek('e') || peek('E')) {
            ++m_pos;
            if (peek('+') || peek('-')) {
                ++m_pos;
            }
            if (!digits()) {
                return false;
            }
        }
        return true;
    }
    bool word(const char* w) {
        const std::string expected(w);
        // A text that ends early, such as "tru", compares unequal instead of being read past its
        // end. Letters after the word are left for the caller to refuse.
        if (m_text.compare(m_pos, expected.size(), expected) != 0) {
            return false;
        }
        m_pos += expected.size();
        return true;
    }
    // False at the end of the text, so the callers need no bounds check of their own.
    bool peek(char c) const { return m_pos < m_text.size() && m_text[m_pos] == c; }
    void skipBlanks() {
        while (m_pos < m_text.size() && std::string(" \t\r\n").find(m_text[m_pos]) != std::string::npos) {
            ++m_pos;
        }
    }

    const std::string& m_text;
    std::size_t m_pos = 0;
};

// Builds one dictionary that holds every kind of value with its awkward cases: numeric limits,
// empty containers, nested containers, and text that needs escaping in a key as well as in a
// value. A kind added to Value belongs here too, so that the round trip covers it.
Dictionary everyKind() {
    Dictionary inner;
    inner["depth"] =
        Value(Array{Value(Array{}), Value(Dictionary{}), Value(Dictionary{{"z", Value(false)}})});
    Dictionary d;
    d["UInt max"] = Value(std::numeric_limits<std::uint32_t>::max());
    // The same number is stored as UInt and as Int, so a reader that took the type from the number
    // and not from the Type member would be caught.
    d["UInt"] = Value(std::uint32_t{5});
    d["Int"] = Value(std::int32_t{5});
    d["Int min"] = Value(std::numeric_limits<std::int32_t>::min());
    d["Float"] = Value(0.1f);
    d["Float tiny"] = Value(std::numeric_limits<float>::denorm_min());
    d["Float max"] = Value(-std::numeric_limits<float>::max());
    // JSON has no word for infinity, yet the text must still pass the strict checker and read back
    // as infinity.
    d["Float negative infinity"] = Value(-std::numeric_limits<float>::infinity());
    d["Float infinity"] = Value(std::numeric_limits<float>::infinity());
    d["Bool"] = Value(true);
    // Mixes characters that must be escaped, a bare control byte, and UTF-8 sequences of two and
    // four bytes.
    d["String"] = Value("quote \" backslash \\ tab \t line\nbreak \x01 \xC3\xA9 \xF0\x9F\x8E\xB5");
    d["String empty"] = Value("");
    d["Bytes"] = Value(Bytes{0, 1, 2, 0xFE, 0xFF});
    d["Bytes empty"] = Value(Bytes{});
    d["Array"] = Value(Array{Value(std::uint32_t{1}), Value(std::int32_t{-1}), Value("x"), Value(Bytes{9})});
    d["Array empty"] = Value(Array{});
    d["Dictionary"] = Value(inner);
    d["\xC3\xA9 key with \"quote\""] = Value(1);
    return d;
}

TEST(TypedJson, EveryKindRoundTripsAsPlainJson) {
    const Dictionary original = everyKind();
    const std::string text = Context::dictionaryToJsonText(original);
    EXPECT_TRUE(StrictJson::accepts(text)) << text;

    const checked_value<Dictionary> read = readText(text);
    ASSERT_TRUE(read.valid) << text;
    EXPECT_EQ(read.value, original);
    // Both entries hold 5, so only the tag can show that signed and unsigned were kept apart.
    EXPECT_EQ(read.value.at("UInt").tag(), Value::Tag::UInt);
    EXPECT_EQ(read.value.at("Int").tag(), Value::Tag::Int);
    EXPECT_EQ(read.value.at("Float").asFloat(), 0.1f);
    EXPECT_TRUE(read.value.at("Bytes empty").asBytes().empty());
}

TEST(TypedJson, DeepNestingRoundTrips) {
    Value value(std::uint32_t{1});
    // Wraps the number 100 times, in a dictionary on even levels and in an array on odd ones, so
    // both container readers take part in the recursion.
    for (int level = 0; level < 100; ++level) {
        value = (level % 2) ? Value(Array{value}) : Value(Dictionary{{"n", value}});
    }
    const Dictionary original = {{"root", value}};
    const checked_value<Dictionary> read = readText(Context::dictionaryToJsonText(original));
    ASSERT_TRUE(read.valid);
    EXPECT_EQ(read.value, original);
}

// Typed values nest up to 127 deep, the innermost counted (its content is
// the text's 255th level): such a value reads, on a host's thread of 64 KiB
// too; one deeper is refused as unreadable text. What was read is compared
// here, where the comparison's own recursion has room.
TEST(TypedJson, ValuesNestedUpToTheLimitReadOnASmallStack) {
    // The loop runs depth - 1 times because the innermost number counts as a level: nested(1) is
    // the bare number under "root". Each typed value adds two levels of text, its own object and
    // its content, and the outer dictionary adds one, so depth 127 reaches 2 * 127 + 1 = 255 and
    // depth 128 would reach 257.
    const auto nested = [](int depth) {
        Value value(std::uint32_t{1});
        for (int level = 1; level < depth; ++level) {
            value = (level % 2) ? Value(Array{value}) : Value(Dictionary{{"n", value}});
        }
        return Dictionary{{"root", value}};
    };
    const Dictionary deepest = nested(127);
    // Both texts are written here, on the normal stack, so that only the reader is put to the test
    // on the small one.
    const std::vector<std::uint8_t> deepestText = bytesOfText(Context::dictionaryToJsonText(deepest));
    const std::vector<std::uint8_t> deeperText = bytesOfText(Context::dictionaryToJsonText(nested(128)));
    checked_value<Dictionary> deepestRead;
    // Starts as true so that the final check can pass only if the reader really ran and refused
    // the text.
    bool deeperRead = true;
    TestSupport::runOnSmallStack([&] {
        deepestRead = Context::dictionaryFromJsonBytes(deepestText);
        deeperRead = Context::dictionaryFromJsonBytes(deeperText).valid;
    });
    ASSERT_TRUE(deepestRead.valid);
    EXPECT_EQ(deepestRead.value, deepest);
    EXPECT_FALSE(deeperRead);
}

TEST(TypedJson, WritesStyledTextInKeyOrder) {
    const Dictionary d = {{"b", Value(std::uint32_t{5})},
                          {"B", Value(std::int32_t{-5})},
                          {"a", Value(Bytes{})},
                          {"c", Value(Array{})},
                          {"d", Value(0.1f)}};
    // Fixes the exact layout: three blanks per level, a blank on both sides of the colon, and a
    // line break at the end. Keys go by byte value, so "B" (0x42) comes before "a" (0x61). The
    // float is written as the double it widens to, which is why 0.1f shows as 0.10000000149011612.
    const std::string expected = "{\n"
                                 "   \"B\" : {\n"
                                 "      \"Type\" : \"Int\",\n"
                                 "      \"Value\" : -5\n"
                                 "   },\n"
                                 "   \"a\" : {\n"
                                 "      \"Type\" : \"Base64\",\n"
                                 "      \"Value\" : \"\"\n"
                                 "   },\n"
                                 "   \"b\" : {\n"
                                 "      \"Type\" : \"UInt\",\n"
                                 "      \"Value\" : 5\n"
                                 "   },\n"
                                 "   \"c\" : {\n"
                                 "      \"Type\" : \"Array\",\n"
                                 "      \"Value\" : []\n"
                                 "   },\n"
                                 "   \"d\" : {\n"
                                 "      \"Type\" : \"Float\",\n"
                                 "      \"Value\" : 0.10000000149011612\n"
                                 "   }\n"
                                 "}\n";
    EXPECT_EQ(Context::dictionaryToJsonText(d), expected);
}

TEST(TypedJson, ValueToJsonCarriesTypeAndValue) {
    const Json::Value json = Context::valueToJson(Value(Bytes{'a', 'b', 'c'}));
    EXPECT_EQ(json["Type"].asString(), "Base64");
    // The bytes 0x61 0x62 0x63 split into the six-bit groups 24, 22, 9 and 35, which Base64 writes
    // as Y, W, J and j.
    EXPECT_EQ(json["Value"].asString(), "YWJj");
    EXPECT_EQ(json.size(), 2u);
}

TEST(TypedJson, NullStringReadsBackEmpty) {
    const checked_value<Dictionary> read = readText(Context::dictionaryToJsonText({{"s", Value(String())}}));
    ASSERT_TRUE(read.valid);
    // A null String and an empty one are different in memory, but the text does not keep the
    // difference: what comes back is empty and not null.
    EXPECT_FALSE(read.value.at("s").asString().isNull());
    EXPECT_TRUE(read.value.at("s").asString().isEmpty());
}

TEST(TypedJson, NotANumberFloatReadsBackAsZero) {
    // The writer gives NaN as null, which the float conversion reads as 0.
    const std::string text =
        Context::dictionaryToJsonText({{"f", Value(std::numeric_limits<float>::quiet_NaN())}});
    // The strict checker has no rule for a bare NaN, so this fails if the writer ever lets that
    // word through.
    EXPECT_TRUE(StrictJson::accepts(text));
    const checked_value<Dictionary> read = readText(text);
    ASSERT_TRUE(read.valid);
    EXPECT_EQ(read.value.at("f"), Value(0.0f));
}

// The same characters appear once as text and once as a number. Only the number may become
// infinity; a reader that replaced the token throughout the raw text would spoil the string.
TEST(TypedJson, InfinityTokenInsideStringIsLeftAlone) {
    const checked_value<Dictionary> read = readText(
        R"({"s": {"Type": "String", "Value": "1e+9999"}, "f": {"Type": "Float", "Value": -1e+9999}})");
    ASSERT_TRUE(read.valid);
    EXPECT_EQ(read.value.at("s"), Value("1e+9999"));
    EXPECT_EQ(read.value.at("f"), Value(-std::numeric_limits<float>::infinity()));
}

TEST(TypedJson, LibraryConversionsStillAccepted) {
    // What the JSON library converts, the reader keeps accepting, so states
    // that loaded before still load the same.
    const checked_value<Dictionary> read = readText(R"({
        "real as uint": {"Type": "UInt", "Value": 7.0},
        "null as int": {"Type": "Int", "Value": null},
        "bool as uint": {"Type": "UInt", "Value": true},
        "int as float": {"Type": "Float", "Value": 3},
        "number as string": {"Type": "String", "Value": 12},
        "broken base64": {"Type": "Base64", "Value": "YW\nJj"},
        "extra member": {"Type": "Bool", "Value": true, "Note": "ignored"}
    })");
    ASSERT_TRUE(read.valid);
    EXPECT_EQ(read.value.at("real as uint"), Value(std::uint32_t{7}));
    EXPECT_EQ(read.value.at("null as int"), Value(std::int32_t{0}));
    EXPECT_EQ(read.value.at("bool as uint"), Value(std::uint32_t{1}));
    EXPECT_EQ(read.value.at("int as float"), Value(3.0f));
    EXPECT_EQ(read.value.at("number as string"), Value("12"));
    // In the raw literal the \n is a JSON escape, so the Base64 text holds a real line break in
    // its middle. Decoding passes over it and still gives all three bytes.
    EXPECT_EQ(read.value.at("broken base64"), Value(Bytes{'a', 'b', 'c'}));
    EXPECT_EQ(read.value.at("extra member"), Value(true));
}

TEST(TypedJson, CommentsAreAllowed) {
    const checked_value<Dictionary> read =
        readText("// saved \"state\" 1e+9999\n{ /* a */ \"a\": {\"Type\": \"Int\", \"Value\": -1e+9999} }");
    // The comment parses; the float infinity under "Int" is out of its range.
    EXPECT_FALSE(read.valid);
    // Again has a comment before the object and one inside it, now with a value that fits, which
    // shows that the comments are not what made the first text invalid.
    const checked_value<Dictionary> ok =
        readText("// note\n{ /* a */ \"a\": {\"Type\": \"Int\", \"Value\": 1} }");
    ASSERT_TRUE(ok.valid);
    EXPECT_EQ(ok.value.at("a"), Value(1));
}

// One refused text. The name becomes the last part of the test's name, so it must be unique and
// made of letters, digits or underscores, as GoogleTest requires.
struct BadText {
    const char* name;
    std::string text;
};

class TypedJsonBadText : public testing::TestWithParam<BadText> {};

// A damaged or foreign state must come back invalid and empty, never throw
// and never as a partial dictionary.
TEST_P(TypedJsonBadText, IsInvalidAndEmpty) {
    // Declared outside the macro so that the result can still be examined after the assignment
    // made inside it.
    checked_value<Dictionary> read;
    EXPECT_NO_THROW(read = readText(GetParam().text));
    EXPECT_FALSE(read.valid);
    EXPECT_TRUE(read.value.empty());
}

// A valid member without the outer braces, placed ahead of a bad one. "good" also sorts before
// "x", so a reader that handed back what it had gathered before the failure would return this
// entry and fail the emptiness check.
const std::string kGood = R"("good": {"Type": "UInt", "Value": 1})";

// The range cases sit just past or well past a limit: 4294967296 is one more than the largest
// UInt, while 4294967295 fits UInt but not Int. Truncated keeps 20 characters of the good member
// and so stops inside the type name, after "UI. OnlyTerminator sends a single zero byte, which is
// refused although a buffer with no bytes is accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, TypedJsonBadText,
    testing::Values(BadText{"TypeInOtherCase", "{" + kGood + R"(, "x": {"Type": "uint", "Value": 1}})"},
                    BadText{"UnknownType", "{" + kGood + R"(, "x": {"Type": "Double", "Value": 1}})"},
                    BadText{"TypeWithTrailingBlank", R"({"x": {"Type": "Int ", "Value": 1}})"},
                    BadText{"NumericType", R"({"x": {"Type": 1, "Value": 1}})"},
                    BadText{"ObjectType", R"({"x": {"Type": {}, "Value": 1}})"},
                    BadText{"TopLevelArray", R"([{"Type": "UInt", "Value": 1}])"},
                    BadText{"TopLevelNull", "null"},
                    BadText{"BareNumberMember", "{" + kGood + R"(, "x": 5})"},
                    BadText{"MissingValue", R"({"x": {"Type": "UInt"}})"},
                    BadText{"MissingType", R"({"x": {"Value": 1}})"},
                    BadText{"StringUnderUInt", "{" + kGood + R"(, "x": {"Type": "UInt", "Value": "12"}})"},
                    BadText{"NegativeUnderUInt", R"({"x": {"Type": "UInt", "Value": -1}})"},
                    BadText{"TooLargeForInt", R"({"x": {"Type": "Int", "Value": 4294967295}})"},
                    BadText{"TooLargeForUInt", R"({"x": {"Type": "UInt", "Value": 4294967296}})"},
                    BadText{"ArrayUnderBool", R"({"x": {"Type": "Bool", "Value": []}})"},
                    BadText{"ObjectUnderString", R"({"x": {"Type": "String", "Value": {}}})"},
                    BadText{"ArrayUnderBase64", R"({"x": {"Type": "Base64", "Value": [1]}})"},
                    BadText{"StringUnderFloat", R"({"x": {"Type": "Float", "Value": "0.5"}})"},
                    BadText{"ObjectUnderArray", R"({"x": {"Type": "Array", "Value": {}}})"},
                    BadText{"ArrayUnderDictionary", R"({"x": {"Type": "Dictionary", "Value": []}})"},
                    BadText{"ArrayElementNotObject", R"({"x": {"Type": "Array", "Value": [1]}})"},
                    BadText{"ArrayElementWithoutType",
                            R"({"x": {"Type": "Array", "Value": [{"Value": 1}]}})"},
                    BadText{"BadEntryDeepInside",
                            R"({"x": {"Type": "Dictionary", "Value": {"y": {"Type": "Array", "Value": [)"
                            R"({"Type": "UInt", "Value": 1}, {"Type": "UInt", "Value": "no"}]}}}})"},
                    BadText{"Truncated", "{" + kGood.substr(0, 20)}, BadText{"NotJson", "state"},
                    BadText{"TrailingComma", "{" + kGood + ",,}"}, BadText{"OnlyTerminator", ""},
                    BadText{"NestedTooDeep", std::string(5000, '[') + std::string(5000, ']')},
                    BadText{"ObjectsTooDeep",
                            [] {
                                // Well formed, but deeper than the reader's nesting limit.
                                std::string text;
                                // Each pass opens two objects, a dictionary and the typed value
                                // inside it, so 1500 passes with the innermost {} make 3001
                                // levels.
                                for (int i = 0; i < 1500; ++i) {
                                    text += R"({"a": {"Type": "Dictionary", "Value": )";
                                }
                                text += "{}";
                                for (int i = 0; i < 1500; ++i) {
                                    // Closes the typed value and then the dictionary around it,
                                    // matching the two objects opened per pass.
                                    text += "}}";
                                }
                                return text;
                            }()}),
    [](const testing::TestParamInfo<BadText>& info) { return std::string(info.param.name); });

// No bytes at all counts as a valid state with nothing in it, unlike a lone terminator.
TEST(TypedJsonBytes, EmptyBufferIsAnEmptyDictionary) {
    const checked_value<Dictionary> read = Context::dictionaryFromJsonBytes({});
    EXPECT_TRUE(read.valid);
    EXPECT_TRUE(read.value.empty());
}

TEST(TypedJsonBytes, TextWithoutTerminatorKeepsItsLastByte) {
    const std::string text = Context::dictionaryToJsonText({{"a", Value(1)}});
    ASSERT_EQ(text.back(), '\n');
    // The styled text ends in a line break, whose loss would go unnoticed. This one ends in a
    // brace, so a reader that dropped the last byte without checking that it is zero would fail on
    // it.
    const std::string compact = "{\"a\":{\"Type\":\"Int\",\"Value\":1}}";
    for (const std::string& t : {text, compact}) {
        const checked_value<Dictionary> unterminated = Context::dictionaryFromJsonBytes(bytesOfText(t, false));
        const checked_value<Dictionary> terminated = Context::dictionaryFromJsonBytes(bytesOfText(t, true));
        ASSERT_TRUE(unterminated.valid) << t;
        ASSERT_TRUE(terminated.valid) << t;
        EXPECT_EQ(unterminated.value, terminated.value);
        EXPECT_EQ(unterminated.value.at("a"), Value(1));
    }
}

TEST(TypedJsonReaders, WorkOnParsedValues) {
    Json::Value array(Json::arrayValue);
    array.append(Context::valueToJson(Value("a")));
    array.append(Context::valueToJson(Value(2.5f)));
    const checked_value<Array> read = Context::arrayFromJson(array);
    ASSERT_TRUE(read.valid);
    // The extra parentheses keep the commas of the braced list from being taken as separators of
    // macro arguments.
    EXPECT_EQ(read.value, (Array{Value("a"), Value(2.5f)}));

    EXPECT_FALSE(Context::arrayFromJson(Json::Value(Json::objectValue)).valid);
    // A null is not taken for an empty dictionary, although a null under "Int" reads as 0.
    EXPECT_FALSE(Context::dictionaryFromJson(Json::Value()).valid);
    EXPECT_FALSE(Context::valueFromJson("Float", Json::Value("x")).valid);
    EXPECT_FALSE(Context::valueFromJson("", Json::Value(1)).valid);
    // The parsed number is a signed 3; the type name passed alongside decides that the result is a
    // UInt.
    const checked_value<Value> uint = Context::valueFromJson("UInt", Json::Value(3));
    ASSERT_TRUE(uint.valid);
    EXPECT_EQ(uint.value, Value(std::uint32_t{3}));
}

} // namespace
