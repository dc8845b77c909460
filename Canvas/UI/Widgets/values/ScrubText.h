#pragma once

#include "Canvas/UI/Widgets/common/ParamView.h"
#include "Canvas/UI/Widgets/popups/ControlValueClipboard.h"

#include "Canvas/UI/Window.h"

#include "kvbase/util/Signal.h"
#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace UI {

class Image;

// A float parameter's value shown as text that the user changes by dragging
// over it (right or up increases), by the wheel, by keys, by typing a value
// in place ("1.5kHz" is 1500), by Alt and a click (the default) and by copy
// and paste from the frame's context menu. Shift and a click swaps back to
// the value before the last change. Every change is clamped to the
// parameter's range; a drag and a key hold are each one edit gesture.
//
// The decimals and the drag sensitivity follow the parameter's range; with
// `logarithmic` the decimals adapt to the value and drags, wheel and keys
// move along a logarithmic scale.
//
// Properties: "Wheel Delta Multiplier", "Inline Edit Decimal Precision",
// "Ratio Control" (values below 1 shown as "(1/x)"), "Ratio Suffix".
//
// User-interface thread only.
class ScrubText : public Window, public ParamView<float> {
public:
    ScrubText(Frame& frame, Window* parent, const String& name, Controller::FloatParam* param = nullptr);
    ~ScrubText() override;

    Signal<> valueCommitted;
    Signal<> interactionStarted;
    Signal<> released;
    Signal<> pressed;
    Signal<> wheelChanged;
    Signal<> keyEditFinished;
    Signal<> focusGainedSignal;

    bool takeFocusOnPress = true;
    bool wheelEnabled = true;
    checked_value<float> keyStepOverride;
    std::int32_t alignment = 0;
    float keyStepSize = 1.0f;
    bool logarithmic = false;
    bool logarithmicDrag = false;
    bool percentDecimals = false;
    // A second value below the first means 0 to 100.
    std::pair<float, float> scaleRange{1.0f, 0.0f};
    int maxAdaptiveDecimals = 2;
    checked_value<int> fixedWidth;
    bool dottedUnderline = false;
    bool hideTextWhenDisabled = false;
    unsigned int fontId = 0;

    const String& displayText() const { return m_displayText; }
    const checked_value<float>& previousValue() const { return m_previousValue; }
    float dragSensitivity() const { return m_dragSensitivity; }
    int decimals() const { return m_decimals; }
    bool ratioMode() const { return m_ratioMode; }
    bool keyEditOpen() const { return m_keyEditOpen; }
    Util::Clipboard::FormatId clipboardFormat() const { return m_clipboard.format(); }

    void setDecimalPlaces(int decimals);
    void setSignificantDigits(int digits);
    // Draws the text from an image rendered once per text, colour and
    // enabled state, rather than glyph by glyph at every paint.
    bool preRender() const { return m_preRender; }
    void setPreRender(bool on);
    // The image drawn in place of the text; empty until the next paint
    // after a change, and always without preRender.
    const std::shared_ptr<Image>& textImage() const { return m_textImage; }

    virtual void updateText();
    virtual void openValueEditor();
    virtual float combineDelta(float dx, float dy) { return dx + dy; }
    // False when the clamped value equals the current one (or delta is NaN).
    virtual bool addDelta(float delta);
    virtual void applyTypedText(const String& text);
    virtual void resetToDefault();
    void announceUndoText();
    // With preRender, a text and a font: the text rendered at scale 1 into
    // an image in the window's "Color", its glyphs' coverage the alpha.
    void renderTextImage();
    // The change of value that moves u drag units along the logarithmic
    // scale from the current value.
    float logarithmicIncrement(float units) const;

    void draw(DrawContext& dc) override;
    Rect focusRect() override;
    String accessibleValue() override { return getName(); }
    void enabledChanged(bool enabled) override;
    void colorChanged() override;
    void focusGained() override { focusGainedSignal.emit(); }
    bool leftButtonDown(Point point, std::uint32_t flags) override;
    bool leftButtonUp(Point point, std::uint32_t flags) override;
    bool leftDoubleClick(Point point, std::uint32_t flags) override;
    bool rightButtonDown(Point point, std::uint32_t flags) override;
    bool mouseMove(Point point, std::uint32_t flags) override;
    bool mouseWheel(Point point, std::int32_t delta, std::uint32_t flags) override;
    bool keyDown(std::uint32_t key, std::uint32_t modifiers, bool repeat) override;
    bool keyUp(std::uint32_t key, std::uint32_t modifiers) override;

    void paramChanged() override;
    void valueChanged(float value) override;

protected:
    // Replaces the readout text the formatting wrote (a subclass's own
    // form of the value).
    void setDisplayText(const String& text) {
        m_displayText = text;
        m_textImage.reset();
    }

private:
    float currentValue() const;
    // Sets the parameter when the value differs; true when it did.
    bool store(float value);
    void swapWithPrevious(bool announce);
    int textWidth();
    int textLeft(int measured);
    void onContextMenuItem(unsigned int item);

    String m_displayText;
    checked_value<float> m_previousValue;
    checked_value<Point> m_lastPoint;
    float m_dragSensitivity = 0.1f;
    int m_decimals = 1;
    bool m_fixedDecimals = false;
    bool m_ratioMode = false;
    bool m_keyEditOpen = false;
    int m_significantDigits = 0;
    checked_value<unsigned int> m_inlineEditDecimals;
    bool m_preRender = false;
    std::shared_ptr<Image> m_textImage;
    ControlValueClipboard m_clipboard;
};

} // namespace UI
