#pragma once

#include "Canvas/UI/Widgets/common/ParamView.h"

#include "kvbase/util/Signal.h"
#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace UI {

class ComboBoxPopup;
class ScrollView;
class Text;

namespace Native {
class HostWindow;
}

// One choice out of a list of texts, picked from a popup list. Bound to an
// enum parameter, its items are the parameter's value names, its selection
// follows the value and a choice sets it; unbound it is a plain list that
// code fills. The list (a UI::ComboBoxPopup, made by the canvas's creator
// set or installed with setPopup) lives in a popup host window of its own,
// inside the "Popup Scroll View", and opens below the combo box, or above
// it where the work area ends. An optional label (a UI::Text sibling) sits
// to the left.
//
// User choices emit chosen, chosenIndex and chosenAfter, then the undo text
// "UndoPrefix: item"; changes of the parameter from elsewhere only move the
// selection.
//
// User-interface thread only.
class ComboBox : public Window, public ParamView<unsigned int> {
public:
    ComboBox(Frame& frame, Window* parent, const String& name, const String& labelText,
             Controller::EnumParam* param = nullptr, checked_value<std::uint32_t> borderColor = {},
             int popupFlag = 0);
    ~ComboBox() override;

    Signal<> chosen;
    Signal<unsigned int> chosenIndex;
    Signal<> chosenAfter;
    Signal<> altClicked;

    void setItems(const std::vector<String>& items);
    void addItem(const String& item);
    void clearItems();
    std::size_t itemCount() const { return m_items.size(); }
    String itemText(unsigned int index) const;
    String selectedText() const;
    const checked_value<unsigned int>& selectedIndex() const { return m_selectedIndex; }
    const checked_value<unsigned int>& defaultIndex() const { return m_defaultIndex; }
    const String& customText() const { return m_customText; }
    void setCustomText(const String& text);
    const std::vector<std::uint32_t>& itemColors() const { return m_itemColors; }
    // Kept only with exactly one colour per item.
    void setItemColors(const std::vector<std::uint32_t>& colors);

    // A user choice.
    void chooseItem(unsigned int index);
    // Chooses the first item containing the text, ignoring ASCII case.
    bool selectItemContaining(const String& text);
    void chooseDefaultItem();

    void setLabelText(const String& text);
    String labelText() const;
    Text* label() const { return m_label; }
    void setLabelOffset(int x, int y);

    void setPopup(ComboBoxPopup* popup);
    ComboBoxPopup* popup() const { return m_popup; }
    Native::HostWindow* popupHostWindow() const { return m_popupHost.get(); }
    ScrollView* popupScrollView() const { return m_popupScrollView; }
    checked_value<int> popupScrollBarWidth() const;
    bool isPopupOpen() const;
    void openPopup(Point point, bool capture);
    void closePopup();
    // Whether the pointer moved 3 pixels or more since the popup opened.
    bool movedFromPressPoint();

    int textMargin() const { return m_textMargin; }
    void setTextMargin(int margin) { m_textMargin = margin; }
    const checked_value<int>& fontIndex() const { return m_fontIndex; }
    void setFontIndex(checked_value<int> index) { m_fontIndex = index; }
    std::uint32_t borderColor() const { return m_borderColor; }
    bool drivesParameter() const { return m_drivesParameter; }
    bool isChoosing() const { return m_choosing; }

    int textOffsetY = 0;
    int labelGap = 3;
    bool takeFocusOnPress = true;

    // Operations a look replaces.
    virtual void emptyHook() {}
    virtual void setSelectedIndex(checked_value<unsigned int> index);
    virtual void setBorderColor(std::uint32_t color);
    virtual int preferredTextWidth();
    virtual int selectedTextWidth() { return 0; }
    virtual void popupOpened() {}
    virtual void popupClosed() {}
    virtual bool upDownOpensPopup() { return false; }
    virtual bool leftRightOpensPopup() { return false; }
    virtual int maxPopupHeight() { return 150; }
    virtual Rect textRect() { return Rect(0, -1, 0, -1); }

    void draw(DrawContext& dc) override;
    String accessibleTypeName() override { return String("ComboBox"); }
    bool accessibilityIgnored() override { return false; }
    // The name without its " ComboBox" ending.
    String accessibleName() override;
    // The selected item's text, else "No selection".
    std::optional<String> accessibleCurrentValue() override;
    std::int32_t accessibleRole() override { return Accessible::RoleComboBox; }
    std::optional<String> accessibleKeyboardShortcut() override { return String("Enter"); }
    std::optional<String> accessibleDefaultAction() override { return String("Expand"); }
    // Chooses the first item containing the text.
    bool setAccessibleValueFromText(const String& text) override { return selectItemContaining(text); }
    void connectAccessibleValueChanged(std::function<void()> slot, const Trackable::Token& token) override;
    void shown() override;
    void hidden() override;
    void geometryChanged() override;
    bool leftButtonDown(Point point, std::uint32_t flags) override;
    bool leftButtonUp(Point point, std::uint32_t flags) override;
    bool mouseMove(Point point, std::uint32_t flags) override;
    bool keyDown(std::uint32_t key, std::uint32_t modifiers, bool repeat) override;

    void setParam(Controller::EnumParam* param) override;
    void paramChanged() override;
    void valueChanged(unsigned int value) override;

private:
    void createLabel(const String& text);
    void connectPopup();
    void placeLabel();
    // Marks the popup closed, asks the host to close and gives the focus
    // back; shared by every closing path.
    void finishClosing();
    void stepSelection(bool forward);
    // The point of the popup's frame that lies on the screen where a point
    // of the combo box lies.
    Point popupFramePointAt(const Frame& popupFrame, Point point) const;

    std::vector<String> m_items;
    checked_value<unsigned int> m_selectedIndex;
    checked_value<unsigned int> m_defaultIndex;
    String m_customText;
    // A sibling of the combo box, tracked through its destruction signal:
    // cleared when the parent deletes the label first.
    Text* m_label = nullptr;
    checked_value<int> m_fontIndex;
    int m_textMargin = 4;
    Point m_labelOffset;
    std::uint32_t m_borderColor = 0xff888888;
    std::unique_ptr<Native::HostWindow> m_popupHost;
    ComboBoxPopup* m_popup = nullptr;
    ScrollView* m_popupScrollView = nullptr;
    std::vector<std::uint32_t> m_itemColors;
    bool m_drivesParameter = false;
    checked_value<Point> m_pressPoint;
    checked_value<Point> m_capturedPressPoint;
    bool m_dragSelectArmed = false;
    bool m_openedByPress = false;
    bool m_movedFromPressPoint = false;
    bool m_choosing = false;

    friend class ComboBoxPopup;
};

} // namespace UI
