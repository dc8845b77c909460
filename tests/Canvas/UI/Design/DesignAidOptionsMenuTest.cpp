/*
 * Checks the design aid's options menu: its entries, which are enabled or checked, and what
 * choosing one does. No real menu opens; a track script stands in for the user, reads the items
 * and answers with a command id. The open() helper installs such a script, presses the aid's
 * options button and returns what was shown, so most tests only compare that list. Tools the menu
 * opens are replaced by makers registered with DesignToolHost. Scripts and makers are set through
 * static functions, so the fixture's destructor takes them back.
 */
#include "DesignAidFixture.h"

#include "Canvas/UI/Design/DesignToolHost.h"
#include "Canvas/UI/Design/WindowTreeCommands.h"
#include "Canvas/UI/Native/menus/NativePopupMenu.h"

#include <optional>
#include <string>
#include <vector>

namespace {

using DesignAidTest::DesignAidFixture;

// A window tree that records the commands it gets.
class RecordingTree : public UI::Window, public UI::WindowTreeCommands {
public:
    RecordingTree(UI::Frame& frame, std::vector<std::string>& log)
        : UI::Window(frame, nullptr, "Recording Tree")
        , m_log(&log) {}
    void setSelectedExpanded(bool expanded) override { m_log->push_back(expanded ? "expand" : "collapse"); }
    void selectPreviousRow() override { m_log->push_back("previous"); }
    void selectNextRow() override { m_log->push_back("next"); }

private:
    // Borrowed from the test, and written only when a command arrives.
    std::vector<std::string>* m_log;
};

struct ShownEntry {
    std::string text;
    bool enabled = true;
    bool checked = false;
};

class DesignAidOptionsMenuTest : public DesignAidFixture {
protected:
    // Script and makers would otherwise outlast the test while holding references to this fixture
    // and to locals of its tests. This body runs before the base fixture tears down the editor's
    // host window.
    ~DesignAidOptionsMenuTest() override {
        UI::Native::NativePopupMenu::setTrackScript(nullptr);
        UI::DesignToolHost::registerMaker(UI::DesignTool::WindowTree, nullptr);
        UI::DesignToolHost::registerMaker(UI::DesignTool::WindowMaker, nullptr);
    }

    // Opens the menu, records what it shows and chooses the entry with the
    // text (none: dismissed).
    std::vector<ShownEntry> open(const std::string& choice = "") {
        std::vector<ShownEntry> shown;
        // The script refers to locals of this call, so each open() sets its own before the menu
        // appears.
        UI::Native::NativePopupMenu::setTrackScript([&](const UI::Native::PopupMenu& menu) {
            // An answer of 0 stands for a dismissed menu. It stays 0 if the text matches no entry,
            // so a misspelt choice looks like a dismissal and not like an error.
            std::int32_t chosen = 0;
            for (const UI::Native::PopupMenuItem& item : menu.items()) {
                const bool separator = item.kind == UI::Native::PopupMenuItem::Separator;
                // Separators are recorded as "-" so that a test can compare the grouping along
                // with the order.
                shown.push_back({separator ? "-" : item.text.toStdString(), item.enabled, item.checked});
                if (!separator && item.text.toStdString() == choice)
                    chosen = item.commandId;
            }
            return std::optional<std::int32_t>(chosen);
        });
        // The menu is tracked within this call, so the list is complete when it returns. Going
        // through the button handler includes that handler's own conditions in the test.
        aid().onCommandButton(UI::DesignAid::MoreOptionsButton);
        return shown;
    }

    int makers = 0;
    // A window maker that is a plain window; `makers` counts the ones made.
    void registerCountingWindowMaker() {
        UI::DesignToolHost::registerMaker(UI::DesignTool::WindowMaker,
                                          [this](UI::Frame& frame, UI::DesignAid&) {
                                              ++makers;
                                              return new UI::Window(frame, nullptr, "Plain Maker");
                                          });
    }
    // Returns a pointer into the given list, or null if no entry has the text. It is valid only as
    // long as the list: with a temporary, as in find(open(), ...), that is the end of the full
    // expression.
    static const ShownEntry* find(const std::vector<ShownEntry>& shown, const std::string& text) {
        for (const ShownEntry& entry : shown)
            if (entry.text == text)
                return &entry;
        return nullptr;
    }
};

TEST_F(DesignAidOptionsMenuTest, ListsEveryCommandInOrderWithTheControlKeyNamed) {
    designEditor();
    const std::vector<ShownEntry> shown = open();
    std::vector<std::string> texts;
    for (const ShownEntry& entry : shown)
        texts.push_back(entry.text);
    // Compared as a whole, so a moved, added or renamed entry or separator fails here. The other
    // tests look entries up by these same texts and need the same change.
    const std::vector<std::string> expected{
        "Deselect (ctrl+D)",
        "Select parent (P)",
        "Select next sibling (N, tab)",
        "Select previous sibling (shift+N, shift+tab)",
        "Select child (C)",
        "Show selection frames (\\)",
        "Show guides at the centers of selected windows ([)",
        "Show guides at the edges of selected windows (])",
        "Show guides projecting from cursor (I)",
        "Mark selected windows as no-select (1)",
        "Clear no-select state for all windows. Allows all windows to be selected (2)",
        "Delete selected windows and guides (delete)",
        "-",
        "Make new window (M)",
        "-",
        "Reparent selected windows (R)",
        "-",
        "Find window by name (F)",
        "Dump window tree to debug console (J)",
        "Show window tree tool (T)",
        "-",
        "Align objects to min X or Y (A)",
        "Align objects to max X or Y (shift+A)",
        "Space objects evenly (S)",
        "-",
        "Undo most recent geometry change (ctrl+Z)",
        "Redo most recent geometry change (shift+ctrl+Z)",
        "A/B selected windows between original and current geometries (B)",
        "A/B all windows between original and current geometries (ctrl+B)",
        "Reload layout from layout file (ctrl+L)",
        "-",
        "Show children of selected windows in Window Tree (+)",
        "Hide children of selected windows in Window Tree (-)",
        "Select previous window in Window Tree (9)",
        "Select next window in Window Tree (0)",
        "-",
        "Show palette editor (console: 'editpalette')",
    };
    EXPECT_EQ(texts, expected);
}

TEST_F(DesignAidOptionsMenuTest, EntriesThatNeedASelectionOrHistoryStartDisabled) {
    designEditor();
    const std::vector<ShownEntry> shown = open();
    // Nothing is selected, marked no-select or moved yet, so entries acting on a selection, on
    // marks or on history must be disabled, while those that work on the frame alone stay enabled.
    const struct {
        const char* text;
        bool enabled;
    } cases[] = {
        {"Deselect (ctrl+D)", false},
        {"Select parent (P)", false},
        {"Select next sibling (N, tab)", false},
        {"Select child (C)", false},
        {"Mark selected windows as no-select (1)", false},
        {"Clear no-select state for all windows. Allows all windows to be selected (2)", false},
        {"Delete selected windows and guides (delete)", false},
        {"Reparent selected windows (R)", false},
        {"Align objects to min X or Y (A)", false},
        {"Space objects evenly (S)", false},
        {"Undo most recent geometry change (ctrl+Z)", false},
        {"Redo most recent geometry change (shift+ctrl+Z)", false},
        {"Make new window (M)", true},
        {"Find window by name (F)", true},
        {"Show selection frames (\\)", true},
        {"Reload layout from layout file (ctrl+L)", true},
    };
    for (const auto& entry : cases) {
        const ShownEntry* found = find(shown, entry.text);
        ASSERT_NE(found, nullptr) << entry.text;
        EXPECT_EQ(found->enabled, entry.enabled) << entry.text;
    }
    // The check marks are compared with the design mode's current state and not with a fixed
    // value, so a changed default does not break the test.
    EXPECT_EQ(find(shown, "Show selection frames (\\)")->checked, editorDesign().showSelectionFrames());
    EXPECT_EQ(find(shown, "Show guides projecting from cursor (I)")->checked,
              editorDesign().showCursorGuides());
}

TEST_F(DesignAidOptionsMenuTest, ReparentingNeedsEveryWindowOfTheAidsSelectionMadeDynamically) {
    designEditor();
    UI::Window* fromLayout = editorWindow("From Layout", nullptr, UI::Rect(0, 9, 0, 9));
    UI::Window* made = editorWindow("Made", nullptr, UI::Rect(20, 29, 0, 9));
    made->setCreatedDynamically(true);
    const std::string reparent = "Reparent selected windows (R)";

    // One window that was not created dynamically is enough to disable the entry, even beside one
    // that was; the selection of the dynamic window alone enables it.
    aid().setSelection({fromLayout, made});
    EXPECT_FALSE(find(open(), reparent)->enabled);
    aid().setSelection({made});
    EXPECT_TRUE(find(open(), reparent)->enabled);
}

TEST_F(DesignAidOptionsMenuTest, AChosenEntryRunsItsAction) {
    designEditor();
    registerCountingWindowMaker();
    open("Make new window (M)");
    EXPECT_EQ(makers, 1);
    ASSERT_NE(aid().toolHost(UI::DesignTool::WindowMaker), nullptr);
    EXPECT_TRUE(aid().toolHost(UI::DesignTool::WindowMaker)->isShown());

    open("Show palette editor (console: 'editpalette')");
    bool paletteEditor = false;
    // The palette editor is recognised by the name of its host window among those the fake
    // platform has been asked for.
    for (const UITest::FakeHostWindow* host : platform->hostWindows)
        paletteEditor = paletteEditor || host->name == String("PaletteEditor Host Window");
    EXPECT_TRUE(paletteEditor);
}

TEST_F(DesignAidOptionsMenuTest, WindowTreeEntriesReachTheTreeOnceItExists) {
    designEditor();
    const char* entries[] = {"Show children of selected windows in Window Tree (+)",
                             "Hide children of selected windows in Window Tree (-)",
                             "Select previous window in Window Tree (9)",
                             "Select next window in Window Tree (0)"};
    // First round, without a window tree: choosing the entries must do no harm. The log below is
    // checked for exactly four commands, so nothing from this round may be kept and delivered
    // later.
    for (const char* entry : entries)
        open(entry);

    std::vector<std::string> log;
    // The maker has to be registered before showWindowTree(), which uses it to create the tree.
    UI::DesignToolHost::registerMaker(UI::DesignTool::WindowTree, [&log](UI::Frame& frame, UI::DesignAid&) {
        return new RecordingTree(frame, log);
    });
    aid().showWindowTree();
    ASSERT_NE(aid().windowTree(), nullptr);
    for (const char* entry : entries)
        open(entry);
    EXPECT_EQ(log, (std::vector<std::string>{"expand", "collapse", "previous", "next"}));
}

TEST_F(DesignAidOptionsMenuTest, AnEntryChosenAfterTheFrameStoppedBeingDesignedDoesNothing) {
    designEditor();
    registerCountingWindowMaker();
    // This test needs its own script, since the change has to happen while the menu is open: the
    // live frame is dropped first and only then is an entry chosen. The aid must therefore look at
    // the live frame again after the menu returns; a check made before opening would let the maker
    // run.
    UI::Native::NativePopupMenu::setTrackScript([&](const UI::Native::PopupMenu& menu) {
        aid().setLiveDesignFrame(nullptr);
        for (const UI::Native::PopupMenuItem& item : menu.items())
            if (item.text == String("Make new window (M)"))
                return std::optional<std::int32_t>(item.commandId);
        return std::optional<std::int32_t>(0);
    });
    aid().showOptionsMenu();
    EXPECT_EQ(makers, 0);
}

} // namespace
