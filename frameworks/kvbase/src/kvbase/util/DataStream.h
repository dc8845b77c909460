#pragma once

#include "kvbase/util/String.h"
#include "kvbase/util/noncopyable.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace Util {

// Typed binary reading and writing at a current position, with a byte order
// chosen per stream and length-prefixed strings. Util::FileStream and
// Util::ByteStream implement it over a file and over memory. Every failure is
// thrown as Util::Exception::DataStreamIO; nothing returns an error code.
//
// The wire forms are fixed whatever the compiler's type sizes: the "long"
// kinds are 4 bytes, so they are the named operations extractULong,
// extractLong, insertULong and insertLong on 32-bit values. There is no
// overload on long, unsigned long or pointers, so passing a std::size_t, a
// std::uint64_t (unsigned long here) or a text literal does not compile
// instead of silently writing 8 bytes or a bool.
//
// A stream is used by one thread at a time and takes no lock.
class DataStream : public noncopyable {
public:
    // Any other value a caller stores behaves as BigEndian: only 0 and 1
    // leave a value's bytes as the processor holds them.
    enum ByteOrder : std::int32_t { Native = 0, LittleEndian = 1, BigEndian = 2 };

    // Strings longer than this are taken for damage when read; the check
    // comes before the text's buffer is allocated.
    static constexpr unsigned int kMaxStringLength = 200000;

    virtual ~DataStream();

    ByteOrder byteOrder() const { return m_byteOrder; }
    void setByteOrder(ByteOrder order) { m_byteOrder = order; }
    bool stringLengthPrefix() const { return m_stringLengthPrefix; }
    void setStringLengthPrefix(bool prefixed) { m_stringLengthPrefix = prefixed; }

    // Fills every byte of the vector as it is sized; an empty one reads nothing.
    virtual DataStream& extract(std::vector<std::uint8_t>& bytes) = 0;
    // Always reads a 4-byte length first, whatever the string-length flag;
    // a length of 0 gives the null String, and the text ends at its first NUL.
    // The destination is kept when the length or the text cannot be read.
    virtual DataStream& extract(String& text);

    // Stores into the destination only on success.
    DataStream& extract(double& value) { return extractValue(value); }
    DataStream& extract(float& value) { return extractValue(value); }
    DataStream& extractULong(std::uint32_t& value) { return extractValue(value); }
    DataStream& extractLong(std::int32_t& value) { return extractValue(value); }
    DataStream& extract(unsigned long long& value) { return extractValue(value); }
    DataStream& extract(long long& value) { return extractValue(value); }
    DataStream& extract(unsigned int& value) { return extractValue(value); }
    DataStream& extract(int& value) { return extractValue(value); }
    DataStream& extract(unsigned short& value) { return extractValue(value); }
    DataStream& extract(short& value) { return extractValue(value); }
    DataStream& extract(unsigned char& value) { return extractValue(value); }
    DataStream& extract(signed char& value) { return extractValue(value); }
    DataStream& extract(char& value) { return extractValue(value); }
    // One byte through the signed char extraction; any non-zero byte is true.
    DataStream& extract(bool& value);

    // Each calls the extraction of its kind with a zero temporary.
    double extractDouble();
    float extractFloat();
    std::uint32_t extractULong();
    std::int32_t extractLong();
    unsigned long long extractULongLong();
    long long extractLongLong();
    unsigned int extractUInt();
    int extractInt();
    unsigned short extractUShort();
    short extractShort();
    unsigned char extractUChar();
    signed char extractSChar();
    char extractChar();
    bool extractBool();

    // count raw bytes; a count of 0 does nothing.
    virtual void read(unsigned int count, void* destination) = 0;

    // The bytes alone: no length, no conversion.
    virtual DataStream& insert(const std::vector<std::uint8_t>& bytes) = 0;
    // The byte length as an unsigned int when the flag is set, then the text.
    DataStream& insert(const String& text);

    DataStream& insert(double value) { return insertValue(value); }
    DataStream& insert(float value) { return insertValue(value); }
    DataStream& insertULong(std::uint32_t value) { return insertValue(value); }
    DataStream& insertLong(std::int32_t value) { return insertValue(value); }
    DataStream& insert(unsigned long long value) { return insertValue(value); }
    DataStream& insert(long long value) { return insertValue(value); }
    DataStream& insert(unsigned int value) { return insertValue(value); }
    DataStream& insert(int value) { return insertValue(value); }
    DataStream& insert(unsigned short value) { return insertValue(value); }
    DataStream& insert(short value) { return insertValue(value); }
    DataStream& insert(unsigned char value) { return insertValue(value); }
    DataStream& insert(signed char value) { return insertValue(value); }
    DataStream& insert(char value) { return insertValue(value); }
    // The signed char 1 or 0.
    DataStream& insert(bool value);

    // A pointer would otherwise be inserted as a bool.
    template <typename T>
    DataStream& insert(T*) = delete;

    // count raw bytes; a count of 0 does nothing.
    virtual void write(unsigned int count, const void* source) = 0;

    virtual bool atEnd() const = 0;
    virtual std::uint64_t position() const = 0;
    virtual std::uint64_t size() const = 0;
    // size() minus position(), in unsigned arithmetic.
    virtual std::uint64_t remaining() const;
    virtual void seek(std::uint64_t position) = 0;
    // Seeks to position() + count, summed in 64 bits so that a file stream
    // can skip past 4 GiB; fails where seek fails.
    void skip(unsigned int count);

protected:
    // throwSource is the source position every exception of the stream
    // reports; it must outlive the stream (a literal).
    explicit DataStream(const char* throwSource);

    // The value a failed operation names in its message, made into text only
    // when a stream reports it: characters as themselves, signed and
    // unsigned chars and all integers in decimal, floating-point values with
    // no precision and no format letter, Strings as their text.
    class ShownValue {
    public:
        template <typename T>
        explicit ShownValue(const T& value)
            : m_value(&value)
            , m_text(&textOf<T>) {}

        String text() const { return m_text(m_value); }

    private:
        template <typename T>
        static String textOf(const void* value) {
            const T& shown = *static_cast<const T*>(value);
            if constexpr (std::is_same_v<T, String>)
                return shown;
            else if constexpr (std::is_same_v<T, unsigned char> || std::is_same_v<T, signed char>)
                return String("%1").arg(static_cast<int>(shown));
            else
                return String("%1").arg(shown);
        }

        const void* m_value;
        String (*m_text)(const void*);
    };

    // What each stream does its own way. All three take exactly count bytes
    // or throw; a typed value's bytes are in stream order. before is what
    // the destination held before the read.
    virtual void readValueBytes(std::uint8_t* bytes, unsigned int count, const ShownValue& before) = 0;
    virtual void writeValueBytes(const void* bytes, unsigned int count, const ShownValue& value) = 0;
    // The body of a length-prefixed string, count at least 1.
    virtual void readTextBytes(char* text, unsigned int count) = 0;

    // Throws the stream's DataStreamIO with the thread's errno.
    [[noreturn]] void fail(int line, String message) const;
    [[noreturn]] void fail(int line, int systemErrorCode, String message) const;

    static bool reversesBytes(ByteOrder order) { return order != Native && order != LittleEndian; }

    // The value's bytes in stream order. Floating-point values are moved as
    // their bit pattern, so NaN payloads survive.
    template <typename T>
    static void toStreamOrder(T value, ByteOrder order, std::uint8_t* bytes) {
        std::memcpy(bytes, &value, sizeof(T));
        if (reversesBytes(order))
            std::reverse(bytes, bytes + sizeof(T));
    }

    template <typename T>
    static T fromStreamOrder(std::uint8_t* bytes, ByteOrder order) {
        if (reversesBytes(order))
            std::reverse(bytes, bytes + sizeof(T));
        T value;
        std::memcpy(&value, bytes, sizeof(T));
        return value;
    }

private:
    template <typename T>
    DataStream& extractValue(T& value) {
        std::uint8_t bytes[sizeof(T)];
        readValueBytes(bytes, sizeof(T), ShownValue(value));
        value = fromStreamOrder<T>(bytes, m_byteOrder);
        return *this;
    }

    template <typename T>
    DataStream& insertValue(T value) {
        std::uint8_t bytes[sizeof(T)];
        toStreamOrder(value, m_byteOrder, bytes);
        writeValueBytes(bytes, sizeof(T), ShownValue(value));
        return *this;
    }

    const char* m_throwSource;
    ByteOrder m_byteOrder = Native;
    bool m_stringLengthPrefix = true;
};

} // namespace Util
