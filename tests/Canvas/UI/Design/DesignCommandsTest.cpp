/*
 * Drives design mode through simulated key presses and checks the outcome in the status text,
 * window rectangles, selection, parents and saved files. Some commands take two steps: A or S
 * opens a prompt that the next key answers, while R waits for a window to be selected as the new
 * parent. Spacing by a value and searching also open a text entry, whose answers the tests queue
 * beforehand in platform->textEntryAnswers and which are used up in order. Design mode must be on
 * before a key is pressed, and windows must be selected before a command that works on a
 * selection.
 */
#include "DesignFixture.h"

#include "kvbase/util/ResourceArchive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using DesignTest::DesignFixture;
using UI::Point;
using UI::Rect;

// Turns design mode on in the constructor, so tests on this fixture can press keys at once. A
// fixture derived straight from DesignFixture has to call turnOn() itself.
class DesignCommandsTest : public DesignFixture {
protected:
    DesignCommandsTest() { turnOn(); }

    // Three windows in a row, selected in that order.
    std::vector<UI::Window*> selectRow(const std::vector<Rect>& rects, bool dynamic = false) {
        // The result keeps the order of rects, not the order on screen, so windows[i] is the
        // window made from rects[i]. Names run A, B, C by index.
        std::vector<UI::Window*> windows;
        for (std::size_t i = 0; i < rects.size(); ++i)
            windows.push_back(
                makeWindow(String(std::string(1, static_cast<char>('A' + i))), nullptr, rects[i], dynamic));
        design->setSelection(windows);
        return windows;
    }
};

// One window that is not dynamic is too few for A and S and of the wrong kind for R, so each key
// must refuse with its own message. A must also leave no prompt open, or the S that follows would
// be taken as its answer.
TEST_F(DesignCommandsTest, CommandsThatNeedSeveralWindowsSaySo) {
    selectRow({Rect(0, 9, 0, 9)});
    press('A');
    EXPECT_EQ(design->infoText(), "Select two or more windows to align them");
    EXPECT_FALSE(design->promptActive());
    press('S');
    EXPECT_EQ(design->infoText(), "Select two or more windows to space them evenly");
    press('R');
    EXPECT_EQ(design->infoText(), "Select one or more dynamically created windows to allow reparenting");
}

// Snapping starts out on, so the first G turns it off. H also stores its state in the
// configuration.
TEST_F(DesignCommandsTest, SnapAndDesignAidSwitches) {
    press('G');
    EXPECT_EQ(design->infoText(), "Snap to guides turned off");
    press('G');
    EXPECT_EQ(design->infoText(), "Snap to guides turned on");

    press('H');
    EXPECT_EQ(design->infoText(), "Design Aid hidden (press H to show)");
    // The default passed to getUInt is the opposite of the expected value, here and in the check
    // for 1 below, so a setting that was never written fails the test instead of passing by its
    // default.
    EXPECT_EQ(Util::ConfigFile("SOFTWARE/Quorlan").getUInt("DesignAidVisible", 1), 0u);
    press('H');
    EXPECT_EQ(design->infoText(), "Design Aid shown");
    EXPECT_EQ(Util::ConfigFile("SOFTWARE/Quorlan").getUInt("DesignAidVisible", 0), 1u);
}

// Each line holds the depth, tabs and the name. A window made without a parent appears at depth 1,
// after the proxy window at depth 0, so Child comes out at depth 2 with two tabs.
TEST_F(DesignCommandsTest, TheTreeDumpWritesOneLinePerWindow) {
    UI::Window* top = makeWindow("Top", nullptr, Rect(0, 99, 0, 99));
    makeWindow("Child", top, Rect(0, 9, 0, 9));
    press('J');
    EXPECT_EQ(design->infoText(), "Window tree dumped to debug console");
    // Must be an ASSERT: with fewer lines the indexing below would run past the end of logLines.
    ASSERT_EQ(logLines.size(), 3u);
    EXPECT_EQ(logLines[0], "0\tRuntime Design Mouse Proxy Window\n");
    EXPECT_EQ(logLines[1], "1\tTop\n");
    EXPECT_EQ(logLines[2], "2\t\tChild\n");
}

// The third argument of press marks the key as auto-repeated. Undo accepts such a press, whereas A
// must ignore it, so that holding the key down does not open the prompt.
TEST_F(DesignCommandsTest, AutoRepeatActsOnlyForTheRepeatingKeys) {
    UI::Window* window = makeWindow("W", nullptr, Rect(0, 9, 0, 9));
    design->selectOnly(window);
    // Calling beginGeometryChange before each move makes each one a separate undo step. The left
    // edge goes 0, 10, 20, 30; the first Ctrl+Z brings back 20 and the repeated one 10.
    for (int x : {10, 20, 30}) {
        design->beginGeometryChange();
        window->setGeometry(x, 0, 10, 10);
    }
    press('Z', kControl);
    press('Z', kControl, true);
    EXPECT_EQ(window->rect().left, 10) << "a repeated Ctrl+Z keeps undoing";
    design->setSelection({window, makeWindow("V", nullptr, Rect(50, 59, 0, 9))});
    press('A', 0, true);
    EXPECT_FALSE(design->promptActive()) << "a repeated A does nothing";
    press('A');
    EXPECT_TRUE(design->promptActive());
    // Q is no valid answer to the align prompt: it reports an unknown key and closes the prompt
    // rather than leaving it waiting.
    press('Q');
    EXPECT_EQ(design->infoText(), "Unknown key");
    EXPECT_FALSE(design->promptActive());
}

// One key, several commands: the modifiers held choose.
TEST_F(DesignCommandsTest, ModifiersChooseAmongTheCommandsOfOneKey) {
    UI::Window* window = makeWindow("W", nullptr, Rect(0, 9, 0, 9));
    design->selectOnly(window);
    for (int x : {10, 20}) {
        design->beginGeometryChange();
        window->setGeometry(x, 0, 10, 10);
    }
    press('Z');
    EXPECT_EQ(window->rect().left, 20) << "Z alone undoes nothing";
    press('Z', kControl);
    EXPECT_EQ(window->rect().left, 10) << "Ctrl+Z undoes";
    press('Z', kControl | kShift);
    EXPECT_EQ(window->rect().left, 20) << "Ctrl+Shift+Z redoes";

    press('D');
    EXPECT_EQ(design->selection().size(), 1u) << "D alone keeps the selection";
    press('D', kControl);
    EXPECT_TRUE(design->selection().empty()) << "Ctrl+D deselects all";
}

// A command that says something of its own keeps the status line; the others
// draw it again afterwards, and so does a key that is bound to nothing.
TEST_F(DesignCommandsTest, KeysThatSayNothingRedrawTheStatusLine) {
    struct Case {
        std::uint32_t key;
        std::uint32_t modifiers;
        bool keepsTheMessage;
    };
    const Case cases[] = {
        {'L', 0, true}, {'Z', 0, false}, {'Q', 0, false}, {'C', 0, false}, {'P', 0, false}, {'N', 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, static_cast<char>(c.key)));
        // G puts a known message on the status line before each case. It toggles snapping, so the
        // text alternates between on and off and has to be read afresh each time instead of being
        // compared with a constant.
        press('G');
        const String message = design->infoText();
        press(c.key, c.modifiers);
        if (c.keepsTheMessage)
            EXPECT_EQ(design->infoText(), message);
        else
            EXPECT_NE(design->infoText(), message) << "the status line describes the selection again";
    }
}

// Align and match, to the minimum or the maximum.
struct AlignCase {
    // Chooses whether Shift is held with A, which makes the largest edge or size the target
    // instead of the smallest.
    bool toMaximum;
    char key;
    const char* message;
    // Rectangles after the command, in the order in which the test creates its windows.
    std::vector<Rect> expected;
};

class DesignAlignTest : public DesignFixture, public ::testing::WithParamInterface<AlignCase> {};

// Each case starts from the same three windows, presses A with or without Shift, then the case's
// key, and compares the message and all three rectangles.
TEST_P(DesignAlignTest, MovesOrSizesEveryWindowToTheTarget) {
    const AlignCase& c = GetParam();
    turnOn();
    // Rect takes left, right, top and bottom, with both ends inclusive, so the windows are 10, 20
    // and 5 pixels wide and equally 10, 20 and 5 high.
    const std::vector<Rect> rects{Rect(10, 19, 0, 9), Rect(30, 49, 20, 39), Rect(20, 24, 50, 54)};
    std::vector<UI::Window*> windows;
    for (std::size_t i = 0; i < rects.size(); ++i)
        windows.push_back(makeWindow(String("W") + String::number(static_cast<int>(i)), nullptr, rects[i]));
    design->setSelection(windows);
    press('A', c.toMaximum ? kShift : 0);
    press(static_cast<std::uint32_t>(c.key));
    EXPECT_EQ(design->infoText(), c.message);
    for (std::size_t i = 0; i < windows.size(); ++i)
        EXPECT_EQ(windows[i]->rect(), c.expected[i]) << c.key << " window " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Table, DesignAlignTest,
    ::testing::Values(
        AlignCase{
            false, 'L', "Aligned left", {Rect(10, 19, 0, 9), Rect(10, 29, 20, 39), Rect(10, 14, 50, 54)}},
        AlignCase{
            true, 'R', "Aligned right", {Rect(40, 49, 0, 9), Rect(30, 49, 20, 39), Rect(45, 49, 50, 54)}},
        AlignCase{false, 'T', "Aligned top", {Rect(10, 19, 0, 9), Rect(30, 49, 0, 19), Rect(20, 24, 0, 4)}},
        AlignCase{
            true, 'B', "Aligned bottom", {Rect(10, 19, 45, 54), Rect(30, 49, 35, 54), Rect(20, 24, 50, 54)}},
        AlignCase{false,
                  'C',
                  "Aligned horizontal centers",
                  {Rect(10, 19, 0, 9), Rect(5, 24, 20, 39), Rect(13, 17, 50, 54)}},
        AlignCase{
            false, 'W', "Matched widths", {Rect(10, 14, 0, 9), Rect(30, 34, 20, 39), Rect(20, 24, 50, 54)}},
        AlignCase{true,
                  'H',
                  "Matched heights",
                  {Rect(10, 19, 0, 19), Rect(30, 49, 20, 39), Rect(20, 24, 50, 69)}}));

// Windows are spaced in their order on screen, not in selection order: windows[1] is leftmost and
// stays at 0, followed by windows[2] and windows[0]. The left edges 0, 24 and 48 are equal steps,
// leaving 14 free pixels between windows 10 wide.
TEST_F(DesignCommandsTest, EvenSpacingSpreadsTheGap) {
    const std::vector<UI::Window*> windows =
        selectRow({Rect(50, 59, 0, 9), Rect(0, 9, 0, 9), Rect(15, 24, 0, 9)});
    press('S');
    press('H');
    EXPECT_EQ(design->infoText(), "Spaced windows evenly horizontally");
    EXPECT_EQ(windows[1]->rect().left, 0);
    EXPECT_EQ(windows[2]->rect().left, 24);
    EXPECT_EQ(windows[0]->rect().left, 48);
}

TEST_F(DesignCommandsTest, SpacingByAValueAsksForIt) {
    const std::vector<UI::Window*> windows =
        selectRow({Rect(0, 9, 0, 9), Rect(30, 39, 0, 9), Rect(90, 99, 0, 9)});
    // One answer for each S, X sequence below: the first cannot be parsed as a number, the second
    // can.
    platform->textEntryAnswers = {String("abc"), String("5")};
    press('S');
    press('X');
    EXPECT_EQ(windows[1]->rect().left, 30) << "an unparsable entry changes nothing";
    EXPECT_FALSE(design->promptActive());
    ASSERT_EQ(platform->textEntries.size(), 1u);
    EXPECT_EQ(platform->textEntries[0].point, (Point{100, kFrameHeight - 50}));

    // The failed entry also closed the prompt, so S has to be pressed again before X. With 5 free
    // pixels after each 10-pixel window, the left edges become 0, 15 and 30.
    press('S');
    press('X');
    EXPECT_EQ(design->infoText(), "Spaced windows horizontally by 5 pixels");
    EXPECT_EQ(windows[1]->rect().left, 15);
    EXPECT_EQ(windows[2]->rect().left, 30);
}

TEST_F(DesignCommandsTest, WindowListTextJoinsNamesAsASentence) {
    UI::Window* a = makeWindow("A", nullptr, Rect(0, 9, 0, 9));
    UI::Window* b = makeWindow("B", nullptr, Rect(0, 9, 0, 9));
    UI::Window* c = makeWindow("C", nullptr, Rect(0, 9, 0, 9));
    EXPECT_EQ(UI::Design::windowListText({}), "");
    EXPECT_EQ(UI::Design::windowListText({a}), "A");
    EXPECT_EQ(UI::Design::windowListText({a, b}), "A and B");
    EXPECT_EQ(UI::Design::windowListText({a, b, c}), "A, B, and C");
}

// The pattern has to occur in the name as a subsequence: "lvmtr" picks l, v, m, t and r out of
// "Level Meter", and other characters, even non-ASCII ones, are skipped. "gains" fails because
// nothing is left in "Gain" to match the s.
TEST(DesignNameSearchTest, CharactersInOrderIgnoringCaseAndBlanks) {
    struct Case {
        const char* name;
        const char* pattern;
        bool matches;
    };
    const Case cases[] = {{"A_b-C", "abc", true}, {"Level Meter", "lvmtr", true}, {"A_b-C", "cba", false},
                          {"Gain", "", true},     {"Out put", "output", true},    {"Gain", "gains", false},
                          {"Ärger", "rger", true}};
    for (const Case& c : cases)
        EXPECT_EQ(UI::Design::nameMatches(c.name, c.pattern), c.matches) << c.name << " / " << c.pattern;
}

TEST_F(DesignCommandsTest, SearchGoesOnFromTheSelectionAndWrapsAround) {
    UI::Window* first = makeWindow("Gain Knob", nullptr, Rect(0, 9, 0, 9));
    makeWindow("Other", nullptr, Rect(0, 9, 0, 9));
    UI::Window* second = makeWindow("gain_label", nullptr, Rect(0, 9, 0, 9));
    // One answer per F press. The nullopt stands for a cancelled entry, which must leave the
    // selection as it was.
    platform->textEntryAnswers = {String("g a i n"), String("gain"), String("gain"), std::nullopt};
    press('F');
    EXPECT_EQ(design->selection(), std::vector<UI::Window*>{first});
    press('F');
    EXPECT_EQ(design->selection(), std::vector<UI::Window*>{second});
    press('F');
    EXPECT_EQ(design->selection(), std::vector<UI::Window*>{first}) << "wrapped around";
    EXPECT_EQ(platform->textEntries.back().initialText, "gain") << "the last text, blanks removed";
    press('F');
    EXPECT_EQ(design->selection(), std::vector<UI::Window*>{first}) << "cancelled";
}

// R opens a prompt that the next selection answers. Inner is a child of A, so moving A into it
// would close a loop; A is passed over while Holder still moves, and the message names just the
// window that was moved.
TEST_F(DesignCommandsTest, ReparentingMovesOnlyDynamicWindowsAndMakesNoCycle) {
    UI::Window* holder = makeWindow("Holder", nullptr, Rect(200, 399, 100, 199), true);
    UI::Window* a = makeWindow("A", nullptr, Rect(10, 29, 10, 29), true);
    UI::Window* inner = makeWindow("Inner", a, Rect(0, 4, 0, 4), true);
    design->setSelection({a, holder});
    press('R');
    EXPECT_EQ(design->statusText(), "Select a window to use as the new parent of A and Holder");
    design->selectOnly(inner);
    EXPECT_EQ(holder->parent(), inner) << "Holder moved";
    EXPECT_EQ(a->parent(), nullptr) << "A would have contained its own new parent";
    EXPECT_EQ(design->infoText(), "Reparented Holder");
    EXPECT_FALSE(design->promptActive());
    EXPECT_EQ(design->selection(), std::vector<UI::Window*>{inner}) << "the move purged nothing";
}

// A child's rectangle is relative to its parent, so staying put in the frame means subtracting the
// parent's origin: 120 - 100 = 20 and 110 - 100 = 10, with the size unchanged.
TEST_F(DesignCommandsTest, ReparentingKeepsTheFramePositionClampedIntoTheParent) {
    UI::Window* target = makeWindow("Target", nullptr, Rect(100, 199, 100, 149), true);
    UI::Window* moving = makeWindow("Moving", nullptr, Rect(120, 139, 110, 119), true);
    design->selectOnly(moving);
    press('R');
    design->selectOnly(target);
    ASSERT_EQ(moving->parent(), target);
    EXPECT_EQ(moving->rect(), Rect(20, 39, 10, 19));
}

// Points the process-wide ResourceArchive at an override folder inside the fixture's home
// directory, so saved layouts land where the tests can inspect them.
class DesignLayoutTest : public DesignCommandsTest {
protected:
    DesignLayoutTest() {
        // Deep enough that "../../x" would still land inside the sandbox.
        sandbox = home.root() / "sandbox";
        overrideFolder = sandbox / "deep" / "override";
        std::filesystem::create_directories(overrideFolder);
        Util::ResourceArchive::instance().setSettings(String(overrideFolder.string() + "/"), true);
        designServices->realLayouts = true;
    }

    // Counts regular files at any depth. Directories are left out, so the folders made by the
    // constructor do not count. The root must exist, since the iterator throws otherwise.
    std::size_t filesUnder(const std::filesystem::path& root) {
        std::size_t count = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            if (entry.is_regular_file())
                ++count;
        }
        return count;
    }

    std::filesystem::path sandbox;
    std::filesystem::path overrideFolder;
};

// The keys cover parent steps, an absolute path, an empty segment, a dot segment and a backslash.
// Saving takes the key from the selected panel's layout name, loading from the frame's layout key,
// so both are set.
TEST_F(DesignLayoutTest, AKeyThatLeavesTheOverrideFolderWritesNothing) {
    for (const char* key : {"../../x", "/abs", "a//b", "./a", "a\\b"}) {
        UI::Window* panel = makeWindow(String("Panel ") + key, nullptr, Rect(0, 99, 0, 99));
        panel->setLayoutName(key);
        design->selectOnly(panel);
        press('S', kShift);
        EXPECT_EQ(design->infoText(), "SaveLayout failed") << key;
        designHost->frame()->setLayoutKey(key);
        designHost->frame()->setModalOverlay(nullptr);
        press('L', kControl);
        EXPECT_EQ(design->infoText(), "LoadLayout failed") << key;
    }
    // Counted from the sandbox rather than the override folder, so a file that had climbed out by
    // two levels would be found too.
    EXPECT_EQ(filesUnder(sandbox), 0u);
}

TEST_F(DesignLayoutTest, ASavedLayoutIsWellFormedXml) {
    UI::Window* panel = makeWindow("Panel", nullptr, Rect(10, 209, 10, 109));
    panel->setLayoutName("Panels/Main");
    // The name contains characters that XML reserves, so the file is well formed only if the
    // writer escapes them.
    makeWindow("Child & <Co>", panel, Rect(5, 24, 5, 24), true);
    design->selectOnly(panel);
    // The layout writer writes into folders that exist.
    std::filesystem::create_directories(overrideFolder / "UI/Layout/Panels");
    press('S', kShift);
    EXPECT_EQ(design->infoText(), "Saved layout to Panels/Main.layout");
    const std::filesystem::path file = overrideFolder / "UI/Layout/Panels/Main.layout";
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    // Needs xmllint on the PATH; where it is absent the shell returns a nonzero status and the
    // test fails. The quotes keep a path with spaces in one piece.
    const std::string command = "xmllint --noout '" + file.string() + "' 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

// Nothing is selected here, so Shift+S turns to the frame's own layout key instead of a panel's
// layout name.
TEST_F(DesignLayoutTest, WithoutAKeyTheFrameSaysSo) {
    designHost->frame()->setLayoutKey(String(""));
    press('S', kShift);
    EXPECT_EQ(design->infoText(), "SaveLayout failed - frame has no layout key");
}

// The entries run a modal loop in which the designed frame, and design mode
// with it, may go: what the entry answers then goes nowhere.
TEST_F(DesignCommandsTest, AFrameDeletedWhileAnEntryRunsIsLeftAlone) {
    for (const char* keys : {"SX", "F"}) {
        SCOPED_TRACE(keys);
        // The previous round destroyed the host, and the old design pointer went stale with it. A
        // new host is opened, design is fetched again from its frame, and design mode is turned on
        // anew.
        if (!designHost) {
            designHost = std::make_unique<UITest::FakeHostWindow>(
                *canvas, "Designed", UI::Rect(0, kFrameWidth - 1, 0, kFrameHeight - 1));
            designHost->open();
            designHost->show(true);
            design = UI::Design::of(*designHost->frame());
            turnOn();
        }
        selectRow({Rect(0, 9, 0, 9), Rect(30, 39, 0, 9), Rect(90, 99, 0, 9)});
        platform->textEntryAnswers = {String("5")};
        // Destroys the host while press is still running. The queued 5 is a valid spacing, so the
        // command has to notice that its frame is gone rather than apply the answer to it.
        platform->whileTextEntryRuns = [this] { designHost.reset(); };
        // The host is checked before each key because press needs a living frame, and an entry may
        // have removed it after the previous key.
        for (const char* key = keys; *key; ++key)
            if (designHost)
                press(*key);
        platform->whileTextEntryRuns = nullptr;
        EXPECT_EQ(designHost, nullptr);
    }
}

} // namespace
