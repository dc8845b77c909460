/*
 * Feeds hexDigitValue both ends of each digit range and the characters just outside them,
 * expecting -1 for whatever is not a hexadecimal digit.
 */
#include "kvtext/HexDigit.h"

#include <gtest/gtest.h>

namespace {

TEST(HexDigit, TakesDigitsOfEitherCaseAndNothingBesideThem) {
    const struct {
        char c;
        int value;
    } cases[] = {
        {'0', 0},  {'9', 9},  {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15},  {'/', -1}, {':', -1},
        {'`', -1}, {'g', -1}, {'@', -1}, {'G', -1}, {' ', -1}, {'\0', -1}, {'x', -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Util::hexDigitValue(c.c), c.value) << "'" << c.c << "'";
}

} // namespace
