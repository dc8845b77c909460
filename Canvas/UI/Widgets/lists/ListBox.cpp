/*
 * Builds a selectable list from ListBoxItem windows, which m_items owns and the inner scroll view
 * shows. Both hold the rows in the same order, so one index names the same row in each. Style
 * properties reach existing rows through the watchers set up at construction, and new rows get the
 * current values in insertItem. Presses and keys update the current row, the anchor and the
 * selected flags before the change is signalled, while selectItem and the other setters emit
 * nothing themselves. Bulk changes suspend the scroll view's layout and lay out once at the end.
 */
#include "Canvas/UI/Widgets/lists/ListBox.h"

#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/PlatformSupport.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/lists/AccessibilityServerListBox.h"
#include "Canvas/UI/Widgets/scrolling/ScrollView.h"

#include <algorithm>

namespace UI {

namespace {

const char* const kIconOnLeft = "Icon On Left";
const char* const kHighlightIcon = "Highlight Icon";
const char* const kCellHeight = "Cell Height";
const char* const kCellMargin = "Cell Margin";
const char* const kCellLeftMargin = "Cell Left Margin";
const char* const kCellCornerRadius = "Cell Round Rect Raidus";
const char* const kListBorderColor = "Border Color";
const char* const kDividerColor = "Divider Color";
const char* const kListFont = "Font";
const char* const kDisabledItemAlpha = "Disabled Item Alpha";

// These are tested against the flags of double clicks and wheel turns; presses and keys ask the
// platform for the key state instead.
constexpr std::uint32_t kListCtrl = 0x08;
constexpr std::uint32_t kListShift = 0x10;
constexpr std::uint32_t kListOtherModifier = 0x20;

} // namespace

ListBox::ListBox(Frame& frame, Window* parent, const String& name, checked_value<std::uint32_t> textColor,
                 checked_value<std::uint32_t> selectedTextColor,
                 checked_value<std::uint32_t> highlightedFillColor,
                 checked_value<std::uint32_t> selectedFillColor, ScrollBar* horizontalBar,
                 ScrollBar* verticalBar, checked_value<std::uint32_t> fillColor,
                 checked_value<std::uint32_t> highlightedTextColor, checked_value<int> elideMode)
    : Window(frame, parent, name)
    , m_colors{textColor,         selectedTextColor, highlightedFillColor, highlightedTextColor,
               selectedFillColor, fillColor}
    , m_elideMode(elideMode) {
    setSaveSize(false);
    // Made before the geometry is set and the properties are registered: geometryChanged sizes it,
    // and setCellHeight uses it without a null test.
    m_scrollView = new ScrollView(frame, this, "Scroll View", ScrollView::VerticalStack, ScrollView::Never,
                                  ScrollView::AsNeeded, horizontalBar, verticalBar);
    setGeometry(rect().left, rect().top, 200, 250);
    registerProperties();
}

ListBox::~ListBox() {
    // The rows are the list's: they go before the scroll view that shows
    // them.
    if (m_scrollView)
        m_scrollView->removeAllChildren();
    // A row whose shared pointer a caller of insertItem still holds outlives the list.
    m_items.clear();
}

// Each callback pushes its value to the rows that exist now, and insertItem applies the same
// values to later rows. A new per-row property therefore needs code in both places.
void ListBox::registerProperties() {
    bindStyledProperty(*this, kIconOnLeft, "Bool", m_iconOnLeft, false, [this] {
        forEachItem([this](ListBoxItem& item) {
            item.setIconOnLeft(m_iconOnLeft);
            item.invalidate();
        });
    });
    bindStyledProperty(*this, kHighlightIcon, "Bool", m_highlightIcon, true, [this] {
        forEachItem([this](ListBoxItem& item) {
            item.setHighlightIcon(m_highlightIcon);
            item.invalidate();
        });
    });
    watchStyledProperty<int>(*this, kCellHeight, "Int", 18, &ListBox::setCellHeight);
    watchStyledProperty<int>(*this, kCellMargin, "Int", 0, &ListBox::setCellMargin);
    watchStyledProperty<int>(*this, kCellLeftMargin, "Int", 4, [this](int margin) {
        forEachItem([margin](ListBoxItem& item) { item.setCellLeftMargin(margin); });
    });
    watchStyledProperty<unsigned int>(*this, kCellCornerRadius, "UInt", 0u, [this](unsigned int radius) {
        forEachItem([radius](ListBoxItem& item) { item.setCornerRadius(radius); });
    });
    watchStyledProperty<unsigned int>(*this, kListBorderColor, "Color", 0xFF000000u, [this] {
        m_borderColor = getProperty<unsigned int>(kListBorderColor);
        invalidate();
    });
    watchStyledProperty<unsigned int>(*this, kDividerColor, "Color", 0xFF000000u, [this] {
        m_dividerColor = getProperty<unsigned int>(kDividerColor);
        forEachItem([this](ListBoxItem& item) {
            item.setDividerColor(m_dividerColor);
            item.invalidate();
        });
    });
    bindStyledProperty(*this, kListFont, "Font", m_font, DEFAULTFONT_NORMAL, [this] {
        forEachItem([this](ListBoxItem& item) {
            item.setFont(m_font);
            item.invalidate();
        });
    });
    bindStyledProperty(*this, kDisabledItemAlpha, "UInt", m_disabledItemAlpha, 125u, [this] {
        forEachItem([this](ListBoxItem& item) {
            item.setDisabledAlpha(m_disabledItemAlpha);
            // Enabled rows keep their full alpha. The cap comes before the narrowing to a byte,
            // where 300 would otherwise become 44.
            if (!item.isEnabled())
                item.applyAlpha(std::uint8_t(std::min(m_disabledItemAlpha, 255u)));
        });
    });
}

void ListBox::forEachItem(const std::function<void(ListBoxItem&)>& action) {
    for (const auto& item : m_items)
        action(*item);
}

// Rows.

void ListBox::addItem(const String& text, checked_value<unsigned int> index) {
    insertItem(text, nullptr, index);
}

void ListBox::addItems(const std::vector<String>& texts) {
    // Each insertion would lay out every row.
    withLayoutOnceAfter([&] {
        m_items.reserve(m_items.size() + texts.size());
        for (const String& text : texts)
            insertItem(text, nullptr, {});
    });
}

void ListBox::withLayoutOnceAfter(const std::function<void()>& change) {
    // A layout its owner suspended stays the owner's to resume.
    const bool ownerSuspended = m_scrollView->layoutSuspended();
    // If layout was already suspended on entry, nothing is laid out here. Nested calls thus lay
    // out once, in the outermost.
    const auto resume = [this, ownerSuspended] {
        if (ownerSuspended)
            return;
        m_scrollView->setLayoutSuspended(false);
        m_scrollView->relayout();
    };
    m_scrollView->setLayoutSuspended(true);
    try {
        change();
    } catch (...) {
        // Resuming here too keeps a failed change from leaving the view suspended for good.
        resume();
        throw;
    }
    resume();
}

std::shared_ptr<ListBoxItem> ListBox::insertItem(const String& text, std::shared_ptr<Image> icon,
                                                 checked_value<unsigned int> index) {
    const std::size_t count = m_items.size();
    // In a list of 3 rows, index 10 and no index both give 3, the end.
    const std::size_t at = index.valid ? std::min<std::size_t>(index.value, count) : count;
    // The current index follows its row: with row 2 current, an insertion at 1 or 2 makes it 3,
    // and one at 3 leaves it at 2. No signal is sent, as the row itself is the same.
    if (m_currentItem.valid && m_currentItem.value >= at)
        ++m_currentItem.value;

    // The window name takes the row count before the insertion, not the position, so names need
    // not follow the order of the rows.
    auto item = std::make_shared<ListBoxItem>(frame(), m_scrollView, String("ListBoxItem %1").arg(count),
                                              text, m_font, std::move(icon), m_cellHeight, false, m_colors,
                                              m_cellMargin, m_elideMode);
    // The list owns its rows; the scroll view only shows them.
    item->setDeleteWithParent(false);
    item->setIconOnLeft(m_iconOnLeft);
    item->setHighlightIcon(m_highlightIcon);
    item->setDividerColor(m_dividerColor);
    // The left margin and the corner radius have no member here, so they are read back from the
    // properties.
    item->setCellLeftMargin(getProperty<int>(kCellLeftMargin).valueOr(0));
    item->setCornerRadius(getProperty<unsigned int>(kCellCornerRadius).valueOr(0u));
    item->setDisabledAlpha(m_disabledItemAlpha);
    // The same position goes to insertChild below. If the two orders differed, itemIndexAt would
    // still answer with an index into m_items, but other code would pair it with the wrong child.
    m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(at), item);

    // A new row takes the list's enabled state and the alpha that goes with it.
    item->setEnabled(isEnabled());
    item->applyAlpha(isEnabled() ? 255 : std::uint8_t(std::min(m_disabledItemAlpha, 255u)));
    m_scrollView->insertChild(at, item.get());
    invalidate();
    return item;
}

void ListBox::clear() {
    // Each row's removal would lay the view out again.
    withLayoutOnceAfter([this] {
        m_scrollView->removeAllChildren();
        std::vector<std::shared_ptr<ListBoxItem>> released;
        // Swapping first leaves m_items empty while the rows are destroyed, so a call back into
        // the list during that time finds no half-destroyed row.
        released.swap(m_items);
        released.clear();
    });
    // The old index would point past the end of the emptied list. No change signal is sent.
    m_currentItem = {};
    invalidate();
}

ListBoxItem* ListBox::getItem(unsigned int index) const {
    return index < m_items.size() ? m_items[index].get() : nullptr;
}

String ListBox::getItemText(unsigned int index) const {
    return index < m_items.size() ? m_items[index]->text() : String("");
}

std::vector<String> ListBox::itemTexts() const {
    std::vector<String> texts;
    texts.reserve(m_items.size());
    for (const auto& item : m_items)
        texts.push_back(item->text());
    return texts;
}

// An exact match is needed, and with duplicate texts the lowest index wins.
checked_value<unsigned int> ListBox::findItem(const String& text) const {
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i]->text() == text)
            return static_cast<unsigned int>(i);
    }
    return {};
}

bool ListBox::isItemSelected(unsigned int index) const {
    return index < m_items.size() && m_items[index]->isSelected();
}

void ListBox::setItemSelected(unsigned int index, bool selected) {
    if (index >= m_items.size())
        return;
    // Only the row's flag changes, not the current row. Without multiSelect, selectedIndices
    // answers from the current row and ignores this flag.
    m_items[index]->setSelected(selected);
    invalidate();
}

std::vector<unsigned int> ListBox::selectedIndices() const {
    std::vector<unsigned int> indices;
    if (multiSelect) {
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            if (m_items[i]->isSelected())
                indices.push_back(static_cast<unsigned int>(i));
        }
    } else if (m_currentItem.valid) {
        indices.push_back(m_currentItem.value);
    }
    return indices;
}

void ListBox::selectItem(unsigned int index, bool scrollIntoView) {
    if (index >= m_items.size())
        return;
    // Set before scrollToItem, which falls back to the current row when it gets no index.
    m_currentItem = index;
    if (scrollIntoView)
        scrollToItem();
    for (std::size_t i = 0; i < m_items.size(); ++i)
        m_items[i]->setSelected(i == index);
    invalidate();
}

void ListBox::selectRange(unsigned int from, unsigned int to) {
    // Both ends are included in either order: anchor 5 and target 2 select rows 2 to 5. Rows
    // outside the range are deselected, and the current row is left to the caller.
    const unsigned int low = std::min(from, to);
    const unsigned int high = std::max(from, to);
    for (std::size_t i = 0; i < m_items.size(); ++i)
        m_items[i]->setSelected(i >= low && i <= high);
}

void ListBox::scrollToItem(checked_value<unsigned int> index) {
    if (m_items.empty() || (!index.valid && !m_currentItem.valid))
        return;
    const unsigned int row = index.valid ? index.value : m_currentItem.value;
    if (row >= m_items.size())
        return;
    m_scrollView->scrollChildIntoView(m_items[row].get());
    invalidate();
}

void ListBox::setItemColors(const ListBoxItemColors& colors) {
    // Kept as well as passed on, because insertItem hands m_colors to new rows.
    m_colors = colors;
    forEachItem([&colors](ListBoxItem& item) { item.setColors(colors); });
}

void ListBox::setItemColor(unsigned int index, checked_value<std::uint32_t> color, bool swatchAsText) {
    if (index >= m_items.size())
        return;
    m_items[index]->setSwatch(color, swatchAsText);
    invalidate();
}

void ListBox::setCellHeight(int height) {
    m_cellHeight = height;
    // The member keeps the value as given, but existing rows are never made less than 1 pixel
    // high. Code that divides by the height uses safeCellHeight for the same reason.
    const int rowHeight = std::max(height, 1);
    forEachItem([rowHeight](ListBoxItem& item) {
        item.setGeometry(item.rect().left, item.rect().top, item.width(), rowHeight);
    });
    // The loop changes heights and leaves the tops alone, so the rows must be stacked again.
    m_scrollView->relayout();
}

void ListBox::setCellMargin(int margin) {
    m_cellMargin = margin;
    forEachItem([margin](ListBoxItem& item) {
        item.setCellMargin(margin);
        item.invalidate();
    });
}

void ListBox::setModifierWheelEnabled(bool on) {
    m_modifierWheel = on;
    // Set together with the member, so that the scroll view's setting agrees with the test in
    // mouseWheel.
    m_scrollView->settings().wheelPassesCtrlShift = on;
}

checked_value<unsigned int> ListBox::itemIndexAt(Point point) const {
    // Rows are compared in frame coordinates: with the list at (10, 20), the point (5, 30) becomes
    // (15, 50).
    const Point framePoint{point.x + framePosition().x, point.y + framePosition().y};
    const std::size_t count = m_scrollView->childCount();
    for (std::size_t i = 0; i < count && i < m_items.size(); ++i) {
        const ListBoxItem& item = *m_items[i];
        if (item.isVisible() && item.frameRect().contains(framePoint))
            return static_cast<unsigned int>(i);
    }
    return {};
}

bool ListBox::clickItem(unsigned int index) {
    if (index >= m_items.size())
        return false;
    const ListBoxItem& item = *m_items[index];
    // The centre in the scroll view's coordinates, taken to the list's.
    const Point centre{item.rect().left + item.width() / 2 + m_scrollView->rect().left,
                       item.rect().top + item.height() / 2 + m_scrollView->rect().top};
    // This runs the real press handler, so scrollOnly and any modifier keys held at the time act
    // as they do for the mouse.
    leftButtonDown(centre, 0);
    return leftButtonUp(centre, 0);
}

Rect ListBox::scrollViewRect() const {
    return Rect(0, width() - 1, 0, height() - 1);
}

// Window operations.

void ListBox::draw(DrawContext& dc) {
    const Rect whole(0, width() - 1, 0, height() - 1);
    dc.drawRect(whole, DrawContext::DrawMode::Fill, color(), drawAlpha());
    Window::draw(dc);
    // The border goes last so that nothing painted by Window::draw can cover it.
    dc.drawRect(whole, DrawContext::DrawMode::Outline, m_borderColor.value, drawAlpha());
}

void ListBox::geometryChanged() {
    // The pointer is null until the constructor has made the scroll view.
    if (!m_scrollView)
        return;
    const Rect area = scrollViewRect();
    m_scrollView->setGeometry(area.left, area.top, static_cast<int>(area.width()),
                              static_cast<int>(area.height()));
}

bool ListBox::leftButtonDown(Point point, std::uint32_t) {
    if (m_items.empty())
        return false;
    takeFocus();
    // A list that only scrolls still takes the focus, so that its keys work, and consumes the
    // press without selecting.
    if (scrollOnly)
        return true;
    const checked_value<unsigned int> hit = itemIndexAt(point);
    Native::PlatformSupport& platform = Native::PlatformSupport::current();
    bool changed = false;
    // With an icon area 20 wide and the scroll view at left 0, a press at x 12 reports the icon
    // and leaves the selection alone, whatever modifier is held.
    if (hit.valid && m_iconOnLeft &&
        point.x - m_scrollView->rect().left < m_items[hit.value]->iconAreaWidth()) {
        iconClicked.emit(hit.value);
        return true;
    }
    if (multiSelect && platform.isControlKeyDown()) {
        if (hit.valid) {
            ListBoxItem& item = *m_items[hit.value];
            // The row becomes current and the anchor even when this toggles it off.
            item.setSelected(!item.isSelected());
            m_currentItem = hit.value;
            m_anchorItem = hit.value;
            changed = true;
        }
    } else if (multiSelect && platform.isShiftKeyDown()) {
        if (hit.valid) {
            // The anchor stays put, so repeated Shift clicks pivot on it: from anchor 3, a click
            // on 6 selects 3 to 6, and a click on 1 then selects 1 to 3.
            selectRange(m_anchorItem, hit.value);
            m_currentItem = hit.value;
            changed = true;
        }
    } else if (hit.valid && !(m_currentItem.valid && m_currentItem.value == hit.value)) {
        // A plain press on the row that is already current does not get here, so it sends no
        // change signal.
        selectItem(hit.value, true);
        m_anchorItem = hit.value;
        changed = true;
    }
    if (changed) {
        scrollToItem();
        // Also sent when a Ctrl or Shift press lands on the current row, unlike in keyDown, where
        // the index must differ.
        currentItemChanged.emit(m_currentItem);
    }
    invalidate();
    return true;
}

bool ListBox::leftButtonUp(Point, std::uint32_t) {
    // A capture held by another window is left alone.
    if (frame().captureWindow() == this)
        frame().releaseMouseCapture();
    invalidate();
    return true;
}

bool ListBox::leftDoubleClick(Point point, std::uint32_t flags) {
    if (scrollOnly)
        return true;
    const checked_value<unsigned int> hit = itemIndexAt(point);
    // With a modifier held in multiSelect, the second click counts as another press, so a Ctrl
    // double click toggles the row again instead of opening it as a double click.
    if ((multiSelect && (flags & (kListCtrl | kListShift | kListOtherModifier)) != 0) || !hit.valid)
        return leftButtonDown(point, flags);
    itemDoubleClicked.emit(hit.value);
    invalidate();
    return true;
}

bool ListBox::mouseWheel(Point point, std::int32_t delta, std::uint32_t flags) {
    // Both Ctrl and Shift must be held; other wheel turns are reported as not handled.
    if (!m_modifierWheel || (flags & kListCtrl) == 0 || (flags & kListShift) == 0)
        return false;
    const checked_value<unsigned int> hit = itemIndexAt(point);
    // One wheel notch is 120, so a delta of -240 reports -2.0. Away from the rows the turn is
    // consumed without a signal.
    if (hit.valid)
        itemWheel.emit(hit.value, static_cast<float>(delta) / 120.0f);
    return true;
}

checked_value<int> ListBox::keyRows(std::uint32_t key) const {
    // A cell height below 1 pages by whole pixels rather than dividing by 0.
    const int cell = safeCellHeight();
    const int itemCount = static_cast<int>(m_items.size());
    switch (key) {
    case kPageUp:
        // The division drops a partly visible row: a list 250 high with cells of 18 pages by 13
        // rows.
        return -(height() / cell);
    case kPageDown:
        return height() / cell;
    case kEnd:
        // Of 10 rows with row 3 current, End is 6 steps down and Home is 3 steps up.
        if (m_currentItem.valid)
            return itemCount - static_cast<int>(m_currentItem.value) - 1;
        // Without a current row the step is counted from the scroll position: content 900 high
        // scrolled to 180 with cells of 18 gives 40 for End and -10 for Home.
        return (m_scrollView->contentSize().height - m_scrollView->scrollPosition().y) / cell;
    case kHome:
        if (m_currentItem.valid)
            return -static_cast<int>(m_currentItem.value);
        return -(m_scrollView->scrollPosition().y / cell);
    case kLeft:
    case kUp:
        return -1;
    case kRight:
    case kDown:
        return 1;
    default:
        return {};
    }
}

bool ListBox::keyDown(std::uint32_t key, std::uint32_t, bool) {
    if (m_items.empty())
        return false;
    const checked_value<int> step = keyRows(key);
    if (!step.valid)
        return false;
    const int rows = step.value;
    if (scrollOnly) {
        // Only the view moves; the current row and the selection stay as they are.
        m_scrollView->scrollContentBy(0, rows * m_cellHeight);
        invalidate();
        return true;
    }
    const checked_value<unsigned int> before = m_currentItem;
    if (m_currentItem.valid) {
        // Signed 64-bit arithmetic keeps a step above the first row from wrapping: row 2 less 13
        // is -11, clamped to 0. In a list of 20, row 15 plus 13 is 28, clamped to 19.
        const long long last = static_cast<long long>(m_items.size()) - 1;
        const unsigned int target = static_cast<unsigned int>(
            std::clamp<long long>(static_cast<long long>(m_currentItem.value) + rows, 0, last));
        if (multiSelect && Native::PlatformSupport::current().isShiftKeyDown()) {
            selectRange(m_anchorItem, target);
            m_currentItem = target;
        } else {
            selectItem(target, true);
            // A plain step moves the anchor along, so a later Shift step extends from here.
            m_anchorItem = m_currentItem.value;
        }
    } else {
        // With no current row, any navigation key selects the first row, End included.
        selectItem(0, true);
    }
    // The Shift branch has not scrolled yet; selectItem already has.
    scrollToItem();
    // At either end of the list a key may leave the row unchanged, and then neither signal is
    // sent.
    if (before.valid != m_currentItem.valid || before.value != m_currentItem.value) {
        currentItemChanged.emit(m_currentItem);
        // This carries the step asked for, not the distance moved: Page Down may report 13 after
        // moving 4 rows to the end.
        keyStep.emit(rows);
    }
    invalidate();
    return true;
}

// Accessibility.

String ListBox::accessibleName() {
    return Accessible::withoutEnding(getName(), " ListBox");
}

std::optional<String> ListBox::accessibleCurrentValue() {
    const std::vector<unsigned int> selected = selectedIndices();
    if (selected.empty())
        return String("No selection");
    // With several rows selected, the lowest one stands for them all.
    return getItemText(selected.front());
}

void ListBox::connectAccessibleValueChanged(std::function<void()> slot, const Trackable::Token& token) {
    // The slot takes no argument, so the wrapper holds a copy of it and drops the index.
    currentItemChanged.connect([slot](checked_value<unsigned int>) { slot(); }, token);
}

Native::AccessibilityServer* ListBox::createAccessibilityServer(Native::AccessibilityServer& parent,
                                                                Native::AccessibilityServerRootWin32& root) {
    return new Native::AccessibilityServerListBox(parent, *this, root);
}

} // namespace UI
