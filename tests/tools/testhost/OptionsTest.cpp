#include "Options.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TestHostOptions, TimingsOpenTheEditorAndAreOffUnlessAsked) {
    TestHost::Options plain;
    ASSERT_FALSE(TestHost::parseOptions({"--editor"}, plain).has_value());
    EXPECT_FALSE(plain.timings);

    TestHost::Options timed;
    ASSERT_FALSE(TestHost::parseOptions({"--timings"}, timed).has_value());
    EXPECT_TRUE(timed.timings);
    EXPECT_TRUE(timed.editor) << "the timings are the editor's";
    EXPECT_TRUE(timed.create);

    EXPECT_NE(std::string(TestHost::kUsage).find("  --timings "), std::string::npos);
}

} // namespace
