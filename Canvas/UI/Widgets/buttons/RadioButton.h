#pragma once

#include "Canvas/UI/OwnedPart.h"
#include "Canvas/UI/Widgets/buttons/Button.h"
#include "Canvas/UI/Widgets/common/ParamView.h"

#include "kvbase/util/Signal.h"
#include "kvbase/util/checked_value.h"

#include <cstdint>
#include <memory>

namespace UI {

class Image;
class Text;

// One choice of an exclusive set bound to an enum parameter: checked
// exactly when the parameter's value is its "ButtonNumber", and a click sets
// the parameter to that number, so the radio buttons of one parameter are
// exclusive through the parameter alone. It draws two images ("On Bits",
// "Off Bits") with optional colour overlays, or a plain box in palette
// colours, and a UI::Text label right of the box in the button's parent.
//
// The button follows only the parameter it is bound to now: a rebind
// replaces its one connection.
//
// User-interface thread only.
class RadioButton : public Button, public ParamView<unsigned int> {
public:
    // Bound to the view's own default parameter until a key path binds one.
    RadioButton(Frame& frame, Window* parent, const String& name, const String& label);
    RadioButton(Frame& frame, Window* parent, const String& name, Controller::EnumParam* param,
                unsigned int buttonNumber);
    ~RadioButton() override;

    // A click made this button checked.
    Signal<> selected;
    // After construction and after every value change of the parameter.
    Signal<> stateRefreshed;

    bool isChecked() const { return m_checked; }
    void setChecked(bool checked);
    bool hasParameter() const { return m_hasParam; }
    unsigned int buttonNumber() const { return m_buttonNumber; }
    void setLabelText(const String& text);
    void setLabelYOffset(int offset);
    String labelText() const;
    Text* label() const { return m_label; }

    virtual void announceUndoText();
    virtual void autoSizeToLabel();

    void draw(DrawContext& dc) override;
    String accessibleTypeName() override { return String("RadioButton"); }
    String accessibleName() override { return labelText(); }
    void shown() override;
    void hidden() override;
    void enabledChanged(bool enabled) override;
    void geometryChanged() override;
    void alphaChanged() override;
    bool leftButtonDown(Point point, std::uint32_t flags) override;
    void mouseEnter() override;
    void mouseLeave() override;
    void paramChanged() override;
    void valueChanged(unsigned int value) override;

private:
    void setUp();
    void select();
    void imageChanged(const char* property, std::shared_ptr<Image>& slot);
    // Registers a "Checked Color" property that keeps `slot` up to date.
    void addCheckedColor(const char* property, checked_value<std::uint32_t>& slot);

    OwnedPart<Text> m_label;
    unsigned int m_buttonNumber = 0;
    int m_labelYOffset = 0;
    int m_labelGap = 4;
    bool m_hasParam = false;
    bool m_checked = false;
    std::shared_ptr<Image> m_onImage;
    std::shared_ptr<Image> m_offImage;
    checked_value<std::uint32_t> m_checkedOverlay;
    checked_value<std::uint32_t> m_uncheckedOverlay;
    checked_value<std::uint32_t> m_onHoverColor;
    checked_value<std::uint32_t> m_offHoverColor;
    bool m_hover = false;
    bool m_overlaysToLabel = false;
    Point m_bitsOffset;
    bool m_autoSetLabelGeometry = true;
    bool m_autoSize = true;
};

} // namespace UI
