#pragma once

#include "kvbase/util/DataStream.h"

#include <cstdint>
#include <vector>

namespace Util {

// A typed stream over a byte vector it owns. Extraction is bounds-checked
// against the vector; insertion writes at the position, overwriting what is
// there and growing the vector when it reaches past the end (a gap left by a
// seek beyond the end becomes zeros), so one stream can build a buffer and
// read it back.
//
// Positions and sizes are 32-bit: a memory stream holds at most 4294967295
// bytes. A seek, skip or write that would go beyond that throws instead of
// wrapping round to the start.
//
// Used by one thread at a time; no lock.
class ByteStream : public DataStream {
public:
    static constexpr std::uint64_t kMaxSize = 0xFFFFFFFFu;

    // Empty; room for reserve bytes is reserved when it is not 0.
    explicit ByteStream(unsigned int reserve = 0);
    // A copy of size bytes from the address; a size of 0 does not read it.
    ByteStream(unsigned int size, const void* bytes);
    // Takes the vector's storage over without copying; the source is left
    // empty. Throws when it holds more than kMaxSize bytes.
    explicit ByteStream(std::vector<std::uint8_t>&& bytes);
    ~ByteStream() override;

    // The stream's whole content, whatever the position.
    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }

    using DataStream::extract;
    using DataStream::insert;

    // A vector that does not fit is emptied before the throw.
    DataStream& extract(std::vector<std::uint8_t>& bytes) override;
    // The destination is the null String from the start, and stays so when
    // the text does not fit (the 4 length bytes are consumed).
    DataStream& extract(String& text) override;

    void read(unsigned int count, void* destination) override;

    DataStream& insert(const std::vector<std::uint8_t>& bytes) override;

    void write(unsigned int count, const void* source) override;

    bool atEnd() const override;
    std::uint64_t position() const override;
    std::uint64_t size() const override;
    // In 32-bit arithmetic: a position beyond the end wraps.
    std::uint64_t remaining() const override;
    // Anywhere up to kMaxSize, beyond the end included; no check against
    // the size.
    void seek(std::uint64_t position) override;

protected:
    void readValueBytes(std::uint8_t* bytes, unsigned int count, const ShownValue& before) override;
    void writeValueBytes(const void* bytes, unsigned int count, const ShownValue& value) override;
    void readTextBytes(char* text, unsigned int count) override;

private:
    // True when count bytes can be taken from the position.
    bool available(std::uint64_t count) const;
    // count bytes from the position on; call only when available.
    void take(void* destination, std::uint64_t count);
    void store(const void* source, std::uint64_t count);

    std::vector<std::uint8_t> m_bytes;
    std::uint32_t m_position = 0;
};

} // namespace Util
