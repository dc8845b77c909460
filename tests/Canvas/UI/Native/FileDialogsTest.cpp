/*
 * Checks the rules behind the native file dialogs, the calls that open them and the model of the
 * file chooser. The rules are tested as plain functions over tables of cases. The dialog calls run
 * against a scripted chooser that records the request it is given and returns an answer set
 * beforehand, so a test sees both what was asked and what became of the answer. The chooser model
 * runs over a temporary folder, is driven by typing, marking and confirming, and is then asked for
 * its folder, field, failure and answer.
 */
#include "Canvas/UI/Native/dialogs/FileDialogs.h"
#include "Canvas/UI/Native/dialogs/FileChooser.h"

#include "support/TempSettingsHome.h"
#include "support/UnprivilegedUser.h"

#include "kvbase/util/ScopeExit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using UI::Native::FileChooser;
using UI::Native::FileDialogAnswer;
using UI::Native::FileDialogKind;
using UI::Native::FileDialogRequest;
using UI::Native::FileFilter;
namespace Rules = UI::Native::FileDialogRules;

// Both lists are split at line breaks and paired by position, and the number of names decides the
// number of filters. A semicolon does not split a filter: "*.png;*.jpg" stays one pattern text,
// which the matching takes apart later.
TEST(FileDialogRules, FilterNamesAndPatternsPairInOrderUntilTheNamesRunOut) {
    struct Case {
        const char* names;
        const char* patterns;
        std::vector<FileFilter> expected;
    };
    const Case cases[] = {
        {"Images", "*.png", {{"Images", "*.png"}}},
        {"Images\nAll", "*.png;*.jpg\n*.*", {{"Images", "*.png;*.jpg"}, {"All", "*.*"}}},
        // A name whose patterns have run out gets an empty one.
        {"A\nB", "*.a", {{"A", "*.a"}, {"B", ""}}},
        // A trailing "\n" ends the names; spare patterns are ignored.
        {"A\n", "*.a\n*.b", {{"A", "*.a"}}},
        {"", "*.png", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names);
        EXPECT_EQ(Rules::filters(String(c.names), String(c.patterns)), c.expected);
    }
}

// A pattern list matches if one of its parts does, and blanks around a part do not count: "*.png;
// *.jpg " accepts "a.jpg". "*.*" and an empty list accept names without a dot too. "?" stands for
// exactly one character, so "a?.wav" takes "a1.wav" but not "a12.wav". The last case can never
// match, as the name has no "c", but it offers many ways to share the "a"s among the stars.
TEST(FileDialogRules, PatternsMatchWithWildcardsIgnoringAsciiCase) {
    struct Case {
        const char* name;
        const char* patterns;
        bool matches;
    };
    const Case cases[] = {
        {"shot.png", "*.png", true},
        {"SHOT.PNG", "*.png", true},
        {"shot.png.txt", "*.png", false},
        {"a.jpg", "*.png;*.jpg", true},
        {"a.jpg", "*.png; *.jpg ", true},
        {"README", "*.*", true},
        {"README", "", true},
        {"a1.wav", "a?.wav", true},
        {"a12.wav", "a?.wav", false},
        {"x.paramsettings", "*.paramsettings", true},
        {"aaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*c", false},
    };
    for (const Case& c : cases) {
        // Name and pattern both go into the trace because neither alone identifies a row: "a.jpg"
        // and "README" appear twice.
        SCOPED_TRACE(std::string(c.name) + " ~ " + c.patterns);
        EXPECT_EQ(Rules::matches(String(c.name), String(c.patterns)), c.matches);
    }
}

TEST(FileDialogRules, TheInitialNameIsCutTo1023Utf16Units) {
    EXPECT_EQ(Rules::initialName(String(std::string(2000, 'a'))).length(), 1023u);
    EXPECT_EQ(Rules::initialName(String("short.png")), String("short.png"));
    // A character of two units that would end at unit 1024 is left out whole.
    const std::string clef = "\xF0\x9D\x84\x9E";
    // The 1022 letters and the two units of the clef make 1024, one too many. The cut therefore
    // falls back to 1022, and the "b" behind the clef is not pulled forward into the free unit.
    const String cut = Rules::initialName(String(std::string(1022, 'a') + clef + "b"));
    EXPECT_EQ(cut, String(std::string(1022, 'a')));
}

// The extension is what follows the last dot, so "a.b.c" gives "c". A dot at the very start marks
// a hidden name and gives no extension.
TEST(FileDialogRules, TheDefaultExtensionComesFromTheInitialName) {
    EXPECT_EQ(Rules::defaultExtensionFrom(String("export.paramsettings")), String("paramsettings"));
    EXPECT_EQ(Rules::defaultExtensionFrom(String("a.b.c")), String("c"));
    EXPECT_TRUE(Rules::defaultExtensionFrom(String("noext")).isEmpty());
    EXPECT_TRUE(Rules::defaultExtensionFrom(String(".hidden")).isEmpty());

    // The default is added only to a name that has no extension of its own: "mine.txt" stays as
    // typed. An empty default must not leave a trailing dot on "mine".
    EXPECT_EQ(Rules::withDefaultExtension(String("mine"), String("paramsettings")),
              String("mine.paramsettings"));
    EXPECT_EQ(Rules::withDefaultExtension(String("mine.txt"), String("paramsettings")), String("mine.txt"));
    EXPECT_EQ(Rules::withDefaultExtension(String("mine"), String("")), String("mine"));
}

// The choosers answered by a script: what they were asked, and what the
// calls make of the answers.
class ScriptedChooser : public ::testing::Test {
protected:
    ScriptedChooser() {
        // The script returns a copy of the answer as it stands at the time of the call, so a test
        // assigns it before each dialog it opens and may change it between two calls.
        UI::Native::setFileDialogScript([this](const FileDialogRequest& request) {
            requests.push_back(request);
            return answer;
        });
    }
    // The installed script holds a pointer to this fixture, so it has to be removed before the
    // members it uses are destroyed.
    ~ScriptedChooser() override { UI::Native::setFileDialogScript({}); }

    // Builds the answer of a user who confirmed. The names are relative to the folder unless a
    // test passes an absolute one, and the filter is the index chosen in the dialog.
    static FileDialogAnswer confirmed(const char* folder, std::vector<String> names,
                                      std::int32_t filter = 0) {
        return {true, String(folder), std::move(names), filter};
    }

    // Provides the home folder, "home" below its root, where the dialogs are expected to start
    // when the wanted folder is missing.
    TempSettingsHome home;
    // A default answer is unconfirmed and stands for a cancelled dialog.
    FileDialogAnswer answer;
    // The requests in the order of the calls; they pile up over a test, so later checks look at
    // the last one.
    std::vector<FileDialogRequest> requests;
};

TEST_F(ScriptedChooser, TheSaveFilterIndexIsInitialUntilConfirmedAndKeptOnCancel) {
    // 99 is no index the dialog could give, so reading 0 after the cancelled call proves that the
    // initial index was written.
    std::int32_t filter = 99;
    answer = FileDialogAnswer{};
    EXPECT_TRUE(UI::Native::showSaveFileDialog(String("/tmp"), String("a.png"), String("PNG\nAll"),
                                               String("*.png\n*.*"), 0, String("Save"), 0, &filter, false)
                    .isNull());
    EXPECT_EQ(filter, 0);

    // The chosen index 1 differs from the initial 0, which shows that a confirmed save dialog
    // writes the choice back.
    answer = confirmed("/tmp/", {String("b.png")}, 1);
    EXPECT_EQ(UI::Native::showSaveFileDialog(String("/tmp"), String("a.png"), String("PNG\nAll"),
                                             String("*.png\n*.*"), 0, String("Save"), 0, &filter, false),
              String("/tmp/b.png"));
    EXPECT_EQ(filter, 1);

    // Without filters the index is -1 while the chooser is up.
    answer = FileDialogAnswer{};
    UI::Native::showSaveFileDialog(String("/tmp"), String(""), String(""), String(""), 0, String("Save"), 0,
                                   &filter, false);
    EXPECT_EQ(filter, -1);
    // The request carries -1 as well, although the caller passed index 0: without filters there is
    // nothing for an index to point to.
    EXPECT_EQ(requests.back().filterIndex, -1);
}

TEST_F(ScriptedChooser, ASaveChooserKeepsTheTitleFiltersAndAddsTheDefaultExtension) {
    answer = confirmed("/tmp/", {String("mine")});
    // The last argument asks for the default extension. It is taken from the initial name
    // "export.paramsettings", so the answered "mine" becomes "mine.paramsettings".
    const String path = UI::Native::showSaveFileDialog(
        String("/tmp"), String("export.paramsettings"), String("Parameter settings"),
        String("*.paramsettings"), 0, String("Export Settings"), 0, nullptr, true);
    EXPECT_EQ(path, String("/tmp/mine.paramsettings"));
    ASSERT_EQ(requests.size(), 1u);
    const FileDialogRequest& request = requests.front();
    EXPECT_EQ(request.kind, FileDialogKind::Save);
    EXPECT_EQ(request.title, String("Export Settings"));
    // The folder was passed without a closing slash; the request has it added, so that a name can
    // be appended directly.
    EXPECT_EQ(request.initialFolder, String("/tmp/"));
    EXPECT_EQ(request.initialName, String("export.paramsettings"));
    EXPECT_EQ(request.filters, (std::vector<FileFilter>{{"Parameter settings", "*.paramsettings"}}));
    EXPECT_EQ(request.defaultExtension, String("paramsettings"));

    // Without the flag a bare name stays bare; an absolute typed path stands alone.
    answer = confirmed("/tmp/", {String("/var/tmp/other")});
    EXPECT_EQ(UI::Native::showSaveFileDialog(String("/tmp"), String("export.paramsettings"), String(""),
                                             String(""), 0, String("Export"), 0, nullptr, false),
              String("/var/tmp/other"));
}

TEST_F(ScriptedChooser, AMissingInitialFolderStartsAtHome) {
    answer = FileDialogAnswer{};
    // A folder that does not exist and an empty one are treated alike: both requests must carry
    // the home folder.
    UI::Native::showOpenFileDialog(String("/no/such/folder"), String(""), String(""), String(""), 0,
                                   String("Open"), 0, nullptr);
    UI::Native::showOpenFileDialog(String(""), String(""), String(""), String(""), 0, String("Open"), 0,
                                   nullptr);
    ASSERT_EQ(requests.size(), 2u);
    const String homeFolder = String((home.root() / "home").string() + "/");
    EXPECT_EQ(requests[0].initialFolder, homeFolder);
    EXPECT_EQ(requests[1].initialFolder, homeFolder);
}

// Passing a list is what turns multiple selection on. The paths then come back only through the
// list, and the returned string is null even though the user confirmed.
TEST_F(ScriptedChooser, MultipleSelectionFillsTheListAndAnswersNull) {
    // The stale entry shows that the list is replaced, not extended. The second call checks the
    // same with three old paths giving way to one.
    std::vector<String> results{String("stale")};
    answer = confirmed("/data/", {String("a.wav"), String("b.wav"), String("c.wav")});
    EXPECT_TRUE(UI::Native::showOpenFileDialog(String("/tmp"), String(""), String("Audio"), String("*.wav"),
                                               0, String("Open"), 0, &results)
                    .isNull());
    EXPECT_TRUE(requests.back().multipleSelection);
    EXPECT_EQ(results,
              (std::vector<String>{String("/data/a.wav"), String("/data/b.wav"), String("/data/c.wav")}));

    // A single file chosen in a multiple selection still goes into the list and not into the
    // returned string.
    answer = confirmed("/data/", {String("only.wav")});
    EXPECT_TRUE(UI::Native::showOpenFileDialog(String("/tmp"), String(""), String(""), String(""), 0,
                                               String("Open"), 0, &results)
                    .isNull());
    EXPECT_EQ(results, (std::vector<String>{String("/data/only.wav")}));

    // Single selection answers the path itself.
    EXPECT_EQ(UI::Native::showOpenFileDialog(String("/tmp"), String(""), String(""), String(""), 0,
                                             String("Open"), 0, nullptr),
              String("/data/only.wav"));
}

TEST(FileDialogRules, AMultipleSelectionStopsAt100000Paths) {
    // One name more than the limit. The names are all equal, so the count also shows that
    // duplicates are kept.
    const std::vector<String> names(Rules::kMaxSelectedFiles + 1, String("f"));
    const std::vector<String> paths = Rules::selection(String("/d/"), names);
    EXPECT_EQ(paths.size(), Rules::kMaxSelectedFiles);
    EXPECT_EQ(paths.front(), String("/d/f"));
}

TEST_F(ScriptedChooser, TheOpenOptionsReportTheInitialFilterOnlyBeforeTheChooserOpens) {
    std::int32_t filter = 99;
    UI::Native::FileDialogOptions options;
    options.initialFolder = String("/tmp");
    options.filterNames = String("Images\nLayouts");
    options.filterPatterns = String("*.png\n*.xml");
    options.filterIndex = 1;
    options.title = String("Guide Image");
    options.filterIndexOutput = &filter;
    // The chooser answers index 0 while the options ask for 1, so a choice written back would show
    // in the output.
    answer = confirmed("/tmp/", {String("x.xml")}, 0);
    EXPECT_EQ(UI::Native::showOpenFileDialogWithOptions(options), String("/tmp/x.xml"));
    EXPECT_EQ(filter, 1) << "the choice made in the chooser is not written back";
    EXPECT_EQ(requests.back().filterIndex, 1);

    // Only the names are cleared; the patterns and index 1 stay set. The output must still become
    // -1, because the names decide whether there are filters.
    options.filterNames = String("");
    UI::Native::showOpenFileDialogWithOptions(options);
    EXPECT_EQ(filter, -1);
}

TEST_F(ScriptedChooser, TheFolderChooserAnswersAFolderPath) {
    // A folder answer has no names: the folder itself is the result, and it gets a closing slash
    // if it lacks one.
    answer = confirmed("/tmp/chosen", {});
    EXPECT_EQ(UI::Native::browseForFolder(String("/tmp"), String("Resource Folder"), 0),
              String("/tmp/chosen/"));
    EXPECT_EQ(requests.back().kind, FileDialogKind::Folder);
    EXPECT_EQ(requests.back().title, String("Resource Folder"));
    EXPECT_TRUE(requests.back().initialName.isEmpty());

    answer = FileDialogAnswer{};
    EXPECT_TRUE(UI::Native::browseForFolder(String(""), String("Resource Folder"), 0).isNull());
}

// The chooser's state over a real folder.
class ChooserModel : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the pattern must be a writable string and
        // holds the real path afterwards.
        std::string pattern = (fs::temp_directory_path() / "kv-chooser-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        // The names are picked to tell rules apart. Plain byte order would put "Beta" before
        // "alpha", "A.PNG" needs a filter that ignores case, and ".secret.png" fits "*.png", so
        // only the rule for dot names can hide it.
        fs::create_directory(root / "Beta");
        fs::create_directory(root / "alpha");
        fs::create_directory(root / ".hidden");
        for (const char* name : {"b.png", "A.PNG", "notes.txt", ".secret.png"})
            std::ofstream(root / name) << "x";
        request.kind = FileDialogKind::Open;
        request.initialFolder = String(root.string() + "/");
        request.filters = {{"Images", "*.png"}, {"All", "*.*"}};
        request.filterIndex = 0;
    }
    void TearDown() override { fs::remove_all(root); }

    // Returns the entries in the order of the rows, so an index in this list is also a row for
    // markRow.
    static std::vector<std::string> names(const FileChooser::Model& model) {
        std::vector<std::string> out;
        for (const FileChooser::Entry& entry : model.entries())
            out.push_back(entry.name.toStdString());
        return out;
    }
    // Passes each byte as a character of its own, so the text must be ASCII.
    void typeText(FileChooser::Model& model, const std::string& text) {
        for (char c : text)
            model.type(static_cast<char32_t>(c));
    }

    fs::path root;
    FileDialogRequest request;
};

TEST_F(ChooserModel, TheListingShowsFoldersThenTheFilteredFilesAndHidesDotNames) {
    FileChooser::Model model(request);
    EXPECT_EQ(names(model), (std::vector<std::string>{"..", "alpha", "Beta", "A.PNG", "b.png"}));
    // Moves from "*.png" to "*.*", which adds "notes.txt" to the rows but still leaves out the dot
    // names.
    model.nextFilter();
    EXPECT_EQ(model.filterIndex(), 1);
    EXPECT_EQ(names(model), (std::vector<std::string>{"..", "alpha", "Beta", "A.PNG", "b.png", "notes.txt"}));

    request.kind = FileDialogKind::Folder;
    // Choosing a folder lists no files at all, even with the filters still set in the request.
    FileChooser::Model folders(request);
    EXPECT_EQ(names(folders), (std::vector<std::string>{"..", "alpha", "Beta"}));
}

TEST_F(ChooserModel, ReturnOpensAFolderAndConfirmsAFile) {
    FileChooser::Model model(request);
    // Typing a folder's name and confirming goes into it instead of finishing, and empties the
    // field. The empty field is what lets the following Backspace go up a level.
    typeText(model, "alpha");
    model.confirm();
    EXPECT_FALSE(model.done()) << "a folder named in the field is opened";
    EXPECT_EQ(model.folder(), String(root.string() + "/alpha/"));
    EXPECT_TRUE(model.field().empty());
    model.backspace();
    EXPECT_EQ(model.folder(), String(root.string() + "/")) << "Backspace on an empty field goes up";

    // Down marks ".." first, then the folders, then puts a file's name in the field.
    model.moveCursor(1);
    // Rows count from 0: "..", "alpha", "Beta", "A.PNG". The first move marks row 0, and three
    // more rows down reach the first file.
    model.moveCursor(3);
    EXPECT_EQ(model.fieldText(), String("A.PNG"));
    model.confirm();
    ASSERT_TRUE(model.done());
    EXPECT_TRUE(model.answer().confirmed);
    EXPECT_EQ(model.answer().folder, String(root.string() + "/"));
    EXPECT_EQ(model.answer().names, (std::vector<String>{String("A.PNG")}));
    EXPECT_EQ(model.answer().filterIndex, 0);
}

// An initial name starts out selected, so the first character typed replaces it whole and the next
// ones are appended. After that Backspace takes away one character, "new" to "ne".
TEST_F(ChooserModel, TypingReplacesTheInitialName) {
    request.initialName = String("old.png");
    FileChooser::Model model(request);
    EXPECT_TRUE(model.fieldSelected());
    typeText(model, "new");
    EXPECT_EQ(model.fieldText(), String("new"));
    model.backspace();
    EXPECT_EQ(model.fieldText(), String("ne"));

    FileChooser::Model erased(request);
    // The same key does three things: it clears a selected name, deletes one character of an
    // edited one and goes up a folder when the field is empty. This one must stop at clearing.
    erased.backspace();
    EXPECT_TRUE(erased.field().empty());
    EXPECT_EQ(erased.folder(), String(root.string() + "/"))
        << "erasing the selected name stays in the folder";
}

TEST_F(ChooserModel, CtrlClicksCollectAMultipleSelection) {
    request.multipleSelection = true;
    FileChooser::Model model(request);
    model.markRow(3, false);
    // The second argument stands for the Ctrl key: with it row 4 joins the mark on row 3 instead
    // of replacing it.
    model.markRow(4, true);
    model.confirm();
    ASSERT_TRUE(model.done());
    EXPECT_EQ(model.answer().names, (std::vector<String>{String("A.PNG"), String("b.png")}));
}

TEST_F(ChooserModel, TheFolderChooserAnswersTheMarkedOrShownFolder) {
    // In this kind, confirming a marked folder finishes the dialog with that folder, where an open
    // dialog would go into it. With no mark the folder on show is the answer.
    request.kind = FileDialogKind::Folder;
    FileChooser::Model marked(request);
    marked.markRow(2, false);
    marked.confirm();
    ASSERT_TRUE(marked.done());
    EXPECT_EQ(marked.answer().folder, String(root.string() + "/Beta/"));

    FileChooser::Model shown(request);
    shown.confirm();
    EXPECT_EQ(shown.answer().folder, String(root.string() + "/"));

    FileChooser::Model cancelled(request);
    cancelled.cancel();
    // Cancelling also counts as done, so a caller has to look at the confirmed flag before using
    // the answer.
    EXPECT_TRUE(cancelled.done());
    EXPECT_FALSE(cancelled.answer().confirmed);
}

// Home, End, Up, Down, Page Up and Page Down move by these rows (the key
// handler's steps); without a mark yet, a move down starts above the first
// row and a move up below the last.
TEST_F(ChooserModel, WithoutAMarkHomeMarksTheFirstRowAndEndTheLast) {
    request.filters = {{"All", "*.*"}};
    for (int i = 0; i < 20; ++i)
        std::ofstream(root / ("f" + std::to_string(100 + i) + ".txt")) << "x";
    FileChooser::Model probe(request);
    const int count = static_cast<int>(probe.entries().size());
    // The parent row, two folders, three visible files and the twenty new ones make 26 rows, so
    // the last row is 25.
    ASSERT_EQ(count, 1 + 2 + 3 + 20);
    const int last = count - 1;
    // With 26 rows and no mark, a move down counts from -1 and a move up from 26: Page Down gives
    // -1 + 16 = 15, Page Up 26 - 16 = 10, which is last - 15.
    struct Case {
        const char* key;
        int delta;
        int marked;
    } const cases[] = {
        {"Home", -count, 0}, {"End", count, last},  {"Down", 1, 0},
        {"Up", -1, last},    {"Page Down", 16, 15}, {"Page Up", -16, last - 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // A fresh model for each key, since the case without a mark exists only before the first
        // move.
        FileChooser::Model model(request);
        ASSERT_EQ(model.cursor(), -1);
        model.moveCursor(c.delta);
        EXPECT_EQ(model.cursor(), c.marked);
        // And from a mark, as ever.
        model.markRow(5, false);
        model.moveCursor(c.delta);
        // From row 5 the move is cut at both ends: Page Up would reach -11 and stops at 0, End
        // would reach 31 and stops at 25.
        EXPECT_EQ(model.cursor(), std::clamp(5 + c.delta, 0, last));
    }
}

// A name that is no UTF-8 is shown repaired, but the chooser answers the
// bytes of the entry itself: the file chosen is the one written.
TEST_F(ChooserModel, AnEntryNamedInNoUtf8IsAnsweredByteForByte) {
    // The bytes 0xFF and 0xFE do not occur in valid UTF-8, so the name cannot be shown as it is.
    const std::string bad = "bad\377\376name.png";
    std::ofstream(root / bad) << "x";
    FileChooser::Model model(request);
    const std::vector<std::string> listed = names(model);
    // The row is looked up by its bytes, so the test does not depend on where such a name is
    // sorted.
    const auto found = std::find(listed.begin(), listed.end(), bad);
    ASSERT_NE(found, listed.end()) << "listed under its own bytes";
    model.markRow(static_cast<int>(found - listed.begin()), false);
    EXPECT_EQ(model.fieldText(), String("badname.png")) << "the field shows what it can";
    model.confirm();
    ASSERT_TRUE(model.done());
    EXPECT_EQ(model.answer().names, (std::vector<String>{String(bad)}));

    // A name typed after the mark is the typed one.
    FileChooser::Model edited(request);
    edited.markRow(static_cast<int>(found - listed.begin()), false);
    // Marking a file does not select the field's text, so Backspace removes just the "g". The edit
    // also cuts the tie to the marked entry: the answer is the shown text without the two bad
    // bytes.
    edited.backspace();
    edited.confirm();
    ASSERT_TRUE(edited.done());
    EXPECT_EQ(edited.answer().names, (std::vector<String>{String("badname.pn")}));
}

using TestSupport::asUnprivilegedUser;

// A folder the user may not read is not opened, and the chooser says why.
TEST_F(ChooserModel, AFolderThatCannotBeReadIsReported) {
    // mkdtemp makes a folder only its owner can enter. The root is opened to others so that the
    // only obstacle left is "locked" itself.
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    fs::create_directory(root / "locked");
    fs::permissions(root / "locked", fs::perms::owner_all);
    // Three lines: the folder at the start, the folder after confirming and the message. The first
    // two are equal because the chooser must stay where it was.
    const std::string expected = root.string() + "/\n" + root.string() + "/\n" + "The folder " +
                                 root.string() + "/locked cannot be opened: Permission denied.";
    // Named in the field and Return, or marked and Return.
    const std::string typed = asUnprivilegedUser([this] {
        FileChooser::Model model(request);
        const std::string start = model.folder().toStdString();
        typeText(model, "locked");
        // The refused name must remain in the field; otherwise the returned text gets an addition
        // that breaks the comparison.
        model.confirm();
        return start + "\n" + model.folder().toStdString() + "\n" + model.failure().toStdString() +
               (model.fieldText() == String("locked") ? "" : " (field changed)");
    });
    EXPECT_EQ(typed, expected);
    const std::string marked = asUnprivilegedUser([this] {
        FileChooser::Model model(request);
        const std::string start = model.folder().toStdString();
        // The new folder sorts behind "Beta", which puts "locked" on row 3 after the parent row
        // and the two others.
        model.markRow(3, false);
        model.confirm();
        return start + "\n" + model.folder().toStdString() + "\n" + model.failure().toStdString();
    });
    EXPECT_EQ(marked, expected);

    FileChooser::Model readable(request);
    typeText(readable, "alpha");
    readable.confirm();
    EXPECT_TRUE(readable.failure().isEmpty());
    // A missing start folder makes the model begin elsewhere without a message; only a folder the
    // user tries to open is reported.
    request.initialFolder = String(root.string() + "/gone/");
    FileChooser::Model fallback(request);
    EXPECT_TRUE(fallback.failure().isEmpty()) << "a start elsewhere is no failure";
}

} // namespace
