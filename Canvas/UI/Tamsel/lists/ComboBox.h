#pragma once

#include "Canvas/UI/Widgets/lists/ComboBox.h"

#include "kvbase/util/Signal.h"

#include <cstdint>
#include <memory>

namespace UI {
class DIBits;
class Image;
class PixmapButton;
} // namespace UI

namespace UI::Tamsel {

class ComboBoxSpinButton;
class ControlBackground;
class ControlBackgroundDivider;

// The family's drop-down choice: the standard combo box's behaviour under a
// nine-part control background, an arrow picture and, per "Style", a gear
// button, two spin buttons or a three-part popover face. The style sets the
// height (locked, so layouts cannot change it): Normal 21, Gear 21, Fade 33
// (with a curve picture beside each choice), SpinButtons 21, Popover 18.
// "Label Position" puts the label at the left or above. The spin buttons
// step through the items, or from a typed number to the nearest item in
// that direction.
//
// User-interface thread only.
class ComboBox : public UI::ComboBox {
public:
    enum Style : std::int32_t { Normal = 0, Gear = 1, Fade = 2, SpinButtons = 3, Popover = 4 };
    enum LabelPosition : std::int32_t { Left = 0, Above = 1 };

    ComboBox(Frame& frame, Window* parent, const String& name, const String& labelText = String(),
             Controller::EnumParam* param = nullptr, std::int32_t style = Normal,
             std::int32_t labelPosition = Left);
    ~ComboBox() override;

    // The curve picture shown beside item `index` in the Fade style; null
    // for indexes past the four curves.
    static const char* fadeCurveImageName(unsigned int index);

    Signal<> gearSignal;

    Style style() const { return m_style; }
    LabelPosition labelPosition() const { return m_labelPosition; }
    int arrowAreaWidth() const { return m_arrowAreaWidth; }
    ControlBackground* background() const { return m_background; }
    ControlBackgroundDivider* divider() const { return m_divider; }
    ControlBackgroundDivider* secondDivider() const { return m_secondDivider; }
    PixmapButton* gearButton() const { return m_gearButton; }
    ComboBoxSpinButton* spinUpButton() const { return m_spinUp; }
    ComboBoxSpinButton* spinDownButton() const { return m_spinDown; }
    // The columns at the right kept free of text.
    int textReserve() const;

    void stepUp();
    void stepDown();

    void draw(DrawContext& dc) override;
    void enabledChanged(bool enabled) override;
    void geometryChanged() override;
    void colorsRefreshed() override;
    int preferredTextWidth() override;
    int selectedTextWidth() override;
    void popupOpened() override;
    void popupClosed() override;
    int maxPopupHeight() override;
    Rect textRect() override;

private:
    void onStyleChanged();
    void onLabelPositionChanged();
    void onBaseImageChanged();
    void loadPopoverImages();
    void drawPopoverFace(DrawContext& dc);
    // The width the buttons take besides the text: 51 for Gear, else the
    // arrow area.
    int buttonsWidth() const;
    // The item's text as a number; absent when it is not one.
    checked_value<float> itemValue(unsigned int index) const;

    ControlBackground* m_background = nullptr;
    PixmapButton* m_gearButton = nullptr;
    ComboBoxSpinButton* m_spinUp = nullptr;
    ComboBoxSpinButton* m_spinDown = nullptr;
    ControlBackgroundDivider* m_divider = nullptr;
    ControlBackgroundDivider* m_secondDivider = nullptr;
    std::shared_ptr<Image> m_arrowImage;
    std::shared_ptr<Image> m_arrowPressedImage;
    // Left, centre, right; unpressed then pressed.
    std::shared_ptr<DIBits> m_popover[2][3];
    Style m_style = Normal;
    LabelPosition m_labelPosition = Left;
    int m_arrowAreaWidth = 22;
};

} // namespace UI::Tamsel
