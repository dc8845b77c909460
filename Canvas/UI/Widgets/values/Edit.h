#pragma once

#include "Canvas/UI/Window.h"

#include "kvbase/util/Signal.h"
#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace UI {

class Borders;
class MultiText;
class Text;

// The toolkit's text field. It shows its text through a child text window
// and edits it in place through the platform's modal text entry: a click,
// keypad Enter or F2 opens it over the field, and a confirmed entry becomes
// the text (`edited`, never `textChanged`). Typing, caret, selection and
// clipboard keys are the entry's; the field keeps none of them.
//
// Optional numeric input: while the range is not inverted, a confirmed text
// is read as a number, clamped and shown with fixed or adaptive decimals
// (hexadecimal entries with "0x" or "$" when hex input is on); anything else
// clears the text. Alt and a click restores the default value. A long text
// can be elided, with the full text in the tool tip.
//
// Properties: "Draw Border", "Text Color", "Background Color", "Border
// Color", "Border Type", "Draw Fill" (colours and flags for the subclasses
// that draw a frame).
//
// User-interface thread only.
class Edit : public Window {
public:
    static constexpr std::uint32_t kKeypadEnter = 4096;
    static constexpr std::uint32_t kF2 = 113;

    Edit(Frame& frame, Window* parent, const String& name, const String& text, bool multiLine = false,
         checked_value<unsigned int> font = {});
    ~Edit() override;

    Signal<> editStarted;
    Signal<> edited;
    Signal<> altClicked;
    Signal<> textChanged;

    const String& getText() const { return m_text; }
    // Reads the value from the text; textChanged when the text changed.
    void setText(const String& text);
    // The value shown with the current decimals; no signal.
    void setValue(float value);
    const checked_value<float>& value() const { return m_value; }
    // The null String without a value.
    String formatValue() const;

    // Numeric input is on while maximum >= minimum.
    void setRange(float minimum, float maximum);
    float rangeMinimum() const { return m_minimum; }
    float rangeMaximum() const { return m_maximum; }
    bool numericInput() const { return m_maximum >= m_minimum; }

    // 0 left, 1 centre, 2 right: the text's placement and the entry's.
    void setAlignment(std::int32_t alignment);
    std::int32_t alignment() const { return m_alignment; }
    void setMargin(int margin);
    int margin() const { return m_margin; }
    void setElide(bool elide);
    bool isElided() const { return m_elided; }
    // Characters removed from every confirmed entry. Only ASCII is kept: a
    // single byte of a multi-byte character would cut other characters.
    void setStrippedCharacters(const std::string& characters);
    const std::string& strippedCharacters() const { return m_stripped; }

    int decimals = 1;
    int maximumDecimals = 2;
    bool adaptiveDecimals = false;
    checked_value<float> defaultValue;
    bool alphaFollowsEnabled = true;
    bool altClickNotifies = false;
    bool editable = true;
    bool hexInput = false;

    bool isEditing() const { return m_editing; }
    bool isMultiLine() const { return m_multiLine; }
    Text* textWindow() const { return m_textWindow; }
    MultiText* multiTextWindow() const { return m_multiTextWindow; }
    bool drawBorder() const { return m_drawBorder; }
    bool drawFill() const { return m_drawFill; }
    const checked_value<std::uint32_t>& textColor() const { return m_textColor; }
    const checked_value<std::uint32_t>& backgroundColor() const { return m_backgroundColor; }
    const checked_value<std::uint32_t>& borderColor() const { return m_borderColor; }

    // Opens the text entry (nothing while editing or not editable).
    void beginInLineEdit();
    // The numeric reading of a typed text: sets or clears the value and
    // returns the text to show.
    String applyTypedText(const String& text);
    void updateDisplay();

    virtual void borderColorChanged() {}
    virtual void backgroundColorChanged() {}
    virtual void borderTypeChanged() {}
    virtual checked_value<int> characterIndexAt(Point) { return {}; }

    String accessibleTypeName() override { return String("Edit"); }
    String accessibleValue() override { return m_text; }
    bool accessibilityIgnored() override { return false; }
    String accessibleName() override;
    std::optional<String> accessibleCurrentValue() override { return m_text; }
    std::int32_t accessibleRole() override { return Accessible::RoleText; }
    std::optional<String> accessibleKeyboardShortcut() override { return String("Enter"); }
    std::optional<String> accessibleDefaultAction() override { return String("Edit"); }
    // Takes the text as typed and announces it as a confirmed entry.
    bool setAccessibleValueFromText(const String& text) override;
    void connectAccessibleValueChanged(std::function<void()> slot, const Trackable::Token& token) override;
    void enabledChanged(bool enabled) override;
    void geometryChanged() override;
    void colorChanged() override;
    void alphaChanged() override;
    bool leftButtonDown(Point point, std::uint32_t flags) override;
    bool keyDown(std::uint32_t key, std::uint32_t modifiers, bool repeat) override;

private:
    void showValue();
    void onTextColor();
    void onBackgroundColor();
    void onBorderColor();

    bool m_multiLine = false;
    Text* m_textWindow = nullptr;
    MultiText* m_multiTextWindow = nullptr;
    std::int32_t m_alignment = 0;
    String m_text;
    float m_minimum = 1.0f;
    float m_maximum = 0.0f;
    checked_value<float> m_value;
    int m_margin = 3;
    bool m_drawBorder = true;
    bool m_elided = false;
    checked_value<String> m_savedToolTip;
    std::string m_stripped;
    checked_value<std::uint32_t> m_backgroundColor;
    checked_value<std::uint32_t> m_textColor;
    checked_value<std::uint32_t> m_borderColor;
    bool m_editing = false;
    bool m_elide = false;
    bool m_drawFill = false;
};

// The plain-style field of the design tools: a background, the text, and an
// outline drawn by a Borders drawer (black on white unless set otherwise).
class SimpleEdit : public Edit {
public:
    SimpleEdit(Frame& frame, Window* parent, const String& name, const String& text);
    ~SimpleEdit() override;

    const Borders& borders() const { return *m_borders; }
    int borderInset() const { return m_borderInset; }

    void draw(DrawContext& dc) override;
    void borderColorChanged() override;
    void backgroundColorChanged() override;
    void borderTypeChanged() override;

private:
    void updateInset();

    std::unique_ptr<Borders> m_borders;
    int m_borderInset = 0;
};

} // namespace UI
