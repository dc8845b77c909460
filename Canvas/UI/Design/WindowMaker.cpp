/*
 * Builds the maker's controls once and keeps them agreeing on m_chosenType, which the type combo
 * and the clickable examples both write and updateExampleHighlight then shows in both. A change of
 * the design aid's selection refreshes m_newParent and its caption, and a committed name enables
 * the Create button. createClicked gathers type, name and parent, sets m_placing and passes them
 * to the target frame's Design. The aid's designChanged signal then leads to placementFinished,
 * which unlocks the controls.
 */
#include "Canvas/UI/Design/WindowMaker.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/Design/Design.h"
#include "Canvas/UI/Design/DesignAid.h"
#include "Canvas/UI/Design/DesignToolHost.h"
#include "Canvas/UI/Design/ExampleWindowItem.h"
#include "Canvas/UI/Design/ToolWindowHost.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Widgets/buttons/SimplePushButton.h"
#include "Canvas/UI/Widgets/display/Text.h"
#include "Canvas/UI/Widgets/lists/ComboBox.h"
#include "Canvas/UI/Widgets/lists/ComboBoxPopup.h"
#include "Canvas/UI/Widgets/scrolling/ScrollView.h"
#include "Canvas/UI/Widgets/values/Edit.h"
#include "Canvas/UI/WindowFactory.h"

namespace UI {

namespace {

constexpr std::uint32_t kMakerTextColor = 0xff000000u;

} // namespace

// The children are built first because geometryChanged uses m_examplesView unchecked, so it must
// exist before the window is opened and sized. designAid may be null: its signals are then left
// unconnected and the parent stays none.
WindowMaker::WindowMaker(Frame& frame, DesignAid* designAid)
    : Window(frame, nullptr, "WindowMaker")
    , m_designAid(designAid) {
    buildChildren();
    updateExampleHighlight();
    ToolWindowHost::open(*this, "Window Maker", Rect(250, 549, 325, 474), Size{300, 150}, kBackgroundColor);
    if (m_designAid) {
        m_designAid->selectionChanged.connect([this] { updateParentText(); }, m_links);
        m_designAid->designChanged.connect([this] { placementFinished(); }, m_links);
    }
    updateParentText();
    // Comes after updateParentText, whose caption it replaces. With the name edit disabled the
    // user cannot commit a name, so the Create button keeps the disabled state buildChildren gave
    // it.
    if (m_examples.empty()) {
        m_parentText->setText("No window factory classes have been registered.");
        m_parentText->setStringByName(
            "ToolTip", "To create windows dynamically, you must register their classes with the window "
                       "factory.\nSee Canvas/UI/WindowFactoryRegistration for an example of how to do this.");
        m_nameEdit->setEnabled(false);
    }
    setMakerFocusOrder();
}

void WindowMaker::registerTool() {
    DesignToolHost::registerMaker(DesignTool::WindowMaker, [](Frame& frame, DesignAid& aid) -> Window* {
        return new WindowMaker(frame, &aid);
    });
}

WindowMaker::~WindowMaker() {
    m_links.reset();
    m_newParentWatch.disconnect();
}

void WindowMaker::buildChildren() {
    m_parentText =
        new Text(frame(), this, "Parent Text", String(""), {}, CodeCreated, Point{5, 12}, kMakerTextColor);

    m_typeCombo = new ComboBox(frame(), this, "Windows ComboBox", "Type: ");
    if (Native::HostWindow* popupHost = m_typeCombo->popupHostWindow())
        m_typeCombo->setPopup(new ComboBoxPopup(*popupHost, *m_typeCombo));
    m_typeCombo->setGeometry(49, 30, 180, 18);
    if (Text* label = m_typeCombo->label())
        label->setColor(kMakerTextColor);
    std::vector<String> typeNames;
    for (const auto& [typeName, creator] : canvas().windowFactory().names())
        typeNames.push_back(typeName);
    m_typeCombo->setItems(typeNames);
    // The chosen signal is connected only after this block, so typeChosen does not run for this
    // first selection and m_chosenType has to be set by hand.
    if (!typeNames.empty()) {
        m_typeCombo->setSelectedIndex(0u);
        m_chosenType = typeNames.front();
    }
    m_typeCombo->chosen.connect([this] { typeChosen(); }, m_links);

    m_examplesView =
        new ScrollView(frame(), this, "Window Scroll View", ScrollView::VerticalStack, ScrollView::AsNeeded,
                       ScrollView::AsNeeded, nullptr, nullptr, kMakerTextColor);
    for (const String& typeName : typeNames) {
        auto* item = new ExampleWindowItem(frame(), m_examplesView, "Example Item " + typeName.toStdString(),
                                           typeName);
        item->clicked.connect([this](ExampleWindowItem* clicked) { exampleClicked(clicked); }, m_links);
        // Inserting at childCount() appends, so the examples stack in the same order as the
        // combo's items.
        m_examplesView->insertChild(m_examplesView->childCount(), item);
        m_examples.push_back(item);
    }

    m_nameEdit = new SimpleEdit(frame(), this, "Window Name Edit", String(""));
    m_nameEdit->setGeometry(49, 50, 180, 18);
    m_nameEdit->edited.connect([this] { nameCommitted(); }, m_links);
    new Text(frame(), this, "Name Text", "Name:", {}, CodeCreated, Point{9, 52}, kMakerTextColor);

    m_createButton = new SimplePushButton(frame(), this, "Create Button", "Create", String(""));
    m_createButton->setGeometry(90, 80, 100, 20);
    m_createButton->clicked.connect([this] { createClicked(); }, m_links);
    m_createButton->setEnabled(false);
}

// Without a valid index the earlier type stays chosen, so m_chosenType is not replaced by the text
// of no selection.
void WindowMaker::typeChosen() {
    if (!m_typeCombo->selectedIndex().valid)
        return;
    m_chosenType = m_typeCombo->selectedText();
    updateExampleHighlight();
}

void WindowMaker::exampleClicked(ExampleWindowItem* item) {
    if (!item)
        return;
    m_chosenType = item->windowType();
    updateExampleHighlight();
}

// Marks the examples of the chosen type and scrolls to them, then brings the combo into line. This
// is how a click on an example reaches the combo: with the combo at index 2 and the example of
// item 0 clicked, the search stops at 0 and selects it.
void WindowMaker::updateExampleHighlight() {
    if (m_examples.empty())
        return;
    int matches = 0;
    for (ExampleWindowItem* item : m_examples) {
        const bool selected = item->windowType() == m_chosenType;
        item->setSelected(selected);
        item->invalidate();
        if (selected) {
            ++matches;
            m_examplesView->scrollChildIntoView(item);
        }
    }
    // The combo is moved only when exactly one example matches; with none or several it keeps its
    // selection.
    if (matches != 1)
        return;
    for (unsigned int i = 0; i < m_typeCombo->itemCount(); ++i) {
        if (m_typeCombo->itemText(i) == m_chosenType) {
            // When the choice came from the combo its index already fits, and it is not set a
            // second time.
            if (!m_typeCombo->selectedIndex().valid || m_typeCombo->selectedIndex().value != i)
                m_typeCombo->setSelectedIndex(i);
            return;
        }
    }
}

void WindowMaker::setNewParent(Window* window) {
    // The old watch ends before the pointer changes; otherwise the destruction of an earlier
    // parent would clear the new one.
    m_newParentWatch.disconnect();
    m_newParent = window;
    if (window)
        m_newParentWatch = window->destroyedSignal.connect(
            [this] {
                m_newParentWatch.disconnect();
                m_newParent = nullptr;
            },
            m_links);
}

void WindowMaker::updateParentText() {
    // Starts from no parent, so that a selection of none or of several windows cannot leave the
    // previous parent in place.
    setNewParent(nullptr);
    const std::vector<Window*> selection =
        m_designAid ? m_designAid->selectedWindows() : std::vector<Window*>{};
    if (selection.size() == 1) {
        setNewParent(selection.front());
        m_parentText->setText(String("Parent: %1").args({selection.front()->getName()}));
    } else if (selection.empty()) {
        m_parentText->setText("No parent (select a window to use it as a parent)");
    } else {
        m_parentText->setText("No parent (select one window to use it as a parent)");
    }
}

void WindowMaker::nameCommitted() {
    m_createButton->setEnabled(!m_nameEdit->getText().isEmpty());
}

void WindowMaker::createClicked() {
    // Type and name are copied because placementFinished may run inside beginPlaceNewWindow and
    // empties the name edit.
    const String typeName = m_chosenType;
    const String name = m_nameEdit->getText();
    if (typeName.isEmpty() || name.isEmpty())
        return;
    // A chosen parent decides the frame, since the new window must go where its parent lives; the
    // live design frame serves only when there is no parent.
    Frame* target =
        m_newParent ? &m_newParent->frame() : (m_designAid ? m_designAid->liveDesignFrame() : nullptr);
    Design* design = target ? Design::of(*target) : nullptr;
    // Leaves before m_placing is set, so a frame without a Design does not lock the controls with
    // no placement to unlock them.
    if (!design)
        return;
    m_placing = true;
    m_parentText->setText(String("Click to place the new %1 '%2'").args({typeName, name}));
    m_typeCombo->setEnabled(false);
    m_nameEdit->setEnabled(false);
    m_createButton->setEnabled(false);
    // Last: the design may end the placement at once (designChanged), and
    // that must find the maker in the placing state.
    design->beginPlaceNewWindow(typeName, m_newParent, name);
}

void WindowMaker::placementFinished() {
    if (!m_placing)
        return;
    m_placing = false;
    m_typeCombo->setEnabled(true);
    m_nameEdit->setEnabled(true);
    m_nameEdit->setText(String(""));
    // The name was just emptied, so Create waits for nameCommitted to see a new one.
    m_createButton->setEnabled(false);
}

void WindowMaker::setMakerFocusOrder() {
    frame().setFocusOrder({m_typeCombo, m_nameEdit, m_createButton});
}

void WindowMaker::geometryChanged() {
    // Leaves a margin of 10 at the sides and the bottom, below controls that end above 105. A
    // window of 300 by 150 gives a view of 280 by 35.
    m_examplesView->setGeometry(10, 105, width() - 20, height() - 115);
}

} // namespace UI
