/*
 * Shows the properties of the windows selected in the design aid as rows and writes edits back to
 * them. A change of selection leads through rebuildRows, which merges the edited windows'
 * properties into one map and fills the rows from it; a row's widgets lead through applyValue to
 * writeValue, which ends in rebuildRows again. Slots know just a row number, and m_rowNames and
 * m_rowTypes tell what that row stands for at the moment. Paths that can outlast a change of
 * selection (typing, colour dialog, menu, file chooser) remember the edited windows and compare
 * them before writing.
 */
#include "Canvas/UI/Design/PropertyEditor.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/Cursor.h"
#include "Canvas/UI/Design/ChosenResourcePath.h"
#include "Canvas/UI/Design/Design.h"
#include "Canvas/UI/Design/DesignAid.h"
#include "Canvas/UI/Design/DesignToolHost.h"
#include "Canvas/UI/Design/PickedImage.h"
#include "Canvas/UI/Design/ToolWindowHost.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/HostWindow.h"
#include "Canvas/UI/Native/dialogs/FileDialogs.h"
#include "Canvas/UI/Native/menus/NativePopupMenu.h"
#include "Canvas/UI/Native/text/Font.h"
#include "Canvas/UI/Native/windows/NativeHostWindow.h"
#include "Canvas/UI/Widgets/buttons/PushButton.h"
#include "Canvas/UI/Widgets/buttons/SimplePushButton.h"
#include "Canvas/UI/Widgets/colorpicker/ColorPicker.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/display/Text.h"
#include "Canvas/UI/Widgets/lists/ComboBox.h"
#include "Canvas/UI/Widgets/scrolling/ScrollView.h"
#include "Canvas/UI/Widgets/values/Edit.h"

#include "params/KeyValueCoding.h"
#include "params/PropertySerialization.h"
#include "params/StringParam.h"
#include "params/UI/ColorString.h"

#include "kvbase/util/File.h"
#include "kvbase/util/Path.h"
#include "kvbase/util/ResourceArchive.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>

namespace UI {

namespace {

constexpr std::uint32_t kPropertyEditorBlack = 0xFF000000u;
constexpr std::uint32_t kPropertyEditorBackground = 0xFFDDDDDDu;
constexpr int kRowButtonSize = 16;
// Key-value objects nested deeper than this are not offered: a tree that
// leads back to itself must not hold the menu forever.
constexpr int kMaxKeyPathDepth = 32;

// The text becomes a child of parent, which deletes it; callers keep a plain pointer.
Text* makePropertyEditorText(Frame& frame, Window* parent, const char* name, const String& text, int x,
                             int y) {
    auto* window = new Text(frame, parent, name, text);
    window->setColor(kPropertyEditorBlack);
    window->move(x, y);
    return window;
}

} // namespace

// Stands in a row where the edited windows disagree. It doubles as a marker: fillRow tests for it,
// and writeValue refuses it so that the placeholder is never stored in a window.
const char* const PropertyEditor::kMixedValue = "[\xE2\x80\xA6]";
// The text collectProperties starts from, so a row keeps it when the registry leaves the text as
// it was.
const char* const PropertyEditor::kUnserialisableValue = "--";

// The order matters. The links must exist before the build steps, which connect through them, and
// the rows before updateSelectionText, which refills them. The colour dialog comes last, so the
// first refill runs with no picker and fillRow has to test for one.
PropertyEditor::PropertyEditor(Frame& frame, DesignAid* designAid)
    : Window(frame, nullptr, "PropertyEditor")
    , m_designAid(designAid)
    , m_links(Trackable::makeInternals()) {
    buildHeader();
    buildLayoutControls();
    buildRows();
    openHostWindow();
    if (m_designAid) {
        m_designAid->selectionChanged.connect([this] { updateSelectionText(); }, m_links);
        m_designAid->layoutReloaded.connect([this] { rebuildRows(); }, m_links);
    }
    updateSelectionText();
    Controller::StringParam& overridePath = canvas().resourceOverridePathParam();
    overridePath.valueChanged->connect([this](const String& folder) { resourceOverridePathChanged(folder); },
                                       m_links);
    // The connection above serves later changes; the starting state is read here, before
    // updateSaveButton.
    m_overrideFolderSet = !overridePath.getValue().isEmpty();
    updateSaveButton();
    setRowFocusOrder();
    buildColorDialog();
}

PropertyEditor::~PropertyEditor() {
    // No signal may reach the editor once its destruction started.
    m_links.reset();
    // The picker came together with the host, so its pointer is dropped before the host goes; code
    // that tests m_colorPicker then sees null instead of a dead object.
    m_colorPicker = nullptr;
    m_colorPickerHost.reset();
}

// The editor keeps the address of the aid it is made with, so the aid must stay alive as long as
// the editor can still use it.
void PropertyEditor::registerTool() {
    DesignToolHost::registerMaker(DesignTool::PropertyEditor, [](Frame& frame, DesignAid& aid) -> Window* {
        return new PropertyEditor(frame, &aid);
    });
}

// ---- Construction ----

void PropertyEditor::buildHeader() {
    // The text and the combo box take the same spot at the top; updateSelectionText shows one and
    // hides the other.
    Frame& f = frame();
    m_selectedWindowText = makePropertyEditorText(f, this, "Selected Window Text", String(""), 14, 12);
    m_selectedWindowsCombo = new ComboBox(f, this, "Selected Windows ComboBox", String(""));
    m_selectedWindowsCombo->setGeometry(10, 10, 180, 18);
    // editedWindows reads the combo box's index, so a new choice changes which windows the rows
    // describe.
    m_selectedWindowsCombo->chosen.connect([this] { rebuildRows(); }, m_links);
    m_noPropertiesText =
        makePropertyEditorText(f, this, "No Editable Properties Text", "(No editable properties)", 14, 116);
    // Lies where the rows' view begins; rebuildRows shows exactly one of the two.
    m_noPropertiesText->hide();
}

// Makes a fixed set of kRowCount rows once; later refills reuse these widgets and just change
// their texts, places and inclusion. The row vectors are parallel: the same index in each gives
// the widgets of one row.
void PropertyEditor::buildRows() {
    Frame& f = frame();
    m_propertiesView = new ScrollView(f, this, "PropertiesScrollView", ScrollView::FreeLayout,
                                      ScrollView::AsNeeded, ScrollView::AsNeeded);
    m_propertiesView->move(10, 116);
    ScrollView& view = *m_propertiesView;
    view.setLayoutSuspended(true);
    for (unsigned i = 0; i < kRowCount; ++i) {
        // A starting place only: layoutRows later moves the rows it covers to multiples of
        // kRowPitch.
        const int top = 10 + kRowPitch * static_cast<int>(i);
        auto* label = new SimpleEdit(f, &view, String("Property Edit Label %1").arg(i), String(""));
        label->setColor(kPropertyEditorBlack);
        label->alphaFollowsEnabled = false;
        label->setEnabled(false);
        auto* value = new SimpleEdit(f, &view, String("Property Edit %1").arg(i), String(""));
        // The slot captures the row number, not the property, because the same widget shows
        // different properties over time.
        value->edited.connect([this, i] { applyValue(i); }, m_links);
        // Remembers whose value is being typed; applyValue drops the text if the edited windows
        // differ by then.
        value->editStarted.connect([this] { snapshotEditedWindows(); }, m_links);
        auto* choice = new ComboBox(f, &view, String("Property ComboBox %1").arg(i), String(""), nullptr,
                                    kPropertyEditorBlack);
        choice->setColor(kPropertyEditorBlack);
        choice->chosen.connect([this, i] { applyValue(i); }, m_links);
        auto* swatch = new PushButton(f, &view, String("Color Swatch %1").arg(i), String(""), String(""));
        swatch->setSize(kRowButtonSize, kRowButtonSize);
        swatch->clicked.connect([this, i] { pickColor(i); }, m_links);
        auto* keyPath = new SimplePushButton(f, &view, String("KVC Menu Button %1").arg(i), ">", String(""));
        keyPath->setSize(kRowButtonSize, kRowButtonSize);
        keyPath->clicked.connect([this, i] { showKeyPathMenu(i); }, m_links);
        auto* image =
            new SimplePushButton(f, &view, String("Resource Browse Button %1").arg(i), "...", String(""));
        image->setWidth(image->captionTextWidth() + 8);
        image->clicked.connect([this, i] { browseForImage(i); }, m_links);

        // Each row adds six children in a fixed order. The marking after the loop counts on it: in
        // a view that began empty, child 13 is row 2's value edit, and 13 % 6 = 1 marks it as
        // shown. A seventh widget per row needs both places changed.
        const std::size_t at = view.childCount();
        view.insertChildAt(at, label, Point{10, top}, true);
        view.insertChildAt(at + 1, value, Point{10, top}, true);
        view.insertChildAt(at + 2, choice, Point{10, top}, true);
        view.insertChildAt(at + 3, swatch, Point{10, top + 2}, false);
        view.insertChildAt(at + 4, keyPath, Point{10, top + 2}, false);
        view.insertChildAt(at + 5, image, Point{10, top + 2}, false);
        m_rowLabels.push_back(label);
        m_rowValueEdits.push_back(value);
        m_rowChoices.push_back(choice);
        m_rowSwatches.push_back(swatch);
        m_rowKeyPathButtons.push_back(keyPath);
        m_rowImageButtons.push_back(image);
    }
    // Each row's label, value edit and choice list start in the view, its
    // trailing buttons out of it.
    m_shownRowWidgets.assign(view.childCount(), false);
    for (std::size_t i = 0; i < m_shownRowWidgets.size(); ++i)
        m_shownRowWidgets[i] = i % 6 < 3;
    view.setLayoutSuspended(false);
    view.relayout();
}

void PropertyEditor::openHostWindow() {
    ToolWindowHost::open(*this, "Property Editor", Rect(300, 499, 300, 499), Size{200, 200},
                         kPropertyEditorBackground);
}

// The dialog is opened once and reused for each pick. Without a host or a picker the editor still
// works: pickColor then returns before showing anything.
void PropertyEditor::buildColorDialog() {
    Canvas::ColorPickerDialog dialog = canvas().openColorPickerDialog({});
    if (!dialog.host || !dialog.picker)
        return;
    m_colorPickerHost = std::move(dialog.host);
    m_colorPicker = dialog.picker;
    m_colorPicker->colorEdited.connect([this](std::uint32_t) { colorPickerChanged(); }, m_links);
    m_colorPicker->accepted.connect([this] { colorPickerAccepted(); }, m_links);
    m_colorPicker->rejected.connect([this] { colorPickerCancelled(); }, m_links);
    // Closing the dialog's window counts as accepting, so the colour written last stays; only
    // rejecting puts the old one back. The signal belongs to the native host type, hence the cast.
    if (auto* native = dynamic_cast<Native::NativeHostWindow*>(m_colorPickerHost.get()))
        native->closeRequested.connect([this] { colorPickerAccepted(); }, m_links);
}

// Tab moves through the value edits alone, in row order; choice lists and buttons are left out.
void PropertyEditor::setRowFocusOrder() {
    frame().setFocusOrder(std::vector<Window*>(m_rowValueEdits.begin(), m_rowValueEdits.end()));
}

// ---- Selection ----

String PropertyEditor::runtimeTypeName(const std::type_info& type) {
    int status = 0;
    // The demangler returns a malloc'd buffer, so it goes back through free once name is built. On
    // failure the raw type name is used, and free accepts the null.
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    String name(status == 0 && demangled ? demangled : type.name());
    std::free(demangled);
    return name;
}

// Null without a design aid or a live design frame; writeValue tests for it and then skips the
// repaint requests.
Design* PropertyEditor::liveDesign() const {
    Frame* live = m_designAid ? m_designAid->liveDesignFrame() : nullptr;
    return live ? Design::of(*live) : nullptr;
}

// Answers the windows the rows stand for. Callers also keep the result and compare it later; the
// comparison is by pointer and order, so the same windows in another order count as a change.
std::vector<Window*> PropertyEditor::editedWindows() const {
    if (!m_designAid)
        return {};
    std::vector<Window*> selection = m_designAid->selectedWindows();
    // With fewer than two windows the combo box is hidden and its list is not refreshed, so its
    // index means nothing here.
    if (selection.size() < 2)
        return selection;
    const checked_value<unsigned int>& chosen = m_selectedWindowsCombo->selectedIndex();
    if (!chosen.valid)
        return {selection.front()};
    if (chosen.value == 0)
        return selection;
    // Entry 0 is the line for the whole selection, so entry k is window k - 1: with three windows,
    // index 2 gives selection[1]. An index past the end falls back to the first window.
    if (chosen.value - 1 < selection.size())
        return {selection[chosen.value - 1]};
    return {selection.front()};
}

void PropertyEditor::updateSelectionText() {
    const std::vector<Window*> selection =
        m_designAid ? m_designAid->selectedWindows() : std::vector<Window*>();
    if (selection.empty()) {
        m_selectedWindowText->setText("No windows selected");
    } else if (selection.size() == 1) {
        Window* window = selection.front();
        m_selectedWindowText->setText(
            String("%1  (Type: %2)").args({window->getName(), runtimeTypeName(typeid(*window))}));
    } else {
        std::vector<String> items;
        items.reserve(selection.size() + 1);
        // This line must stay first in the list: editedWindows takes index 0 as the whole
        // selection and subtracts one from the others.
        items.push_back(String("All selected windows (%1)").arg(static_cast<unsigned int>(selection.size())));
        for (Window* window : selection)
            items.push_back(window->getName());
        m_selectedWindowsCombo->setItems(items);
        // A new selection starts with all its windows edited. This has to come before rebuildRows
        // below, which reads the index through editedWindows.
        m_selectedWindowsCombo->setSelectedIndex(0u);
        m_selectedWindowsCombo->setWidth(m_selectedWindowsCombo->preferredTextWidth());
    }
    if (selection.size() < 2) {
        m_selectedWindowText->show();
        m_selectedWindowsCombo->hide();
    } else {
        m_selectedWindowText->hide();
        m_selectedWindowsCombo->show();
    }
    rebuildRows();
}

void PropertyEditor::snapshotEditedWindows() {
    m_editSnapshot = editedWindows();
}

// ---- Rows ----

PropertyEditor::PropertyMap PropertyEditor::collectProperties() const {
    // The first edited window decides which properties are candidates; the others can only confirm
    // them by raising windowCount. Partly shared properties stay in the map and rebuildRows skips
    // them: with three windows, one found in two of them has a count of 2 and gets no row.
    PropertyMap map;
    const std::vector<Window*> edited = editedWindows();
    const Util::PropertySerialization& registry = canvas().propertySerialization();
    for (std::size_t index = 0; index < edited.size(); ++index) {
        for (const Util::PropertyHolder::Entry* entry : edited[index]->entries()) {
            String name = entry->first;
            String typeName("");
            String text(kUnserialisableValue);
            registry.serializeProperty(*entry, name, typeName, text);
            const auto found = map.find(entry->first);
            if (found == map.end()) {
                if (index == 0) {
                    const String declared = entry->second.typeName.valueOr(String(""));
                    // Two type names are kept. The registry's one is used to write the value back;
                    // the declared one, if there is any, is shown in the label and decides on the
                    // key path and image buttons.
                    map.emplace(entry->first,
                                PropertyRow{typeName, declared.isEmpty() ? typeName : declared, text, 1});
                }
                continue;
            }
            PropertyRow& row = found->second;
            // The same name with another type is not the same property. Not counting it keeps the
            // property out of the rows, since one text could not be written to both.
            if (row.typeName != typeName)
                continue;
            // Once mixed, a row stays mixed: for the texts A, B, A the second sets the
            // placeholder, and the third differs from it and sets it again.
            if (row.valueText != text)
                row.valueText = kMixedValue;
            ++row.windowCount;
        }
    }
    return map;
}

// Must be called for rows 0, 1, 2 and so on after the name lists are cleared: the push_back calls
// land at index row only in that order.
void PropertyEditor::fillRow(unsigned row, const String& name, const PropertyRow& entry) {
    const Util::PropertySerialization& registry = canvas().propertySerialization();
    m_rowNames.push_back(name);
    m_rowTypes.push_back(entry.typeName);
    SimpleEdit& label = *m_rowLabels[row];
    label.setText(String("%1 (%2)").args({name, entry.displayType}));
    showRowWidget(label, true);

    SimpleEdit& value = *m_rowValueEdits[row];
    ComboBox& choice = *m_rowChoices[row];
    const std::vector<String> names = registry.enumValueNames(entry.typeName);
    // A type with named values gets the choice list, any other the text edit. Just one of them is
    // included, and applyValue later uses that to know where to read the value.
    if (!names.empty()) {
        choice.setItems(names);
        if (entry.valueText == kMixedValue) {
            // With no index selected, applyValue returns early, so a mixed row writes nothing
            // until a real entry is chosen.
            choice.setSelectedIndex({});
            choice.setCustomText(entry.valueText);
        } else {
            const auto same = std::find(names.begin(), names.end(), entry.valueText);
            choice.setSelectedIndex(same == names.end() ? checked_value<unsigned int>()
                                                        : static_cast<unsigned int>(same - names.begin()));
        }
        showRowWidget(choice, true);
        showRowWidget(value, false);
    } else {
        value.setText(entry.valueText);
        showRowWidget(value, true);
        showRowWidget(choice, false);
    }
    value.setStringByName("ToolTip", value.getText());

    PushButton& swatch = *m_rowSwatches[row];
    if (entry.typeName == "Color") {
        m_hasRowButtons = true;
        const checked_value<unsigned int> color = parseColorString(entry.valueText);
        if (color.valid) {
            setSwatchColor(row, color.value);
            showRowWidget(swatch, true);
            // While the dialog is open for this row, it follows the value just read back from the
            // windows. m_writingPick keeps this from starting another write.
            if (m_picking && m_pickingRow == row && m_colorPicker && m_colorPickerHost &&
                m_colorPickerHost->isVisible())
                m_colorPicker->setColor(color.value);
        }
    } else {
        showRowWidget(swatch, false);
    }
    const bool keyPath = entry.displayType == "KeyPath";
    const bool image = entry.displayType == "Image";
    // Gathered over the whole refill; layoutRows reads it to decide how much room to leave to the
    // right of the values.
    m_hasRowButtons = m_hasRowButtons || keyPath || image;
    showRowWidget(*m_rowKeyPathButtons[row], keyPath);
    showRowWidget(*m_rowImageButtons[row], image);
}

// Asks whether the widget is included, not whether it can be seen: a row scrolled out of the
// viewport still counts as shown, and its value can still be applied.
bool PropertyEditor::isRowWidgetShown(const Window& widget) const {
    const checked_value<std::size_t> index = m_propertiesView->findChild(&widget);
    return index.valid && m_shownRowWidgets[index.value];
}

void PropertyEditor::showRowWidget(Window& widget, bool shown) {
    // The view shows its included children where they meet the viewport.
    const checked_value<std::size_t> index = m_propertiesView->findChild(&widget);
    if (!index.valid)
        return;
    // The flags run parallel to the view's children by index, which holds because buildRows sets
    // the children once and later code only includes or excludes them.
    m_shownRowWidgets[index.value] = shown;
    m_propertiesView->setChildIncluded(&widget, shown);
}

void PropertyEditor::clearRow(unsigned row) {
    m_rowLabels[row]->setText(String(""));
    m_rowValueEdits[row]->setText(String(""));
    for (Window* widget :
         {static_cast<Window*>(m_rowLabels[row]), static_cast<Window*>(m_rowValueEdits[row]),
          static_cast<Window*>(m_rowChoices[row]), static_cast<Window*>(m_rowSwatches[row]),
          static_cast<Window*>(m_rowKeyPathButtons[row]), static_cast<Window*>(m_rowImageButtons[row])})
        showRowWidget(*widget, false);
}

// Reads the properties afresh and refills the rows. Afterwards a row number may stand for another
// property, so code that waits on a dialog or a menu must compare the property name as well as the
// windows.
void PropertyEditor::rebuildRows() {
    const PropertyMap map = collectProperties();
    // One placement of the view's children at the end, not one per change.
    m_propertiesView->setLayoutSuspended(true);
    m_rowNames.clear();
    m_rowTypes.clear();
    m_hasRowButtons = false;
    const std::size_t editedCount = editedWindows().size();
    unsigned rows = 0;
    for (const auto& [name, entry] : map) {
        if (rows >= kRowCount)
            break;
        if (entry.windowCount != editedCount)
            continue;
        fillRow(rows, name, entry);
        ++rows;
    }
    // Sets the content height first, because layoutRows sets the width and keeps the height it
    // finds.
    m_propertiesView->setContentSize(Size{m_propertiesView->width(), kRowPitch * static_cast<int>(rows)});
    layoutRows(map.size());
    for (unsigned row = rows; row < kRowCount; ++row)
        clearRow(row);
    m_propertiesView->setLayoutSuspended(false);
    m_propertiesView->relayout();
    // With nothing selected the empty view stays; the message is for a selection that has no
    // property to offer.
    const bool selectionEmpty = !m_designAid || m_designAid->selectedWindows().empty();
    if (!selectionEmpty && rows == 0)
        m_noPropertiesText->show();
    else
        m_noPropertiesText->hide();
    if (selectionEmpty || rows > 0)
        m_propertiesView->show();
    else
        m_propertiesView->hide();
    updateLayoutControls();
    // The mode text may have taken or given up a line.
    layoutHeader();
}

// Gives the rows two columns as wide as their longest texts, within the view. Called from refills
// and on resizing; it changes places and widths, never texts.
void PropertyEditor::layoutRows(std::size_t count) {
    const std::size_t n = std::min<std::size_t>(count, kRowCount);
    const Font* font = canvas().font();
    const float scale = frame().scaleFactor();
    const auto measure = [font, scale](const String& text) {
        // Without a font each text measures 0, and the columns fall back to their least width.
        return font ? font->textWidthScaled(text, scale) : 0;
    };
    int labelWidth = kMinimumColumnWidth;
    int valueWidth = kMinimumColumnWidth;
    for (std::size_t j = 0; j < n; ++j) {
        labelWidth = std::max(labelWidth, measure(m_rowLabels[j]->getText()) + kTextMargin);
        valueWidth = std::max(valueWidth, measure(m_rowValueEdits[j]->getText()) + kTextMargin);
        if (m_rowChoices[j]->itemCount() > 0)
            valueWidth = std::max(valueWidth, m_rowChoices[j]->preferredTextWidth() + kTextMargin);
    }
    ScrollView& view = *m_propertiesView;
    view.setSize(width() - 20, height() - view.rect().top - 10);
    const int trailing = m_hasRowButtons ? 20 : 4;
    // The label column keeps its full width and the value column gives way: in a view 280 wide
    // with 20 trailing and labels of 120, a value width of 200 is cut to 140. Long labels can push
    // the result below zero, so the editors' width is clamped further down.
    valueWidth = std::min(valueWidth, view.width() - trailing - labelWidth);
    // rebuildRows calls this with the layout already suspended, geometryChanged need not. Putting
    // back the earlier state keeps the refill from placing its children too soon.
    const bool wasSuspended = view.layoutSuspended();
    view.setLayoutSuspended(true);
    view.setContentSize(Size{trailing + valueWidth + labelWidth, view.contentSize().height});
    for (std::size_t j = 0; j < n; ++j) {
        const int y = kRowPitch * static_cast<int>(j);
        SimpleEdit& label = *m_rowLabels[j];
        label.setWidth(labelWidth);
        view.setChildPosition(&label, Point{0, y});
        // The edit and the choice list share one place, as a row includes just one of them. They
        // start one pixel inside the label's right edge.
        for (Window* editor :
             {static_cast<Window*>(m_rowValueEdits[j]), static_cast<Window*>(m_rowChoices[j])}) {
            editor->setWidth(std::max(valueWidth, 0));
            view.setChildPosition(editor, Point{labelWidth - 1, y});
        }
        for (Window* button :
             {static_cast<Window*>(m_rowSwatches[j]), static_cast<Window*>(m_rowKeyPathButtons[j]),
              static_cast<Window*>(m_rowImageButtons[j])})
            view.setChildPosition(button, Point{labelWidth + valueWidth + 5, y});
    }
    view.setLayoutSuspended(wasSuspended);
    view.relayout();
}

// Can be called before buildRows has made the view, since the constructor builds the header first.
// The row count is not stored, so the properties are collected again for it.
void PropertyEditor::geometryChanged() {
    if (!m_propertiesView)
        return;
    layoutHeader();
    layoutRows(collectProperties().size());
}

// ---- Writing values ----

void PropertyEditor::applyValue(unsigned row, std::optional<String> value) {
    // Without a given value the text comes from the row's own widget. The colour picker, the key
    // path menu and the image chooser pass theirs and have made their own check of the edited
    // windows, so the typing snapshot is not consulted for them.
    if (!m_designAid || m_designAid->selectedWindows().empty() || row >= m_rowNames.size())
        return;
    String text;
    if (value) {
        text = *value;
    } else if (isRowWidgetShown(*m_rowValueEdits[row])) {
        if (editedWindows() != m_editSnapshot) {
            // Typed for windows that are no longer the edited ones.
            rebuildRows();
            return;
        }
        text = m_rowValueEdits[row]->getText();
    } else {
        const checked_value<unsigned int>& chosen = m_rowChoices[row]->selectedIndex();
        if (!chosen.valid)
            return;
        text = m_rowChoices[row]->itemText(chosen.value);
    }
    writeValue(row, text);
}

void PropertyEditor::writeValue(unsigned row, const String& text) {
    if (text == kMixedValue || row >= m_rowNames.size())
        return;
    // Copies, not references: the signals emitted below may lead to rebuildRows, which clears both
    // lists.
    const String name = m_rowNames[row];
    const String typeName = m_rowTypes[row];
    const Util::PropertySerialization& registry = canvas().propertySerialization();
    Design* design = liveDesign();
    for (Window* window : editedWindows()) {
        // Asked for before and after the change, because a property may move or resize the window
        // and both its old and its new area need repainting.
        if (design)
            design->invalidateWindow(window);
        const Util::PropertySlotRef slot = registry.deserializeProperty(*window, name, typeName, text);
        if (slot.isValid() && slot.signal)
            slot.signal->emit();
        if (design)
            design->invalidateWindow(window);
        // Emitted once per window. The aid is not tested here: applyValue, which leads here,
        // returns when there is none.
        m_designAid->propertiesChanged.emit();
    }
    // The row then shows what the windows hold now, read back from them, instead of the text that
    // was entered.
    rebuildRows();
}

// ---- Colour picking ----

void PropertyEditor::setSwatchColor(unsigned row, std::uint32_t color) {
    // The swatch itself stores the colour; pickColor reads it back from this property as the one
    // to restore on cancel.
    setOwnProperty<unsigned int>(*m_rowSwatches[row], "Fill Color", color);
}

// Remembers the colour, the windows and the property before the dialog shows, since the dialog
// leaves the editor usable and each later write must be checked against them.
void PropertyEditor::pickColor(unsigned row) {
    if (row >= kRowCount || row >= m_rowNames.size())
        return;
    m_colorBeforePicking = m_rowSwatches[row]->getProperty<unsigned int>("Fill Color").valueOr(0u);
    m_pickingRow = row;
    m_picking = true;
    m_pickWindows = editedWindows();
    m_pickProperty = m_rowNames[row];
    if (!m_colorPicker || !m_colorPickerHost)
        return;
    m_colorPicker->setColor(m_colorBeforePicking);
    m_colorPickerHost->show(true);
}

void PropertyEditor::writePickedColor(std::uint32_t color) {
    const unsigned row = m_pickingRow;
    // The selection moved or the rows changed under the dialog: the colour
    // belongs to windows that are no longer edited.
    if (editedWindows() != m_pickWindows || row >= m_rowNames.size() || m_rowNames[row] != m_pickProperty) {
        m_picking = false;
        return;
    }
    setSwatchColor(row, color);
    const String text = colorToString(color, false);
    m_rowValueEdits[row]->setText(text);
    // Passing the text makes applyValue skip the typing snapshot, which no edit has taken for this
    // change.
    applyValue(row, text);
}

void PropertyEditor::colorPickerChanged() {
    // The rows' refill hands the picker the written colour; that must not
    // write again.
    if (!m_picking || !m_colorPicker || m_writingPick)
        return;
    // Closes the loop writePickedColor, applyValue, writeValue, rebuildRows, fillRow, setColor: a
    // signal from that last call ends at the test above.
    m_writingPick = true;
    writePickedColor(m_colorPicker->color());
    m_writingPick = false;
}

// Writes the colour once more while picking is still on, as colorPickerChanged does nothing after
// m_picking is cleared.
void PropertyEditor::colorPickerAccepted() {
    colorPickerChanged();
    m_picking = false;
}

// Edits were written as they were made, so cancelling is a write too: of the colour from before
// the dialog, under the same check of windows and property.
void PropertyEditor::colorPickerCancelled() {
    writePickedColor(m_colorBeforePicking);
    m_picking = false;
}

// ---- Key paths and images ----

std::shared_ptr<Native::PopupMenu> PropertyEditor::buildKeyPathMenu(Controller::KeyValueCoding* object,
                                                                    unsigned row, const String& prefix) {
    // Builds the whole menu tree at once, calling itself for each nested object. Null means no
    // menu: no object, a row that is gone, or a prefix too deep.
    if (!object || row >= m_rowNames.size())
        return nullptr;
    // Depth of the prefix: one more than its dots.
    int depth = prefix.isEmpty() ? 0 : 1;
    // Counts the levels of the path: "a.b" has one dot and gives 2. A prefix of 32 levels is still
    // walked, one of 33 is refused, which ends the recursion in a cyclic tree.
    for (unsigned i = 0; i < prefix.length(); ++i)
        depth += prefix.c_str()[i] == '.' ? 1 : 0;
    if (depth > kMaxKeyPathDepth)
        return nullptr;
    auto menu = std::make_shared<Native::NativePopupMenu>();
    const String property = m_rowNames[row];
    const std::vector<Window*> edited = editedWindows();
    const std::vector<Window*> selection =
        m_designAid ? m_designAid->selectedWindows() : std::vector<Window*>();
    const auto addChoice = [&](const String& label, const String& path,
                               std::shared_ptr<Native::PopupMenu> submenu) {
        const std::shared_ptr<Signal<>> chosen =
            menu->addItem(false, label, false, 0, 0, std::move(submenu), {}, {}, nullptr);
        menu->setItemEnabled(menu->items().size() - 1, true);
        if (!chosen)
            return;
        // The slot owns copies of the path, windows and property, so it does not depend on this
        // call's locals. Connecting through m_links cuts it off when the editor is destroyed.
        chosen->connect(
            [this, row, path, edited, property] {
                // Only for the windows and the property the menu was built for.
                if (editedWindows() == edited && row < m_rowNames.size() && m_rowNames[row] == property)
                    applyValue(row, path);
            },
            m_links);
    };
    for (const String& key : object->allKeys()) {
        const boost::any value = object->valueForKey(key);
        const String path = prefix.isEmpty() ? key : String("%1.%2").args({prefix, key});
        // The pointer form of any_cast gives null on another type instead of throwing. A null
        // inner object gets a null submenu and so no entry.
        if (Controller::KeyValueCoding* const* inner = boost::any_cast<Controller::KeyValueCoding*>(&value)) {
            std::shared_ptr<Native::PopupMenu> submenu = buildKeyPathMenu(*inner, row, path);
            // A branch where no key fits is left out, so the user never opens an empty submenu.
            if (submenu && !submenu->items().empty())
                addChoice(key, path, std::move(submenu));
            continue;
        }
        // Every window that declares the value type it takes must agree
        // with this value's type; a key that does not fit is left out and
        // the walk goes on.
        const String valueType = runtimeTypeName(value.type());
        bool fits = true;
        for (Window* window : selection) {
            // Asked of the whole selection, even when the combo box narrows the edit to one
            // window. A window without a filter accepts any type.
            const checked_value<String> expected = window->valueTypeFilter(property);
            if (expected.valid && expected.value != valueType)
                fits = false;
        }
        if (fits)
            addChoice(key, path, nullptr);
    }
    return menu;
}

void PropertyEditor::showKeyPathMenu(unsigned row) {
    std::shared_ptr<Native::PopupMenu> menu = buildKeyPathMenu(&canvas(), row, String(""));
    // The result of track is not needed: a choice arrives through the item's signal, while the
    // local pointer keeps the menu alive.
    if (menu)
        (void)menu->track(frame().nativeWindow(), Cursor::screenPosition());
}

// Empty means that no override is set; chooseFile then leaves the starting folder to the dialog.
String PropertyEditor::resourceOverrideFolder() const {
    if (!m_overrideFolderSet)
        return String("");
    return Util::Path::canonical(Util::ResourceArchive::instance().settings().overrideFolder());
}

String PropertyEditor::resourceFolder() {
    // This product keeps its resources at the archive's root.
    return String("");
}

String PropertyEditor::chooseFile(const char* title, const char* filterName, const char* pattern,
                                  const String& overrideFolder) const {
    Native::FileDialogOptions options;
    if (!overrideFolder.isEmpty())
        options.initialFolder = Util::Path::asDirectory(overrideFolder);
    options.title = title;
    options.filterNames = filterName;
    options.filterPatterns = pattern;
    options.owner = frame().nativeWindow();
    return Native::showOpenFileDialogWithOptions(options);
}

void PropertyEditor::browseForImage(unsigned row) {
    if (row >= m_rowNames.size())
        return;
    // Taken before the dialog opens, to be compared once it closes.
    const std::vector<Window*> edited = editedWindows();
    const String property = m_rowNames[row];
    const String overrideFolder = resourceOverrideFolder();
    const String chosen = chooseFile("Select an image file", "Images", "*.png", overrideFolder);
    if (chosen.isEmpty())
        return;
    // The property then reads the file whole wherever it is drawn.
    const checked_value<std::int64_t> size = Util::File(chosen).size();
    // A file whose size cannot be read skips this check and goes on; a refusal leaves the property
    // as it was.
    if (size.valid && !pickedImageFits(frame().nativeWindow(), chosen, std::uint64_t(size.value)))
        return;
    // The chooser may have let the selection move.
    if (editedWindows() != edited || row >= m_rowNames.size() || m_rowNames[row] != property) {
        rebuildRows();
        return;
    }
    // The property gets the resource form of the chosen path, worked out against the override
    // folder read before the dialog opened.
    const String value = ChosenResourcePath::resourceValue(chosen, overrideFolder, resourceFolder());
    m_rowValueEdits[row]->setText(value);
    applyValue(row, value);
}

} // namespace UI
