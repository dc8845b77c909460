#pragma once

#include "Canvas/UI/Widgets/lists/ListBoxItem.h"
#include "Canvas/UI/Widgets/values/SliderGroup.h"
#include "Canvas/UI/Window.h"

#include "kvbase/util/Signal.h"
#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace UI {

class Image;
class ScrollBar;
class ScrollView;

// A vertical list of one-line rows of equal height, stacked in an inner
// UI::ScrollView so that only the rows in view are shown, drawn and hit
// tested. The list keeps a current row and a selected flag per row (single
// selection, or with multiSelect Ctrl toggling and Shift extending from an
// anchor), moves with the arrow keys, Page Up, Page Down, Home and End, and
// reports what the user did through its signals, after its state is
// updated. Clicks and keys on an empty list are left to the parent.
//
// User-interface thread only.
class ListBox : public Window {
public:
    static constexpr std::uint32_t kPageUp = 33;
    static constexpr std::uint32_t kPageDown = 34;
    static constexpr std::uint32_t kEnd = 35;
    static constexpr std::uint32_t kHome = 36;
    static constexpr std::uint32_t kLeft = 37;
    static constexpr std::uint32_t kUp = 38;
    static constexpr std::uint32_t kRight = 39;
    static constexpr std::uint32_t kDown = 40;

    // 200 x 250 at the current position. Null bars: the scroll view makes
    // its own.
    ListBox(Frame& frame, Window* parent, const String& name, checked_value<std::uint32_t> textColor = {},
            checked_value<std::uint32_t> selectedTextColor = {},
            checked_value<std::uint32_t> highlightedFillColor = {},
            checked_value<std::uint32_t> selectedFillColor = {}, ScrollBar* horizontalBar = nullptr,
            ScrollBar* verticalBar = nullptr, checked_value<std::uint32_t> fillColor = {},
            checked_value<std::uint32_t> highlightedTextColor = {}, checked_value<int> elideMode = {});
    ~ListBox() override;

    Signal<checked_value<unsigned int>> currentItemChanged;
    Signal<unsigned int> itemDoubleClicked;
    Signal<unsigned int> iconClicked;
    Signal<unsigned int, float> itemWheel;
    Signal<int> keyStep;

    // Set directly by owners.
    bool scrollOnly = false;
    bool multiSelect = false;

    // Rows. Indexes past the end are ignored, or give the empty answer;
    // an insertion past the end appends.
    void addItem(const String& text, checked_value<unsigned int> index = {});
    // Rows for the texts, in order, after the last row, as addItem would add
    // them one by one; the rows are laid out once, after the last, so that
    // filling a list costs time in proportion to its rows.
    void addItems(const std::vector<String>& texts);
    std::shared_ptr<ListBoxItem> insertItem(const String& text, std::shared_ptr<Image> icon,
                                            checked_value<unsigned int> index = {});
    void clear();
    std::size_t itemCount() const { return m_items.size(); }
    ListBoxItem* getItem(unsigned int index) const;
    String getItemText(unsigned int index) const;
    std::vector<String> itemTexts() const;
    checked_value<unsigned int> findItem(const String& text) const;
    bool isItemSelected(unsigned int index) const;
    void setItemSelected(unsigned int index, bool selected);
    // All selected rows in order with multiSelect; else the current row.
    std::vector<unsigned int> selectedIndices() const;
    void selectItem(unsigned int index, bool scrollIntoView);
    void scrollToItem(checked_value<unsigned int> index = {});
    void setItemColors(const ListBoxItemColors& colors);
    void setItemColor(unsigned int index, checked_value<std::uint32_t> color, bool swatchAsText);

    const checked_value<unsigned int>& currentItem() const { return m_currentItem; }
    unsigned int anchorItem() const { return m_anchorItem; }
    int cellHeight() const { return m_cellHeight; }
    void setCellHeight(int height);
    int cellMargin() const { return m_cellMargin; }
    void setCellMargin(int margin);
    bool modifierWheel() const { return m_modifierWheel; }
    void setModifierWheelEnabled(bool on);
    const checked_value<std::uint32_t>& borderColor() const { return m_borderColor; }
    unsigned int disabledItemAlpha() const { return m_disabledItemAlpha; }
    ScrollView& scrollView() const { return *m_scrollView; }

    // The row shown under the point (list coordinates), if any.
    checked_value<unsigned int> itemIndexAt(Point point) const;
    // A press and release at the row's centre; false past the end.
    virtual bool clickItem(unsigned int index);
    // The scroll view's rectangle in list coordinates.
    virtual Rect scrollViewRect() const;

    void draw(DrawContext& dc) override;
    void geometryChanged() override;
    bool leftButtonDown(Point point, std::uint32_t flags) override;
    bool leftButtonUp(Point point, std::uint32_t flags) override;
    bool leftDoubleClick(Point point, std::uint32_t flags) override;
    bool mouseWheel(Point point, std::int32_t delta, std::uint32_t flags) override;
    bool keyDown(std::uint32_t key, std::uint32_t modifiers, bool repeat) override;

    bool accessibilityIgnored() override { return false; }
    String accessibleTypeName() override { return String("ListBox"); }
    String accessibleName() override;
    std::int32_t accessibleRole() override { return Accessible::RoleList; }
    std::optional<String> accessibleCurrentValue() override;
    void connectAccessibleValueChanged(std::function<void()> slot, const Trackable::Token& token) override;
    Native::AccessibilityServer*
    createAccessibilityServer(Native::AccessibilityServer& parent,
                              Native::AccessibilityServerRootWin32& root) override;

private:
    void registerProperties();
    void forEachItem(const std::function<void(ListBoxItem&)>& action);
    // Runs the change with the scroll view's layout suspended, then lays
    // the view out once.
    void withLayoutOnceAfter(const std::function<void()>& change);
    void selectRange(unsigned int from, unsigned int to);
    // The step of a navigation key in rows; none for other keys.
    checked_value<int> keyRows(std::uint32_t key) const;
    int safeCellHeight() const { return std::max(m_cellHeight, 1); }

    checked_value<unsigned int> m_currentItem;
    unsigned int m_anchorItem = 0;
    DefaultFont m_font = DEFAULTFONT_NORMAL;
    bool m_iconOnLeft = false;
    bool m_highlightIcon = true;
    ListBoxItemColors m_colors;
    checked_value<std::uint32_t> m_borderColor{0xFF000000u};
    checked_value<std::uint32_t> m_dividerColor;
    std::vector<std::shared_ptr<ListBoxItem>> m_items;
    ScrollView* m_scrollView = nullptr;
    int m_cellHeight = 18;
    int m_cellMargin = 0;
    unsigned int m_disabledItemAlpha = 125;
    bool m_modifierWheel = false;
    checked_value<int> m_elideMode;
};

} // namespace UI
