#include "platform/linux/FileLock.h"
#include "support/TempFolder.h"
#include "support/UnprivilegedUser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Platform::FileLock;
using namespace std::chrono_literals;

class FileLockTest : public testing::Test {
protected:
    FileLock lock(std::chrono::milliseconds wait) const {
        return FileLock((folder / "doc.lock").string(), wait);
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

// A holder that keeps the lock and keeps changing the document it guards,
// as writers taking the lock in turn do, does not stretch the wait: the
// waiter gives up while the changes still go on.
TEST_F(FileLockTest, TheWaitEndsWhateverTheHoldersDo) {
    const int held = ::open((folder / "doc.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    std::atomic<bool> waiterDone{false};
    bool changedUntilTheWaiterGaveUp = false;
    std::thread holder([&] {
        // Only a waiter that never gives up meets this bound.
        const auto giveUpAt = std::chrono::steady_clock::now() + 30s;
        for (int change = 0; !waiterDone && std::chrono::steady_clock::now() < giveUpAt; ++change) {
            const fs::path next = folder / "doc.json.next";
            std::ofstream(next) << change;
            fs::rename(next, folder / "doc.json");
            std::this_thread::sleep_for(5ms);
        }
        changedUntilTheWaiterGaveUp = waiterDone;
    });
    const FileLock waiter = lock(200ms);
    waiterDone = true;
    holder.join();
    ::close(held);
    EXPECT_TRUE(waiter.gaveUp());
    EXPECT_TRUE(changedUntilTheWaiterGaveUp) << "the wait lasted as long as the changes";
}

// The lock belongs to the open file, which a child forked while it is held
// shares: the release unlocks it for everyone, whatever the child does.
TEST_F(FileLockTest, TheReleaseFreesTheLockThoughAForkedChildKeepsItsDescriptor) {
    int toChild[2];
    ASSERT_EQ(::pipe2(toChild, O_CLOEXEC), 0);
    pid_t child = -1;
    {
        const FileLock held = lock(0ms);
        ASSERT_TRUE(held.held());
        child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(toChild[1]);
            char unused = 0;
            const ssize_t ignored = ::read(toChild[0], &unused, 1);
            (void)ignored;
            ::_exit(0);
        }
    }
    const FileLock after = lock(0ms);
    EXPECT_TRUE(after.held()) << "the forked child kept the lock";
    ::close(toChild[1]);
    ::close(toChild[0]);
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
}

TEST_F(FileLockTest, AMissingFolderIsRefusedAtOnce) {
    const FileLock refused((folder / "missing" / "doc.lock").string(), std::chrono::hours(1));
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
