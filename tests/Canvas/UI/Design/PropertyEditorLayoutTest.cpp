/*
 * Checks how a chosen file turns into a resource path and a layout key, and how the upper part of
 * the property editor shows and changes the parent, save mode and layout file of the selected
 * windows. The first test is plain string work on a table. The others make windows, select them
 * through the design aid, drive the editor by edit signals or direct calls, and read back
 * captions, tips and window state. Saving needs both a key and an override folder, and the folder
 * setting stays empty until a test calls setOverrideFolder.
 */
#include "PropertyEditorFixture.h"
#include "ShownLayout.h"

#include "Canvas/UI/Design/ChosenResourcePath.h"
#include "Canvas/UI/Design/Design.h"
#include "Canvas/UI/Widgets/buttons/SimplePushButton.h"
#include "Canvas/UI/Widgets/display/MultiText.h"
#include "Canvas/UI/Widgets/display/Text.h"

#include "params/StringParam.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

using DesignTest::PropertyEditorTest;

// Runs each row through both functions, with "UI/Layout" as the layout folder. Under the override
// folder that part is cut from the key, so "/res/UI/Layout/Sub/Panel.layout" gives "Sub/Panel".
// When the path is cut at the resource folder instead, it stays:
// "/srv/skin/UI/Layout/Panel.layout" gives "UI/Layout/Panel".
TEST(ChosenResourcePathTest, FilesBecomeResourcePathsAndLayoutKeys) {
    struct Case {
        const char* path;
        const char* overrideFolder;
        const char* resourceFolder;
        const char* resourceValue;
        const char* layoutKey;
    };
    const Case cases[] = {
        // Under the override folder (letter case of the folder ignored).
        {"/res/UI/Layout/Panel.layout", "/res/", "", "UI/Layout/Panel.layout", "Panel"},
        {"/RES/UI/Layout/Sub/Panel.layout", "/res/", "", "UI/Layout/Sub/Panel.layout", "Sub/Panel"},
        {"/res/Skin/UI/Layout/Panel.layout", "/res/", "Skin/", "UI/Layout/Panel.layout", "Panel"},
        {"/res/Images/knob.png", "/res/", "", "Images/knob.png", "Images/knob.png"},
        // Outside it, without a resource folder: kept whole.
        {"/srv/art/knob.png", "/res/", "", "/srv/art/knob.png", "/srv/art/knob.png"},
        {"/srv/art/Panel.layout", "", "", "/srv/art/Panel.layout", "/srv/art/Panel"},
        // Outside it, with a resource folder: cut after "<folder>/".
        {"/srv/Skin/Images/knob.png", "", "Skin", "Images/knob.png", "Images/knob.png"},
        {"/srv/skin/UI/Layout/Panel.layout", "", "Skin", "UI/Layout/Panel.layout", "UI/Layout/Panel"},
        {"/srv/other/x.png", "", "Skin", "/srv/other/x.png", "/srv/other/x.png"},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the streamed path tells which row
    // failed.
    for (const Case& c : cases) {
        EXPECT_EQ(UI::ChosenResourcePath::resourceValue(c.path, c.overrideFolder, c.resourceFolder),
                  String(c.resourceValue))
            << c.path;
        EXPECT_EQ(UI::ChosenResourcePath::layoutKey(c.path, c.overrideFolder, c.resourceFolder, "UI/Layout"),
                  String(c.layoutKey))
            << c.path;
    }
}

class PropertyEditorLayoutTest : public PropertyEditorTest {
protected:
    PropertyEditorLayoutTest() {
        // The process id keeps test processes that run side by side out of each other's folder.
        // The trailing slash is needed because "UI/Layout" is appended directly.
        overrideFolder = ::testing::TempDir() + "propedit-override-" + std::to_string(::getpid()) + "/";
        std::filesystem::create_directories(overrideFolder + "UI/Layout");
    }
    // Runs before the base fixture's destructor, so the canvas still exists when its setting is
    // cleared. The error_code overload reports a failed removal without throwing, since an
    // exception leaving a destructor would end the program.
    ~PropertyEditorLayoutTest() override {
        canvas->resourceOverridePathParam().setValue(String(""));
        std::error_code ignored;
        std::filesystem::remove_all(overrideFolder, ignored);
    }
    void setOverrideFolder() { canvas->resourceOverridePathParam().setValue(String(overrideFolder)); }

    std::string caption(const UI::SimplePushButton& button) const { return button.captionText().c_str(); }
    std::string tip(const UI::Window& window) const { return window.toolTipText().c_str(); }
    // Plays one user edit in order: start, new text, commit. The stale key case further down
    // splits these steps around a change of selection.
    void commitKey(const char* key) {
        editor->layoutKeyEdit().editStarted.emit();
        editor->layoutKeyEdit().setText(key);
        editor->layoutKeyEdit().edited.emit();
    }

    std::string overrideFolder;
};

TEST_F(PropertyEditorLayoutTest, NothingSelected) {
    EXPECT_EQ(caption(editor->parentButton()), "");
    EXPECT_FALSE(editor->parentButton().isEnabled());
    EXPECT_FALSE(editor->reparentButton().isVisible());
    EXPECT_FALSE(editor->layoutKeyEdit().isEnabled());
    EXPECT_FALSE(editor->loadLayoutButton().isEnabled());
    EXPECT_FALSE(editor->saveLayoutButton().isEnabled());
    // With the folder set, the tip can only be blaming the empty selection.
    setOverrideFolder();
    EXPECT_EQ(tip(editor->saveLayoutButton()), "No Window selected");
}

TEST_F(PropertyEditorLayoutTest, ParentsAndSaveModes) {
    UI::Window* top = made("Top");
    UI::Window* child = made("Child", top);
    UI::Window* other = made("Other");
    UI::Window* dynamic = made("Dynamic", top);
    dynamic->setLayoutOrigin(UI::Window::LayoutCreated);
    dynamic->setCreatedDynamically(true);

    select({top});
    EXPECT_EQ(caption(editor->parentButton()), "Select Parent: none");
    EXPECT_TRUE(editor->parentButton().isEnabled());
    EXPECT_EQ(editor->dynamicLayoutText().text(), String("Dynamic layout: Save children only"));
    EXPECT_EQ(tip(editor->dynamicLayoutText()),
              "This window serializes its children's geometries, but not its own.");
    EXPECT_TRUE(editor->reparentButton().isVisible());
    EXPECT_FALSE(editor->reparentButton().isEnabled());
    EXPECT_EQ(tip(editor->reparentButton()),
              "Select one or more dynamically created windows to reparent them");
    // Top has no parent, so the call leaves the selection as it was, although the button is
    // enabled.
    editor->selectParent();
    EXPECT_EQ(aid().selectedWindows(), (std::vector<UI::Window*>{top}));

    select({dynamic});
    EXPECT_EQ(caption(editor->parentButton()), "Select Parent: Top");
    EXPECT_EQ(editor->dynamicLayoutText().text(), String("Dynamic layout: Save : Created From Layout"));
    EXPECT_TRUE(editor->reparentButton().isEnabled());
    EXPECT_EQ(tip(editor->reparentButton()), "Reparent the chosen windows");
    editor->reparent();
    EXPECT_EQ(editorDesign().reparentWindows(), (std::vector<UI::Window*>{dynamic}));
    // After reparent() the design holds the windows under a prompt, which is ended before anything
    // else is selected.
    editorDesign().endPrompt();

    // Child lies in Top and Other has no parent, so there is no single parent to name, and the
    // layout controls go off with the button.
    select({child, other});
    EXPECT_EQ(caption(editor->parentButton()), "Multiple parents");
    EXPECT_FALSE(editor->parentButton().isEnabled());
    EXPECT_FALSE(editor->layoutKeyEdit().isEnabled());
    EXPECT_FALSE(editor->loadLayoutButton().isEnabled());
    EXPECT_FALSE(editor->saveLayoutButton().isEnabled());

    select({child, dynamic});
    // Both windows share the parent Top but differ in save mode. Child was not created
    // dynamically, and one such window is enough to disable reparenting.
    EXPECT_EQ(editor->dynamicLayoutText().text(), String("Multiple dynamic layouts"));
    EXPECT_FALSE(editor->reparentButton().isEnabled());

    // The parent button selects the parent alone.
    select({child});
    editor->selectParent();
    EXPECT_EQ(editorDesign().selection(), (std::vector<UI::Window*>{top}));
}

TEST_F(PropertyEditorLayoutTest, LayoutKeySetsTheSaveModeAndTheSaveButton) {
    UI::Window* panel = made("Panel");
    select({panel});
    EXPECT_FALSE(editor->saveLayoutButton().isEnabled());
    // Key and folder are both missing here, and the tip asks for the folder first. It asks for the
    // key once the folder is set.
    EXPECT_EQ(tip(editor->saveLayoutButton()),
              "Set Resource Override Folder to specify where to save layout files");

    commitKey("Panel");
    EXPECT_EQ(panel->getLayoutName(), String("Panel"));
    EXPECT_EQ(panel->layoutOrigin(), UI::Window::OwnLayoutFile);
    EXPECT_TRUE(editor->loadLayoutButton().isEnabled());
    EXPECT_FALSE(editor->saveLayoutButton().isEnabled());
    // The folder setting enables saving at once.
    setOverrideFolder();
    EXPECT_TRUE(editor->saveLayoutButton().isEnabled());
    EXPECT_EQ(tip(editor->saveLayoutButton()), "Save Layout File");

    // An empty key moves the window from OwnLayoutFile to LayoutCreated and disables both buttons,
    // even though the folder is still set.
    commitKey("");
    EXPECT_EQ(panel->layoutOrigin(), UI::Window::LayoutCreated);
    EXPECT_FALSE(editor->loadLayoutButton().isEnabled());
    EXPECT_FALSE(editor->saveLayoutButton().isEnabled());
    EXPECT_EQ(tip(editor->saveLayoutButton()), "Set Layout Key to save layout file");

    // A key typed for a window that is no longer edited is not stored.
    UI::Window* other = made("Other");
    editor->layoutKeyEdit().editStarted.emit();
    // The selection moves between start and commit. The text must reach neither Panel, where the
    // edit began, nor Other, which is edited now. Both names are empty beforehand, so a stray
    // write would show.
    select({other});
    editor->layoutKeyEdit().setText("Stale");
    editor->layoutKeyEdit().edited.emit();
    EXPECT_EQ(panel->getLayoutName(), String(""));
    EXPECT_EQ(other->getLayoutName(), String(""));
}

// Inner has a key of its own, yet saving with Inner selected writes Outer's file with Outer as the
// target.
TEST_F(PropertyEditorLayoutTest, SavingWritesTheNearestKeyedAncestor) {
    setOverrideFolder();
    UI::Window* outer = made("Outer");
    outer->setLayoutName("Outer");
    UI::Window* inner = made("Inner", outer);
    inner->setLayoutName("Inner");
    UI::Window* loose = made("Loose");
    loose->setLayoutName("../../escape");
    int reloads = 0;
    aid().layoutReloaded.connect([&reloads] { ++reloads; }, editor->trackableInternals());

    select({inner});
    editor->saveLayout();
    ASSERT_EQ(designServices->saves.size(), 1u);
    // A save is recorded as the override folder, a bar and the resource path.
    EXPECT_EQ(designServices->saves[0], overrideFolder + "|UI/Layout/Outer.layout");
    EXPECT_EQ(designServices->saveTargets[0], outer);
    EXPECT_EQ(reloads, 1);

    // A key that is no plain relative name names no file.
    select({loose});
    editor->saveLayout();
    editor->loadLayout();
    EXPECT_EQ(designServices->saves.size(), 1u);
    EXPECT_TRUE(designServices->loads.empty());
    // The refused save and the refused load reach no service but still emit layoutReloaded, so the
    // count goes from 1 to 3.
    EXPECT_EQ(reloads, 3);

    select({outer});
    editor->loadLayout();
    // Calling back() on an empty vector is undefined, so the test stops here if nothing was
    // loaded.
    ASSERT_FALSE(designServices->loads.empty());
    EXPECT_EQ(designServices->loadTargets.back(), outer);
}

TEST_F(PropertyEditorLayoutTest, BrowsingForALayoutFileSetsTheKey) {
    setOverrideFolder();
    UI::Window* panel = made("Panel");
    select({panel});
    std::vector<UI::Native::FileDialogRequest> requests;
    UI::Native::setFileDialogScript([&](const UI::Native::FileDialogRequest& request) {
        requests.push_back(request);
        return std::optional<UI::Native::FileDialogAnswer>(UI::Native::FileDialogAnswer{
            true, String(overrideFolder + "UI/Layout/"), {String("Panel.layout")}, 0});
    });
    editor->browseForLayoutFile();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, String("Select a layout file"));
    EXPECT_EQ(requests[0].initialFolder, String(overrideFolder));
    ASSERT_EQ(requests[0].filters.size(), 1u);
    EXPECT_EQ(requests[0].filters[0].patterns, String("*.layout"));
    // The override folder, "UI/Layout/" and the ".layout" ending are cut from the chosen path,
    // which leaves "Panel". The key is stored in the window without a separate commit.
    EXPECT_EQ(editor->layoutKeyEdit().getText(), String("Panel"));
    EXPECT_EQ(panel->getLayoutName(), String("Panel"));
    EXPECT_EQ(panel->layoutOrigin(), UI::Window::OwnLayoutFile);
}

// At the size it opens at, the upper part wraps what does not fit beside:
// the save mode takes a second line, the key edit clears its label, the
// buttons start a new row, and the properties go under them.
TEST_F(PropertyEditorLayoutTest, AtItsDefaultSizeNothingShownMeetsAnotherOrIsCut) {
    UI::Window* top = made("Top");
    UI::Window* dynamic = made("Dynamic", top);
    dynamic->setLayoutOrigin(UI::Window::OwnLayoutFile);
    dynamic->setCreatedDynamically(true);
    const struct {
        const char* name;
        std::vector<UI::Window*> selection;
    } states[] = {
        {"nothing selected", {}},
        {"a window built in code", {top}},
        {"a window from a layout file", {dynamic}},
    };
    const struct {
        int width;
        int height;
    } sizes[] = {{200, 200}, {600, 400}};
    // Every state is laid out at both sizes, and the two traces name the state and the width in a
    // failure message.
    for (const auto& state : states) {
        SCOPED_TRACE(state.name);
        select(state.selection);
        for (const auto& size : sizes) {
            SCOPED_TRACE(size.width);
            editor->setGeometry(0, 0, size.width, size.height);
            DesignTest::expectSoundLayout(*editor, size.width, size.height);
            EXPECT_GE(editor->propertiesView().height(), 20) << "room for a row of properties";
        }
    }
    // Wide enough, the rows keep their places.
    select({dynamic});
    // The geometry is still 600 by 400 from the last pass of the loop, so these positions belong
    // to the wide layout.
    EXPECT_EQ(editor->dynamicLayoutText().lineCount(), 1u);
    EXPECT_EQ(editor->parentButton().rect().top, 72);
    EXPECT_EQ(editor->propertiesView().rect().top, 116);
}

} // namespace
