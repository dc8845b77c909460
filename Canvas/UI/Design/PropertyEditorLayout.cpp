// The property editor's upper part: where the edited windows sit in the
// tree, how their geometry is stored, and their layout files.

#include "Canvas/UI/Design/PropertyEditor.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/Design/ChosenResourcePath.h"
#include "Canvas/UI/Design/Design.h"
#include "Canvas/UI/Design/DesignAid.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Widgets/buttons/SimplePushButton.h"
#include "Canvas/UI/Widgets/display/MultiText.h"
#include "Canvas/UI/Widgets/display/Text.h"
#include "Canvas/UI/Widgets/scrolling/ScrollView.h"
#include "Canvas/UI/Widgets/values/Edit.h"

#include <algorithm>
#include <array>

namespace UI {

namespace {

constexpr std::uint32_t kLayoutControlsBlack = 0xFF000000u;

// The upper part's numbers: texts start 14 from the left, the rows of
// controls lie 22 apart (20 high), the layout row's controls 10 apart.
constexpr int kHeaderLeft = 14;
constexpr int kHeaderRightMargin = 10;
// Top of the mode text for a single line; each extra wrapped line pushes everything below it down
// in layoutHeader().
constexpr int kModeTextTop = 32;
constexpr int kKeyLabelTop = 52;
constexpr int kKeyEditLeft = 72;
// An upper limit: in a narrow editor the key edit shrinks below this so that its browse button
// still fits.
constexpr int kKeyEditWidth = 150;
// Narrower than this, the key edit goes under its label.
constexpr int kLeastKeyEditWidth = 60;
constexpr int kButtonGap = 10;
constexpr int kButtonRowPitch = 22;

// The short name goes into the mode text and the longer description becomes its tooltip.
struct SaveModeText {
    const char* name;
    const char* description;
};

// Indexed by the value of Window::layoutOrigin(), so the order of the entries must follow those
// values; saveLayout() also relies on entry 1 being the mode that includes the root geometry.
constexpr std::array<SaveModeText, 5> kSaveModeTexts{{
    {"Save", "This window serializes the geometry of all its children to a layout file."},
    {"Save with root geometry",
     "This window serializes its own geometry and the geometry of all its children to a layout file."},
    {"Save children separately",
     "This window serializes its children's geometries to a different layout file than its own."},
    {"Save children only", "This window serializes its children's geometries, but not its own."},
    {"No save", "This window never serializes its geometry."},
}};

SaveModeText saveModeText(std::int32_t mode) {
    // The sign is tested before the cast, because a negative mode would turn into a huge index.
    // Modes -1 and 5 both give empty texts, while 4 gives "No save".
    if (mode < 0 || static_cast<std::size_t>(mode) >= kSaveModeTexts.size())
        return {"", ""};
    return kSaveModeTexts[static_cast<std::size_t>(mode)];
}

SimplePushButton* makeLayoutButton(Frame& frame, Window* parent, const char* name, const char* caption,
                                   int x) {
    auto* button = new SimplePushButton(frame, parent, name, caption, String(""));
    // The width comes from the caption, so the next button in the row can be placed from this
    // one's right edge.
    button->setGeometry(x, 50, button->captionTextWidth() + 8, 20);
    return button;
}

void setWindowToolTip(Window& window, const String& text) {
    window.setStringByName("ToolTip", text);
}

} // namespace

// Creates the controls and connects them. The positions given here are only starting ones, since
// layoutHeader() places every control again from the editor's width; the widths of the browse,
// load and save buttons are kept and decide where the row breaks.
void PropertyEditor::buildLayoutControls() {
    Frame& f = frame();
    // Wrapped at blanks: a long save mode takes a second line rather than
    // running past a narrow editor's edge.
    m_dynamicLayoutText = new MultiText(f, this, "Dynamic Layout Text", String(""), {}, false, JustifyLeft,
                                        CodeCreated, kLayoutControlsBlack);
    m_dynamicLayoutText->move(kHeaderLeft, kModeTextTop);
    m_layoutKeyLabel = new Text(f, this, "Layout Edit Text", String("Layout Key"));
    m_layoutKeyLabel->setColor(kLayoutControlsBlack);
    m_layoutKeyLabel->move(kHeaderLeft, kKeyLabelTop);
    m_layoutKeyEdit = new SimpleEdit(f, this, "Layout Key Edit", String(""));
    m_layoutKeyEdit->setGeometry(kKeyEditLeft, kKeyLabelTop - 2, kKeyEditWidth, m_layoutKeyEdit->height());
    setWindowToolTip(*m_layoutKeyEdit, "Layout File name");
    // Remembers which windows the typing began for, so that layoutKeyCommitted() can tell whether
    // the selection has moved by the time the edit is finished.
    m_layoutKeyEdit->editStarted.connect([this] { snapshotEditedWindows(); }, m_links);
    m_layoutKeyEdit->edited.connect([this] { layoutKeyCommitted(); }, m_links);

    m_layoutBrowseButton =
        makeLayoutButton(f, this, "Layout Browse Button", "...", m_layoutKeyEdit->rect().right + 10);
    setWindowToolTip(*m_layoutBrowseButton, "Browse for Layout File");
    m_layoutBrowseButton->clicked.connect([this] { browseForLayoutFile(); }, m_links);
    m_loadLayoutButton = makeLayoutButton(f, this, "Load Layout Button", "Load Layout",
                                          m_layoutBrowseButton->rect().right + 10);
    setWindowToolTip(*m_loadLayoutButton, "Reload this and child layouts");
    m_loadLayoutButton->clicked.connect([this] { loadLayout(); }, m_links);
    m_saveLayoutButton =
        makeLayoutButton(f, this, "Save Layout Button", "Save Layout", m_loadLayoutButton->rect().right + 10);
    m_saveLayoutButton->clicked.connect([this] { saveLayout(); }, m_links);

    m_parentButton = new SimplePushButton(f, this, "Parent Text", String(""), String(""));
    m_parentButton->setGeometry(14, 72, std::max(m_parentButton->captionTextWidth(), m_parentButton->width()),
                                20);
    setWindowToolTip(*m_parentButton, "Click to select this parent window");
    m_parentButton->clicked.connect([this] { selectParent(); }, m_links);
    m_reparentButton = new SimplePushButton(f, this, "Reparent Button", "Reparent", String(""));
    m_reparentButton->setGeometry(10, 92, 80, 20);
    m_reparentButton->clicked.connect([this] { reparent(); }, m_links);
}

// Refills the upper part from the edited windows. Key, load, save and parent controls depend on
// whether the windows share a parent, whereas the mode text and Reparent depend on whether they
// share a layout origin; the two tests are independent.
void PropertyEditor::updateLayoutControls() {
    const std::vector<Window*> edited = editedWindows();
    const auto setParentCaption = [this](const String& caption) {
        m_parentButton->setCaption(caption);
        const int wanted = m_parentButton->captionTextWidth() + 10;
        // The button only widens here, so a shorter caption keeps the earlier width. A caption 90
        // wide asks for 100; layoutHeader() cuts the width again at the margin.
        if (wanted > m_parentButton->width())
            m_parentButton->setWidth(wanted);
    };
    // Must come before the code below, which reads edited.front(). The key flag and the tooltip
    // are set before updateSaveButton(), which reads both.
    if (edited.empty()) {
        m_parentButton->setCaption(String(""));
        m_parentButton->setEnabled(false);
        m_dynamicLayoutText->setText(String(""));
        m_reparentButton->hide();
        m_layoutKeyEdit->setText(String(""));
        m_layoutKeyEdit->setEnabled(false);
        m_loadLayoutButton->setEnabled(false);
        m_layoutKeySet = false;
        m_saveToolTip = "No Window selected";
        updateSaveButton();
        return;
    }

    Window* parent = edited.front()->parent();
    // Windows without a parent also count as sharing one, namely null; the caption then says
    // "none" and selectParent() returns without selecting anything.
    const bool oneParent = std::all_of(edited.begin(), edited.end(),
                                       [parent](const Window* w) { return w->parent() == parent; });
    if (oneParent) {
        setParentCaption(String("Select Parent: %1").arg(parent ? parent->getName() : String("none")));
        m_parentButton->setEnabled(true);
        // The key shown is the first edited window's. An empty key disables Load and, through
        // m_layoutKeySet, Save.
        const String key = edited.front()->getLayoutName();
        m_layoutKeyEdit->setText(key);
        m_layoutKeyEdit->setEnabled(true);
        m_layoutKeySet = !key.isEmpty();
        m_loadLayoutButton->setEnabled(m_layoutKeySet);
        m_saveToolTip = m_layoutKeySet ? "Save Layout File" : "Set Layout Key to save layout file";
    } else {
        setParentCaption(String("Multiple parents"));
        m_parentButton->setEnabled(false);
        m_layoutKeyEdit->setText(String(""));
        m_layoutKeyEdit->setEnabled(false);
        m_loadLayoutButton->setEnabled(false);
        m_layoutKeySet = false;
        m_saveToolTip = "Cannot Save layout with multiple windows selected";
    }
    updateSaveButton();

    const std::int32_t mode = edited.front()->layoutOrigin();
    // Compares every window with the first, so a single window always counts as one mode.
    const bool oneMode = std::all_of(edited.begin(), edited.end(),
                                     [mode](const Window* w) { return w->layoutOrigin() == mode; });
    // Stays false when the modes differ, which leaves Reparent visible but disabled, with a
    // tooltip that says what to select.
    bool reparentable = false;
    if (oneMode) {
        const SaveModeText texts = saveModeText(mode);
        String name(texts.name);
        // A dynamically created window with origin 0 reads "Dynamic layout: Save : Created From
        // Layout".
        if (edited.front()->createdDynamically())
            name += String(" : Created From Layout");
        m_dynamicLayoutText->setText(String("Dynamic layout: %1").arg(name));
        setWindowToolTip(*m_dynamicLayoutText, String(texts.description));
        reparentable = edited.front()->createdDynamically();
    } else {
        m_dynamicLayoutText->setText(String("Multiple dynamic layouts"));
    }
    m_reparentButton->show();
    m_reparentButton->setEnabled(reparentable);
    setWindowToolTip(*m_reparentButton,
                     reparentable
                         ? String("Reparent the chosen windows")
                         : String("Select one or more dynamically created windows to reparent them"));
}

// Works from top to bottom, each row starting from the one placed before it, so the order of the
// steps matters. With everything on one row and a one-line mode text, the parent button lands at
// 72, Reparent at 92 and the properties view at 116.
void PropertyEditor::layoutHeader() {
    const int right = width() - kHeaderRightMargin;
    MultiText& mode = *m_dynamicLayoutText;
    // The width has to be set before fitHeightToLines(), because it decides where the text wraps;
    // the resulting height then gives the shift below.
    mode.setGeometry(kHeaderLeft, kModeTextTop, std::max(1, right - kHeaderLeft), mode.height());
    mode.fitHeightToLines();
    // The rows under the mode text move down by its extra lines.
    const int down = std::max(0, mode.height() - m_layoutKeyLabel->height());

    Text& label = *m_layoutKeyLabel;
    label.move(kHeaderLeft, kKeyLabelTop + down);
    SimpleEdit& edit = *m_layoutKeyEdit;
    SimplePushButton& browse = *m_layoutBrowseButton;
    // The edit starts clear of its label and leaves room for its browse
    // button; too narrow beside the label, both go under it.
    int rowTop = label.rect().top - 2;
    // The edit moves right only for a wide label: a label whose last pixel is at 60 leaves it at
    // 72, one ending at 75 puts it at 81. The 1 is added because rect().right is the last pixel
    // inside.
    int editLeft = std::max(kKeyEditLeft, label.rect().right + 1 + 5);
    // With a browse button 20 wide, an editor 300 wide has right = 290 and room for 188, so the
    // edit gets its full 150. At 160 wide only 48 is left, less than 60, so the edit goes under
    // the label, where it gets 150 - 14 - 10 - 20 = 106.
    int editWidth = std::min(kKeyEditWidth, right - editLeft - kButtonGap - browse.width());
    if (editWidth < kLeastKeyEditWidth) {
        rowTop = label.rect().bottom + 1 + 2;
        editLeft = kHeaderLeft;
        editWidth = std::min(kKeyEditWidth, right - editLeft - kButtonGap - browse.width());
    }
    // At least 1, because the space left can be zero or negative in a very narrow editor.
    edit.setGeometry(editLeft, rowTop, std::max(1, editWidth), edit.height());
    browse.move(edit.rect().right + 1 + kButtonGap, rowTop);
    // Load and Save follow on the row while they fit, else start the next.
    int x = browse.rect().right + 1 + kButtonGap;
    // Each button is tested by itself, so Load may stay on the row while Save wraps. With right =
    // 290 and x = 262, a Load button 70 wide would end at 332, so it starts the next row at 14;
    // Save then follows it at 94. A button wider than the whole row is still placed at the left
    // edge.
    for (SimplePushButton* button : {m_loadLayoutButton, m_saveLayoutButton}) {
        if (x + button->width() > right) {
            rowTop += kButtonRowPitch;
            x = kHeaderLeft;
        }
        button->move(x, rowTop);
        x = button->rect().right + 1 + kButtonGap;
    }

    SimplePushButton& parent = *m_parentButton;
    // rowTop is now the last row used, so the parent button clears any rows that Load and Save
    // added.
    parent.move(kHeaderLeft, rowTop + kButtonRowPitch);
    // A long parent name is cut at the margin rather than past the edge.
    if (parent.rect().right >= right)
        parent.setWidth(std::max(1, right - kHeaderLeft));
    m_reparentButton->move(10, parent.rect().top + 20);
    const int viewTop = m_reparentButton->rect().top + 24;
    m_noPropertiesText->move(kHeaderLeft, viewTop);
    // The view takes the height that remains, less a margin of 10. The text for no properties
    // shares its top, so viewTop must be final before either is placed.
    m_propertiesView->setGeometry(10, viewTop, width() - 20, height() - viewTop - 10);
}

// Saving needs both an override folder and a layout key. Without the folder its tooltip takes
// precedence over m_saveToolTip, so callers set m_saveToolTip and m_layoutKeySet first and then
// call this.
void PropertyEditor::updateSaveButton() {
    m_saveLayoutButton->setEnabled(m_overrideFolderSet && m_layoutKeySet);
    setWindowToolTip(*m_saveLayoutButton,
                     m_overrideFolderSet
                         ? m_saveToolTip
                         : String("Set Resource Override Folder to specify where to save layout files"));
}

void PropertyEditor::resourceOverridePathChanged(const String& folder) {
    // Only whether a folder is set is kept here; the path itself is not stored.
    m_overrideFolderSet = !folder.isEmpty();
    updateSaveButton();
}

// Shared end of typing a key and of choosing a file. Both paths must have called
// snapshotEditedWindows() beforehand, or the comparison below would use an older selection.
void PropertyEditor::layoutKeyCommitted() {
    const std::vector<Window*> edited = editedWindows();
    // Compares the window pointers in order, so a changed order counts as a changed selection too.
    // The rows are then rebuilt and the key is dropped.
    if (edited != m_editSnapshot) {
        rebuildRows();
        return;
    }
    // A key is written to a single window only; with none or several nothing changes.
    if (edited.size() != 1)
        return;
    Window& window = *edited.front();
    const String key = m_layoutKeyEdit->getText();
    window.setLayoutName(key);
    m_layoutKeySet = !key.isEmpty();
    // The origin follows the key: setting a key gives the window its own layout file, and clearing
    // it goes back to LayoutCreated.
    window.setLayoutOrigin(m_layoutKeySet ? Window::OwnLayoutFile : Window::LayoutCreated);
    m_loadLayoutButton->setEnabled(m_layoutKeySet);
    m_saveToolTip = m_layoutKeySet ? "Save Layout File" : "Set Layout Key to save layout file";
    updateSaveButton();
}

void PropertyEditor::browseForLayoutFile() {
    // Taken before the chooser opens, so that a selection change while it is open is noticed when
    // the key is committed.
    snapshotEditedWindows();
    const String overrideFolder = resourceOverrideFolder();
    const String chosen = chooseFile("Select a layout file", "Layout Files", "*.layout", overrideFolder);
    if (chosen.isEmpty())
        return;
    // The key is derived from the chosen path and the three folders, then committed by the direct
    // call below, which takes the same checks as a typed key.
    m_layoutKeyEdit->setText(
        ChosenResourcePath::layoutKey(chosen, overrideFolder, resourceFolder(), canvas().layoutFolder()));
    layoutKeyCommitted();
}

void PropertyEditor::loadLayout() {
    const std::vector<Window*> edited = editedWindows();
    if (edited.size() != 1 || !m_designAid)
        return;
    Window& window = *edited.front();
    // The old dynamic children go before the load; deleting afterwards would also take away any
    // that the load had just created.
    window.deleteDynamicChildren();
    // The frame reads only a plain relative key.
    window.loadOwnLayout();
    m_designAid->notifyLayoutReloaded();
}

// Picks the window whose layout is saved: the nearest ancestor with a layout name, or else the
// edited window itself if it has one. For a named window inside an unnamed panel inside a named
// dialog, the dialog is saved.
void PropertyEditor::saveLayout() {
    const std::vector<Window*> edited = editedWindows();
    if (edited.size() != 1 || !m_designAid)
        return;
    Window* target = nullptr;
    for (Window* ancestor = edited.front()->parent(); ancestor && !target; ancestor = ancestor->parent()) {
        if (!ancestor->getLayoutName().isEmpty())
            target = ancestor;
    }
    if (!target && !edited.front()->getLayoutName().isEmpty())
        target = edited.front();
    if (!target)
        return;
    // True only for origin 1, the "Save with root geometry" mode of kSaveModeTexts. The origin is
    // the target's, which may be an ancestor, not the edited window's.
    target->saveLayout(target->layoutOrigin() == 1);
    m_designAid->notifyLayoutReloaded();
}

void PropertyEditor::selectParent() {
    const std::vector<Window*> edited = editedWindows();
    Design* design = liveDesign();
    if (edited.empty() || !design || !edited.front()->parent())
        return;
    // Takes the parent of the first edited window. The selection is replaced first and announced
    // afterwards, so listeners see the new one.
    design->selectOnly(edited.front()->parent());
    // The design aid, and through it this editor, learn of the change.
    design->notifySelection();
}

void PropertyEditor::reparent() {
    const std::vector<Window*> edited = editedWindows();
    Design* design = liveDesign();
    if (edited.empty() || !design)
        return;
    // Hands over all edited windows together; no new parent is chosen here.
    design->beginReparent(edited);
}

} // namespace UI
