/*
 * Checks how the documents, application data, font, program and module folders are worked out on
 * Linux from the environment and the user-dirs.dirs file. The fixture points HOME and
 * XDG_CONFIG_HOME into a temporary folder and takes XDG_DATA_HOME away, and a test that needs
 * another value sets it with a further EnvironmentGuard. The folders come back with a slash at the
 * end, which the expected texts include.
 */
#include "kvbase/util/SpecialFolders.h"

#include "PathTestFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace {

using PathTestFixtures::EnvironmentGuard;
using PathTestFixtures::TempFolder;

std::string passwordDatabaseHome() {
    // getpwuid() returns null for a user without an entry. That case and a null folder give an
    // empty string, since a std::string must not be built from a null pointer.
    const struct passwd* entry = ::getpwuid(::getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "";
}

// A home folder and XDG folders of our own, so no test looks at the real ones.
class SpecialFolders : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp() keeps the test body from running, so no test goes on without
        // its own folder.
        ASSERT_FALSE(temp.path().empty());
        std::filesystem::create_directories(home());
        std::filesystem::create_directories(config());
    }

    std::string home() const { return temp / "home"; }
    std::string config() const { return temp / "config"; }

    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before a test asks for a folder. Each call replaces the earlier text.
    void writeUserDirs(const std::string& text) const { std::ofstream(config() + "/user-dirs.dirs") << text; }

    // Must stay ahead of the guards: members are initialised in the order of declaration, and the
    // guards' initialisers call home() and config(), which read this one.
    TempFolder temp;
    EnvironmentGuard homeGuard{"HOME", home()};
    EnvironmentGuard configGuard{"XDG_CONFIG_HOME", config()};
    EnvironmentGuard dataGuard{"XDG_DATA_HOME", nullptr};
};

TEST_F(SpecialFolders, DocumentsFromUserDirs) {
    struct Case {
        const char* file;
        std::string expected;
    };
    // Other keys and comment lines are skipped, and so are leading spaces and a carriage return at
    // the end. $HOME is expanded, an absolute path stands as it is, and a backslash before a quote
    // yields the quote. The last of two entries wins, and the quotes around the value may be
    // missing.
    const Case cases[] = {
        {"# written by "
         "xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n",
         home() + "/Papers/"},
        {"XDG_DOCUMENTS_DIR=\"/srv/shared docs\"\n", "/srv/shared docs/"},
        {"  XDG_DOCUMENTS_DIR=\"$HOME/a\\\"b\"\r\n", home() + "/a\"b/"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/first\"\nXDG_DOCUMENTS_DIR=\"$HOME/second\"\n", home() + "/second/"},
        {"XDG_DOCUMENTS_DIR=$HOME/unquoted\n", home() + "/unquoted/"},
        {"XDG_DOCUMENTS_DIR=\"$HOME\"\n", home() + "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        writeUserDirs(c.file);
        EXPECT_EQ(Util::documentsFolder().toStdString(), c.expected);
    }
}

TEST_F(SpecialFolders, UnusableUserDirsEntriesFallBackToHomeDocuments) {
    // The fallback counts only if the folder exists; without it the answer is null, as the next
    // test shows.
    std::filesystem::create_directory(home() + "/Documents");
    // In the fourth text the variable is HOMEWORK and must not be read as HOME with something
    // after it. In the sixth the key only begins like the right one.
    const char* files[] = {
        "",
        "# XDG_DOCUMENTS_DIR=\"/commented/out\"\n",
        "XDG_DOCUMENTS_DIR=\"relative/docs\"\n",
        "XDG_DOCUMENTS_DIR=\"$HOMEWORK/docs\"\n",
        "XDG_DOCUMENTS_DIR=\"/unterminated\n",
        "XDG_DOCUMENTS_DIRX=\"/other/key\"\n",
        "\x01\xff\xfe garbage \x00 bytes",
    };
    for (const char* file : files) {
        SCOPED_TRACE(file);
        writeUserDirs(file);
        EXPECT_EQ(Util::documentsFolder().toStdString(), home() + "/Documents/");
    }
}

TEST_F(SpecialFolders, DocumentsIsNullWhenNothingAnswers) {
    EXPECT_TRUE(Util::documentsFolder().isNull());
}

TEST_F(SpecialFolders, ConfigFolderComesFromXdgConfigHomeOrTheHomeDefault) {
    std::filesystem::create_directories(home() + "/.config");
    std::ofstream(home() + "/.config/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/FromDefault\"\n";
    writeUserDirs("XDG_DOCUMENTS_DIR=\"$HOME/FromXdg\"\n");
    EXPECT_EQ(Util::documentsFolder().toStdString(), home() + "/FromXdg/");

    // A relative value is ignored, so the file under .config in the home folder is read. The two
    // files name different folders to show which one was used.
    EnvironmentGuard relative("XDG_CONFIG_HOME", "not/absolute");
    EXPECT_EQ(Util::documentsFolder().toStdString(), home() + "/FromDefault/");
}

TEST_F(SpecialFolders, AppDataAndFontFolders) {
    EXPECT_EQ(Util::appDataFolder().toStdString(), home() + "/.local/share/");
    EXPECT_EQ(Util::fontFolders().front().toStdString(), home() + "/.local/share/fonts/");
    {
        EnvironmentGuard data("XDG_DATA_HOME", "/var/tmp/data");
        EXPECT_EQ(Util::appDataFolder().toStdString(), "/var/tmp/data/");
        std::vector<std::string> fonts;
        for (const String& folder : Util::fontFolders())
            fonts.push_back(folder.toStdString());
        // The user's own folder comes first and follows XDG_DATA_HOME; the system folders come
        // after it.
        EXPECT_EQ(fonts, (std::vector<std::string>{"/var/tmp/data/fonts/", "/usr/local/share/fonts/",
                                                   "/usr/share/fonts/"}));
    }
    EnvironmentGuard relative("XDG_DATA_HOME", "data");
    EXPECT_EQ(Util::appDataFolder().toStdString(), home() + "/.local/share/")
        << "a relative value is ignored";
    // Without $HOME the password database names the home, as for the
    // settings store, never "/".
    EnvironmentGuard noHome("HOME", nullptr);
    EXPECT_EQ(Util::appDataFolder().toStdString(), passwordDatabaseHome() + "/.local/share/");
}

TEST(SpecialFolderFixed, ProgramFilesFolder) {
    EXPECT_EQ(Util::programFilesFolder().toStdString(), "/opt/");
}

TEST(SpecialFolderFixed, ModuleFolderIsTheFolderOfTheExecutable) {
    // The kernel's link to the running program gives the expected folder without help from the
    // library.
    const std::string expected = std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/";
    EXPECT_EQ(Util::moduleFolder().toStdString(), expected);
    // This test program links the library statically, so its code lives in the executable too.
    const String viaAddress = Util::moduleFolder(reinterpret_cast<const void*>(&Util::moduleFolder));
    EXPECT_TRUE(viaAddress.endsWith("/"));
    // A path found through an address may be spelled differently, for example through a symbolic
    // link, so it is made canonical before the comparison.
    EXPECT_EQ(std::filesystem::weakly_canonical(viaAddress.toStdString()).string() + "/", expected);
}

} // namespace
