#include "platform/ReplaceFile.h"
#include "support/FileSizeLimit.h"
#include "support/FileText.h"
#include "support/ScopedUmask.h"
#include "support/TempFolder.h"
#include "support/TestAcl.h"
#include "support/UnprivilegedUser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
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

// Runs the call in a child process as the user (with a group of the same
// number) and answers "done", or why it failed; only root can.
std::string asUser(uid_t user, const std::function<bool()>& call) {
    return TestSupport::asUser(user, user, {}, [&] {
        errno = 0;
        return std::string(call() ? "done" : std::strerror(errno));
    });
}

std::string savedAs(uid_t user, const fs::path& path) {
    return asUser(user,
                  [&] { return Platform::replaceFile(path.string(), "new", Platform::FileMode::AsChosen); });
}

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

// A link the user made at the name (as a user keeps presets among dotfiles)
// leads the save to the file it points to, in that file's own folder: the
// link stays, the file keeps who may use it (a private one stays private),
// a missing one is made there, and links of the user's own in a row are
// followed in turn. A link to a folder, a loop, or one into a missing folder
// fails with its reason and changes nothing.
TEST_F(ReplaceFile, TheUsersOwnLinkLeadsTheSaveToTheFileItPointsTo) {
    const TestSupport::ScopedUmask umask(022);
    fs::create_directory(folder / "presets");
    fs::create_directory(folder / "private");
    fs::permissions(folder / "private", fs::perms(0700));
    using Platform::FileMode;
    const struct {
        const char* label;
        // The links (where, relative to the folder, and what each holds),
        // the first at the name saved.
        std::vector<std::pair<std::string, std::string>> links;
        // What the save is to write, relative to the folder ("" for none),
        // and its mode before (-1: missing) and after.
        std::string file;
        int before;
        FileMode mode;
        mode_t after;
        int reason;
    } cases[] = {
        {"a private file through a relative link",
         {{"presets/a", "../private/a"}},
         "private/a",
         0600,
         FileMode::AsChosen,
         0600,
         0},
        {"a shared file through an absolute link",
         {{"presets/b", (folder / "private/b").string()}},
         "private/b",
         0640,
         FileMode::AsChosen,
         0640,
         0},
        {"links in a row",
         {{"presets/c", "c-too"}, {"presets/c-too", "../private/c"}},
         "private/c",
         0600,
         FileMode::AsChosen,
         0600,
         0},
        {"a missing file", {{"presets/d", "../private/d"}}, "private/d", -1, FileMode::AsChosen, 0644, 0},
        {"a file of the plug-in's own",
         {{"presets/e", "../private/e"}},
         "private/e",
         0644,
         FileMode::Private,
         0600,
         0},
        {"a link to a folder", {{"presets/f", "../private"}}, "", -1, FileMode::AsChosen, 0, EISDIR},
        {"a loop", {{"presets/g", "g"}}, "", -1, FileMode::AsChosen, 0, ELOOP},
        {"a missing folder", {{"presets/h", "../missing/h"}}, "", -1, FileMode::AsChosen, 0, ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (const auto& [at, to] : c.links)
            fs::create_symlink(to, folder / at);
        const fs::path file = folder / c.file;
        if (c.before >= 0) {
            std::ofstream(file) << "old";
            fs::permissions(file, fs::perms(c.before));
        }
        const fs::path name = folder / c.links.front().first;
        EXPECT_TRUE(Platform::nameIsTaken(name.string()));
        errno = 0;
        const bool written = Platform::replaceFile(name.string(), "new", c.mode);
        const int reason = errno;
        EXPECT_EQ(written, c.reason == 0);
        for (const auto& [at, to] : c.links)
            EXPECT_EQ(fs::read_symlink(folder / at), to) << "the link stays as it was";
        if (c.reason == 0) {
            EXPECT_EQ(TestSupport::readFileText(file), "new");
            EXPECT_EQ(TestSupport::modeOf(file), c.after);
            EXPECT_TRUE(TestSupport::temporariesBeside(file).empty());
            EXPECT_TRUE(TestSupport::temporariesBeside(name).empty());
        } else {
            EXPECT_EQ(reason, c.reason) << std::strerror(reason);
        }
    }
    EXPECT_FALSE(fs::exists(folder / "missing"));
    EXPECT_FALSE(Platform::nameIsTaken((folder / "private" / "none").string()));
    EXPECT_FALSE(Platform::nameIsTaken(""));
}

// Any other link at the name is never followed: another user's (placed in
// a folder others may write, or after the user confirmed the name), or one
// of the user's own that has another name too in a folder others may write
// (as another user makes by linking it there), which the save says. The
// name is replaced and what it pointed to is left as it was, and a dangling
// one makes nothing where it points; where the folder does not let this
// user replace another's entry (a sticky one), the save fails with that
// reason and nothing changes. A link of any owner that appears at the name
// once the save has begun is replaced as well.
TEST_F(ReplaceFile, AnyOtherLinkIsReplacedNeverFollowed) {
    const fs::path privateFile = folder / "private";
    std::ofstream(privateFile) << "the user's own";
    const auto expectReplacedAndUnfollowed = [&](const fs::path& name) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(name)));
        EXPECT_EQ(TestSupport::readFileText(name), "export");
        EXPECT_EQ(TestSupport::readFileText(privateFile), "the user's own");
    };
    {
        SCOPED_TRACE("the user's link that has another name, in a folder others may write");
        const fs::path shared = folder / "shared", name = shared / "linked-twice";
        fs::create_directory(shared);
        fs::permissions(shared, fs::perms(0777));
        fs::create_symlink(privateFile, folder / "original");
        ASSERT_EQ(::link((folder / "original").c_str(), name.c_str()), 0);
        std::string said;
        ASSERT_TRUE(Platform::replaceFile(name.string(), "export", Platform::FileMode::AsChosen, &said));
        expectReplacedAndUnfollowed(name);
        EXPECT_EQ(said, "the link at its name was replaced, not followed to the file it leads to, since it "
                        "has another name, and other users may write the folder that holds it (" +
                            shared.string() +
                            ": the others-write bit of its mode 0777 lets every user write it)");
    }
    {
        SCOPED_TRACE("a link that appeared once the save had begun");
        Platform::FileReplacement replacement(target.string(), Platform::FileMode::AsChosen);
        ASSERT_TRUE(replacement.isOpen() && replacement.write("export"));
        fs::remove(target);
        fs::create_symlink(privateFile, target);
        ASSERT_TRUE(replacement.commit());
        expectReplacedAndUnfollowed(target);
    }
    if (::geteuid() != 0) {
        std::cout << "[  SKIPPED ] another user's links: needs root, to make links of another user\n";
        return;
    }
    {
        SCOPED_TRACE("another user's link, and one another user's link leads to");
        fs::create_directory(folder / "presets");
        const fs::path name = folder / "presets" / "planted", dangling = folder / "presets" / "dangling";
        fs::create_symlink(privateFile, name);
        fs::create_symlink(folder / "made-by-the-save", dangling);
        fs::create_symlink("presets/planted", folder / "mine");
        ASSERT_TRUE(TestSupport::giveToAnotherUser(name.string()));
        ASSERT_TRUE(TestSupport::giveToAnotherUser(dangling.string()));
        ASSERT_TRUE(
            Platform::replaceFile((folder / "mine").string(), "export", Platform::FileMode::AsChosen));
        expectReplacedAndUnfollowed(name);
        EXPECT_TRUE(fs::is_symlink(folder / "mine"));
        ASSERT_TRUE(Platform::replaceFile(dangling.string(), "export", Platform::FileMode::AsChosen));
        EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "made-by-the-save")));
    }
    {
        SCOPED_TRACE("another user's link in a sticky folder");
        const fs::path sticky = folder / "sticky", name = sticky / "planted", own = sticky / "ordinary-users";
        fs::create_directory(sticky);
        fs::permissions(sticky, fs::perms(01777));
        fs::permissions(folder, fs::perms(0755));
        EXPECT_EQ(asUser(TestSupport::kUnprivilegedUser,
                         [&] {
                             std::ofstream(own) << "the ordinary user's own";
                             return ::chmod(own.c_str(), 0600) == 0;
                         }),
                  "done");
        EXPECT_EQ(
            asUser(TestSupport::kAnotherUser, [&] { return ::symlink(own.c_str(), name.c_str()) == 0; }),
            "done");
        EXPECT_EQ(savedAs(TestSupport::kUnprivilegedUser, name), std::strerror(EPERM))
            << "the ordinary user may not replace another user's entry there";
        EXPECT_TRUE(fs::is_symlink(name));
        EXPECT_TRUE(TestSupport::temporariesBeside(name).empty());
        ASSERT_TRUE(Platform::replaceFile(name.string(), "export", Platform::FileMode::AsChosen))
            << "root may";
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(name)));
        EXPECT_EQ(TestSupport::readFileText(own), "the ordinary user's own");
    }
}

// A link of the user's own with a second name (every link in a `cp -al`
// snapshot of its folder has one) is the user's own where the folder that
// holds it may be written by this user alone, as only the user could have
// linked it there: the save follows it, as it follows a link with one name,
// and says nothing. Where others may write that folder, by its mode or its
// access list, it is replaced as another user's would be, and the save says
// so.
TEST_F(ReplaceFile, TheUsersLinkWithASecondNameIsFollowedWhereOnlyTheUserWritesItsFolder) {
    const bool acls = TestAcl::supported(folder);
    const std::string sharedAcl =
        TestAcl::make({{TestAcl::kUser, TestSupport::kAnotherUser, 7}, {TestAcl::kMask, 0, 7}}, 0755);
    const struct {
        const char* label;
        mode_t mode;
        bool sharedThroughAcl;
        bool followed;
        // What the save says after "since ", with "@" for the folder.
        std::string said;
    } cases[] = {
        {"a folder of the user's alone", 0700, false, true, ""},
        {"a folder all may read", 0755, false, true, ""},
        {"a folder every user may write", 0777, false, false,
         "it has another name, and other users may write the folder that holds it (@: the others-write bit "
         "of its mode 0777 lets every user write it)"},
        {"a sticky folder every user may write", 01777, false, false,
         "it has another name, and other users may write the folder that holds it (@: the others-write bit "
         "of its mode 1777 lets every user write it)"},
        {"a folder shared with another user through its access list", 0755, true, false,
         "it has another name, and other users may write the folder that holds it (@: its access list lets "
         "the user "},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.sharedThroughAcl && !acls) {
            std::cout << "[  SKIPPED ] " << c.label << ": the file system keeps no POSIX ACLs\n";
            continue;
        }
        const fs::path presets = folder / ("presets" + std::to_string(++index)),
                       snapshot = presets.string() + "-snapshot";
        const fs::path dotfile = folder / ("dotfile" + std::to_string(index)), name = presets / "preset";
        fs::create_directory(presets);
        std::ofstream(dotfile) << "old";
        fs::create_symlink(dotfile, name);
        const std::string copy = "cp -al '" + presets.string() + "' '" + snapshot.string() + "'";
        ASSERT_EQ(std::system(copy.c_str()), 0) << copy;
        ASSERT_EQ(::chmod(presets.c_str(), c.mode), 0);
        if (c.sharedThroughAcl) {
            ASSERT_TRUE(TestAcl::set(presets, TestAcl::kAccess, sharedAcl));
        }

        std::string said;
        ASSERT_TRUE(Platform::replaceFile(name.string(), "export", Platform::FileMode::AsChosen, &said))
            << std::strerror(errno);
        EXPECT_EQ(fs::is_symlink(name), c.followed);
        EXPECT_EQ(TestSupport::readFileText(dotfile), c.followed ? "export" : "old");
        EXPECT_EQ(TestSupport::readFileText(name), "export");
        EXPECT_TRUE(fs::is_symlink(snapshot / "preset")) << "the snapshot stays as it was";
        std::string expected = c.said;
        if (const std::size_t at = expected.find('@'); at != std::string::npos)
            expected.replace(at, 1, presets.string());
        if (expected.empty())
            EXPECT_EQ(said, "");
        else
            EXPECT_THAT(said,
                        testing::HasSubstr("the link at its name was replaced, not followed to the file "
                                           "it leads to, since " +
                                           expected));
    }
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

// Only the user's own choices are kept. Root saving over files another
// user planted in a sticky folder (one shared through an access ACL with
// that user and its group, one all may write) makes files of its own
// defaults, which that user cannot write; root's own file of a group root is
// not in loses that group, as anyone's does, and says so. An ordinary user
// may not replace the other user's file there at all.
TEST_F(ReplaceFile, AnotherOwnersFileIsReplacedWithThisUsersDefaults) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to be another user and to replace another user's files";
    constexpr uid_t kOther = TestSupport::kAnotherUser;
    constexpr gid_t kStrangerGroup = 64994;
    const TestSupport::ScopedUmask umask(022);
    const fs::path sticky = folder / "sticky";
    fs::create_directory(sticky);
    fs::permissions(sticky, fs::perms(01777));
    fs::permissions(folder, fs::perms(0755));
    const bool acls = TestAcl::supported(sticky);
    const auto plant = [&] {
        const TestSupport::ScopedUmask wide(0);
        std::ofstream(sticky / "shared.bin") << "planted";
        std::ofstream(sticky / "everyones.bin") << "planted";
        std::ofstream(sticky / "refused.bin") << "planted";
        const std::string sharedAcl = TestAcl::make(
            {{TestAcl::kUser, kOther, 6}, {TestAcl::kGroup, kOther, 6}, {TestAcl::kMask, 0, 6}}, 0644);
        return ::chmod((sticky / "shared.bin").c_str(), 0644) == 0 &&
               ::chmod((sticky / "everyones.bin").c_str(), 0666) == 0 &&
               ::chmod((sticky / "refused.bin").c_str(), 0666) == 0 &&
               (!acls || TestAcl::set(sticky / "shared.bin", TestAcl::kAccess, sharedAcl));
    };
    ASSERT_EQ(asUser(kOther, plant), "done");
    std::ofstream(sticky / "roots.bin") << "old";
    ASSERT_EQ(::chown((sticky / "roots.bin").c_str(), 0, kStrangerGroup), 0);
    fs::permissions(sticky / "roots.bin", fs::perms(0664));

    for (const char* name : {"shared.bin", "everyones.bin", "roots.bin"}) {
        SCOPED_TRACE(name);
        const fs::path path = sticky / name;
        std::string narrowed;
        ASSERT_TRUE(Platform::replaceFile(path.string(), "root's", Platform::FileMode::AsChosen, &narrowed));
        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, 0u);
        EXPECT_EQ(after.st_gid, ::getegid()) << "root's group";
        EXPECT_EQ(after.st_mode & 0777, std::string(name) == "roots.bin" ? 0604u : 0644u);
        EXPECT_EQ(TestAcl::get(path, TestAcl::kAccess), "") << "no access list";
        EXPECT_EQ(narrowed.find("could not keep its group 64994 (this user is not in that group)") !=
                      std::string::npos,
                  std::string(name) == "roots.bin")
            << narrowed;
        const auto opensForWriting = [&] {
            const int fd = ::open(path.c_str(), O_WRONLY);
            return fd >= 0 && ::close(fd) == 0;
        };
        EXPECT_EQ(asUser(kOther, opensForWriting), std::strerror(EACCES))
            << "the other user may not write root's file";
    }
    EXPECT_EQ(savedAs(TestSupport::kUnprivilegedUser, sticky / "refused.bin"), std::strerror(EPERM));
    EXPECT_EQ(TestSupport::readFileText(sticky / "refused.bin"), "planted");
    EXPECT_TRUE(TestSupport::temporariesBeside(sticky / "refused.bin").empty());
}

// Root saving over a file of another user's (sudo keeping that user's
// folders) makes a file of its own that grants no more than the old one
// did: its group's and others' rights at most the old file's, whatever
// root's umask or the folder's default access list would give, and no
// access list. A third user who could not read the old file cannot read
// the new one.
TEST_F(ReplaceFile, AnotherOwnersFileGivesTheNewOneNoMoreThanItGave) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to replace another user's files and to be a third user";
    constexpr uid_t kOwner = TestSupport::kUnprivilegedUser, kThird = TestSupport::kAnotherUser;
    const TestSupport::ScopedUmask umask(022);
    fs::permissions(folder, fs::perms(0755));
    const bool acls = TestAcl::supported(folder);
    const struct {
        const char* label;
        mode_t old;
        // A default access list on the folder, giving the third user write.
        bool inherits;
        mode_t after;
        bool thirdReads;
    } cases[] = {
        {"a file its owner and group may read and write", 0660, false, 0640, false},
        {"a file of its owner's alone", 0600, false, 0600, false},
        {"a file all may read", 0644, false, 0644, true},
        {"a file others may read but not its group", 0604, false, 0604, true},
        {"a private file in a folder whose default list shares new files", 0600, true, 0600, false},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.inherits && !acls) {
            std::cout << "[  SKIPPED ] " << c.label << ": the file system keeps no POSIX ACLs\n";
            continue;
        }
        const fs::path music = folder / ("music" + std::to_string(++index)), state = music / "state.bin";
        fs::create_directory(music);
        std::ofstream(state) << "the owner's";
        ASSERT_EQ(::chown(music.c_str(), kOwner, kOwner), 0);
        ASSERT_EQ(::chown(state.c_str(), kOwner, kOwner), 0);
        ASSERT_EQ(::chmod(state.c_str(), c.old), 0);
        if (c.inherits) {
            ASSERT_TRUE(
                TestAcl::set(music, TestAcl::kDefault,
                             TestAcl::make({{TestAcl::kUser, kThird, 6}, {TestAcl::kMask, 0, 6}}, 0755)));
        }

        ASSERT_TRUE(Platform::replaceFile(state.string(), "root's", Platform::FileMode::AsChosen));
        struct stat after {};
        ASSERT_EQ(::stat(state.c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, 0u);
        EXPECT_EQ(after.st_mode & 0777, c.after);
        EXPECT_EQ(TestAcl::get(state, TestAcl::kAccess), "") << "no access list";
        EXPECT_EQ(asUser(kThird,
                         [&] {
                             const int fd = ::open(state.c_str(), O_RDONLY);
                             return fd >= 0 && ::close(fd) == 0;
                         }),
                  c.thirdReads ? "done" : std::strerror(EACCES));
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
