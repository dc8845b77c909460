#include "platform/ReplaceFile.h"
#include "support/FileSizeLimit.h"
#include "support/FileText.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <latch>
#include <sstream>
#include <string>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class ReplaceFile : public testing::Test {
protected:
    void SetUp() override { std::ofstream(target, std::ios::binary) << "old"; }

    bool replace(std::string_view bytes, Platform::FileMode mode = Platform::FileMode::Private) {
        return Platform::replaceFile(target.string(), bytes, mode);
    }
    bool noTemporaryLeft() const { return TestSupport::temporariesBeside(target).empty(); }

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

// What a writer that died left beside the name (its temporary file, a link or
// a folder at a temporary's name, as another user may place in a shared
// folder) neither stands in the way of a save nor is taken as its result,
// and is not the save's to remove or follow.
TEST_F(ReplaceFile, LeftoversBesideTheNameNeitherBlockASaveNorBecomeIt) {
    const fs::path outside = folder / "outside";
    std::ofstream(outside) << "keep me";
    fs::create_symlink(outside, folder / "target.aaaaaaaa.tmp");
    fs::create_directory(folder / "target.tmp");
    std::ofstream(folder / "target.bbbbbbbb.tmp") << "half of a killed writer's";

    // A writer killed part way through its own save.
    const std::string big(8 << 20, 'k');
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        replace(big);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the writer was to be killed by its file size limit";
    EXPECT_EQ(TestSupport::temporariesBeside(target).size(), 4u)
        << "the killed writer's temporary file is left";

    EXPECT_TRUE(replace("new"));
    EXPECT_EQ(TestSupport::readFileText(target), "new");
    EXPECT_EQ(TestSupport::readFileText(outside), "keep me");
    EXPECT_TRUE(fs::is_symlink(folder / "target.aaaaaaaa.tmp"));
    EXPECT_TRUE(fs::is_directory(folder / "target.tmp"));
    EXPECT_EQ(TestSupport::readFileText(folder / "target.bbbbbbbb.tmp"), "half of a killed writer's");
    EXPECT_EQ(TestSupport::temporariesBeside(target).size(), 4u)
        << "the save left a temporary file of its own";
}

// Writers of one name may overlap, in threads or processes: each writes a
// temporary file of its own, so every writer succeeds and the file is at
// every moment the whole of one version. A reader checks it all along.
TEST_F(ReplaceFile, OverlappingWritersOfOneNameEachLeaveAWholeVersion) {
    const std::string versions[2] = {std::string(256 << 10, 'a') + "end",
                                     std::string(256 << 10, 'b') + "end"};
    ASSERT_TRUE(replace(versions[0]));
    for (const bool processes : {false, true}) {
        SCOPED_TRACE(processes ? "two processes" : "two threads");
        for (int round = 0; round < 8; ++round) {
            std::atomic<int> running{2};
            bool written[2] = {false, false};
            std::thread threads[2];
            pid_t children[2] = {-1, -1};
            int start[2] = {-1, -1};
            std::latch together(2);
            if (processes) {
                ASSERT_EQ(::pipe(start), 0);
                for (int i = 0; i < 2; ++i) {
                    children[i] = ::fork();
                    ASSERT_GE(children[i], 0);
                    if (children[i] == 0) {
                        ::close(start[1]);
                        char go = 0;
                        // The parent's close of the pipe starts both at once.
                        while (::read(start[0], &go, 1) < 0 && errno == EINTR) {
                        }
                        ::_exit(replace(versions[i]) ? 0 : 1);
                    }
                }
                ::close(start[0]);
                ::close(start[1]);
            } else {
                for (int i = 0; i < 2; ++i) {
                    threads[i] = std::thread([&, i] {
                        together.arrive_and_wait();
                        written[i] = replace(versions[i]);
                        --running;
                    });
                }
            }
            std::string seen;
            const auto whole = [&] {
                seen = TestSupport::readFileText(target);
                return seen == versions[0] || seen == versions[1];
            };
            bool alwaysWhole = true;
            while (alwaysWhole) {
                alwaysWhole = whole();
                if (processes) {
                    for (int i = 0; i < 2; ++i) {
                        int status = 0;
                        if (children[i] > 0 && ::waitpid(children[i], &status, WNOHANG) == children[i]) {
                            written[i] = WIFEXITED(status) && WEXITSTATUS(status) == 0;
                            children[i] = -1;
                            --running;
                        }
                    }
                }
                if (running == 0)
                    break;
                std::this_thread::yield();
            }
            for (auto& thread : threads)
                if (thread.joinable())
                    thread.join();
            for (const pid_t child : children)
                if (child > 0)
                    ::waitpid(child, nullptr, 0);
            EXPECT_TRUE(alwaysWhole) << "round " << round << ": the file was " << seen.size() << " bytes";
            EXPECT_TRUE(written[0] && written[1]) << "round " << round;
            EXPECT_TRUE(whole()) << "round " << round << ": the file ended " << seen.size() << " bytes";
            EXPECT_TRUE(noTemporaryLeft());
        }
    }
}

TEST_F(ReplaceFile, AFailedStepLeavesTheFileAsItWas) {
    // A write that fails half way, as on a full disk.
    bool written = true;
    int reason = 0;
    bool writtenNew = true;
    {
        const TestSupport::FileSizeLimit limit(1024);
        ASSERT_TRUE(limit.active());
        written = replace(std::string(4096, 'y'));
        reason = errno;
        writtenNew = Platform::replaceFile((folder / "new").string(), std::string(4096, 'y'),
                                           Platform::FileMode::AsChosen);
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(reason, EFBIG) << "the failure's cause";
    EXPECT_EQ(TestSupport::readFileText(target), "old");
    EXPECT_TRUE(noTemporaryLeft());
    EXPECT_FALSE(writtenNew);
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "new"))) << "a new name that failed leaves nothing";
    EXPECT_TRUE(TestSupport::temporariesBeside(folder / "new").empty());

    EXPECT_FALSE(Platform::replaceFile((folder / "missing" / "target").string(), "new",
                                       Platform::FileMode::Private));
    EXPECT_FALSE(fs::exists(folder / "missing"));
    EXPECT_FALSE(Platform::replaceFile("", "new", Platform::FileMode::Private));
}

} // namespace
