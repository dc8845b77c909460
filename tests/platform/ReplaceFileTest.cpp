#include "platform/ReplaceFile.h"
#include "support/FileSizeLimit.h"
#include "support/FileText.h"
#include "support/ScopedUmask.h"
#include "support/TempFolder.h"
#include "support/UnprivilegedUser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <latch>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// POSIX ACLs as the kernel keeps them in extended attributes, set and read
// without a library: a version word, then tag, permissions and id per entry.
namespace TestAcl {

constexpr const char* kAccess = "system.posix_acl_access";
constexpr const char* kDefault = "system.posix_acl_default";
constexpr std::uint16_t kUser = 0x02, kMask = 0x10;

struct Entry {
    std::uint16_t tag;
    std::uint32_t id;
    std::uint16_t permissions;
};

// The owner's, the owning group's and the others' entries from the mode,
// and the named ones and the mask between, in the kernel's order.
std::string make(std::vector<Entry> named, mode_t mode) {
    std::vector<Entry> all = {{0x01, 0, std::uint16_t((mode >> 6) & 7)},
                              {0x04, 0, std::uint16_t((mode >> 3) & 7)},
                              {0x20, 0, std::uint16_t(mode & 7)}};
    all.insert(all.end(), named.begin(), named.end());
    std::ranges::sort(
        all, [](const Entry& a, const Entry& b) { return a.tag < b.tag || (a.tag == b.tag && a.id < b.id); });
    std::string bytes("\x02\0\0\0", 4);
    for (const Entry& e : all) {
        const std::uint32_t id = (e.tag == kUser || e.tag == 0x08) ? e.id : 0xFFFFFFFFu;
        bytes.append(reinterpret_cast<const char*>(&e.tag), 2);
        bytes.append(reinterpret_cast<const char*>(&e.permissions), 2);
        bytes.append(reinterpret_cast<const char*>(&id), 4);
    }
    return bytes;
}

bool set(const fs::path& path, const char* name, const std::string& acl) {
    return ::setxattr(path.c_str(), name, acl.data(), acl.size(), 0) == 0;
}

// Empty when there is none.
std::string get(const fs::path& path, const char* name) {
    std::string value(4096, '\0');
    const ssize_t size = ::lgetxattr(path.c_str(), name, value.data(), value.size());
    value.resize(size < 0 ? 0 : std::size_t(size));
    return value;
}

bool supported(const fs::path& folder) {
    const fs::path probe = folder / "acl-probe";
    std::ofstream(probe) << "";
    const bool ok = set(probe, kAccess, make({{kUser, 3000, 6}, {kMask, 0, 6}}, 0600));
    fs::remove(probe);
    return ok;
}

} // namespace TestAcl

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

// A writer killed part way through its save (here by its file size limit)
// leaves its temporary file, which held the new bytes for the owner alone
// whatever the file was to become; the next save of the name removes it. A
// writer still at work keeps its own, and what only looks like a temporary
// (a link or a folder at such a name, a file of the user's) is neither
// removed nor followed, nor does it stand in the way.
TEST_F(ReplaceFile, AKilledWritersTemporaryWasTheOwnersAloneAndGoesWithTheNextSave) {
    const fs::path outside = folder / "outside";
    std::ofstream(outside) << "keep me";
    fs::create_symlink(outside, folder / "target.aaaaaaaa.tmp");
    fs::create_directory(folder / "target.tmp");
    std::ofstream(folder / "target.bbbbbbbb.tmp") << "the user's own";
    const std::vector<std::string> decoys = TestSupport::temporariesBeside(target);
    ASSERT_EQ(decoys.size(), 3u);

    const TestSupport::ScopedUmask umask(0);
    const struct {
        const char* label;
        int existing; // the mode of the file replaced, or -1 for a new name
        Platform::FileMode mode;
    } cases[] = {
        {"an export over a file all may read", 0644, Platform::FileMode::AsChosen},
        {"an export over a private file", 0600, Platform::FileMode::AsChosen},
        {"an export to a new name", -1, Platform::FileMode::AsChosen},
        {"a file of the plug-in's own", 0600, Platform::FileMode::Private},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove(target);
        if (c.existing >= 0) {
            std::ofstream(target) << "old";
            fs::permissions(target, fs::perms(c.existing));
        }
        const std::string big(8 << 20, 'k');
        ASSERT_TRUE(TestSupport::killedPartWay(4096, [&] { replace(big, c.mode); }))
            << "the writer was to be killed by its file size limit";
        std::vector<std::string> left = TestSupport::temporariesBeside(target);
        std::erase_if(left, [&](const std::string& name) { return std::ranges::count(decoys, name) != 0; });
        ASSERT_EQ(left.size(), 1u) << "the killed writer's temporary file";
        EXPECT_EQ(TestSupport::modeOf(folder / left[0]), 0600u) << "opened up while it was written";

        // A writer at work meanwhile keeps its temporary file and finishes.
        Platform::FileReplacement atWork(target.string(), c.mode);
        ASSERT_TRUE(atWork.isOpen() && atWork.write("at work"));
        ASSERT_TRUE(replace("new", c.mode));
        EXPECT_EQ(TestSupport::readFileText(target), "new");
        EXPECT_EQ(TestSupport::temporariesBeside(target).size(), decoys.size() + 1)
            << "the killed writer's went, the working one's stayed";
        ASSERT_TRUE(atWork.commit());
        EXPECT_EQ(TestSupport::readFileText(target), "at work");
        EXPECT_EQ(TestSupport::temporariesBeside(target), decoys);
    }
    EXPECT_EQ(TestSupport::readFileText(outside), "keep me");
    EXPECT_TRUE(fs::is_symlink(folder / "target.aaaaaaaa.tmp"));
    EXPECT_TRUE(fs::is_directory(folder / "target.tmp"));
    EXPECT_EQ(TestSupport::readFileText(folder / "target.bbbbbbbb.tmp"), "the user's own");
}

// Any name and path the file system takes can be saved, new or over a file:
// a temporary named after a long name is cut short (at a character's
// start), and every step is named from the folder, so a path of the
// system's longest, 4095 bytes, works too.
TEST_F(ReplaceFile, AnyNameAndPathTheFileSystemTakesIsSaved) {
    std::string deep = folder.string();
    while (deep.size() + 1 + 200 + 1 + 255 < 4095)
        deep += "/" + std::string(200, 'd');
    deep += "/" + std::string(4095 - 255 - 1 - 1 - deep.size(), 'e');
    ASSERT_TRUE(fs::create_directories(deep));
    std::string twoByteLetters;
    while (twoByteLetters.size() < 254)
        twoByteLetters += "\xC3\xA9"; // é
    const std::string names[] = {
        std::string(241, 'n') + ".paramsettings",
        twoByteLetters + "x",
        deep + "/" + std::string(255, 'f'),
    };
    for (const std::string& name : names) {
        const fs::path path = name.front() == '/' ? fs::path(name) : folder / name;
        SCOPED_TRACE(path.string().size());
        ASSERT_LE(path.filename().string().size(), 255u);
        ASSERT_TRUE(Platform::replaceFile(path.string(), "new", Platform::FileMode::AsChosen))
            << std::strerror(errno);
        ASSERT_TRUE(Platform::replaceFile(path.string(), "again", Platform::FileMode::AsChosen))
            << std::strerror(errno);
        EXPECT_EQ(TestSupport::readFileText(path), "again");
        for (const auto& entry : fs::directory_iterator(path.parent_path()))
            EXPECT_FALSE(entry.path().string().ends_with(".tmp")) << "a temporary file was left";
    }
    EXPECT_EQ(names[2].size(), 4095u);
}

// Who may use a file that is replaced stays as it was: an access ACL
// (user:3000:rw- on a 0600 file, which `ls` shows as 660) is kept whole; a
// file that had none gets none from the folder's default ACL, which would
// hand the named users the file's group rights; and a new file gets what the
// default ACL gives any program's new file.
TEST_F(ReplaceFile, AnAccessListIsKeptAndNoneIsGained) {
    if (!TestAcl::supported(folder))
        GTEST_SKIP() << "the file system of " << folder << " keeps no POSIX ACLs";
    fs::permissions(target, fs::perms(0600));
    const std::string shared = TestAcl::make({{TestAcl::kUser, 3000, 6}, {TestAcl::kMask, 0, 6}}, 0600);
    ASSERT_TRUE(TestAcl::set(target, TestAcl::kAccess, shared));
    ASSERT_TRUE(replace("shared", Platform::FileMode::AsChosen));
    EXPECT_EQ(TestAcl::get(target, TestAcl::kAccess), shared);
    EXPECT_EQ(TestSupport::modeOf(target), 0660u);

    const fs::path inherits = folder / "inherits";
    fs::create_directory(inherits);
    ASSERT_TRUE(TestAcl::set(inherits, TestAcl::kDefault,
                             TestAcl::make({{TestAcl::kUser, 3000, 7}, {TestAcl::kMask, 0, 7}}, 0755)));
    const fs::path plain = inherits / "plain";
    std::ofstream(plain) << "old";
    ::removexattr(plain.c_str(), TestAcl::kAccess);
    fs::permissions(plain, fs::perms(0640));
    ASSERT_TRUE(Platform::replaceFile(plain.string(), "new", Platform::FileMode::AsChosen));
    EXPECT_EQ(TestAcl::get(plain, TestAcl::kAccess), "") << "an access list the file did not have";
    EXPECT_EQ(TestSupport::modeOf(plain), 0640u);

    const fs::path reference = inherits / "reference";
    ::close(::open(reference.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666));
    ASSERT_TRUE(Platform::replaceFile((inherits / "new").string(), "new", Platform::FileMode::AsChosen));
    EXPECT_EQ(TestAcl::get(inherits / "new", TestAcl::kAccess), TestAcl::get(reference, TestAcl::kAccess));
    EXPECT_EQ(TestSupport::modeOf(inherits / "new"), TestSupport::modeOf(reference));
}

// Root may give a file any group, so an ordinary user (in a child process)
// replaces the files: one shared with a group of the user's keeps that
// group; one of a group the user is not in cannot keep it, and that group's
// rights go with it rather than pass to the user's own group, and the save
// says so. An access ACL on such a file is kept without the owning group's
// entry.
TEST_F(ReplaceFile, AGroupIsKeptWhereTheUserIsInItAndItsRightsGoWhereNot) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to make files of a group their owner is not in and to become that owner";
    constexpr uid_t kUser = TestSupport::kUnprivilegedUser;
    constexpr gid_t kOwnGroup = 64992, kProjectGroup = 64993, kStrangerGroup = 64994;
    const bool acls = TestAcl::supported(folder);
    const std::string shared = TestAcl::make({{TestAcl::kUser, 3000, 6}, {TestAcl::kMask, 0, 6}}, 0660);
    const std::string sharedWithoutGroup =
        TestAcl::make({{TestAcl::kUser, 3000, 6}, {TestAcl::kMask, 0, 6}}, 0600);
    const struct {
        const char* name;
        gid_t group;
        mode_t mode;
        bool withAcl;
        gid_t groupAfter;
        mode_t modeAfter;
        bool narrowed;
    } cases[] = {
        {"project", kProjectGroup, 0660, false, kProjectGroup, 0660, false},
        {"stranger", kStrangerGroup, 0664, false, kOwnGroup, 0604, true},
        {"stranger-acl", kStrangerGroup, 0660, true, kOwnGroup, 0660, true},
    };
    ASSERT_EQ(::chown(folder.c_str(), kUser, kOwnGroup), 0);
    for (const auto& c : cases) {
        std::ofstream(folder / c.name) << "old";
        ASSERT_EQ(::chown((folder / c.name).c_str(), kUser, c.group), 0);
        fs::permissions(folder / c.name, fs::perms(c.mode));
        if (c.withAcl && acls) {
            ASSERT_TRUE(TestAcl::set(folder / c.name, TestAcl::kAccess, shared));
        }
    }
    const std::string said = TestSupport::asUser(kUser, kOwnGroup, {kProjectGroup}, [&] {
        std::string text;
        for (const auto& c : cases) {
            std::string narrowed;
            text += c.name;
            text += Platform::replaceFile((folder / c.name).string(), "new", Platform::FileMode::AsChosen,
                                          &narrowed)
                        ? " written" + (narrowed.empty() ? std::string() : ", but " + narrowed) + "\n"
                        : std::string(" failed: ") + std::strerror(errno) + "\n";
        }
        return text;
    });
    for (const auto& c : cases) {
        if (c.withAcl && !acls)
            continue;
        SCOPED_TRACE(c.name);
        const std::string line = said.substr(said.find(c.name));
        EXPECT_EQ(line.rfind(std::string(c.name) + " written", 0), 0u) << said;
        EXPECT_EQ(line.substr(0, line.find('\n')).find(", but it could not keep its group 64994") !=
                      std::string::npos,
                  c.narrowed)
            << said;
        struct stat after {};
        ASSERT_EQ(::stat((folder / c.name).c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, kUser);
        EXPECT_EQ(after.st_gid, c.groupAfter);
        EXPECT_EQ(after.st_mode & 0777, c.modeAfter);
        if (c.withAcl) {
            EXPECT_EQ(TestAcl::get(folder / c.name, TestAcl::kAccess), sharedWithoutGroup);
        }
        EXPECT_EQ(TestSupport::readFileText(folder / c.name), "new");
    }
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

    EXPECT_FALSE(
        Platform::replaceFile((folder / "missing" / "target").string(), "new", Platform::FileMode::Private));
    EXPECT_FALSE(fs::exists(folder / "missing"));
    EXPECT_FALSE(Platform::replaceFile("", "new", Platform::FileMode::Private));
}

} // namespace
