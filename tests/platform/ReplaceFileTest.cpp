#include "platform/ReplaceFile.h"
#include "support/FileText.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

class ReplaceFile : public testing::Test {
protected:
    void SetUp() override { std::ofstream(target, std::ios::binary) << "old"; }

    bool replace(std::string_view bytes, unsigned int permissions = 0600) {
        return Platform::replaceFile(target.string(), bytes, permissions);
    }
    bool noTemporaryLeft() const { return !fs::exists(fs::symlink_status(folder / "target.tmp")); }

    TestSupport::TempFolder temp{"kv-replace"};
    const fs::path& folder = temp.path();
    const fs::path target = folder / "target";
};

TEST_F(ReplaceFile, ReplacesTheWholeFileWithTheGivenPermissions) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ASSERT_TRUE(replace(std::string(100000, 'x') + "end", 0640));
    EXPECT_EQ(TestSupport::readFileText(target), std::string(100000, 'x') + "end");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640 & ~mask));
    ASSERT_TRUE(replace(""));
    EXPECT_EQ(TestSupport::readFileText(target), "");
    EXPECT_TRUE(noTemporaryLeft());
}

TEST_F(ReplaceFile, ALeftoverTemporaryIsReplacedAndALinkThereNeverFollowed) {
    const fs::path outside = folder / "outside";
    std::ofstream(outside) << "keep me";
    fs::create_symlink(outside, folder / "target.tmp");
    ASSERT_TRUE(replace("new"));
    EXPECT_EQ(TestSupport::readFileText(outside), "keep me");
    EXPECT_EQ(TestSupport::readFileText(target), "new");
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_TRUE(noTemporaryLeft());
}

TEST_F(ReplaceFile, AFailedStepLeavesTheFileAsItWas) {
    // A folder in the temporary file's place is not ours to remove.
    fs::create_directory(folder / "target.tmp");
    EXPECT_FALSE(replace("new"));
    EXPECT_EQ(TestSupport::readFileText(target), "old");
    EXPECT_TRUE(fs::is_directory(folder / "target.tmp"));
    fs::remove(folder / "target.tmp");

    // A write that fails half way, as on a full disk.
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    const auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved;
    lowered.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
    const bool written = replace(std::string(4096, 'y'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);
    EXPECT_FALSE(written);
    EXPECT_EQ(TestSupport::readFileText(target), "old");
    EXPECT_TRUE(noTemporaryLeft());

    EXPECT_FALSE(Platform::replaceFile((folder / "missing" / "target").string(), "new"));
    EXPECT_FALSE(fs::exists(folder / "missing"));
    EXPECT_FALSE(Platform::replaceFile("", "new"));
}

} // namespace
