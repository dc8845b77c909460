/*
 * Checks the one-shot Util::crc16 and the running Util::Crc16 against fixed values and against
 * each other. Both start from 0, so a running object fed the same bytes in pieces must end on the
 * one-shot result.
 */
#include "kvbase/util/Crc16.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::uint16_t crcOf(const std::string& text) {
    // The size is passed explicitly, so zero bytes inside the text count as data, as the case of
    // four NULs needs.
    return Util::crc16(text.data(), static_cast<std::uint32_t>(text.size()));
}

TEST(Crc16, KnownValues) {
    struct Case {
        std::string data;
        std::uint16_t crc;
    };
    // CRC-16/ARC check values; single bytes read straight from the table.
    const Case cases[] = {
        {"123456789", 0xBB3D},
        {"", 0x0000},
        {std::string(1, '\x01'), 0xC0C1},
        {"\x02", 0xC181},
        {"\xFF", 0x4040},
        {"A", 0x30C0},
        {"abc", 0x9738},
        {std::string(4, '\0'), 0x0000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(crcOf(c.data), c.crc) << "data of " << c.data.size() << " bytes";
    }
}

TEST(Crc16, NullAddressGivesZeroWithoutReading) {
    EXPECT_EQ(Util::crc16(nullptr, 1000000), 0);
    Util::Crc16 running;
    running.update("12", 2);
    // Despite the length of a million, the value of "12" must stay as it was.
    running.update(nullptr, 1000000);
    EXPECT_EQ(running.value, Util::crc16("12", 2));
}

TEST(Crc16, RunningFormMatchesOneShot) {
    Util::Crc16 fresh;
    EXPECT_EQ(fresh.value, 0);

    Util::Crc16 pieces;
    pieces.update("1234", 4);
    pieces.update("", 0);
    pieces.update("56789", 5);
    EXPECT_EQ(pieces.value, 0xBB3D);

    Util::Crc16 bytes;
    for (char c : std::string("123456789")) {
        bytes.update(static_cast<std::uint8_t>(c));
    }
    EXPECT_EQ(bytes.value, 0xBB3D);
}

} // namespace
