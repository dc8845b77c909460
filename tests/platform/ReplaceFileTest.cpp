#include "platform/ReplaceFile.h"
#include "support/FileText.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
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

    bool replace(std::string_view bytes, Platform::FileMode mode = Platform::FileMode::Private) {
        return Platform::replaceFile(target.string(), bytes, mode);
    }
    bool noTemporaryLeft() const { return !fs::exists(fs::symlink_status(folder / "target.tmp")); }

    TestSupport::TempFolder temp{"kv-replace"};
    const fs::path& folder = temp.path();
    const fs::path target = folder / "target";
};

// The plug-in's own files are 0600 whatever the umask; a file a person chose
// keeps the permissions of the file it replaces, and a new one gets 0666
// less the umask.
TEST_F(ReplaceFile, ReplacesTheWholeFileWithThePermissionsItsOwnerExpects) {
    const mode_t mask = ::umask(0);
    ASSERT_TRUE(replace(std::string(100000, 'x') + "end"));
    EXPECT_EQ(TestSupport::readFileText(target), std::string(100000, 'x') + "end");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0600));
    ::umask(022);
    fs::permissions(target, fs::perms(0640));
    ASSERT_TRUE(replace("shared with the group", Platform::FileMode::AsChosen));
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640)) << "the old file's permissions";
    ASSERT_TRUE(Platform::replaceFile((folder / "new").string(), "new", Platform::FileMode::AsChosen));
    EXPECT_EQ(fs::status(folder / "new").permissions(), fs::perms(0644));
    ::umask(002);
    ASSERT_TRUE(replace("", Platform::FileMode::Private));
    ::umask(mask);
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0600));
    EXPECT_EQ(TestSupport::readFileText(target), "");
    EXPECT_TRUE(noTemporaryLeft());
}

// The name is what is replaced: a link there (placed after the caller
// asked, or dangling) becomes the new file, and what it pointed to is never
// written or made.
TEST_F(ReplaceFile, ALinkAtTheNameIsReplacedNeverFollowed) {
    const fs::path privateFile = folder / "private";
    std::ofstream(privateFile) << "the user's own";
    fs::remove(target);
    fs::create_symlink(privateFile, target);
    EXPECT_TRUE(Platform::nameIsTaken(target.string()));
    ASSERT_TRUE(replace("export", Platform::FileMode::AsChosen));
    EXPECT_EQ(TestSupport::readFileText(privateFile), "the user's own");
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(TestSupport::readFileText(target), "export");

    const fs::path dangling = folder / "dangling";
    const fs::path missing = folder / "missing-profile";
    fs::create_symlink(missing, dangling);
    EXPECT_TRUE(Platform::nameIsTaken(dangling.string())) << "a dangling link is a name taken";
    EXPECT_FALSE(Platform::nameIsTaken(missing.string()));
    EXPECT_FALSE(Platform::nameIsTaken(""));
    ASSERT_TRUE(Platform::replaceFile(dangling.string(), "export", Platform::FileMode::AsChosen));
    EXPECT_FALSE(fs::exists(fs::symlink_status(missing)));
    EXPECT_EQ(TestSupport::readFileText(dangling), "export");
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
    const int reason = errno;
    const bool writtenNew = Platform::replaceFile((folder / "new").string(), std::string(4096, 'y'),
                                                  Platform::FileMode::AsChosen);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);
    EXPECT_FALSE(written);
    EXPECT_EQ(reason, EFBIG) << "the failure's cause";
    EXPECT_EQ(TestSupport::readFileText(target), "old");
    EXPECT_TRUE(noTemporaryLeft());
    EXPECT_FALSE(writtenNew);
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "new"))) << "a new name that failed leaves nothing";
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "new.tmp")));

    EXPECT_FALSE(Platform::replaceFile((folder / "missing" / "target").string(), "new",
                                       Platform::FileMode::Private));
    EXPECT_FALSE(fs::exists(folder / "missing"));
    EXPECT_FALSE(Platform::replaceFile("", "new", Platform::FileMode::Private));
}

} // namespace
