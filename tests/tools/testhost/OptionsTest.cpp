/*
 * Checks what parseOptions leaves in a fresh Options for the timing and pacing flags, where an
 * empty result means the arguments were accepted, and that kUsage lists both flags.
 */
#include "Options.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TestHostOptions, TimingsOpenTheEditorAndAreOffUnlessAsked) {
    TestHost::Options plain;
    ASSERT_FALSE(TestHost::parseOptions({"--editor"}, plain).has_value());
    EXPECT_FALSE(plain.timings);

    TestHost::Options timed;
    // No --editor is passed here, so the editor flag checked below cannot come from that option.
    ASSERT_FALSE(TestHost::parseOptions({"--timings"}, timed).has_value());
    EXPECT_TRUE(timed.timings);
    EXPECT_TRUE(timed.editor) << "the timings are the editor's";
    EXPECT_TRUE(timed.create);

    EXPECT_NE(std::string(TestHost::kUsage).find("  --timings "), std::string::npos);
}

TEST(TestHostOptions, SpeedPacesTheBlocksFasterThanTheWallClock) {
    TestHost::Options fast;
    ASSERT_FALSE(TestHost::parseOptions({"--speed", "3.5", "--seconds", "1"}, fast).has_value());
    EXPECT_DOUBLE_EQ(fast.speed, 3.5);
    EXPECT_TRUE(fast.realtime) << "a speed is a pace";

    TestHost::Options plain;
    ASSERT_FALSE(TestHost::parseOptions({"--realtime"}, plain).has_value());
    EXPECT_DOUBLE_EQ(plain.speed, 1.0);

    // Text that reads as a number is not enough: "inf" is one to strtod, yet it must be refused
    // like zero and negatives.
    for (const char* bad : {"0", "-2", "fast", "inf"}) {
        TestHost::Options refused;
        EXPECT_TRUE(TestHost::parseOptions({"--speed", bad}, refused).has_value()) << bad;
    }
    EXPECT_NE(std::string(TestHost::kUsage).find("  --speed "), std::string::npos);
}

} // namespace
