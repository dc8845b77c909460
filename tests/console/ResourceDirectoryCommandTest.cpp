// "resourcedir": clearing and setting the resource override, and making a
// new folder with the embedded resources written out into it.

#include "ConsoleFixture.h"

#include "console/ResourceDump.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using ::testing::ElementsAre;

namespace {

namespace fs = std::filesystem;

// Reads in binary mode through raw stream iterators, so line ends, blanks and null bytes come back
// exactly as stored. A file that cannot be opened also yields an empty string, which is why the
// byte-for-byte test checks is_regular_file before it compares an empty resource.
std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ResourceDirectoryCommand : public ConsoleTest::ConsoleFixture {
protected:
    // The folder that "~" stands for in these tests is root() / "home", as the "~/res" case below
    // shows, not root() itself.
    fs::path root() const { return home.root(); }
};

TEST_F(ResourceDirectoryCommand, WithoutAPathTheOverrideIsCleared) {
    // The command word alone and the word with a trailing space must act alike. The call list is
    // emptied on each pass because ElementsAre expects exactly one entry.
    for (const char* line : {"resourcedir", "resourcedir "}) {
        delegate.calls.clear();
        manager.execute(line);
        EXPECT_THAT(delegate.calls, ElementsAre("setResourceDirectory <none>")) << '"' << line << '"';
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ResourceDirectoryCommand, AnExistingFolderBecomesTheOverrideAsAFolderPath) {
    // The folder has to be there first: for a missing one the command asks a question, and the
    // check that no box was shown would fail.
    fs::create_directories(root() / "home" / "res");
    struct Case {
        std::string line;
        std::string folder;
    };
    // Four spellings of one folder must reach the delegate in one form, ending in a single slash.
    // A missing slash is added, a present one is not doubled, "~" is expanded, and the blanks and
    // tab around the path are dropped.
    const Case cases[] = {
        {"resourcedir " + (root() / "home" / "res").string(), (root() / "home" / "res").string() + "/"},
        {"resourcedir " + (root() / "home" / "res").string() + "/", (root() / "home" / "res").string() + "/"},
        {"resourcedir ~/res", (root() / "home" / "res").string() + "/"},
        {"resourcedir  " + (root() / "home" / "res").string() + " \t",
         (root() / "home" / "res").string() + "/"},
    };
    for (const Case& c : cases) {
        delegate.calls.clear();
        manager.execute(String(c.line));
        EXPECT_THAT(delegate.calls, ElementsAre("setResourceDirectory " + c.folder)) << c.line;
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ResourceDirectoryCommand, ARelativeFolderIsRefusedAndNothingIsMade) {
    struct Case {
        const char* line;
        const char* shown;
    };
    // The box shows the path as typed, less the blanks around it: "resourcedir  ./res/ " is
    // reported as "./res/". The last case shows that "~" counts only as the user's own home;
    // followed by another name it is refused like a relative path.
    const Case cases[] = {
        {"resourcedir res", "res"},
        {"resourcedir  ./res/ ", "./res/"},
        {"resourcedir ~nobody/res", "~nobody/res"},
    };
    for (const Case& c : cases) {
        boxes.clear();
        manager.execute(c.line);
        ASSERT_EQ(boxes.size(), 1u) << c.line << ": no question, only the refusal";
        EXPECT_EQ(boxes[0].caption, "Resource Directory");
        EXPECT_EQ(boxes[0].text, std::string("The resource directory \"") + c.shown +
                                     "\" is not a full path, so the resources will not be overridden. Give a "
                                     "path that starts with \"/\" or \"~\".");
        EXPECT_EQ(boxes[0].icon, UI::Native::MessageIcon::Warning);
    }
    // The calls are not cleared inside the loop, so this one check covers all three refusals.
    EXPECT_TRUE(delegate.calls.empty()) << "the override stays as it was";
    // A relative path given to the filesystem would resolve against the working directory of the
    // test process, so that is where a wrongly made folder would appear.
    EXPECT_FALSE(fs::exists("res"));
}

TEST_F(ResourceDirectoryCommand, ANewFolderIsMadeOnlyWhenTheDeveloperSaysYes) {
    // Neither "new" nor "res" exists, so a Yes has to make both levels, and a No must not leave
    // even the outer one behind.
    const fs::path folder = root() / "new" / "res";
    const std::string shown = folder.string() + "/";

    // The No answers the question in boxes[0]; boxes[1] then tells the developer what follows from
    // it.
    answers = {UI::Native::AnswerNo};
    manager.execute(String("resourcedir " + folder.string()));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "Resource Directory");
    EXPECT_EQ(boxes[0].text, "The resource directory \"" + shown +
                                 "\" does not exist. Create it and dump all resource files to it?");
    EXPECT_EQ(boxes[0].buttons, UI::Native::MessageButtons::YesNo);
    EXPECT_EQ(boxes[0].icon, UI::Native::MessageIcon::Question);
    EXPECT_EQ(boxes[1].caption, "Resource Directory");
    EXPECT_EQ(boxes[1].text, "Because the directory \"" + shown +
                                 "\" was not created, the resources will not be overridden.");
    EXPECT_EQ(boxes[1].icon, UI::Native::MessageIcon::Information);
    EXPECT_FALSE(fs::exists(root() / "new"));
    EXPECT_TRUE(delegate.calls.empty());

    // The same line is given again. As the No made nothing, the folder is still missing and the
    // question comes up a second time.
    boxes.clear();
    answers = {UI::Native::AnswerYes};
    manager.execute(String("resourcedir " + folder.string()));
    ASSERT_EQ(boxes.size(), 1u) << "the question only";
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_THAT(delegate.calls, ElementsAre("setResourceDirectory " + shown));
}

TEST_F(ResourceDirectoryCommand, AFolderThatCannotBeMadeLeavesTheOverrideAlone) {
    // The temporary stream closes at the end of the statement, so the file is on disk before the
    // command runs. A regular file as the parent makes creation fail even for a root user, whom a
    // read-only folder would not stop.
    std::ofstream(root() / "plain-file") << "x";
    const fs::path folder = root() / "plain-file" / "res";
    answers = {UI::Native::AnswerYes};
    manager.execute(String("resourcedir " + folder.string()));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].caption, "Error!");
    // rfind with start position 0 can match only at the start, so a result of 0 means the text
    // begins with this prefix. The rest is the exception's own message, whose wording belongs to
    // the library and is not pinned.
    EXPECT_EQ(boxes[1].text.rfind("Could not create resource directory \"" + folder.string() +
                                      "/\". As a result, the resources will not be overridden. Exception: \"",
                                  0),
              0u)
        << boxes[1].text;
    EXPECT_EQ(boxes[1].icon, UI::Native::MessageIcon::Error);
    EXPECT_TRUE(delegate.calls.empty());
}

TEST_F(ResourceDirectoryCommand, APathWithPlaceholdersIsShownAsWritten) {
    // A message filled in by replacing %1 and %2 in turn could also replace the marks inside this
    // folder name, and the box would then show a path the developer never typed.
    const fs::path folder = root() / "%2 and %1";
    answers = {UI::Native::AnswerNo};
    manager.execute(String("resourcedir " + folder.string()));
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].text, "The resource directory \"" + folder.string() +
                                 "/\" does not exist. Create it and dump all resource files to it?");
}

// A folder that a dump killed part way left (it holds the dump's mark) is
// never taken as the override, and the box says why.
TEST_F(ResourceDirectoryCommand, AnUnfinishedDumpIsNeverTheOverride) {
    const fs::path folder = root() / "res";
    fs::create_directories(folder);
    std::ofstream(folder / "Empty.txt") << "";
    // This file decides the outcome. An existing folder is otherwise taken without a question,
    // even though here the dump behind it stopped early.
    std::ofstream(folder / ".resource-dump-unfinished") << "";
    manager.execute(String("resourcedir " + folder.string()));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Resource Directory");
    EXPECT_EQ(boxes[0].text, "The resource directory \"" + folder.string() +
                                 "/\" holds a resource dump that did not finish, so the resources will not be "
                                 "overridden. Remove it and dump the resources again.");
    EXPECT_EQ(boxes[0].icon, UI::Native::MessageIcon::Warning);
    EXPECT_TRUE(delegate.calls.empty()) << "the override stays as it was";
}

// The dump itself, over resources the test names.
class ResourceDumpTest : public ::testing::Test {
protected:
    // Calls write, which puts files straight into the folder, whereas createFolder builds a new
    // folder whole or not at all. The path is passed with its closing slash.
    Util::Result<> dump(const std::vector<String>& paths) {
        return ConsoleCommand::ResourceDump::write(String(folder.string() + "/"), paths, lookup());
    }
    // The resources are read when the dump asks for them, so a test may add entries up to that
    // moment. An unknown name gives empty Bytes; find is used so that asking does not insert an
    // entry.
    ConsoleCommand::ResourceDump::Lookup lookup() {
        return [this](const String& path) {
            const auto found = resources.find(path.toStdString());
            if (found == resources.end())
                return Util::ResourceArchive::Bytes{};
            return Util::ResourceArchive::Bytes{reinterpret_cast<const std::uint8_t*>(found->second.data()),
                                                static_cast<std::uint32_t>(found->second.size())};
        };
    }

    TempSettingsHome home;
    // Initialised from home, so it must stay declared after it.
    fs::path folder = home.root() / "dump";
    // The contents are picked to expose altered bytes: a CRLF line end, an empty file, and null
    // bytes. The length 11 counts the eight signature bytes plus three nulls; without it the
    // string would end at the first null. The last three names point outside the dump folder and
    // have contents, so a dump that failed to skip them would have something to write.
    std::map<std::string, std::string> resources{
        {"UI/StyleSheet.json", "{\"a\": 1}\r\n"},
        {"UI/Images/Deep/Logo.png", std::string("\x89PNG\r\n\x1a\n\0\0\0", 11)},
        {"Empty.txt", ""},
        {"../escape.txt", "outside"},
        {"/tmp/absolute.txt", "outside"},
        {"UI/../../climb.txt", "outside"},
    };
};

// A new override folder is made whole or not at all: a dump that fails
// part way leaves nothing at the chosen name (so the same line given again
// asks again rather than adopting it) and nothing beside it.
TEST_F(ResourceDumpTest, AFailedNewFolderLeavesNothing) {
    const fs::path chosen = home.root() / "deep" / "res";
    // "UI" as a file, then a path under it: the second cannot be written.
    resources["UI"] = "a file where a folder must go";
    // The order matters: "Empty.txt" and "UI" can be written before "UI/StyleSheet.json" fails, so
    // there is partial work to remove.
    const Util::Result<> result = ConsoleCommand::ResourceDump::createFolder(
        String(chosen.string() + "/"), {"Empty.txt", "UI", "UI/StyleSheet.json"}, lookup());
    ASSERT_FALSE(result.ok());
    EXPECT_FALSE(fs::exists(chosen));
    // The parent "deep" was made on the way and stays; is_empty would throw if it were missing.
    EXPECT_TRUE(fs::is_empty(chosen.parent_path())) << "no partial dump beside it";
}

// A dump killed part way leaves no folder at the chosen name; what it left
// beside it carries the mark that keeps it from being the override. A whole
// dump carries no mark.
TEST_F(ResourceDumpTest, ADumpKilledPartWayLeavesOnlyAMarkedFolderBeside) {
    const fs::path chosen = home.root() / "res";
    const String name(chosen.string() + "/");
    const std::vector<String> paths{"UI/StyleSheet.json", "UI/Images/Deep/Logo.png", "Empty.txt"};
    // The dump runs in a child process because SIGKILL cannot be caught: no destructor or cleanup
    // code runs, and what is on disk stays as it was at that moment.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // If the dump returns instead of being killed, the child leaves through _exit, so it never
    // runs the rest of the test or the fixture's destructors. The parent then sees a normal exit
    // and WIFSIGNALED fails.
    if (child == 0) {
        int looked = 0;
        const ConsoleCommand::ResourceDump::Lookup bytes = lookup();
        static_cast<void>(ConsoleCommand::ResourceDump::createFolder(name, paths, [&](const String& path) {
            // The first lookup is served and the kill comes on the second, so the dump has begun
            // but cannot have finished.
            if (++looked == 2)
                ::raise(SIGKILL);
            return bytes(path);
        }));
        ::_exit(0);
    }
    int status = 0;
    // The child must have ended before the parent looks at the disk, or the checks below would
    // race with it.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_FALSE(fs::exists(chosen));
    int left = 0;
    // The leftover is found by its prefix, since the rest of its name is not fixed. Counting to
    // exactly one also catches the case where nothing was left and the loop body checked nothing.
    for (const fs::directory_entry& entry : fs::directory_iterator(home.root())) {
        if (entry.path().filename().string().rfind("res.unfinished-", 0) != 0)
            continue;
        ++left;
        EXPECT_TRUE(ConsoleCommand::ResourceDump::isUnfinished(String(entry.path().string() + "/")));
    }
    EXPECT_EQ(left, 1);

    // The leftover beside it must not get in the way of a new dump to the same name.
    ASSERT_TRUE(ConsoleCommand::ResourceDump::createFolder(name, paths, lookup()).ok());
    EXPECT_FALSE(ConsoleCommand::ResourceDump::isUnfinished(name));
    for (const String& path : paths)
        EXPECT_EQ(fileBytes(chosen / path.toStdString()), resources[path.toStdString()]) << path.toStdString();
}

TEST_F(ResourceDumpTest, WritesEveryResourceByteForByteUnderItsPath) {
    fs::create_directories(folder);
    // The resource is empty, so any of this text left in the file would show that the old content
    // was not truncated.
    std::ofstream(folder / "Empty.txt") << "stale text, truncated";
    ASSERT_TRUE(dump({"UI/StyleSheet.json", "UI/Images/Deep/Logo.png", "Empty.txt"}).ok());
    for (const char* path : {"UI/StyleSheet.json", "UI/Images/Deep/Logo.png", "Empty.txt"}) {
        ASSERT_TRUE(fs::is_regular_file(folder / path)) << path;
        EXPECT_EQ(fileBytes(folder / path), resources[path]) << path;
    }
}

TEST_F(ResourceDumpTest, PathsThatLeaveTheFolderAreNeverWritten) {
    // Both "../escape.txt" and "UI/../../climb.txt" would land in home.root(), one level above the
    // dump folder. The absolute path, simply appended to the folder, would land in its "tmp". Such
    // names and the empty one are skipped without an error, so the result is still ok.
    ASSERT_TRUE(
        dump({"../escape.txt", "/tmp/absolute.txt", "UI/../../climb.txt", "", "UI/StyleSheet.json"}).ok());
    EXPECT_FALSE(fs::exists(home.root() / "escape.txt"));
    EXPECT_FALSE(fs::exists(home.root() / "climb.txt"));
    EXPECT_FALSE(fs::exists(folder / "tmp"));
    EXPECT_TRUE(fs::is_regular_file(folder / "UI/StyleSheet.json")) << "the safe ones still are";
}

TEST_F(ResourceDumpTest, TheFirstFailureStopsTheDumpAndKeepsWhatWasWritten) {
    fs::create_directories(folder);
    // The file blocks the second path of three: "Empty.txt" comes before the failure and must
    // stay, "Z.txt" comes after it and must not be tried. Unlike createFolder, write removes
    // nothing from a folder that was already there.
    std::ofstream(folder / "UI") << "a file where a folder must go";
    const Util::Result<> result = dump({"Empty.txt", "UI/StyleSheet.json", "Z.txt"});
    ASSERT_FALSE(result.ok());
    EXPECT_FALSE(result.error().message().isEmpty());
    EXPECT_TRUE(fs::exists(folder / "Empty.txt"));
    EXPECT_FALSE(fs::exists(folder / "Z.txt"));
}

} // namespace
