#pragma once

#include "Canvas/UI/OwnedPart.h"
#include "Canvas/UI/Widgets/buttons/Button.h"
#include "Canvas/UI/Widgets/common/ParamView.h"
#include "Canvas/UI/Widgets/common/PulseOverlayTimerClient.h"

#include "kvbase/util/Signal.h"
#include "kvbase/util/checked_value.h"

#include <cstdint>

namespace UI {

class MultiText;

// A check box bound to a bool parameter: a square box in the window's
// colour, filled while the parameter is true, and a caption shown by a
// UI::MultiText label beside it (a sibling in the same parent, owned by the
// check box). A click on the box or the label flips the parameter; Alt and
// a click restores its default. User changes emit userToggled and the undo
// text "UndoPrefix: On" / "...: Off"; outside changes only repaint.
//
// User-interface thread only.
class CheckBox : public Button, public ParamView<bool>, public PulseOverlayTimerClient {
public:
    CheckBox(Frame& frame, Window* parent, const String& name, const String& label,
             Controller::BoolParam* param = nullptr, bool noAltReset = false);
    ~CheckBox() override;

    Signal<> userToggled;
    Signal<> checkedChanged;

    bool isChecked() const;
    // Sets the parameter when the value differs; no userToggled.
    void setChecked(bool checked);
    void setCheckedColor(checked_value<std::uint32_t> color);
    // The timer whose pulse a checked box with a checked colour follows (not
    // owned, and it outlives the box; null: none). The box joins it while it
    // is checked, has a checked colour and is visible, and leaves it
    // otherwise and when it dies.
    void setPulseTimer(PulseOverlayTimer* timer);
    MultiText* label() const { return m_label; }

    virtual void labelChanged();
    virtual void userChanged();
    virtual void labelColorUpdated() {}
    virtual void layoutLabel();

    void draw(DrawContext& dc) override;
    Rect focusRect() override;
    String accessibleTypeName() override { return String("CheckBox"); }
    String accessibleValue() override { return String(isChecked() ? "1" : "0"); }
    std::optional<String> accessibleCurrentValue() override { return accessibleValue(); }
    std::int32_t accessibleRole() override { return Accessible::RoleCheckButton; }
    std::uint32_t accessibleStateBits() override;
    std::optional<String> accessibleKeyboardShortcut() override { return String("Enter"); }
    // "true" checks the box, "false" clears it, in any letter case.
    bool setAccessibleValueFromText(const String& text) override;
    void shown() override;
    void hidden() override;
    void enabledChanged(bool enabled) override;
    void geometryChanged() override;
    void colorChanged() override;
    void alphaChanged() override;
    void scaleChanged() override;
    void valueChanged(bool value) override;
    void pulseChanged(int phase, std::uint8_t alpha) override;

protected:
    bool m_labelCentred = false;
    bool m_labelFollowsColors = true;
    Point m_labelOffset;
    int m_labelGap = 4;

    void updateLabelColor();
    // Joins or leaves the pulse timer as the box's state asks, then
    // refreshes the label colour.
    void updatePulse();

private:
    void toggle();
    void resetToDefault();
    void onLabelClicked();
    void publishUndoDescription();

    OwnedPart<MultiText> m_label;
    checked_value<std::uint32_t> m_checkedColor;
    checked_value<std::uint32_t> m_pulseLabelColor;
    PulseOverlayTimer* m_pulseTimer = nullptr;
    bool m_brightPhase = false;
    bool m_pulseRegistered = false;
};

// The plain-style check box of the basic control set: a larger check mark
// with its own alphas, no focus rectangle, and no keys.
class SimpleCheckBox : public CheckBox {
public:
    SimpleCheckBox(Frame& frame, Window* parent, const String& name, const String& label);

    void draw(DrawContext& dc) override;
    Rect focusRect() override { return Rect(0, -1, 0, -1); }
    bool keyDown(std::uint32_t, std::uint32_t, bool) override { return false; }
    bool keyUp(std::uint32_t, std::uint32_t) override { return false; }
};

} // namespace UI
