// Wire layouts that both data streams share: whatever a stream writes, the
// bytes are the same over a file and over memory, and each reads back what
// the other wrote.
#include "kvbase/util/ByteStream.h"
#include "kvbase/util/DataStreamIO.h"
#include "kvbase/util/FileStream.h"

#include "StreamTestFolder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Util::DataStream;

// Hides where the bytes of a stream live, so that one set of tests runs over files and over
// memory. The order of use is writer(), then finish() with that same stream; reader() stands alone
// and takes whatever bytes the test gives it.
class StreamKind {
public:
    virtual ~StreamKind() = default;
    // A fresh, empty stream to write into.
    virtual std::unique_ptr<DataStream> writer() = 0;
    // Ends the writing and gives the bytes written.
    virtual Bytes finish(std::unique_ptr<DataStream> stream) = 0;
    // A stream that reads the bytes from the start.
    virtual std::unique_ptr<DataStream> reader(const Bytes& bytes) = 0;
};

// Gives each stream a file of its own in a test folder that belongs to this object. finish() finds
// the file through m_last, so it must follow its writer() with no other writer() or reader() in
// between.
class FileKind : public StreamKind {
public:
    std::unique_ptr<DataStream> writer() override {
        return std::make_unique<Util::FileStream>(String(next()), Util::File::Write);
    }
    Bytes finish(std::unique_ptr<DataStream> stream) override {
        // The stream is destroyed before the file is read back, so the comparison sees the file as
        // the finished writer left it.
        stream.reset();
        return StreamTestFolder::bytesOf(m_last);
    }
    std::unique_ptr<DataStream> reader(const Bytes& bytes) override {
        StreamTestFolder::put(next(), bytes);
        return std::make_unique<Util::FileStream>(String(m_last), Util::File::Read);
    }

private:
    // Advances to an unused name and remembers it: the first call gives stream0.bin, the second
    // stream1.bin. The returned reference is to m_last itself and changes with the next call.
    const std::string& next() {
        return m_last = m_folder.path("stream" + std::to_string(m_count++) + ".bin");
    }

    StreamTestFolder m_folder;
    std::string m_last;
    int m_count = 0;
};

class MemoryKind : public StreamKind {
public:
    std::unique_ptr<DataStream> writer() override { return std::make_unique<Util::ByteStream>(); }
    Bytes finish(std::unique_ptr<DataStream> stream) override {
        // The cast holds because the stream comes from writer() of this class, which makes nothing
        // but ByteStreams. The result is copied out before the stream parameter is destroyed.
        return static_cast<Util::ByteStream&>(*stream).bytes();
    }
    std::unique_ptr<DataStream> reader(const Bytes& bytes) override {
        // The stream is given a copy, so the caller's bytes stay untouched and need not outlive
        // it.
        return std::make_unique<Util::ByteStream>(Bytes(bytes));
    }
};

using KindFactory = std::unique_ptr<StreamKind> (*)();

// Runs every TEST_P below once for each factory given at the instantiation, with a new StreamKind
// for each test.
class DataStreamLayout : public ::testing::TestWithParam<KindFactory> {
protected:
    // Sets the order before calling insert, yet insert may change it again halfway, as
    // OrdersMixWithinOneStream does. Returns the bytes once the stream is finished.
    Bytes written(DataStream::ByteOrder order, const std::function<void(DataStream&)>& insert) {
        std::unique_ptr<DataStream> stream = m_kind->writer();
        stream->setByteOrder(order);
        insert(*stream);
        return m_kind->finish(std::move(stream));
    }

    // Opens the bytes for reading from position 0. The order is set on the reader as well, since
    // the bytes themselves do not record it.
    std::unique_ptr<DataStream> reading(const Bytes& bytes,
                                        DataStream::ByteOrder order = DataStream::Native) {
        std::unique_ptr<DataStream> stream = m_kind->reader(bytes);
        stream->setByteOrder(order);
        return stream;
    }

    // GetParam() yields the factory pointer and the second pair of parentheses calls it.
    std::unique_ptr<StreamKind> m_kind = GetParam()();
};

// One value with its expected wire bytes. The typed work sits inside the two std::functions, so
// cases of different value types fit into one vector.
struct ValueCase {
    std::string name;
    int order;
    std::function<void(DataStream&)> insert;
    // Extracts by reference, seeks back, extracts by value; both must give
    // the inserted value bit for bit.
    std::function<void(DataStream&)> check;
    Bytes bytes;
};

template <typename T>
bool sameBits(const T& a, const T& b) {
    // Comparing memory instead of using == is what makes the NaN cases possible, as a NaN is
    // unequal even to itself.
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Builds a case for types that insert() and extract() tell apart by overload. The by-value
// extractors have a separate name for each type, so the caller passes the matching one as a member
// pointer.
template <typename T>
ValueCase valueCase(std::string name, T value, int order, Bytes bytes, T (DataStream::*byValue)()) {
    return {std::move(name), order, [value](DataStream& s) { s.insert(value); },
            [value, byValue](DataStream& s) {
                T got{};
                s.extract(got);
                EXPECT_TRUE(sameBits(got, value)) << "by reference";
                // Going back to the start lets the second form read the same bytes. It also leaves
                // the stream at its end, which the caller checks through remaining().
                s.seek(0);
                EXPECT_TRUE(sameBits((s.*byValue)(), value)) << "by value";
            },
            std::move(bytes)};
}

// The ULong methods are called by name because they take a 32-bit value: insert() chooses by type
// and could not tell it from an unsigned int of the same width.
ValueCase uLongCase(std::string name, std::uint32_t value, int order, Bytes bytes) {
    return {std::move(name), order, [value](DataStream& s) { s.insertULong(value); },
            [value](DataStream& s) {
                std::uint32_t got = 0;
                s.extractULong(got);
                EXPECT_EQ(got, value);
                s.seek(0);
                EXPECT_EQ(s.extractULong(), value);
            },
            std::move(bytes)};
}

// The signed counterpart of uLongCase, again calling the methods by name and expecting four bytes.
ValueCase longCase(std::string name, std::int32_t value, int order, Bytes bytes) {
    return {std::move(name), order, [value](DataStream& s) { s.insertLong(value); },
            [value](DataStream& s) {
                std::int32_t got = 0;
                s.extractLong(got);
                EXPECT_EQ(got, value);
                s.seek(0);
                EXPECT_EQ(s.extractLong(), value);
            },
            std::move(bytes)};
}

std::vector<ValueCase> valueCases() {
    // The payload 0x123 must come back too; in big-endian order it shows as the last two bytes,
    // 0x01 0x23.
    const double payloadNaN = std::bit_cast<double>(0x7FF8000000000123ull);
    // The exponent bits are all set and the top fraction bit is clear, which makes this NaN
    // signalling. If the stream passed it through floating-point operations, that bit could become
    // set and the bits would no longer match.
    const float signallingNaN = std::bit_cast<float>(0x7FA00001u);
    // In the order column 0 is native, 1 little-endian and 2 big-endian. The native rows expect
    // the low byte first, so the table assumes a little-endian host. For example, -2.5f has the
    // bits 0xC0200000 and is written in little-endian order as 00 00 20 C0.
    return {
        valueCase<short>("ShortNative", 0x1234, 0, {0x34, 0x12}, &DataStream::extractShort),
        valueCase<short>("ShortLittle", 0x1234, 1, {0x34, 0x12}, &DataStream::extractShort),
        valueCase<short>("ShortBig", 0x1234, 2, {0x12, 0x34}, &DataStream::extractShort),
        valueCase<short>("ShortOrderSevenIsBig", 0x1234, 7, {0x12, 0x34}, &DataStream::extractShort),
        valueCase<unsigned short>("UShortBig", 0xBEEF, 2, {0xBE, 0xEF}, &DataStream::extractUShort),
        valueCase<int>("IntLittle", -2, 1, {0xFE, 0xFF, 0xFF, 0xFF}, &DataStream::extractInt),
        valueCase<int>("IntBig", -2, 2, {0xFF, 0xFF, 0xFF, 0xFE}, &DataStream::extractInt),
        valueCase<unsigned int>("UIntNative", 0x01020304u, 0, {4, 3, 2, 1}, &DataStream::extractUInt),
        valueCase<unsigned int>("UIntBig", 0x01020304u, 2, {1, 2, 3, 4}, &DataStream::extractUInt),
        uLongCase("ULongIsFourBytesBig", 0x01020304u, 2, {1, 2, 3, 4}),
        uLongCase("ULongIsFourBytesLittle", 0xFFFFFFFFu, 1, {0xFF, 0xFF, 0xFF, 0xFF}),
        longCase("LongIsFourBytesBig", -2, 2, {0xFF, 0xFF, 0xFF, 0xFE}),
        longCase("LongIsFourBytesNative", -2147483647 - 1, 0, {0x00, 0x00, 0x00, 0x80}),
        valueCase<unsigned long long>("ULongLongBig", 0x0102030405060708ull, 2, {1, 2, 3, 4, 5, 6, 7, 8},
                                      &DataStream::extractULongLong),
        valueCase<unsigned long long>("ULongLongLittle", 0x0102030405060708ull, 1, {8, 7, 6, 5, 4, 3, 2, 1},
                                      &DataStream::extractULongLong),
        valueCase<long long>("LongLongBig", -2, 2, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE},
                             &DataStream::extractLongLong),
        valueCase<double>("DoubleBig", 1.0, 2, {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}, &DataStream::extractDouble),
        valueCase<double>("DoubleNative", 1.0, 0, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}, &DataStream::extractDouble),
        valueCase<double>("DoubleNaNPayloadBig", payloadNaN, 2, {0x7F, 0xF8, 0, 0, 0, 0, 0x01, 0x23},
                          &DataStream::extractDouble),
        valueCase<float>("FloatBig", 1.0f, 2, {0x3F, 0x80, 0, 0}, &DataStream::extractFloat),
        valueCase<float>("FloatLittle", -2.5f, 1, {0, 0, 0x20, 0xC0}, &DataStream::extractFloat),
        valueCase<float>("FloatSignallingNaNBig", signallingNaN, 2, {0x7F, 0xA0, 0x00, 0x01},
                         &DataStream::extractFloat),
        valueCase<unsigned char>("UCharIsNeverSwapped", 0xAB, 2, {0xAB}, &DataStream::extractUChar),
        valueCase<signed char>("SChar", -1, 2, {0xFF}, &DataStream::extractSChar),
        valueCase<char>("Char", 'A', 2, {0x41}, &DataStream::extractChar),
        valueCase<bool>("BoolTrue", true, 2, {0x01}, &DataStream::extractBool),
        valueCase<bool>("BoolFalse", false, 0, {0x00}, &DataStream::extractBool),
    };
}

TEST_P(DataStreamLayout, EachKindHasItsWireForm) {
    for (const ValueCase& c : valueCases()) {
        SCOPED_TRACE(c.name);
        const auto order = static_cast<DataStream::ByteOrder>(c.order);
        EXPECT_EQ(written(order, c.insert), c.bytes);
        // Reading starts from the expected bytes, not from those just written, so a writer and a
        // reader that are wrong in the same way cannot cancel out.
        std::unique_ptr<DataStream> in = reading(c.bytes, order);
        c.check(*in);
        // An extraction that took too few bytes would leave some over here.
        EXPECT_EQ(in->remaining(), 0u);
    }
}

TEST_P(DataStreamLayout, NewStreamsAreNativeWithLengthPrefix) {
    std::unique_ptr<DataStream> out = m_kind->writer();
    EXPECT_EQ(out->byteOrder(), DataStream::Native);
    EXPECT_TRUE(out->stringLengthPrefix());
    out->setByteOrder(static_cast<DataStream::ByteOrder>(7));
    EXPECT_EQ(out->byteOrder(), 7) << "any value is stored";
}

TEST_P(DataStreamLayout, AnyNonZeroByteIsTrue) {
    // The bytes 0x80 and 0x02 have their lowest bit clear, so a reader that looked at that bit
    // alone would fail. The first byte goes through the by-reference form, the others by value.
    std::unique_ptr<DataStream> in = reading({0x80, 0x00, 0x02});
    bool value = false;
    in->extract(value);
    EXPECT_TRUE(value);
    EXPECT_FALSE(in->extractBool());
    EXPECT_TRUE(in->extractBool());
}

TEST_P(DataStreamLayout, OrdersMixWithinOneStream) {
    const Bytes bytes = written(DataStream::BigEndian, [](DataStream& s) {
        s.insert(1u);
        // The new order applies from the next insert on; the four bytes already written keep
        // theirs.
        s.setByteOrder(DataStream::LittleEndian);
        s.insert(1u);
    });
    EXPECT_EQ(bytes, (Bytes{0, 0, 0, 1, 1, 0, 0, 0}));
}

TEST_P(DataStreamLayout, CallsChain) {
    const Bytes bytes = written(DataStream::Native, [](DataStream& s) {
        // Seven bytes result: 1 for the character, a length of 1 in four bytes, 'x', and 1 for
        // true.
        s.insert(static_cast<unsigned char>(1)).insert(String("x")).insert(true);
    });
    EXPECT_EQ(bytes, (Bytes{1, 1, 0, 0, 0, 'x', 1}));
}

// A text with its wire bytes and what reading them returns. readBack is separate from text because
// an empty text comes back as null.
struct StringCase {
    const char* name;
    String text;
    bool prefixed;
    int order;
    Bytes bytes;
    String readBack;
};

TEST_P(DataStreamLayout, StringsAreLengthAndBytes) {
    // Null and empty texts both write a length of zero, so the reader cannot tell them apart and
    // gives null for both. Without the prefix, an empty text writes nothing at all.
    const StringCase cases[] = {
        {"Null", String(), true, 0, {0, 0, 0, 0}, String()},
        {"EmptyReadsBackNull", String(""), true, 0, {0, 0, 0, 0}, String()},
        {"TextBig", String("abc"), true, 2, {0, 0, 0, 3, 'a', 'b', 'c'}, String("abc")},
        {"TextNative", String("abc"), true, 0, {3, 0, 0, 0, 'a', 'b', 'c'}, String("abc")},
        {"Utf8BytesAsTheyAre", String("\xC3\xBC"), true, 0, {2, 0, 0, 0, 0xC3, 0xBC}, String("\xC3\xBC")},
        {"NoPrefix", String("abc"), false, 0, {'a', 'b', 'c'}, String()},
        {"NoPrefixEmpty", String(""), false, 0, {}, String()},
    };
    for (const StringCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto order = static_cast<DataStream::ByteOrder>(c.order);
        const Bytes bytes = written(order, [&](DataStream& s) {
            s.setStringLengthPrefix(c.prefixed);
            s.insert(c.text);
        });
        EXPECT_EQ(bytes, c.bytes);
        // Bytes without a prefix cannot be read back as a string, since extract() would take the
        // text itself for a length.
        if (!c.prefixed)
            continue;
        // Starting from a text that is not empty shows that a length of zero overwrites the target
        // as well.
        String back("stale");
        reading(bytes, order)->extract(back);
        EXPECT_EQ(back, c.readBack);
        // Nullness is compared separately, so the check does not depend on whether ==
        // distinguishes null from empty.
        EXPECT_EQ(back.isNull(), c.readBack.isNull());
    }
}

TEST_P(DataStreamLayout, StringExtractionAlwaysReadsALength) {
    std::unique_ptr<DataStream> in = reading({3, 0, 0, 0, 'x', 'y', 'z'});
    // The setting governs writing only: the reader still takes the first four bytes as the length
    // 3.
    in->setStringLengthPrefix(false);
    String text;
    in->extract(text);
    EXPECT_EQ(text, "xyz");
}

TEST_P(DataStreamLayout, StringEndsAtItsFirstNulButConsumesAllItsBytes) {
    // The length 5 covers a, b, NUL, c and d. The text stops at the NUL, but the position moves to
    // 4 + 5 = 9, so the next value, 0x7E, is read from the right place.
    std::unique_ptr<DataStream> in = reading({5, 0, 0, 0, 'a', 'b', 0, 'c', 'd', 0x7E});
    String text;
    in->extract(text);
    EXPECT_EQ(text, "ab");
    EXPECT_EQ(in->position(), 9u);
    EXPECT_EQ(in->extractUChar(), 0x7E);

    // A length of 2 followed by a leading NUL gives an empty text that is not null, unlike a
    // length of zero, which gives null.
    std::unique_ptr<DataStream> leadingNul = reading({2, 0, 0, 0, 0, 'x'});
    leadingNul->extract(text);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_FALSE(text.isNull()) << "a text that was read is never null";
}

TEST_P(DataStreamLayout, StringLengthLimitIsInclusive) {
    // Exactly 200000 bytes must pass in both directions; the next block tries one more.
    const String longest(std::string(200000, 'x'));
    const Bytes bytes = written(DataStream::Native, [&](DataStream& s) { s.insert(longest); });
    String back;
    reading(bytes)->extract(back);
    EXPECT_EQ(back, longest);

    // The little-endian length is 0x00030D41, or 196608 + 3393 = 200001. Only two text bytes
    // follow, but the length is refused before they matter.
    std::unique_ptr<DataStream> in = reading({0x41, 0x0D, 0x03, 0x00, 'x', 'y'}); // 200001
    String untouched("before");
    try {
        in->extract(untouched);
        // FAIL() records the failure and returns from the test, so a missing exception cannot slip
        // past the catch.
        FAIL() << "no exception";
    } catch (const Util::Exception::DataStreamIO& e) {
        EXPECT_EQ(e.message(), "Improbable string length 200001");
    }
    EXPECT_EQ(in->position(), 4u) << "no text is read after an improbable length";
}

TEST_P(DataStreamLayout, ByteVectorsAreBareBytes) {
    // No length is written for a byte vector, whatever the prefix setting for strings.
    const Bytes bytes = written(DataStream::BigEndian, [](DataStream& s) { s.insert(Bytes{1, 2, 3}); });
    EXPECT_EQ(bytes, (Bytes{1, 2, 3}));
    // The reader must size the vector beforehand, because extract() fills as many bytes as it
    // already holds and the stream carries no count.
    Bytes back(3);
    reading(bytes, DataStream::BigEndian)->extract(back);
    EXPECT_EQ(back, (Bytes{1, 2, 3}));
}

TEST_P(DataStreamLayout, NothingAtTheEndIsNoFailure) {
    const Bytes bytes = written(DataStream::Native, [](DataStream& s) {
        s.insert(Bytes{});
        // A null address is allowed when the count is zero.
        s.write(0, nullptr);
    });
    EXPECT_TRUE(bytes.empty());

    std::unique_ptr<DataStream> in = reading({});
    Bytes none;
    // An empty vector asks for zero bytes, so even an empty stream can satisfy it without an
    // exception or a move of the position.
    in->extract(none);
    in->read(0, nullptr);
    EXPECT_EQ(in->position(), 0u);
}

TEST_P(DataStreamLayout, RawReadWriteAndSkip) {
    const Bytes bytes = written(DataStream::BigEndian, [](DataStream& s) { s.write(4, "\x01\x02\x03\x04"); });
    EXPECT_EQ(bytes, (Bytes{1, 2, 3, 4})) << "raw bytes ignore the byte order";

    std::unique_ptr<DataStream> in = reading({10, 11, 12, 13, 14, 15});
    // Skipping 3 of the 6 bytes leaves 3, and the next two read are 13 and 14.
    in->skip(3);
    EXPECT_EQ(in->position(), 3u);
    EXPECT_EQ(in->remaining(), 3u);
    std::uint8_t raw[2] = {};
    in->read(2, raw);
    EXPECT_EQ(raw[0], 13);
    EXPECT_EQ(raw[1], 14);
    // seek() counts from the start, not from the current position 5, so the next byte is 11.
    // size() stays 6 wherever the position is.
    in->seek(1);
    EXPECT_EQ(in->extractUChar(), 11);
    EXPECT_EQ(in->size(), 6u);
}

// A plain function, so that its address fits KindFactory; each call makes a new kind with its own
// folder.
std::unique_ptr<StreamKind> fileKind() {
    return std::make_unique<FileKind>();
}

std::unique_ptr<StreamKind> memoryKind() {
    return std::make_unique<MemoryKind>();
}

// The names follow the order of the Values list: index 0 is the file factory, anything else is
// called Memory. Adding or reordering factories means changing this lambda as well.
INSTANTIATE_TEST_SUITE_P(Streams, DataStreamLayout, ::testing::Values(&fileKind, &memoryKind),
                         [](const auto& info) { return info.index == 0 ? "File" : "Memory"; });

} // namespace
