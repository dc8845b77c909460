/*
 * Lets the user edit the canvas's palette live through a list of its colours, alphas, ints and
 * bools. m_entries is the editor's working copy; list rows are found by entry name because the
 * search text hides some of them. Edits arrive from the colour dialog, the row controls, the
 * screen eyedropper or a reset, are written to both the entry and the canvas, and set
 * m_refreshPending, which the timer turns into one refresh of the windows. Selection changes
 * record the colours that the dialog's Cancel restores. Children must exist before entries, and
 * entries before the dialog.
 */
#include "Canvas/UI/Design/PaletteEditor.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/Cursor.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/HostWindow.h"
#include "Canvas/UI/Native/pixels/ScreenPixel.h"
#include "Canvas/UI/Native/windows/NativeHostWindow.h"
#include "Canvas/UI/PalettePersistence.h"
#include "Canvas/UI/PlatformSupport.h"
#include "Canvas/UI/Widgets/buttons/CheckBox.h"
#include "Canvas/UI/Widgets/buttons/SimplePushButton.h"
#include "Canvas/UI/Widgets/colorpicker/ColorPicker.h"
#include "Canvas/UI/Widgets/display/Box.h"
#include "Canvas/UI/Widgets/display/Text.h"
#include "Canvas/UI/Widgets/lists/ListBox.h"
#include "Canvas/UI/Widgets/lists/ListBoxItem.h"
#include "Canvas/UI/Widgets/values/Edit.h"

#include "params/BoolParamMemory.h"
#include "params/FloatParamMemory.h"

#include "kvbase/util/ScopeExit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace UI {

namespace {

constexpr std::uint32_t kEditorTextBlack = 0xFF000000u;
constexpr std::uint32_t kOpaqueAlpha = 0xFF000000u;
constexpr int kEditorButtonWidth = 70;
constexpr int kEditorButtonHeight = 20;
constexpr int kEyedropperSwatchSize = 25;
constexpr int kAutoSelectBoxSize = 14;

// The search ignores the case of ASCII letters only, so that a byte of a
// multi-byte character never matches a letter.
std::string asciiLowerForSearch(const String& text) {
    std::string lowered = text.toStdString();
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lowered;
}

// Drops the alpha byte: 0xFF12ABCD is shown as 0x12ABCD. The digits are upper-cased byte by byte
// so that the x of the prefix stays small.
String eyedropperColorText(std::uint32_t color) {
    const auto byte = [color](int shift) {
        return static_cast<unsigned int>((color >> shift) & 0xFFu);
    };
    return String("0x%1%2%3")
        .args({String::number(byte(16), 16, 2u).toUpper(), String::number(byte(8), 16, 2u).toUpper(),
               String::number(byte(0), 16, 2u).toUpper()});
}

// The distinct colours of the colour entries, most used first; equally used
// colours in ascending order.
std::vector<std::uint32_t> dialogSwatchesByUse(const std::vector<PaletteEditorEntry>& entries) {
    std::map<std::uint32_t, std::size_t> uses;
    for (const PaletteEditorEntry& entry : entries) {
        if (entry.kind == PaletteEditorEntry::KindColor && entry.hasColor)
            ++uses[entry.color];
    }
    std::vector<std::pair<std::uint32_t, std::size_t>> ranked(uses.begin(), uses.end());
    // The map hands the colours over in ascending order, and the stable sort keeps that order
    // among equal counts; a plain sort would leave it open.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<std::uint32_t> swatches;
    swatches.reserve(ranked.size());
    for (const auto& [color, count] : ranked)
        swatches.push_back(color);
    return swatches;
}

// Rounds half away from zero; none for a value that is not a number.
checked_value<double> roundedHalfAwayFromZero(float value) {
    // Infinity passes through here, and the callers clamp it; NaN has to be stopped because
    // clamping would let it through to an integer cast.
    if (std::isnan(value))
        return {};
    return std::round(static_cast<double>(value));
}

SimplePushButton* makeEditorButton(Frame& frame, Window* parent, const char* name, const char* caption,
                                   const char* toolTip) {
    auto* button = new SimplePushButton(frame, parent, name, caption, String(""));
    button->setStringByName("ToolTip", toolTip);
    button->setGeometry(0, 0, kEditorButtonWidth, kEditorButtonHeight);
    return button;
}

Text* makeEditorText(Frame& frame, Window* parent, const char* name, const char* text) {
    auto* window = new Text(frame, parent, name, text);
    window->setColor(kEditorTextBlack);
    return window;
}

} // namespace

// The reference palette is a copy of the canvas's palette as it stands now, before the editor
// changes anything, and is what a reset returns colours to. The closing updateSelection gives the
// buttons their first enabled state.
PaletteEditor::PaletteEditor(Frame& frame, Window* parent, std::shared_ptr<Util::ConfigFile> settings,
                             const String& enableKey, const String& paletteKey,
                             SimpleTimerServices timerServices)
    : Window(frame, parent, "PaletteEditor")
    , m_settings(std::move(settings))
    , m_enableKey(enableKey.isEmpty() ? String(PalettePersistence::defaultEnableKey) : enableKey)
    , m_paletteKey(paletteKey.isEmpty() ? String(PalettePersistence::defaultPaletteKey) : paletteKey)
    , m_referencePalette(frame.canvas().palette() ? Palette(*frame.canvas().palette()) : Palette())
    , m_readPixel(&Native::captureScreenPixel) {
    buildChildren();
    buildEntries();
    buildColorDialog();
    m_refreshTimer = std::make_shared<SimpleTimer>([this] { refreshIfPending(); }, kRefreshIntervalMs, false,
                                                   nullptr, SimpleTimer::WindowTimerTicks,
                                                   checked_value<unsigned int>(), std::move(timerServices));
    updateSelection();
}

PaletteEditor::~PaletteEditor() {
    // No tick may reach a half-destroyed editor.
    m_refreshTimer.reset();
    m_rememberedColors.clear();
    m_entryConnections.reset();
    m_entries.clear();
    m_dialogHost.reset();
    m_picker = nullptr;
}

void PaletteEditor::buildChildren() {
    Frame& f = frame();
    m_list = new ListBox(f, this, "Color ListBox", kEditorTextBlack, kEditorTextBlack, kBackgroundColor,
                         kBackgroundColor);
    m_list->multiSelect = true;
    m_list->setModifierWheelEnabled(true);
    m_list->setColor(0xFFFFFFFFu);
    m_list->currentItemChanged.connect([this](checked_value<unsigned int>) { updateSelection(); },
                                       trackableInternals());
    m_list->itemDoubleClicked.connect([this](unsigned int) { openColorDialog(); }, trackableInternals());

    m_searchEdit = new SimpleEdit(f, this, "Search Edit", String(""));
    m_searchEdit->edited.connect([this] { fillList(); }, trackableInternals());
    m_searchEdit->textChanged.connect([this] { fillList(); }, trackableInternals());
    m_searchLabel = makeEditorText(f, this, "Search Label", "Show palette entries containing:");

    m_setColor = makeEditorButton(f, this, "Color Set PushButton", "Set color",
                                  "Shows a dialog for setting selected palette entries");
    m_setColor->clicked.connect([this] { openColorDialog(); }, trackableInternals());
    m_resetItem = makeEditorButton(f, this, "Color Reset PushButton", "Reset item",
                                   "Resets selected palette entries to their default colors");
    m_resetItem->clicked.connect([this] { resetEntries(true); }, trackableInternals());
    m_find = makeEditorButton(f, this, "Color Find PushButton", "Find color",
                              "Click on this button and drag over the screen, to select palette entries "
                              "matching the color under the cursor");
    // Emitting on the press starts the drag while the button is still held down; leftButtonUp then
    // ends it. With a click emitted on release there would be no drag to follow.
    m_find->mode = Button::MODE_EMITONMOUSEPRESS;
    m_find->clicked.connect([this] { startFind(); }, trackableInternals());
    m_grab = makeEditorButton(f, this, "Color Grab PushButton", "Grab color",
                              "Click on this button and drag over the screen, to set selected palette "
                              "entries to the color under the cursor");
    m_grab->mode = Button::MODE_EMITONMOUSEPRESS;
    m_grab->clicked.connect([this] { startGrab(); }, trackableInternals());

    m_swatch = new Box(f, this, "Eyedropper Swatch", false, CodeCreated, kEditorTextBlack,
                       Rect(0, kEyedropperSwatchSize - 1, 0, kEyedropperSwatchSize - 1));
    m_swatch->setWidthLocked(true);
    m_swatch->setHeightLocked(true);
    auto* border = new Box(f, m_swatch, "Swatch Border", true, CodeCreated, kEditorTextBlack,
                           Rect(0, kEyedropperSwatchSize - 1, 0, kEyedropperSwatchSize - 1));
    border->setWidthLocked(true);
    border->setHeightLocked(true);
    m_colorText = makeEditorText(f, this, "Eyedropper Color Text", "");
    m_swatch->hide();

    m_countLabel = makeEditorText(f, this, "Num Colors Label", "");

    m_resetAll =
        makeEditorButton(f, this, "Reset PushButton", "Reset all",
                         "Resets all colors to their default values and clears any saved palette entries");
    m_resetAll->clicked.connect([this] { onResetAll(); }, trackableInternals());
    m_save =
        makeEditorButton(f, this, "Save PushButton", "Save",
                         "Saves all palette entries, they will be automatically loaded at startup time in "
                         "the future");
    // The right click needs enabling for the export, which runs only with Control, Shift and Alt
    // held down.
    m_save->rightButtonEnabled = true;
    m_save->clicked.connect([this] { savePalette(); }, trackableInternals());
    m_save->rightClicked.connect([this] { exportToClipboard(); }, trackableInternals());
    m_load =
        makeEditorButton(f, this, "Load PushButton", "Load", "Reverts to currently saved palette entries");
    m_load->clicked.connect([this] { onLoad(); }, trackableInternals());

    // The check box gets only a raw pointer, so the editor's shared pointer has to keep the
    // parameter alive.
    m_autoSelectParam = std::make_shared<Controller::BoolParamMemory>(true);
    m_autoSelect = new CheckBox(f, this, "Auto-Select Similar CheckBox",
                                "Automatically select identical colors", m_autoSelectParam.get());
    m_autoSelect->setColor(kEditorTextBlack);
    m_autoSelect->setGeometry(0, 0, kAutoSelectBoxSize, kAutoSelectBoxSize);
    m_autoSelect->setWidthLocked(true);
    m_autoSelect->setHeightLocked(true);
    m_autoSelect->setStringByName("ToolTip", "When checked, automatically selects palette entries with the "
                                             "colors matching the current selection");
    m_autoSelectParam->valueChanged->connect([this](const bool&) { updateSelection(); },
                                             trackableInternals());
}

// Without a host or a picker the editor works on without a dialog: m_picker stays null, and
// openColorDialog tests it.
void PaletteEditor::buildColorDialog() {
    Canvas::ColorPickerDialog dialog = canvas().openColorPickerDialog(dialogSwatchesByUse(m_entries));
    if (!dialog.host || !dialog.picker)
        return;
    m_dialogHost = std::move(dialog.host);
    m_picker = dialog.picker;
    // Colours are applied while the user is still choosing, so accepting only has to forget the
    // remembered ones and rejecting writes them back. The close box counts as accepting.
    m_picker->colorEdited.connect([this](std::uint32_t color) { setSelectedColors(color); },
                                  trackableInternals());
    m_picker->accepted.connect([this] { forgetSelectedColors(); }, trackableInternals());
    m_picker->rejected.connect([this] { revertSelectedColors(); }, trackableInternals());
    if (auto* native = dynamic_cast<Native::NativeHostWindow*>(m_dialogHost.get()))
        native->closeRequested.connect([this] { forgetSelectedColors(); }, trackableInternals());
}

// Also used after a load. Replacing m_entryConnections separates the handlers of the new entries
// from those of the old ones and from the editor's own controls. The handlers capture an index
// rather than a reference, which would dangle once m_entries is replaced.
void PaletteEditor::buildEntries() {
    m_entryConnections = Trackable::makeInternals();
    m_entries = Entry::collect(canvas(), m_referencePalette);
    for (std::size_t index = 0; index < m_entries.size(); ++index) {
        const Entry& entry = m_entries[index];
        const auto changed = [this, index] {
            onEntryValueChanged(index);
        };
        if (entry.valueParam)
            entry.valueParam->valueChanged->connect([changed](const float&) { changed(); },
                                                    m_entryConnections);
        else if (entry.boolParam)
            entry.boolParam->valueChanged->connect([changed](const bool&) { changed(); }, m_entryConnections);
    }
    fillList();
}

void PaletteEditor::draw(DrawContext& dc) {
    dc.drawRect(Rect(0, width() - 1, 0, height() - 1), DrawContext::DrawMode::Fill, kBackgroundColor,
                drawAlpha());
    Window::draw(dc);
}

void PaletteEditor::geometryChanged() {
    if (!m_load)
        return;
    const int w = width();
    const int h = height();
    // The controls below the list are placed from the rectangle of one above or beside them, so
    // the order of the calls matters. In a window 400 x 400 the list covers x 10 to 389 and y 10
    // to 289, and the search label starts at y 297.
    m_list->setGeometry(10, 10, w - 20, h - 120);
    const Rect list = m_list->rect();
    m_searchLabel->move(list.left, list.bottom + 8);
    const Rect label = m_searchLabel->rect();
    m_searchEdit->setGeometry(label.right + 5, label.top - 3, 108, kEditorButtonHeight);

    m_setColor->setGeometry(list.left, m_searchEdit->rect().bottom + 6, kEditorButtonWidth,
                            kEditorButtonHeight);
    SimplePushButton* previous = m_setColor;
    for (SimplePushButton* button : {m_resetItem, m_find, m_grab}) {
        const Rect before = previous->rect();
        button->setGeometry(before.right + 6, before.top, previous->width(), previous->height());
        previous = button;
    }
    const Rect grab = m_grab->rect();
    m_swatch->setGeometry(grab.right + 6, grab.top + m_grab->height() / 2 - m_swatch->height() / 2,
                          m_grab->width(), m_swatch->height());
    const Rect swatch = m_swatch->rect();
    m_colorText->setGeometry(swatch.right + 6,
                             swatch.top + m_swatch->height() / 2 - m_colorText->height() / 2,
                             m_swatch->width(), m_colorText->height());

    m_autoSelect->move(list.left, m_setColor->rect().bottom + 11);
    const Rect check = m_autoSelect->rect();
    m_countLabel->setGeometry(check.left, check.bottom + 16, m_autoSelect->width(), m_autoSelect->height());

    // The bottom row is built from the right: at a width of 400 Load covers x 320 to 389, in line
    // with the list's right edge, Save starts at 245 and Reset all at 170, which leaves gaps of
    // five pixels.
    m_load->setGeometry(w - 80, h - 25, kEditorButtonWidth, kEditorButtonHeight);
    m_save->setGeometry(m_load->rect().left - 75, m_load->rect().top, kEditorButtonWidth,
                        kEditorButtonHeight);
    m_resetAll->setGeometry(m_save->rect().left - 75, m_save->rect().top, kEditorButtonWidth,
                            kEditorButtonHeight);
}

// Rows and entry indexes differ as soon as the search hides an entry, so the row is looked up by
// name. The result is not valid for a hidden or nameless entry, and callers must test it.
checked_value<unsigned int> PaletteEditor::rowOf(const Entry& entry) const {
    if (entry.name.isEmpty())
        return {};
    return m_list->findItem(entry.name);
}

// An entry hidden by the search counts as not selected, so recolouring and resetting the selection
// leave it alone.
bool PaletteEditor::isRowSelected(const Entry& entry) const {
    const checked_value<unsigned int> row = rowOf(entry);
    return row.valid && m_list->isItemSelected(row.value);
}

bool PaletteEditor::colorDialogShown() const {
    return m_dialogHost && m_picker && m_dialogHost->isVisible();
}

void PaletteEditor::fillList() {
    m_list->clear();
    const std::string search = asciiLowerForSearch(m_searchEdit->getText());
    std::vector<const Entry*> listed;
    std::vector<String> names;
    for (const Entry& entry : m_entries) {
        // An empty search text is found at position 0 of any name, so it lists all named entries.
        if (entry.name.isEmpty() || asciiLowerForSearch(entry.name).find(search) == std::string::npos)
            continue;
        listed.push_back(&entry);
        names.push_back(entry.name);
    }
    // All rows in one batch, which the list lays out once.
    m_list->addItems(names);
    for (unsigned int row = 0; row < listed.size(); ++row) {
        const Entry& entry = *listed[row];
        // Colour entries get a swatch colour, numeric ones an editable value and bools a check
        // box, the last two bound to the parameter, whose signal leads back to
        // onEntryValueChanged.
        if (entry.kind == Entry::KindColor && entry.hasColor)
            m_list->setItemColor(row, entry.color, true);
        else if (entry.valueParam)
            m_list->getItem(row)->attachScrubText(entry.valueParam);
        else if (entry.boolParam)
            m_list->getItem(row)->attachCheckBox(entry.boolParam);
    }
}

// Brings the rest of the editor in line with the list's selection: extends it to equal colours,
// records the colours for Cancel and enables the buttons. Clearing first gives Cancel the state at
// the latest selection change, not an older one.
void PaletteEditor::updateSelection() {
    m_rememberedColors.clear();
    if (m_autoSelectParam->getValue()) {
        // The colours are collected in a pass of their own, because a match may come before the
        // selected entry. If one of three entries with 0xFF102030 is selected, the other two are
        // added; the comparison includes the alpha byte.
        std::set<std::uint32_t> selectedColors;
        for (const Entry& entry : m_entries) {
            if (entry.kind == Entry::KindColor && entry.hasColor && isRowSelected(entry))
                selectedColors.insert(entry.color);
        }
        for (const Entry& entry : m_entries) {
            if (entry.kind != Entry::KindColor || !entry.hasColor || selectedColors.count(entry.color) == 0)
                continue;
            const checked_value<unsigned int> row = rowOf(entry);
            if (row.valid)
                m_list->setItemSelected(row.value, true);
        }
    }
    unsigned int selected = 0;
    unsigned int selectedColors = 0;
    for (std::size_t index = 0; index < m_entries.size(); ++index) {
        const Entry& entry = m_entries[index];
        if (!isRowSelected(entry))
            continue;
        ++selected;
        if (!entry.hasColor)
            continue;
        ++selectedColors;
        m_rememberedColors[static_cast<std::uint32_t>(index)] = entry.color;
        if (m_picker)
            m_picker->setColor(entry.color);
    }
    // Setting colours needs a colour in the selection; resetting works for entries of other kinds
    // too. Two colours and one alpha selected give selected = 3 and selectedColors = 2, and the
    // label counts only the two.
    m_setColor->setEnabled(selectedColors > 0);
    m_grab->setEnabled(selectedColors > 0);
    m_resetItem->setEnabled(selected > 0);
    m_find->setEnabled(true);
    m_countLabel->setText(selectedColors >= 2 ? String("%1 colors selected").arg(selectedColors)
                                              : String(""));
}

void PaletteEditor::openColorDialog() {
    if (!m_picker)
        return;
    const auto first = std::find_if(m_entries.begin(), m_entries.end(), [this](const Entry& entry) {
        return entry.hasColor && isRowSelected(entry);
    });
    if (first == m_entries.end())
        return;
    m_picker->setColor(first->color);
    m_dialogHost->show(true);
}

// Runs for each colour the dialog reports and each move of a grab, so the refresh of the windows
// is left to the timer. m_rememberedColors is not touched, which keeps the colours from before the
// edit for Cancel.
void PaletteEditor::setSelectedColors(std::uint32_t color) {
    for (Entry& entry : m_entries) {
        if (!entry.hasColor)
            continue;
        const checked_value<unsigned int> row = rowOf(entry);
        if (!row.valid || !m_list->isItemSelected(row.value))
            continue;
        entry.color = color;
        m_list->setItemColor(row.value, color, true);
        canvas().setPaletteColor(entry.name, color);
    }
    m_refreshPending = true;
}

// Accepts the edit: the colours are already in the canvas, so dropping the old ones is enough.
void PaletteEditor::forgetSelectedColors() {
    m_rememberedColors.clear();
}

void PaletteEditor::revertSelectedColors() {
    for (const auto& [index, color] : m_rememberedColors) {
        if (index >= m_entries.size())
            continue;
        Entry& entry = m_entries[index];
        entry.color = color;
        entry.hasColor = true;
        const checked_value<unsigned int> row = rowOf(entry);
        // A hidden row only skips the list; the entry and the canvas still get the old colour
        // back.
        if (row.valid)
            m_list->setItemColor(row.value, color, true);
        canvas().setPaletteColor(entry.name, color);
    }
    m_refreshPending = true;
}

// Carries a changed row parameter into the entry and the canvas. A value that is not a number
// returns early and leaves both as they were, without asking for a refresh.
void PaletteEditor::onEntryValueChanged(std::size_t index) {
    if (index >= m_entries.size())
        return;
    Entry& entry = m_entries[index];
    switch (entry.kind) {
    case Entry::KindAlpha: {
        const checked_value<double> value = roundedHalfAwayFromZero(entry.valueParam->getValue());
        if (!value.valid)
            return;
        // 127.5 becomes 128 and 300 becomes 255; the clamp has to come before the cast.
        entry.alpha = static_cast<std::uint8_t>(std::clamp(value.value, 0.0, 255.0));
        entry.hasAlpha = true;
        canvas().setPaletteAlpha(entry.name, entry.alpha);
        break;
    }
    case Entry::KindInt: {
        // The parameter's range is not enforced on stored values: the int
        // is only kept from overflowing.
        const checked_value<double> value = roundedHalfAwayFromZero(entry.valueParam->getValue());
        if (!value.valid)
            return;
        // The clamp is done in double, which holds both int32 limits exactly; in float the upper
        // one would round up to 2147483648 and overflow the cast.
        entry.intValue = static_cast<std::int32_t>(
            std::clamp(value.value, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                       static_cast<double>(std::numeric_limits<std::int32_t>::max())));
        entry.hasInt = true;
        canvas().setPaletteInt(entry.name, entry.intValue);
        break;
    }
    case Entry::KindBool:
        entry.boolValue = entry.boolParam->getValue();
        entry.hasBool = true;
        canvas().setPaletteBool(entry.name, entry.boolValue);
        break;
    default:
        return;
    }
    m_refreshPending = true;
}

// Entries with a parameter are reset through it, and its signal makes onEntryValueChanged update
// the entry and the canvas. Colour entries without one are written directly: entry, row and
// canvas.
void PaletteEditor::resetEntries(bool selectedOnly) {
    for (Entry& entry : m_entries) {
        if (selectedOnly && !isRowSelected(entry))
            continue;
        if (entry.valueParam) {
            entry.valueParam->setValue(entry.valueParam->getDefault());
        } else if (entry.boolParam) {
            entry.boolParam->setValue(entry.boolParam->getDefault());
        } else if (entry.kind == Entry::KindColor) {
            // A colour that a load added has nothing to return to.
            const checked_value<std::uint32_t> reference = m_referencePalette.GetColor(entry.name);
            if (!reference.valid)
                continue;
            entry.color = reference.value;
            entry.hasColor = true;
            const checked_value<unsigned int> row = rowOf(entry);
            if (row.valid)
                m_list->setItemColor(row.value, entry.color, true);
            canvas().setPaletteColor(entry.name, entry.color);
        }
    }
    // Opening the shown dialog again loads the first selected colour, now reset, into the picker.
    if (colorDialogShown())
        openColorDialog();
    m_refreshPending = true;
}

void PaletteEditor::onResetAll() {
    Cursor(Cursor::Hourglass).apply();
    // The guard brings the arrow back on leaving the function, also when something below throws.
    const Util::ScopeExit arrow([] { Cursor::setArrow(); });
    resetEntries(false);
    // Clearing the saved palette as well keeps the old colours from coming back at a later load.
    if (m_settings)
        PalettePersistence::clearSavedPalette(*m_settings, m_enableKey, m_paletteKey);
}

void PaletteEditor::savePalette() {
    if (m_settings)
        PalettePersistence::savePalette(canvas(), *m_settings, m_enableKey, m_paletteKey);
}

void PaletteEditor::exportToClipboard() {
    Native::PlatformSupport& platform = Native::PlatformSupport::current();
    if (!platform.isControlKeyDown() || !platform.isShiftKeyDown() || !platform.isAltKeyDown())
        return;
    PalettePersistence::exportToClipboard(canvas(), frame().nativeWindow());
}

void PaletteEditor::onLoad() {
    if (m_settings)
        PalettePersistence::loadPalette(canvas(), *m_settings, m_enableKey, m_paletteKey);
    // The rows must carry the loaded values: entries left as they were would
    // write the old colours back on the dialog's Cancel and show the old
    // alphas, ints and bools in their rows.
    buildEntries();
    // The remembered colours still belong to the old entries, and the buttons and count to the old
    // selection, so both are worked out afresh.
    updateSelection();
    refreshAllWindows();
}

// Timer tick. Several edits between two ticks cost one refresh, and a tick without edits costs
// none.
void PaletteEditor::refreshIfPending() {
    if (!m_refreshPending)
        return;
    refreshAllWindows();
    m_refreshPending = false;
}

void PaletteEditor::refreshAllWindows() {
    // Refreshing may not add or remove frames, but a copy costs little and
    // keeps the walk safe if a window reacts by making one.
    const std::vector<Frame*> frames = canvas().frames();
    for (Frame* frame : frames) {
        const std::vector<Window*> windows = frame->topLevelWindows();
        for (Window* window : windows)
            window->refreshColors(true);
    }
}

void PaletteEditor::startFind() {
    startDrag(1, *m_find);
}

void PaletteEditor::startGrab() {
    startDrag(2, *m_grab);
}

// Mode 1 finds and mode 2 grabs; 0 means no drag. Nothing starts while a drag runs or a window
// already holds the mouse. The editor takes the capture, so that moves and the release reach it
// rather than the button, which is why the button's pressed look is set here and undone in
// endDrag.
void PaletteEditor::startDrag(int mode, Button& button) {
    if (m_dragMode != 0 || frame().captureWindow())
        return;
    m_dragMode = mode;
    button.setPressed(true);
    frame().setMouseCapture(this);
    setCursorOverride(Cursor(Cursor::Cross), true);
}

// Selects the rows whose colour is on the screen at the point, trying the pixel itself and then
// its eight neighbours until a listed entry matches. Each try sets or clears all listed rows, so
// matches of an earlier try do not remain. Without any match the list ends up with nothing
// selected and scrolled to row 0, and shown keeps the caller's colour.
void PaletteEditor::findAt(Point screenPoint, std::uint32_t& shown) {
    static constexpr std::array<Point, 9> kSamples{Point{0, 0},  Point{-1, -1}, Point{-1, 0},
                                                   Point{-1, 1}, Point{0, -1},  Point{0, 1},
                                                   Point{1, -1}, Point{1, 0},   Point{1, 1}};
    checked_value<unsigned int> scrollRow;
    for (const Point& offset : kSamples) {
        const std::uint32_t sample =
            m_readPixel(Point{screenPoint.x + offset.x, screenPoint.y + offset.y}) | kOpaqueAlpha;
        for (const Entry& entry : m_entries) {
            const checked_value<unsigned int> row = rowOf(entry);
            const bool matches = entry.hasColor && (entry.color | kOpaqueAlpha) == sample;
            if (matches) {
                shown = sample;
                if (row.valid && !scrollRow.valid)
                    scrollRow = row.value;
            }
            if (row.valid)
                m_list->setItemSelected(row.value, matches);
        }
        if (scrollRow.valid)
            break;
    }
    m_list->scrollToItem(scrollRow.valid ? scrollRow.value : 0u);
}

bool PaletteEditor::mouseMove(Point, std::uint32_t) {
    if (m_dragMode == 0) {
        m_swatch->hide();
        m_colorText->setText(String(""));
        return false;
    }
    // The pointer may be anywhere on the screen during a capture, so its screen position is read
    // instead of using the point passed in.
    const Point screenPoint = Cursor::screenPosition();
    const std::uint32_t pixel = m_readPixel(screenPoint) | kOpaqueAlpha;
    std::uint32_t shown = pixel;
    if (m_dragMode == 1) {
        findAt(screenPoint, shown);
    } else {
        setSelectedColors(pixel);
        if (colorDialogShown())
            m_picker->setColor(pixel);
    }
    m_swatch->setColor(shown);
    m_swatch->show();
    m_colorText->setText(eyedropperColorText(shown));
    return true;
}

// Undoes what startDrag set and hides the swatch; the selection or the colours reached by then
// stay. The mode no longer tells which button was used, so both are released. The capture is given
// up only if the editor still holds it, so that another window's is not taken away.
void PaletteEditor::endDrag() {
    m_dragMode = 0;
    m_find->setPressed(false);
    m_grab->setPressed(false);
    m_swatch->hide();
    m_colorText->setText(String(""));
    if (frame().captureWindow() == this)
        frame().releaseMouseCapture();
    clearCursorOverride();
}

bool PaletteEditor::leftButtonUp(Point, std::uint32_t) {
    if (m_dragMode == 0)
        return false;
    endDrag();
    return true;
}

} // namespace UI
