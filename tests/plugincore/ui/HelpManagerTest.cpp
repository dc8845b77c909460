/*
 * Checks which address the help manager opens for a topic and which warning it shows when it
 * cannot. The fixture puts a recording script first on PATH and a recorder in place of the message
 * boxes; launch() then builds a fresh manager, and the tests compare opened() and boxes with what
 * they expect. The environment, the launcher, the grace and the box script outlive a test object,
 * so the constructor sets them up and the destructor undoes that. The tests read the record
 * straight after launch() and so rely on the script having finished by then.
 */
#include "plugincore/ui/HelpManager.h"

#include "Canvas/UI/Native/dialogs/MessageBoxes.h"

#include "kvbase/util/ShellOpen.h"
#include "platform/ProgramLauncher.h"
#include "support/TempSettingsHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const HelpTopicPage kTopics[] = {
    {3, "Editing/index.html"},
    {45, "Early/index.html"},
    {45, "MonitorPlugin/index.html"}, // the later row wins
};

// The spaces are deliberate test input: they have to appear as %20 in the address, as kEncodedHelp
// spells out.
const char kFolder[] = "Do 6 Darod Evorur";
const char kEncodedHelp[] = "/Quorlan/Do%206%20Darod%20Evorur/HTML%20Help/en/";
// Stands for the editor window a warning box is owned by.
constexpr std::uintptr_t kEditorWindow = 0x3a00007;

// A recorder named xdg-open first on PATH, which writes its arguments to a
// file and exits with the status the test asks for; the message boxes are
// recorded instead of shown.
class HelpManagerTest : public ::testing::Test {
protected:
    HelpManagerTest() {
        const fs::path bin = home.root() / "bin";
        fs::create_directories(bin);
        {
            // The inner block closes the stream, so the script is written out completely before it
            // is made executable and run.
            std::ofstream script(bin / "xdg-open");
            // Appends one argument per line, so a second argument or a second run would show as an
            // extra line. The status is read from the environment at each run, which lets a test
            // change it after the script is written.
            script << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$KV_HELP_RECORD\"\nexit \"$KV_HELP_STATUS\"\n";
        }
        fs::permissions(bin / "xdg-open", fs::perms::owner_all);
        if (const char* path = std::getenv("PATH"))
            m_savedPath = path;
        ::setenv("PATH", (bin.string() + ":" + m_savedPath.value_or("/usr/bin:/bin")).c_str(), 1);
        ::setenv("KV_HELP_RECORD", record().c_str(), 1);
        setOpenerStatus(0);
        m_previousLauncher = Platform::setProgramLauncher(nullptr);
        // Every recorder exits at once; the grace only has to outlast a
        // loaded machine.
        Util::setOpenUrlGraceForTesting(std::chrono::minutes(10));
        // Answers OK at once, so a launch that warns does not wait for a user.
        UI::Native::setMessageBoxScript([this](const UI::Native::MessageBoxRequest& request) {
            boxes.push_back(request);
            return std::optional<std::int32_t>(UI::Native::AnswerOk);
        });
    }
    ~HelpManagerTest() override {
        // The script captures this fixture, so it has to be gone before boxes is.
        UI::Native::setMessageBoxScript({});
        Util::setOpenUrlGraceForTesting(std::chrono::seconds(1));
        Platform::setProgramLauncher(m_previousLauncher);
        if (m_savedPath)
            ::setenv("PATH", m_savedPath->c_str(), 1);
        ::unsetenv("KV_HELP_RECORD");
        ::unsetenv("KV_HELP_STATUS");
    }

    static void setOpenerStatus(int status) { ::setenv("KV_HELP_STATUS", std::to_string(status).c_str(), 1); }
    fs::path record() const { return home.root() / "opened.txt"; }
    fs::path homeFolder() const { return home.root() / "home"; }

    // The arguments the opener got, one per line; empty when it never ran.
    std::string opened() const {
        std::ifstream in(record());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    void launch(std::int32_t topic, checked_value<String> overrideFolder = {}, std::uintptr_t owner = 0) {
        Help::HelpManager manager(kFolder, kTopics, std::move(overrideFolder));
        manager.launch(topic, owner);
    }

    TempSettingsHome home;
    std::vector<UI::Native::MessageBoxRequest> boxes;

private:
    std::optional<std::string> m_savedPath;
    std::shared_ptr<Platform::ProgramLauncher> m_previousLauncher;
};

TEST_F(HelpManagerTest, OpensTheTopicsPageWhereverTheHelpLives) {
    struct Case {
        const char* what;
        std::int32_t topic;
        // Relative to the temporary root; null: no override at all.
        const char* overrideFolder;
        const char* expectedUnderRoot;
    };
    const Case cases[] = {
        {"documents", 45, nullptr,
         "home/Documents/Quorlan/Do%206%20Darod%20Evorur/HTML%20Help/en/MonitorPlugin/index.html"},
        {"another topic", 3, nullptr,
         "home/Documents/Quorlan/Do%206%20Darod%20Evorur/HTML%20Help/en/Editing/index.html"},
        {"unknown topic: the folder", 7, nullptr,
         "home/Documents/Quorlan/Do%206%20Darod%20Evorur/HTML%20Help/en/"},
        {"empty override", 45, "",
         "home/Documents/Quorlan/Do%206%20Darod%20Evorur/HTML%20Help/en/MonitorPlugin/index.html"},
        {"override", 45, "h", "h/MonitorPlugin/index.html"},
        {"override with spaces", 45, "my help/", "my%20help/MonitorPlugin/index.html"},
        {"override with URL delimiters", 45, "a#b%c?d", "a%23b%25c%3Fd/MonitorPlugin/index.html"},
    };
    // The cases without a usable override need this folder: when it is absent the opener is not
    // started, as the last test shows.
    fs::create_directories(homeFolder() / "Documents");
    for (const Case& c : cases) {
        // The script appends, so without this a case would also see the lines of the cases before
        // it.
        fs::remove(record());
        checked_value<String> overrideFolder;
        if (c.overrideFolder) {
            // Three inputs are told apart: null leaves the override unset, an empty string sets an
            // empty one, and other text becomes a folder under the root, so that "h" gives root/h.
            // The expected addresses show that the empty one counts as no override.
            const std::string folder = *c.overrideFolder ? (home.root() / c.overrideFolder).string() : "";
            overrideFolder = checked_value<String>(String(folder));
        }
        launch(c.topic, overrideFolder);
        // Comparing the whole text also proves that the opener ran once with a single argument.
        // The root is compared as it stands, so the temporary path must hold no character that
        // needs escaping.
        EXPECT_EQ(opened(), "file://" + home.root().string() + "/" + c.expectedUnderRoot + "\n") << c.what;
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(HelpManagerTest, TheDocumentsFolderComesFromTheUserDirsFile) {
    fs::create_directories(home.configHome());
    // The file carries $HOME as plain text, and the expected address shows it replaced by the home
    // folder. The test makes no Papers folder, so the named folder is used without having to
    // exist. The unnamed stream closes at the end of the statement, before the launch.
    std::ofstream(home.configHome() / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
    launch(45);
    EXPECT_EQ(opened(),
              "file://" + homeFolder().string() + "/Papers" + kEncodedHelp + "MonitorPlugin/index.html\n");
}

TEST_F(HelpManagerTest, AFailureSaysWhetherTheHelpIsInstalled) {
    struct Case {
        const char* what;
        bool pageExists;
        const char* text;
    };
    // The order counts: the second case creates the page and leaves it there, so the case of the
    // missing page has to come first.
    const Case cases[] = {
        {"page missing", false, Help::HelpManager::kNotInstalledText},
        {"page there, opener failed", true, Help::HelpManager::kBrowserFailedText},
    };
    const fs::path page = home.root() / "h" / "MonitorPlugin" / "index.html";
    // The opener fails in both cases, which leaves the presence of the page as the one thing that
    // decides the text.
    setOpenerStatus(4);
    for (const Case& c : cases) {
        boxes.clear();
        if (c.pageExists) {
            fs::create_directories(page.parent_path());
            std::ofstream(page) << "<html></html>";
        }
        // Owned by the editor's window, so that a click on the host does
        // not hide it.
        launch(45, checked_value<String>(String((home.root() / "h").string())), kEditorWindow);
        ASSERT_EQ(boxes.size(), 1u) << c.what;
        EXPECT_EQ(boxes[0].caption, "Unable to Launch Help");
        EXPECT_EQ(boxes[0].text, c.text) << c.what;
        EXPECT_EQ(boxes[0].icon, UI::Native::MessageIcon::Warning);
        EXPECT_EQ(boxes[0].owner, kEditorWindow);
        EXPECT_FALSE(boxes[0].systemModal);
    }
}

TEST_F(HelpManagerTest, WithoutADocumentsFolderNothingIsStarted) {
    // This test creates neither a Documents folder nor a user-dirs file, so no address can be
    // built and the record file is never written.
    launch(45);
    EXPECT_EQ(opened(), "");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, Help::HelpManager::kNotInstalledText);
}

} // namespace
