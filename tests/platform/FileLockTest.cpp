#include "platform/linux/FileLock.h"
#include "support/TempFolder.h"
#include "support/UnprivilegedUser.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using Platform::FileLock;
using namespace std::chrono_literals;

class FileLockTest : public testing::Test {
protected:
    FileLock lock(std::chrono::milliseconds wait) const {
        return FileLock((folder / "doc.lock").string(), (folder / "doc.json").string(), wait);
    }

    TestSupport::TempFolder temp{"kv-filelock"};
    const fs::path& folder = temp.path();
};

// A wait of 0 gives up at the first refusal, so nothing here waits.
TEST_F(FileLockTest, ExcludesASecondHolderUntilTheFirstEnds) {
    {
        const FileLock first = lock(0ms);
        ASSERT_TRUE(first.held());
        EXPECT_FALSE(first.gaveUp());

        const FileLock second = lock(0ms);
        EXPECT_FALSE(second.held()) << "flock excludes a second opening in the same process";
        EXPECT_TRUE(second.gaveUp());
    }
    const FileLock third = lock(0ms);
    EXPECT_TRUE(third.held()) << "the lock goes with its holder";
}

TEST_F(FileLockTest, CreatesTheLockFileForTheOwnerOnly) {
    const FileLock held = lock(0ms);
    ASSERT_TRUE(held.held());
    struct stat info {};
    ASSERT_EQ(::stat((folder / "doc.lock").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// Neither held nor given up after a wait: such a lock is refused at once,
// so a long wait here would only show if it were waited out.
TEST_F(FileLockTest, ALockPathThatIsNoRegularFileIsRefusedAtOnce) {
    fs::create_directory(folder / "doc.lock");
    const FileLock refused = lock(std::chrono::hours(1));
    EXPECT_FALSE(refused.held());
    EXPECT_FALSE(refused.gaveUp());
}

TEST_F(FileLockTest, AMissingFolderIsRefusedAtOnce) {
    const FileLock refused((folder / "missing" / "doc.lock").string(), (folder / "doc.json").string(),
                           std::chrono::hours(1));
    EXPECT_FALSE(refused.held());
    EXPECT_FALSE(refused.gaveUp());
}

// The lock file is made and opened through the user's own link at its
// name (a lock kept beside a linked document), never through another
// user's, whose target would otherwise be made: that lock is refused at
// once, and nothing is made where the link points.
TEST_F(FileLockTest, OnlyTheUsersOwnLinkAtTheLockNameIsFollowed) {
    fs::create_directory(folder / "kept");
    fs::create_symlink("kept/doc.lock", folder / "doc.lock");
    {
        const FileLock held = lock(0ms);
        EXPECT_TRUE(held.held());
        EXPECT_TRUE(fs::is_regular_file(folder / "kept" / "doc.lock"));
        EXPECT_TRUE(fs::is_symlink(folder / "doc.lock"));
    }
    if (!TestSupport::giveToAnotherUser((folder / "doc.lock").string()))
        GTEST_SKIP() << "needs root, to make a link of another user";
    fs::remove(folder / "kept" / "doc.lock");
    const FileLock refused = lock(std::chrono::hours(1));
    EXPECT_FALSE(refused.held());
    EXPECT_FALSE(refused.gaveUp());
    EXPECT_EQ(refused.error(), ELOOP);
    EXPECT_FALSE(fs::exists(folder / "kept" / "doc.lock")) << "made through another user's link";
}

} // namespace
