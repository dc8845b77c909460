/*
 * Shows the parameters of a DSP set as editable rows, tracks how far they differ from their
 * registered values, and writes the current values to a text file. The constructor builds the
 * rows, connects them and then calls reset, which copies the registered values into the widgets.
 * From then on the widgets hold the current state: captions, texts and combo box selections are
 * read back whenever a value is needed. Edits that can change whether a row is automatable go
 * through changeRow, which keeps the automation orders consecutive before it updates the row and
 * the list. The export reads the same widgets and leaves the parameters themselves untouched.
 */
#include "console/ParamPanel.h"

#include "console/ParamPanelCategoryBox.h"
#include "console/PresetCategoryProvider.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/dialogs/FileDialogs.h"
#include "Canvas/UI/Native/dialogs/MessageBoxes.h"
#include "Canvas/UI/Native/text/Font.h"
#include "Canvas/UI/Widgets/buttons/SimplePushButton.h"
#include "Canvas/UI/Widgets/display/MultiText.h"
#include "Canvas/UI/Widgets/display/Text.h"
#include "Canvas/UI/Widgets/lists/ListBox.h"
#include "Canvas/UI/Widgets/scrolling/ScrollView.h"
#include "dsp/element/Element.h"
#include "dsp/parameters/ParamInfo.h"
#include "dsp/set/DSPSetBase.h"
#include "plugincore/ParamSetImpl.h"

#include "kvbase/util/ConfigFile.h"
#include "kvbase/util/DeletionChecker.h"
#include "platform/RegularFile.h"
#include "platform/ReplaceFile.h"

#include <boost/variant/apply_visitor.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace UI {

namespace {

constexpr std::uint32_t kDifferent = 0xFF40FF40u;
constexpr std::uint32_t kButtonSame = 0xFF888888u;
constexpr std::uint32_t kTextSame = 0xFF000000u;
constexpr std::uint32_t kNoCategory = 0xFFB04000u;
constexpr std::uint32_t kCategoryChosen = 0xFFFFFFFFu;
constexpr std::uint32_t kPanelFill = 0xFF9090FFu;
constexpr std::uint32_t kHeaderColor = 0xFF000000u;
constexpr std::uint32_t kListText = 0xFF000000u;
constexpr std::uint32_t kListFill = 0xFFFFFFFFu;
constexpr std::uint32_t kListHighlight = 0xFFD0D0FFu;
constexpr std::uint32_t kListSelection = 0xFF5050C0u;

// The position in this array is the serialization value, and the caption on a row's button is the
// only record of the current one. The names must therefore stay distinct and in this order, or
// serializationIndex reads back a wrong value.
const char* const kSerializationNames[] = {"Session", "Config File", "None"};
constexpr int kSerializationCount = 3;
constexpr int kSessionSerialization = 0;
// Indexed by the position of the parameter's type in the handle variant, so the order must follow
// that variant.
const char* const kTypeNames[] = {"Float", "Bool", "Enum"};
const char* const kEmptyCategory = "< empty >";
const char* const kExtension = ".paramsettings";

// Row layout: x and width of each column; every control sits 20 pixels
// high, centred in the 35-pixel row.
constexpr int kControlTop = 7;
constexpr int kControlHeight = 20;
constexpr int kElementX = 0;
constexpr int kParamX = 110;
// Used for both ID columns, each of which ends 5 pixels before the next: 0 + 105 leaves a gap up
// to 110, and 110 + 105 one up to 220.
constexpr int kIdWidth = 105;
constexpr int kTypeX = 220;
constexpr int kTypeWidth = 65;
constexpr int kSerializationX = 290;
// The serialization button takes its column up to the next one's gap: its
// longest caption ("Config File") needs more than its header's width.
constexpr int kSerializationWidth = 95;
constexpr int kOrderX = 390;
constexpr int kOrderWidth = 30;
constexpr int kNameX = 430;
constexpr int kNameWidth = 130;
constexpr int kCategoryX = 570;
constexpr int kCategoryWidth = 105;

// Panel layout.
constexpr int kScrollLeft = 5;
constexpr int kTop = 30;
constexpr int kScrollWidth = 690;
// Measured from the panel's height: a list that starts at 30 and is h - 70 high ends at h - 40,
// where draw puts the line above the buttons.
constexpr int kBottomReserve = 70;
constexpr int kButtonHeight = 20;
constexpr int kResetWidth = 70;
constexpr int kExportWidth = 110;

struct Header {
    const char* text;
    int x;
};
// Each x is the column's x plus kScrollLeft, because headers are drawn on the panel and rows sit
// inside the scroll view: 110 + 5 gives 115, and 570 + 5 gives 575. The last entry heads the
// automation list, not a column.
constexpr Header kHeaders[] = {{"Element ID", 5},
                               {"Param ID", 115},
                               {"Type", 225},
                               {"Serialization", 295},
                               {"Order", 395},
                               {"Automation Name", 435},
                               {"Preset Category", 575},
                               {"Automatable Params", 700}};

// A caption that matches no name counts as the last value, "None".
int serializationIndex(const String& caption) {
    for (int i = 0; i < kSerializationCount; ++i)
        if (caption == kSerializationNames[i])
            return i;
    return kSerializationCount - 1;
}

Point centreInFrame(const Window& window) {
    return Point{window.framePosition().x + window.width() / 2,
                 window.framePosition().y + window.height() / 2};
}

} // namespace

// Widgets are created with new and given this panel or one of its children as parent, and the
// window base deletes them, so no pointer here is to be deleted by hand. A null dspSet gives a
// panel without rows; null settings, parameterSet and categories are handled where they are used.
ParamPanel::ParamPanel(Frame& frame, Window* parent, DSP::DSPSetBase* dspSet, DSP::ParamSetImpl* parameterSet,
                       Util::ConfigFile* settings, const PresetCategoryProvider* categories)
    : Window(frame, parent, "Param Panel")
    , m_settings(settings) {
    // Rows keep their own width: placed by hand, not stretched by a stack.
    m_scrollView = new ScrollView(frame, this, "ParamPanel ScrollView", ScrollView::FreeLayout,
                                  ScrollView::Never, ScrollView::AsNeeded);
    m_automationList = new ListBox(frame, this, "Automatable Params ListBox", kListText, kListFill,
                                   kListHighlight, kListSelection, nullptr, nullptr, kListFill);
    m_resetButton = new SimplePushButton(frame, this, "Reset PushButton", "Reset", "");
    m_exportButton = new SimplePushButton(frame, this, "Export File PushButton", "Export to File...", "");
    m_differenceText = new Text(frame, this, "Difference Count Text", "", {}, CodeCreated, {}, kDifferent);
    m_resetButton->setGeometry(0, 0, kResetWidth, kButtonHeight);
    m_exportButton->setGeometry(0, 0, kExportWidth, kButtonHeight);
    m_resetButton->clicked.connect([this] { reset(); }, trackableInternals());
    m_exportButton->clicked.connect([this] { exportToFile(); }, trackableInternals());

    if (categories) {
        for (const String& name : categories->categoryNames()) {
            // The size before the push is the index the name is about to get, so the map, the name
            // vector and the combo box items all share one numbering.
            m_categoryIndex[name] = static_cast<unsigned int>(m_categoryNames.size());
            m_categoryNames.push_back(name);
        }
    }
    // One past the last name. With two categories at 0 and 1 the empty entry is 2; without a
    // provider it is 0 and the boxes offer nothing else. It has to be set before the first row is
    // built.
    m_emptyCategoryIndex = static_cast<unsigned int>(m_categoryNames.size());

    // One layout of the rows at the end, not one per row added.
    m_scrollView->setLayoutSuspended(true);
    if (dspSet) {
        for (const auto& [elementId, element] : dspSet->GetElements()) {
            if (!element)
                continue;
            for (const auto& [paramId, handle] : element->GetParameterMap()) {
                // The handle is a variant over parameter types, so the visitor is needed to reach
                // the registration info. A parameter without info is treated as serialization 0,
                // "Session".
                const DSP::ParamInfo* info = boost::apply_visitor(
                    [](const auto& param) { return param.GetRegistrationInfo(); }, handle);
                addParamRow(elementId, *element, paramId, handle.which(), info ? info->serializationType : 0u,
                            parameterSet, categories);
            }
            if (element->GetExtraBytesSize() != 0)
                addExtraBytesRow(elementId, categories);
        }
    }
    m_scrollView->setLayoutSuspended(false);
    m_scrollView->setContentSize(Size{kRowWidth, static_cast<int>(m_rows.size()) * kRowHeight});
    m_scrollView->relayout();
    // Taken once all rows have been numbered; reset returns to this count.
    m_registeredAutomationCount = m_automationCount;
    // The handlers keep a row index, and updateRow works on the finished set of rows, so
    // connecting waits until the vector has stopped growing.
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        connectRow(i);

    // Before this call the rows hold registered values that their widgets do not show yet.
    reset();
    setGeometry(rect().left, rect().top, 690, 510);
}

ParamPanel::~ParamPanel() {
    // The rows point into the children, which the window base deletes.
    m_rows.clear();
}

Window* ParamPanel::makeRowWindow(const String& name) {
    auto* row = new Window(frame(), m_scrollView, name);
    row->setGeometry(0, 0, kRowWidth, kRowHeight);
    // The child count serves as both insertion index and vertical position, so rows stack in the
    // order they are created.
    const std::size_t index = m_scrollView->childCount();
    m_scrollView->insertChildAt(index, row, Point{0, static_cast<int>(index) * kRowHeight}, true);
    return row;
}

MultiText* ParamPanel::makeText(Window& row, const String& name, const String& text, int x, int width) {
    auto* window = new MultiText(frame(), &row, name, text, {}, false, JustifyLeft, CodeCreated, kTextSame);
    window->setGeometry(x, kControlTop, width, kControlHeight);
    return window;
}

SimpleComboBox* ParamPanel::makeCategoryBox(Window& row, std::size_t index) {
    auto* box =
        new ParamPanelCategoryBox(frame(), &row,
                                  String("Param %1 Preset Category ComboBox")
                                      .args({String::number(static_cast<unsigned long long>(index))}));
    // Items follow m_categoryNames and the empty entry comes last, so a selected index can be used
    // directly as a category index and compared with m_emptyCategoryIndex.
    for (const String& name : m_categoryNames)
        box->addItem(name);
    box->addItem(kEmptyCategory);
    box->setGeometry(kCategoryX, kControlTop, kCategoryWidth, kControlHeight);
    return box;
}

// A missing category and a name the provider did not list both end up as the empty entry.
unsigned int ParamPanel::categoryIndexOf(const checked_value<String>& category) const {
    if (!category.valid)
        return m_emptyCategoryIndex;
    const auto found = m_categoryIndex.find(category.value);
    return found == m_categoryIndex.end() ? m_emptyCategoryIndex : found->second;
}

void ParamPanel::addParamRow(const String& elementId, DSP::Element& element, const String& paramId, int kind,
                             std::uint32_t serialization, DSP::ParamSetImpl* parameterSet,
                             const PresetCategoryProvider* categories) {
    // Read before the row is pushed, so the number in the widget names equals the row's index in
    // m_rows.
    const std::size_t index = m_rows.size();
    const String number = String::number(static_cast<unsigned long long>(index));
    const auto named = [&number](const char* pattern) {
        return String(pattern).args({number});
    };

    ParamPanelRow row;
    row.window = makeRowWindow(named("Param %1 Window"));
    // Values beyond the known range are shown as "None": a serialization of 7 becomes index 2.
    row.registeredSerialization =
        serialization < kSerializationCount ? static_cast<int>(serialization) : kSerializationCount - 1;
    row.serializationButton =
        new SimplePushButton(frame(), row.window, named("Param %1 Serialization Type Button"),
                             kSerializationNames[row.registeredSerialization], "");
    // connectRow gives the right button its own action, a step backwards through the
    // serializations.
    row.serializationButton->rightButtonEnabled = true;
    row.serializationButton->setGeometry(kSerializationX, kControlTop, kSerializationWidth, kControlHeight);
    row.elementIdText =
        makeText(*row.window, named("Param %1 Element ID Text"), elementId, kElementX, kIdWidth);
    row.paramIdText = makeText(*row.window, named("Param %1 Param ID Text"), paramId, kParamX, kIdWidth);
    row.typeText = makeText(*row.window, named("Param %1 Type Text"),
                            kind >= 0 && kind < 3 ? kTypeNames[kind] : kTypeNames[0], kTypeX, kTypeWidth);
    row.orderText = makeText(*row.window, named("Param %1 Automation Order Text"), "", kOrderX, kOrderWidth);
    row.automationNameText =
        makeText(*row.window, named("Param %1 Automation Name Text"), "", kNameX, kNameWidth);
    // Shares position and width with the automation name; updateRow shows this text when a session
    // row has no name.
    row.notAutomatableText = makeText(*row.window, named("Param %1 No Automation Text"),
                                      "< not automatable >", kNameX, kNameWidth);
    row.notAutomatableText->setColor(kNoCategory);
    // These are the two texts whose double clicks connectRow uses for editing.
    row.orderText->setEnabled(true);
    row.automationNameText->setEnabled(true);
    row.presetCategoryBox = makeCategoryBox(*row.window, index);

    if (parameterSet) {
        // Only parameters found in the parameter set get a name and an order. The order is a
        // running count in row order, not the entry's index in the set, so registered orders are
        // consecutive.
        if (const checked_value<unsigned int> entry = parameterSet->find(&element, paramId); entry.valid) {
            row.registeredAutomationName = parameterSet->params()[entry.value].name;
            ++m_automationCount;
            row.registeredOrder = static_cast<unsigned int>(m_automationCount);
        }
    }
    // A category is looked up only for session parameters; the others start with the empty entry,
    // and updateRow hides their box.
    row.registeredCategory = row.registeredSerialization != kSessionSerialization || !categories
                                 ? m_emptyCategoryIndex
                                 : categoryIndexOf(categories->paramCategory(elementId, paramId));
    m_rows.push_back(row);
}

// Such a row has only an element ID, a type and a category box. Its button and its order and name
// texts are never created, so code that uses them has to test isExtraBytes first or go through
// orderOf and serializationOf, which accept their absence.
void ParamPanel::addExtraBytesRow(const String& elementId, const PresetCategoryProvider* categories) {
    const std::size_t index = m_rows.size();
    const String number = String::number(static_cast<unsigned long long>(index));
    ParamPanelRow row;
    row.isExtraBytes = true;
    row.window = makeRowWindow(String("ExtraBytes %1 Window").args({number}));
    row.elementIdText = makeText(*row.window, String("Param %1 Element ID Text").args({number}), elementId,
                                 kElementX, kIdWidth);
    row.typeText =
        makeText(*row.window, String("Param %1 Type Text").args({number}), "ExtraBytes", kTypeX, kTypeWidth);
    row.presetCategoryBox = makeCategoryBox(*row.window, index);
    row.registeredCategory =
        categories ? categoryIndexOf(categories->extraBytesCategory(elementId)) : m_emptyCategoryIndex;
    m_rows.push_back(row);
}

void ParamPanel::connectRow(std::size_t index) {
    ParamPanelRow& row = m_rows[index];
    const auto& token = trackableInternals();
    // The index is captured instead of a reference to the row, and the methods called check it
    // against the size of m_rows.
    row.presetCategoryBox->chosen.connect([this, index] { updateRow(index); }, token);
    if (row.isExtraBytes)
        return;
    row.serializationButton->clicked.connect([this, index] { stepSerialization(index, 1); }, token);
    // With three serializations a step of 2 is one step back: from 0 it leads to 2, and from 1 to
    // 3 % 3 = 0.
    row.serializationButton->rightClicked.connect([this, index] { stepSerialization(index, 2); }, token);
    row.orderText->doubleClicked.connect([this, index] { editOrder(index); }, token);
    row.automationNameText->doubleClicked.connect([this, index] { editAutomationName(index); }, token);
}

// The order exists only as text. A row without an order text, or with an empty one, has no order.
checked_value<unsigned int> ParamPanel::orderOf(const ParamPanelRow& row) {
    if (!row.orderText || row.orderText->text().isEmpty())
        return {};
    return row.orderText->text().toUInt();
}

// A row without a button, which means extra bytes, counts as session; exportText relies on this to
// write its category.
int ParamPanel::serializationOf(const ParamPanelRow& row) {
    return row.serializationButton ? serializationIndex(row.serializationButton->captionText())
                                   : kSessionSerialization;
}

void ParamPanel::setOrderText(ParamPanelRow& row, checked_value<unsigned int> order) {
    row.orderText->setText(order.valid ? String::number(order.value) : String(""));
}

// Automatable means a parameter row that is saved with the session and has a name. The order is
// left out on purpose, since changeRow uses this answer to decide whether an order must be given
// or taken away.
bool ParamPanel::isAutomatable(std::size_t index) const {
    if (index >= m_rows.size() || m_rows[index].isExtraBytes)
        return false;
    const ParamPanelRow& row = m_rows[index];
    return serializationOf(row) == kSessionSerialization && !row.automationNameText->text().isEmpty();
}

void ParamPanel::reset() {
    for (ParamPanelRow& row : m_rows) {
        if (!row.isExtraBytes) {
            row.serializationButton->setCaption(kSerializationNames[row.registeredSerialization]);
            setOrderText(row, row.registeredOrder);
            // The registered name is null when the parameter was not found in the set; the widget
            // then gets an empty text.
            row.automationNameText->setText(
                row.registeredAutomationName.isNull() ? String("") : row.registeredAutomationName);
        }
        row.presetCategoryBox->setSelectedIndex(row.registeredCategory);
    }
    // The registered orders are back, so their count must be too: an order
    // handed out later would otherwise skip or repeat a number.
    m_automationCount = m_registeredAutomationCount;
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        updateRow(i);
    refreshAutomationList();
}

// Derives colours, visibility and the difference count from the widgets alone, so it can be called
// again at any time. It neither hands out orders nor refreshes the automation list; callers do
// that.
void ParamPanel::updateRow(std::size_t index) {
    if (index >= m_rows.size())
        return;
    ParamPanelRow& row = m_rows[index];
    SimpleComboBox& box = *row.presetCategoryBox;
    const checked_value<unsigned int> category = box.selectedIndex();
    const bool categoryDiffers = !(category == row.registeredCategory);
    box.setColor(!category.valid || category.value == m_emptyCategoryIndex ? kNoCategory : kCategoryChosen);
    box.setBorderColor(categoryDiffers ? kDifferent : kButtonSame);
    if (row.isExtraBytes) {
        row.differences = categoryDiffers ? 1 : 0;
        updateDifferenceCount();
        return;
    }

    const int serialization = serializationOf(row);
    const bool serializationDiffers = serialization != row.registeredSerialization;
    const String name = row.automationNameText->text();
    const bool nameDiffers = name != row.registeredAutomationName;
    // An order counts only together with a name, so a row without one is compared as having no
    // order.
    const checked_value<unsigned int> order = name.isEmpty() ? checked_value<unsigned int>() : orderOf(row);
    const bool orderDiffers = !(order == row.registeredOrder);
    row.serializationButton->setColor(serializationDiffers ? kDifferent : kButtonSame);
    row.automationNameText->setColor(nameDiffers ? kDifferent : kTextSame);
    row.orderText->setColor(orderDiffers ? kDifferent : kTextSame);

    const bool session = serialization == kSessionSerialization;
    // Order, name and category apply to session parameters only. Hiding them keeps their contents,
    // so a name is still there when the row returns to "Session".
    for (Window* window : {static_cast<Window*>(row.orderText), static_cast<Window*>(row.automationNameText),
                           static_cast<Window*>(&box)})
        session ? window->show() : window->hide();
    session&& name.isEmpty() ? row.notAutomatableText->show() : row.notAutomatableText->hide();

    // While a row is not session its hidden fields add nothing: moving a named session parameter
    // to "Config File" counts as 1 difference, even though its order has been cleared too.
    row.differences =
        (serializationDiffers ? 1 : 0) +
        (session ? (nameDiffers ? 1 : 0) + (orderDiffers ? 1 : 0) + (categoryDiffers ? 1 : 0) : 0);
    updateDifferenceCount();
}

void ParamPanel::updateDifferenceCount() {
    // Summed afresh from all rows instead of being adjusted by each change, so the total cannot
    // drift from the rows.
    int total = 0;
    for (const ParamPanelRow& row : m_rows)
        total += row.differences;
    m_differenceText->setText(
        total == 0
            ? String("")
            : String("%1 difference%2").args({String::number(total), total == 1 ? String("") : String("s")}));
    placeDifferenceText();
}

void ParamPanel::placeDifferenceText() {
    // Depends on the export button's position and the text's own height, so it has to run after
    // either may have changed.
    m_differenceText->move(m_exportButton->rect().right + 31, height() - 15 - m_differenceText->height());
}

void ParamPanel::refreshAutomationList() {
    m_automationList->clear();
    // Keyed by order, so the rows can be visited in any sequence and still be listed by number.
    // Should two rows carry the same order, the later row's name is the one listed.
    std::map<unsigned int, String> names;
    for (const ParamPanelRow& row : m_rows) {
        if (row.isExtraBytes || serializationOf(row) != kSessionSerialization ||
            row.automationNameText->text().isEmpty())
            continue;
        if (const checked_value<unsigned int> order = orderOf(row); order.valid)
            names[order.value] = row.automationNameText->text();
    }
    for (int j = 1; j <= m_automationCount; ++j) {
        const auto found = names.find(static_cast<unsigned int>(j));
        if (found != names.end())
            m_automationList->addItem(String("%1  %2").args({String::number(j), found->second}));
    }
}

// Appends the row at the end: with 4 automatable rows it becomes number 5. The caller must have
// made sure that the row has no order yet, and must update the row and the list afterwards.
void ParamPanel::addToAutomationOrder(std::size_t index) {
    if (index >= m_rows.size() || m_rows[index].isExtraBytes)
        return;
    ++m_automationCount;
    setOrderText(m_rows[index], static_cast<unsigned int>(m_automationCount));
}

void ParamPanel::removeFromAutomationOrder(std::size_t index) {
    if (index >= m_rows.size() || m_rows[index].isExtraBytes || m_automationCount == 0)
        return;
    // Read before the text is cleared, because the loop needs the old number to know which rows
    // move up. A row without an order returns here with the count unchanged.
    const checked_value<unsigned int> removed = orderOf(m_rows[index]);
    if (!removed.valid)
        return;
    --m_automationCount;
    setOrderText(m_rows[index], {});
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (i == index || m_rows[i].isExtraBytes)
            continue;
        const checked_value<unsigned int> order = orderOf(m_rows[i]);
        // Closes the gap: removing 2 from 1, 2, 3, 4 turns 3 into 2 and 4 into 3, matching the
        // lowered count.
        if (order.valid && order.value > removed.value) {
            setOrderText(m_rows[i], order.value - 1);
            updateRow(i);
        }
    }
}

// Moves one row to another number and shifts the rows in between by one, so each number stays in
// use once. The target must lie between 1 and the count; editOrder clamps it before calling.
void ParamPanel::moveAutomationOrder(std::size_t index, unsigned int target) {
    if (index >= m_rows.size() || m_rows[index].isExtraBytes)
        return;
    const checked_value<unsigned int> current = orderOf(m_rows[index]);
    if (!current.valid)
        return;
    const bool up = target < current.value;
    // The range covers the rows to shift, without the moving one. From 5 to 2 it is 2 to 4, and
    // these become 3 to 5; from 2 to 5 it is 3 to 5, and these become 2 to 4. With target equal to
    // current, low exceeds high and nothing shifts.
    const unsigned int low = up ? target : current.value + 1;
    const unsigned int high = up ? current.value - 1 : target;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (i == index || m_rows[i].isExtraBytes)
            continue;
        const checked_value<unsigned int> order = orderOf(m_rows[i]);
        if (order.valid && order.value >= low && order.value <= high) {
            setOrderText(m_rows[i], up ? order.value + 1 : order.value - 1);
            updateRow(i);
        }
    }
    setOrderText(m_rows[index], target);
    updateRow(index);
}

void ParamPanel::stepSerialization(std::size_t index, int step) {
    if (index >= m_rows.size() || m_rows[index].isExtraBytes)
        return;
    ParamPanelRow& row = m_rows[index];
    // Capturing the row by reference is sound because changeRow runs the function before it
    // returns, and m_rows does not grow after construction.
    changeRow(index, [&row, step] {
        row.serializationButton->setCaption(
            kSerializationNames[(serializationOf(row) + step) % kSerializationCount]);
    });
}

void ParamPanel::changeRow(std::size_t index, const std::function<void()>& change) {
    // Has to be asked before the change, as the widgets hold no trace of the earlier state
    // afterwards. If the first of three automatable rows leaves "Session", the others become 1 and
    // 2; when it returns it is appended as 3, so all three orders then differ from the registered
    // ones.
    const bool wasAutomatable = isAutomatable(index);
    change();
    const bool automatable = isAutomatable(index);
    // The row's order text is still in place at this point, although the row is no longer
    // automatable, and removeFromAutomationOrder reads it from there.
    if (wasAutomatable && !automatable)
        removeFromAutomationOrder(index);
    else if (!wasAutomatable && automatable)
        addToAutomationOrder(index);
    updateRow(index);
    refreshAutomationList();
}

void ParamPanel::editOrder(std::size_t index) {
    if (index >= m_rows.size() || m_rows[index].isExtraBytes || !orderOf(m_rows[index]).valid)
        return;
    MultiText& orderText = *m_rows[index].orderText;
    String typed = orderText.text();
    // The panel may go while the entry runs its modal loop.
    const Util::DeletionChecker checker(*this);
    // On a cancelled entry or a deleted panel the method leaves without touching a member;
    // orderText would refer to a deleted child in the second case.
    if (!frame().runNativeTextEntry(centreInFrame(orderText), typed, 40, 0) || checker.wasDeleted())
        return;
    // Text that is not an unsigned number leaves the order as it was.
    const checked_value<unsigned int> wanted = typed.toUInt();
    if (!wanted.valid)
        return;
    // Orders run from 1 to the count handed out.
    const unsigned int last = static_cast<unsigned int>(std::max(m_automationCount, 1));
    // With 8 automatable rows, 20 becomes 8 and 0 becomes 1. The lower limit of 1 for last keeps
    // clamp's bounds in order, which it requires.
    const unsigned int order = std::clamp(wanted.value, 1u, last);
    moveAutomationOrder(index, order);
    setOrderText(m_rows[index], order);
    refreshAutomationList();
}

void ParamPanel::editAutomationName(std::size_t index) {
    if (index >= m_rows.size() || m_rows[index].isExtraBytes)
        return;
    MultiText& nameText = *m_rows[index].automationNameText;
    String typed = nameText.text();
    const Util::DeletionChecker checker(*this);
    if (!frame().runNativeTextEntry(centreInFrame(nameText), typed, 200, 0) || checker.wasDeleted())
        return;
    // Clearing the name takes the row out of the automation order, naming an unnamed session row
    // appends it, and replacing one name by another keeps its number.
    changeRow(index, [&nameText, &typed] { nameText.setText(typed); });
}

// Writes one line per row in display order, with seven fields separated by tabs. Fields that do
// not apply stay empty but keep their tabs, so columns line up: a "Config File" float "level" of
// element "osc" has "osc", "level", "Float", "1" and three empty fields.
String ParamPanel::exportText() const {
    String text;
    for (const ParamPanelRow& row : m_rows) {
        const bool session = serializationOf(row) == kSessionSerialization;
        const String name = !row.isExtraBytes && session ? row.automationNameText->text() : String("");
        const String order = !name.isEmpty() ? row.orderText->text() : String("");
        const checked_value<unsigned int> category = row.presetCategoryBox->selectedIndex();
        // The index of the empty entry equals the number of names, so this bound turns it into an
        // empty field instead of reading past the vector.
        const String categoryName = session && category.valid && category.value < m_categoryNames.size()
                                        ? m_categoryNames[category.value]
                                        : String("");
        const std::vector<String> fields{row.elementIdText->text(),
                                         row.paramIdText ? row.paramIdText->text() : String(""),
                                         row.typeText->text(),
                                         String::number(row.isExtraBytes ? 0 : serializationOf(row)),
                                         order,
                                         name,
                                         categoryName};
        text += String::join("\t", fields) + "\n";
    }
    return text;
}

void ParamPanel::exportToFile() {
    // Fetched before the first dialog and kept in a local, so the boxes further down need nothing
    // from the panel.
    const Native::WindowHandle owner = frame().nativeWindow();
    const String startFolder = m_settings ? m_settings->getString("LastFolder", "") : String("");
    const String filter = String("*%1").args({kExtension});
    // The panel may go while the chooser and the boxes run their loops.
    const Util::DeletionChecker checker(*this);
    String path = Native::showSaveFileDialog(startFolder, "", filter, filter, 0, "Select an output file",
                                             owner, nullptr, false);
    if (path.isEmpty() || checker.wasDeleted())
        return;
    // Letter case is ignored, so "Mix.ParamSettings" stays as typed while "Mix" becomes
    // "Mix.paramsettings". This comes before the test for an existing file, which must see the
    // final name.
    if (!path.endsWith(kExtension, false))
        path += kExtension;
    const std::filesystem::path file(path.toStdString());
    // A link at the name counts as a file there, a dangling one too: the
    // export replaces the name the user confirmed, never what it points to.
    if (Platform::nameIsTaken(file.string())) {
        const String question = String("The file %1 already exists, are you sure you want to overwrite it?")
                                    .args({String(file.filename().string())});
        if (!Native::askYesNo(owner, "Confirm Overwrite", question, true, false,
                              Native::MessageIcon::Question) ||
            checker.wasDeleted())
            return;
    }
    // The last use of the panel's own state, made after the final deletion check. What follows
    // works on locals only, so no further check is needed when a box closes.
    const String text = exportText();
    std::string narrowed;
    // Zero means the file was written. In that case narrowed may still hold a remark, which is
    // shown as a warning instead of an error.
    const int failure = Platform::RegularFile::writeWhole(
        file.string(), std::string_view(text.c_str(), text.length()), &narrowed);
    if (failure != 0)
        Native::showMessageBox(
            owner, "Export Failed",
            String("The file %1 could not be written: %2.")
                .args({String(file.string()), String(Platform::RegularFile::failureText(failure))}),
            false, Native::MessageIcon::Error);
    else if (!narrowed.empty())
        Native::showMessageBox(
            owner, "Export",
            String("The file %1 was written, but %2.").args({String(file.string()), String(narrowed)}), false,
            Native::MessageIcon::Warning);
}

void ParamPanel::geometryChanged() {
    layoutChildren();
}

// Works from left to right and reads back each placed widget's rectangle to position the next one,
// so the order of the calls matters; the difference text comes last because it follows the export
// button.
void ParamPanel::layoutChildren() {
    const int w = width();
    const int h = height();
    // Clamped because a panel lower than 70 pixels would otherwise give a negative height.
    const int listHeight = std::max(h - kBottomReserve, 0);
    m_scrollView->setGeometry(kScrollLeft, kTop, kScrollWidth, listHeight);
    const int listLeft = m_scrollView->rect().right + 6;
    // Takes whatever width remains right of the scroll view. At the constructor's width of 690
    // nothing remains and the list gets 0.
    m_automationList->setGeometry(listLeft, kTop, std::max(w - listLeft, 0), listHeight);
    const int buttonTop = h - 10 - kButtonHeight;
    m_resetButton->setGeometry(10, buttonTop, m_resetButton->width(), kButtonHeight);
    m_exportButton->setGeometry(m_resetButton->rect().right + 21, buttonTop, m_exportButton->width(),
                                kButtonHeight);
    placeDifferenceText();
}

void ParamPanel::draw(DrawContext& dc) {
    const int w = width();
    const int h = height();
    // The opaque fill covers the whole panel, so it has to come before the headers, the lines and
    // the base class's drawing.
    dc.drawRect(Rect(0, w - 1, 0, h - 1), DrawContext::DrawMode::Fill, kPanelFill, 255);
    if (const Font* font = canvas().font()) {
        for (const Header& header : kHeaders)
            dc.drawText(*font, Point{header.x, 5}, header.text, kHeaderColor, 255);
    }
    dc.drawLine(Point{0, 25}, Point{w - 1, 25}, kHeaderColor, false, 255);
    dc.drawLine(Point{0, h - 40}, Point{w - 1, h - 40}, kHeaderColor, false, 255);
    // Separates the type column from the serialization column: 5 + 220 + 65 is 290 in panel
    // coordinates. It stops at the line above the buttons.
    dc.drawLine(Point{290, 26}, Point{290, h - 40}, kHeaderColor, false, 255);
    Window::draw(dc);
}

} // namespace UI
