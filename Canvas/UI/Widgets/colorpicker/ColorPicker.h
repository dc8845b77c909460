#pragma once

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/Window.h"

#include "kvbase/util/Signal.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Controller {
class FloatParamMemory;
}

namespace UI {

class Box;
class ButtonGroup;
class ColorPickerGradient1D;
class ColorPickerGradient2D;
class ComboBox;
class Edit;
class MultiText;
class RadioButton;
class RGBASliderGroup;
class SimplePushButton;
class Text;

// A panel for choosing one ARGB colour, shown two ways kept in step: an HSV
// view (a strip for the selected component and a field for the other two)
// and four RGBA slider rows. Beside them: a swatch over a checkerboard, the
// hexadecimal colour and alpha edits, three radio buttons choosing the
// strip's component (their captions show the current values), a note that
// HSV is approximate, a combo box of preset swatches, a combo box switching
// between the field and the sliders, and Accept and Cancel.
//
// The colour of record lives in four channel parameters (red, green, blue,
// alpha, 0 to 255); the HSV triple is derived from them on every change of a
// channel and on every applied colour, and drives them only when the user
// moves the strip or the field. Alpha never takes part in HSV.
//
// The picker draws nothing itself; its owner gives it its geometry and every
// change lays the children out again.
//
// User-interface thread only.
class ColorPicker : public Window {
public:
    ColorPicker(Frame& frame, Window* parent, const String& name, std::vector<std::uint32_t> swatches);
    ~ColorPicker() override;

    Signal<> accepted;
    Signal<> rejected;
    // Every change, by any means (also several times within one change).
    Signal<std::uint32_t> colorChanged;
    // Changes through the user's controls or a channel parameter.
    Signal<std::uint32_t> colorEdited;

    // Builds the canvas's "Choose Color" dialog: a host window "ColorPicker
    // Host Window" whose frame shows the picker "ColorPicker" as its
    // covering window, outside runtime design, opened hidden at its saved
    // geometry ("Color Picker"; else 400 x 300 client pixels at (100, 100)),
    // at least 300 x 300. Accept, Cancel and the close button hide it.
    static Canvas::ColorPickerDialog openDialog(Canvas& canvas, const std::vector<std::uint32_t>& swatches);
    // Makes openDialog the canvas's builder (library start).
    static void installDialogBuilder();

    // h, s, v in 0..1 (hue 0 and 1 both red) to red, green, blue in 0..255,
    // not rounded.
    static std::array<double, 3> hsvToRgb(double h, double s, double v);
    // Red, green, blue in 0..255 to h, s, v in 0..1; red wins ties, then
    // green.
    static std::array<double, 3> rgbToHsv(double r, double g, double b);

    // The ARGB colour of the channel parameters, each rounded half away from
    // zero.
    virtual std::uint32_t color() const;
    // Applies the colour as a change not made by the user.
    virtual void setColor(std::uint32_t argb);
    void applyColor(std::uint32_t argb, bool byUser);

    // The strip's component: 0 hue, 1 saturation, 2 value.
    int mode() const { return m_mode; }
    void setMode(int mode);
    const std::array<double, 3>& hsv() const { return m_hsv; }
    // 0 after Accept, 1 after Cancel.
    std::uint8_t result() const { return m_result; }
    const std::vector<std::uint32_t>& swatches() const { return m_swatches; }

    // Shows the four slider rows in place of the field (true) or the field
    // (false); the control-mode combo box's choice does the same.
    void showSliders(bool sliders);
    bool slidersShown() const { return m_slidersShown; }

    ColorPickerGradient1D* strip() const { return m_strip; }
    ColorPickerGradient2D* field() const { return m_field; }
    RGBASliderGroup* sliderGroup(int channel) const;
    Controller::FloatParamMemory& channelParam(int channel) const;
    Box* swatchBox() const { return m_swatchBox; }
    Edit* colorEdit() const { return m_colorEdit; }
    Edit* alphaEdit() const { return m_alphaEdit; }
    RadioButton* radioButton(int component) const;
    MultiText* note() const { return m_note; }
    ComboBox* swatchComboBox() const { return m_swatchCombo; }
    ComboBox* controlModeComboBox() const { return m_modeCombo; }
    SimplePushButton* acceptButton() const { return m_accept; }
    SimplePushButton* cancelButton() const { return m_cancel; }

    void geometryChanged() override;

private:
    void buildChildren();
    void layoutChildren();
    void syncControls(bool fromHsv);
    void onChannelChanged();
    void onEditCommitted();
    void onSwatchChosen();
    void applyControlMode();
    void buildComboBoxes();
    void onStripChanged(double fraction, bool byUser);
    void onFieldChanged(double x, double y, bool byUser);
    void onAccept();
    void onReject();
    void emitChanged(bool byUser);
    // The two components the field shows for a mode, in component order.
    std::array<double, 2> fieldComponents(int mode) const;

    int m_mode = 0;
    std::array<double, 3> m_hsv{0.0, 0.0, 0.0};
    std::uint8_t m_result = 0;
    bool m_slidersShown = false;
    std::vector<std::uint32_t> m_swatches;
    std::vector<std::shared_ptr<Controller::FloatParamMemory>> m_channels;

    ColorPickerGradient1D* m_strip = nullptr;
    ColorPickerGradient2D* m_field = nullptr;
    std::vector<RGBASliderGroup*> m_sliderGroups;
    Box* m_swatchBox = nullptr;
    std::vector<Box*> m_checkers;
    Edit* m_colorEdit = nullptr;
    Edit* m_alphaEdit = nullptr;
    Text* m_alphaLabel = nullptr;
    ButtonGroup* m_hsvGroup = nullptr;
    std::vector<RadioButton*> m_radioButtons;
    MultiText* m_note = nullptr;
    ComboBox* m_swatchCombo = nullptr;
    ComboBox* m_modeCombo = nullptr;
    SimplePushButton* m_accept = nullptr;
    SimplePushButton* m_cancel = nullptr;
};

} // namespace UI
