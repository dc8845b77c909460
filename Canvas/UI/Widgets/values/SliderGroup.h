#pragma once

#include "Canvas/UI/OwnedPart.h"
#include "Canvas/UI/Widgets/popups/ControlValueClipboard.h"
#include "Canvas/UI/Widgets/values/SliderGroupBase.h"

#include "params/SliderScaleType.h"
#include "params/value_range.h"

#include "kvbase/util/Signal.h"
#include "kvbase/util/SignalConnection.h"
#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

#include <cstdint>
#include <vector>

namespace Controller {
class EnumParam;
}

namespace UI {

class Slider;
class Text;

// The fonts of the canvas by role; property type "Font".
enum DefaultFont : std::int32_t {
    DEFAULTFONT_NORMAL = 0,
    DEFAULTFONT_SMALL,
    DEFAULTFONT_SMALLER,
    DEFAULTFONT_TINY,
    DEFAULTFONT_LARGE,
    DEFAULTFONT_LARGER,
    DEFAULTFONT_EVEN_LARGER,
    DEFAULTFONT_HUGE,
    DEFAULTFONT_SUPER_HUGE,
    DEFAULTFONT_NORMAL_ITALIC,
    DEFAULTFONT_NORMAL_BOLD,
    DEFAULTFONT_LARGER_BOLD,
    DEFAULTFONT_NORMAL_UNDERLINE,
    DEFAULTFONT_NARROW,
    DEFAULTFONT_UNICODE,
    DEFAULTFONT_UNICODE_ITALIC,
    DEFAULTFONT_MONOSPACE,
};

// The 17 value names of DefaultFont, in value order.
const std::vector<String>& defaultFontNames();

// Property type "Orientation".
enum Orientation : std::int32_t { Horizontal = 0, Vertical = 1 };

// The labelled value control: a Slider with a label, an optional second
// label and a unit label, bound to one float parameter. It maps the value to
// and from slider positions along a scale curve, writes the readout text,
// turns drags, fine drags, keys, the wheel, typed text, resets, Shift+clicks
// and the Copy / Paste / Edit context menu into parameter changes, and
// announces each finished change as an undo description
// ("UndoPrefix: value UndoUnits").
//
// Edit gestures: a drag holds one from the slider's press to its release, a
// key and its repeats one from the first step to the key's release; the
// wheel, a paste, a typed value and a reset are single bracketed edits. A
// NaN from any path is ignored.
//
// The descendants make the children (and must make the slider before any
// input can arrive); without a slider every slider-dependent step does
// nothing.
//
// User-interface thread only.
class SliderGroup : public SliderGroupBase {
public:
    SliderGroup(Frame& frame, Window* parent, const String& name, const String& text, int orientation,
                Controller::FloatParam* param);
    ~SliderGroup() override;

    Signal<> valueEdited;
    Signal<> focusGainedSignal;
    Signal<> focusLostSignal;
    Signal<> editRequested;
    Signal<> userActivity;
    Signal<SliderGroup*> wasReset;

    static constexpr const char* kClipboardFormatName = "Quorlan_Audio_SliderValue";

    void setLabelOffset(int x, int y);
    void setUnitLabelOffset(int x, int y);
    void setUnitLabelText(const String& text);
    void setReadoutDecimals(int decimals);
    int readoutDecimals() const { return m_readoutDecimals; }
    void setMaxAutoDecimals(int decimals);
    void setMinimumEndValue(checked_value<float> value, const String& text);
    const checked_value<float>& minimumEndValue() const { return m_minimumEndValue; }
    SliderScaleType scaleType() const;
    float inverseRatioPercent() const;
    int sliderOrientation() const;
    float snapValue(float value) const;
    void adoptSliderSizeLocks();

    Slider* slider() const { return m_slider; }
    Text* label() const { return m_label; }
    Text* secondLabel() const { return m_secondLabel; }
    Text* unitLabel() const { return m_unitLabel; }
    float previousValue() const { return m_previousValue; }
    bool keyGestureOpen() const { return m_keyGestureOpen; }
    Util::Clipboard::FormatId clipboardFormat() const { return m_clipboard.format(); }
    Controller::EnumParam* enumReadoutController() const { return m_enumReadoutController; }

    // Settings the descendants choose.
    bool showPlusSign = false;
    bool copyPasteEnabled = true;
    bool editEnabled = true;
    bool snapTypedValues = false;
    checked_value<double> snapQuantum;
    checked_value<unsigned int> inlineEditDecimals;

    Window* controlWindow() override;
    virtual Text* labelWindow() { return m_label; }
    virtual float positionToValue(unsigned int position);
    virtual unsigned int valueToPosition(float value);
    virtual void setReadoutVisible(bool visible);
    virtual void rememberValue();
    virtual void onSliderPositionChanged(unsigned int position);
    virtual void onSliderFineDragged(unsigned int position, int delta);
    virtual void onSliderMovedByUser(unsigned int position) {}
    virtual void onSliderReleased();
    virtual void onValueTextEntered(const String& text);
    virtual void onContextMenuItem(unsigned int item);
    virtual void updateChildVisibility();
    virtual void announceUndoText();
    virtual void syncSliderPosition();
    virtual void updateReadout();
    virtual void updateSliderMarker() {}
    virtual void onScaleChanged() {}
    virtual void resetToDefault();
    virtual void beginGesture();
    virtual void endGesture();
    virtual void onKeyStep(bool increase, checked_value<unsigned int> stepClass, bool repeat);
    virtual void onKeyReleased();
    virtual void focusSlider();
    virtual value_range<float> valueRange();
    virtual void connectSlider();
    virtual void applyValue(float value);
    virtual void onLabelColorChanged();

    Window* focusProxy() override;
    String accessibleTypeName() override { return String("SliderGroup"); }
    void shown() override;
    void hidden() override;
    void enabledChanged(bool enabled) override;
    void geometryChanged() override;
    void colorChanged() override;
    void alphaPropertyChanged() override;
    void applyMetric(std::uint32_t index, std::int32_t value) override;
    bool leftButtonDown(Point point, std::uint32_t flags) override;
    bool rightButtonDown(Point point, std::uint32_t flags) override;
    bool mouseWheel(Point point, std::int32_t delta, std::uint32_t flags) override;

    void valueChanged(float value) override { onParamValueChanged(); }
    virtual void onParamValueChanged();

    // The readout text for a value by the group's settings (the numeric
    // forms only: no enum names, no end text).
    String formatReadout(float value);

protected:
    // The descendants store the children they make; the group deletes the
    // texts (not the slider, a child window of the tree).
    void setSlider(Slider* slider) { m_slider = slider; }
    // The labels are siblings of the group that it owns: each setter takes
    // its label and deletes the one it replaces.
    void setLabel(Text* label);
    void setSecondLabel(Text* label);
    void setUnitLabel(Text* label);
    void deleteSecondLabel();
    float currentValue() const;
    bool isRatioScale() const;
    std::uint32_t labelColor() const { return m_labelColor; }
    void setStoredLabelColor(std::uint32_t color) { m_labelColor = color; }
    Point labelOffset() const { return m_labelOffset; }
    Point unitLabelOffset() const { return m_unitLabelOffset; }

private:
    void setupProperties(int orientation);
    int autoDecimals(float value, int decimals);
    void readoutEnumControllerChanged();
    void labelFontChanged();
    void orientationPropertyChanged();

    OwnedPart<Text> m_label;
    OwnedPart<Text> m_secondLabel;
    OwnedPart<Text> m_unitLabel;
    Slider* m_slider = nullptr;
    SignalConnection m_sliderConnection;
    bool m_sliderBlocked = false;
    ControlValueClipboard m_clipboard{kClipboardFormatName};
    std::uint32_t m_labelColor = 0xFFFFFFFFu;
    float m_previousValue = 0.0f;
    Point m_labelOffset;
    Point m_unitLabelOffset;
    checked_value<float> m_minimumEndValue;
    String m_minimumEndText;
    bool m_autoReadoutDecimals = false;
    int m_readoutDecimals = 1;
    int m_maxAutoDecimals = 2;
    bool m_keyGestureOpen = false;
    bool m_snapToInteger = false;
    Controller::EnumParam* m_enumReadoutController = nullptr;
};

} // namespace UI
