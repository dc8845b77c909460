/*
 * Draws a float parameter's readout with a unit label inside the window and a caption label beside
 * it in the parent. Styled properties drive it: their handlers store a value or pass it to a
 * label, then refit, recolour or lay out again. A new value runs through updateText, which sets
 * the readout and unit text and ends in fitSize; the resulting geometry change leads to
 * layoutLabels. The labels are made partway through registerProperties, so methods that can run
 * earlier test for them first.
 */
#include "Canvas/UI/Tamsel/text/OrlinScrubText.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/text/Font.h"
#include "Canvas/UI/Tamsel/text/DravelFontSetup.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/display/Text.h"
#include "Canvas/UI/Widgets/values/SliderGroup.h"

#include "params/FloatParam.h"

#include <cmath>

namespace UI {

namespace {

const char* const kFillColorPaletteId = "Fill Color Palette ID";
const char* const kPaletteColorForUnits = "Palette Color For Units";
const char* const kReadoutFont = "Readout Font";
const char* const kAbbreviateThousands = "Abbreviate Thousands";
const char* const kLabel = "Label";
const char* const kLabelFont = "Label Font";
const char* const kLabelColor = "LabelColor";
const char* const kLabelXOffset = "Label X Offset";
const char* const kLabelYOffset = "Label Y Offset";
const char* const kUnits = "Units";
const char* const kUnitsFont = "Units Font";
const char* const kUnitsColor = "Units Color";
const char* const kUnitsXOffset = "Units X Offset";
const char* const kUnitsYOffset = "Units Y Offset";
const char* const kNumDecimalPlaces = "Num Decimal Places";
const char* const kMinDisplayedDigits = "Min Displayed Digits";

constexpr std::uint8_t kScrubDisabledAlpha = 120;

Text* makeScrubLabel(Frame& frame, Window* parent, const String& name) {
    return new Text(frame, parent, name, String(""), {}, Window::InternalPart, {}, {}, {}, true);
}

} // namespace

OrlinScrubText::OrlinScrubText(Frame& frame, Window* parent, const String& name,
                               Controller::FloatParam* param)
    : ScrubText(frame, parent, name, param) {
    fontId = 0;
    // The size follows the readout and the units, never a layout's.
    setWidthLocked(false);
    setHeightLocked(false);
    // Has to precede registerProperties, whose font properties use the "Default Font" type.
    registerDefaultFontType(canvas().propertySerialization());
    registerProperties();
    setLayoutOrigin(LayoutCreated);
    // This call and updateText do their full work only once registerProperties has made the unit
    // label.
    colorsRefreshed();
    updateText();
}

OrlinScrubText::~OrlinScrubText() = default;

// The order of registration matters. Handlers registered above the labels may run before the
// labels exist, which colorsRefreshed, fitSize and updateText allow for by testing m_unitLabel.
// The handlers that set a label's text, font or colour use it untested, so each label is made
// before its own properties.
void OrlinScrubText::registerProperties() {
    watchStyledProperty<String>(*this, kFillColorPaletteId, "String", String(), [this](const String& key) {
        // An empty key and a key the palette lacks both give kDefaultColor. The result is kept in
        // m_fillColor, where colorsRefreshed reads it.
        m_fillColor = key.isEmpty() ? kDefaultColor : paletteColor(key).valueOr(kDefaultColor);
        colorsRefreshed();
        invalidate();
    });
    bindStyledProperty(*this, kPaletteColorForUnits, "Bool", m_paletteColorForUnits, true);
    watchStyledProperty<DefaultFont>(*this, kReadoutFont, "Default Font", DEFAULTFONT_NORMAL,
                                     [this](DefaultFont font) {
                                         fontId = static_cast<unsigned int>(font);
                                         fitSize();
                                     });
    bindStyledProperty(*this, kAbbreviateThousands, "Bool", m_abbreviateThousands, false,
                       &OrlinScrubText::updateText);

    m_autoLabel.reset(makeScrubLabel(frame(), parent(), getName() + " Auto Label"));
    m_autoLabel->setToolTipSource(this);
    watchStyledProperty<String>(*this, kLabel, "String", String(), [this](const String& label) {
        m_autoLabel->setText(label);
        layoutLabels();
    });
    watchStyledProperty<DefaultFont>(
        *this, kLabelFont, "Default Font", DEFAULTFONT_NORMAL,
        [this](DefaultFont font) { m_autoLabel->setFont(static_cast<unsigned int>(font)); });
    watchStyledProperty<unsigned int>(*this, kLabelColor, "Color", kDefaultColor,
                                      [this](unsigned int color) { m_autoLabel->setColor(color); });
    bindStyledProperty(*this, kLabelXOffset, "Int", m_labelXOffset, 0, &OrlinScrubText::layoutLabels);
    bindStyledProperty(*this, kLabelYOffset, "Int", m_labelYOffset, 0, &OrlinScrubText::layoutLabels);

    m_unitLabel.reset(makeScrubLabel(frame(), this, getName() + " Unit Label"));
    watchStyledProperty<String>(*this, kUnits, "String", String(""),
                                [this] { m_unitLabel->setText(unitsText()); });
    watchStyledProperty<DefaultFont>(
        *this, kUnitsFont, "Default Font", DEFAULTFONT_NORMAL,
        [this](DefaultFont font) { m_unitLabel->setFont(static_cast<unsigned int>(font)); });
    watchStyledProperty<unsigned int>(*this, kUnitsColor, "Color", kDefaultColor,
                                      [this](unsigned int color) { m_unitLabel->setColor(color); });
    bindStyledProperty(*this, kUnitsXOffset, "Int", m_unitsXOffset, 3, &OrlinScrubText::layoutLabels);
    bindStyledProperty(*this, kUnitsYOffset, "Int", m_unitsYOffset, 0, &OrlinScrubText::layoutLabels);
    // The default is the number of decimals the base already has, so registering the property does
    // not by itself change the readout.
    watchStyledProperty<unsigned int>(*this, kNumDecimalPlaces, "UInt", static_cast<unsigned int>(decimals()),
                                      [this](unsigned int places) {
                                          // The mask clears the top bit so that the cast cannot
                                          // give a negative count: 0xFFFFFFFF becomes 2147483647.
                                          setDecimalPlaces(static_cast<int>(places & 0x7FFFFFFF));
                                          fitSize();
                                      });
    watchStyledProperty<unsigned int>(*this, kMinDisplayedDigits, "UInt", 0u, [this](unsigned int digits) {
        setSignificantDigits(static_cast<int>(digits & 0x7FFFFFFF));
        fitSize();
    });

    // Values the style sheet gave reach the labels and the readout once.
    for (const char* property : {kFillColorPaletteId, kReadoutFont, kLabel, kLabelFont, kLabelColor, kUnits,
                                 kUnitsFont, kUnitsColor})
        propertyChangedSignal(property).emit();
}

String OrlinScrubText::unitsText() const {
    return getProperty<String>(kUnits).valueOr(String(""));
}

void OrlinScrubText::updateText() {
    ScrubText::updateText();
    if (!m_unitLabel)
        return;
    const float v = param()->getValue();
    // Values below 1000 keep the base's readout, negative ones included, so -5000 is not
    // abbreviated. With abbreviation on, a NaN fails both tests and leaves the unit text as it
    // was.
    if (!m_abbreviateThousands || v < 1000.0f) {
        m_unitLabel->setText(unitsText());
    } else if (v >= 1000.0f) {
        // The case follows the digits of the rounded value: 9999.6 is 10000
        // and reads "10.0".
        const std::string s = String::number(v, 0).toStdString();
        // Surplus digits are cut, not rounded: "1239" gives "1.23" and "12399" gives "12.3". From
        // six digits up the last three are dropped, so "1234567" reads "1234".
        String readout;
        if (s.size() == 4)
            readout = String("%1.%2%3")
                          .arg(String(s.substr(0, 1)))
                          .arg(String(s.substr(1, 1)))
                          .arg(String(s.substr(2, 1)));
        else if (s.size() == 5)
            readout = String("%1%2.%3")
                          .arg(String(s.substr(0, 1)))
                          .arg(String(s.substr(1, 1)))
                          .arg(String(s.substr(2, 1)));
        else
            readout = String(s.substr(0, s.size() - 3));
        // Replaces the text set by ScrubText::updateText, so it has to come after that call.
        setDisplayText(readout);
        m_unitLabel->setText(String("k%1").arg(unitsText()));
    }
    fitSize();
}

int OrlinScrubText::readoutWidth() const {
    const Font* font = canvas().font(checked_value<unsigned int>(fontId));
    return font ? font->textWidth(displayText()) : 0;
}

void OrlinScrubText::fitSize() {
    if (!m_unitLabel)
        return;
    // A readout of 40, units of 12 and an offset of 3 give a width of 55. The left edge is kept,
    // so the window grows to the right.
    const int w = m_unitLabel->width() + readoutWidth() + m_unitsXOffset;
    setGeometry(rect().left, rect().top, w, height());
    const Font* font = canvas().font(checked_value<unsigned int>(fontId));
    // Without a font the height stays as it was.
    if (font)
        setGeometry(rect().left, rect().top, width(), font->lineHeight());
}

void OrlinScrubText::layoutLabels() {
    if (!m_autoLabel || !m_unitLabel)
        return;
    // The caption is placed in the parent's coordinates, hence rect(), and the units in this
    // window's own. At width 55, units 12 wide start at 43, which is 3 past the end of a
    // left-aligned readout of 40.
    m_autoLabel->move(rect().left + m_labelXOffset, rect().top + m_labelYOffset);
    m_unitLabel->move(width() - m_unitLabel->width(),
                      height() / 2 - m_unitLabel->height() / 2 + m_unitsYOffset);
}

void OrlinScrubText::geometryChanged() {
    // The caption is not a child of this window and does not move with it, so it is placed again
    // here.
    layoutLabels();
}

void OrlinScrubText::layoutLoaded() {
    // Passes the parameter's current value on as if it had just changed, now that the layout is
    // loaded.
    valueChanged(param()->getValue());
}

void OrlinScrubText::colorsRefreshed() {
    if (!m_unitLabel)
        return;
    std::uint32_t unitsColor = getProperty<unsigned int>(kUnitsColor).valueOr(kDefaultColor);
    // The disabled grey wins over both colours. While enabled, the fill colour also covers the
    // units unless "Palette Color For Units" is off; only then does "Units Color" count here.
    if (isEnabled()) {
        setColor(m_fillColor);
        if (m_paletteColorForUnits)
            unitsColor = m_fillColor;
    } else {
        setColor(kDisabledColor);
        unitsColor = kDisabledColor;
    }
    m_unitLabel->setColor(unitsColor);
    setAlphaProperty(isEnabled() ? 255 : kScrubDisabledAlpha);
    invalidate();
}

void OrlinScrubText::enabledChanged(bool enabled) {
    const std::uint8_t alpha = enabled ? 255 : kScrubDisabledAlpha;
    setAlphaProperty(alpha);
    if (m_unitLabel)
        m_unitLabel->setAlphaProperty(alpha);
    // The caption gets the new alpha only; colorsRefreshed recolours the readout and the units.
    if (m_autoLabel)
        m_autoLabel->setAlphaProperty(alpha);
    colorsRefreshed();
}

void OrlinScrubText::draw(DrawContext& dc) {
    const Font* font = canvas().font(checked_value<unsigned int>(fontId));
    if (font) {
        const float strength = isEnabled() ? 255.0f : 128.0f;
        // The underline is dimmed further while disabled: a drawAlpha of 120 gives 120 / 255 * 128
        // = 60.2, rounded to 60.
        const auto dotAlpha = static_cast<std::uint8_t>(std::lround(float(drawAlpha()) / 255.0f * strength));
        const int w = font->textWidth(displayText());
        int x = 0;
        if (alignment == 1)
            x = (width() - w) / 2;
        else if (alignment == 2)
            x = width() - w;
        if ((isEnabled() || !hideTextWhenDisabled) && !displayText().isEmpty())
            dc.drawText(*font, Point{x, 0}, displayText(), color(), propertyAlpha());
        // The end column is inclusive: a readout 40 wide at x 0 is underlined from 0 to 39.
        if (dottedUnderline && w > 0)
            dc.drawDottedLine(false, font->ascent() + 1, x, x + w - 1, color(), dotAlpha);
    }
    // ScrubText's own draw is passed over, as the readout and its underline are already drawn
    // above.
    Window::draw(dc);
}

} // namespace UI
