#pragma once

#include "kvbase/util/String.h"
#include "kvbase/util/noncopyable.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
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

    virtual ByteOrder byteOrder() const = 0;
    virtual void setByteOrder(ByteOrder order) = 0;
    virtual bool stringLengthPrefix() const = 0;
    virtual void setStringLengthPrefix(bool prefixed) = 0;

    // Fills every byte of the vector as it is sized; an empty one reads nothing.
    virtual DataStream& extract(std::vector<std::uint8_t>& bytes) = 0;
    // Always reads a 4-byte length first, whatever the string-length flag;
    // a length of 0 gives the null String, and the text ends at its first NUL.
    virtual DataStream& extract(String& text) = 0;

    // Stores into the destination only on success.
    virtual DataStream& extract(double& value) = 0;
    virtual DataStream& extract(float& value) = 0;
    virtual DataStream& extractULong(std::uint32_t& value) = 0;
    virtual DataStream& extractLong(std::int32_t& value) = 0;
    virtual DataStream& extract(unsigned long long& value) = 0;
    virtual DataStream& extract(long long& value) = 0;
    virtual DataStream& extract(unsigned int& value) = 0;
    virtual DataStream& extract(int& value) = 0;
    virtual DataStream& extract(unsigned short& value) = 0;
    virtual DataStream& extract(short& value) = 0;
    virtual DataStream& extract(unsigned char& value) = 0;
    virtual DataStream& extract(signed char& value) = 0;
    virtual DataStream& extract(char& value) = 0;
    // One byte through the signed char extraction; any non-zero byte is true.
    virtual DataStream& extract(bool& value);

    // Each calls the extraction of its kind with a zero temporary.
    virtual double extractDouble();
    virtual float extractFloat();
    virtual std::uint32_t extractULong();
    virtual std::int32_t extractLong();
    virtual unsigned long long extractULongLong();
    virtual long long extractLongLong();
    virtual unsigned int extractUInt();
    virtual int extractInt();
    virtual unsigned short extractUShort();
    virtual short extractShort();
    virtual unsigned char extractUChar();
    virtual signed char extractSChar();
    virtual char extractChar();
    virtual bool extractBool();

    // count raw bytes; a count of 0 does nothing.
    virtual void read(unsigned int count, void* destination) = 0;

    // The bytes alone: no length, no conversion.
    virtual DataStream& insert(const std::vector<std::uint8_t>& bytes) = 0;
    // The byte length as an unsigned int when the flag is set, then the text.
    virtual DataStream& insert(const String& text) = 0;

    virtual DataStream& insert(double value) = 0;
    virtual DataStream& insert(float value) = 0;
    virtual DataStream& insertULong(std::uint32_t value) = 0;
    virtual DataStream& insertLong(std::int32_t value) = 0;
    virtual DataStream& insert(unsigned long long value) = 0;
    virtual DataStream& insert(long long value) = 0;
    virtual DataStream& insert(unsigned int value) = 0;
    virtual DataStream& insert(int value) = 0;
    virtual DataStream& insert(unsigned short value) = 0;
    virtual DataStream& insert(short value) = 0;
    virtual DataStream& insert(unsigned char value) = 0;
    virtual DataStream& insert(signed char value) = 0;
    virtual DataStream& insert(char value) = 0;
    // The signed char 1 or 0.
    virtual DataStream& insert(bool value);

    // A pointer would otherwise be inserted as a bool.
    template <typename T>
    DataStream& insert(T*) = delete;

    // count raw bytes; a count of 0 does nothing.
    virtual void write(unsigned int count, const void* source) = 0;

    virtual bool atEnd() const = 0;
    virtual std::uint64_t position() const = 0;
    virtual std::uint64_t size() const = 0;
    // size() minus position(), in unsigned arithmetic.
    virtual std::uint64_t remaining() const = 0;
    virtual void seek(std::uint64_t position) = 0;
    // Seeks to position() + count, summed in 64 bits so that a file stream
    // can skip past 4 GiB; fails where seek fails.
    virtual void skip(unsigned int count);

protected:
    DataStream() = default;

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
};

} // namespace Util
