/*
 * Draws a rectangle in one of two ways, chosen once by m_styled, and then lets the base window
 * draw over it. The styled way works from member copies of its properties, which the change
 * handlers refresh before asking for a repaint. The simple way keeps no copies: it reads the
 * window's colour and the corner property at each paint. Brightness touches only the colours on
 * their way to the screen, and the mouse handlers all answer with one flag.
 */
#include "Canvas/UI/Widgets/display/Box.h"

#include "Canvas/UI/Widgets/common/WidgetProperties.h"

#include <algorithm>
#include <cmath>

namespace UI {

namespace {

const char* const kBackgroundColor = "Background Color";
const char* const kBorderColor = "Border Color";
const char* const kBorderWidth = "Border Width";
const char* const kCornerRadius = "Rounded Corner Radius";
const char* const kBlockMouseClicks = "Block Mouse Clicks";

using Mode = DrawContext::DrawMode;

} // namespace

// Styled form. The members start from the appearance, which is also the properties' fallback; the
// handlers bring the members up to date on later changes only.
Box::Box(Frame& frame, Window* parent, const String& name, const Appearance& appearance)
    : Window(frame, parent, name)
    , m_styled(true)
    , m_fill(appearance.fillColor)
    , m_border(appearance.borderColor)
    , m_borderWidth(appearance.borderWidth)
    , m_radius(appearance.cornerRadius) {
    watchStyledProperty<checked_value<unsigned int>>(*this, kBackgroundColor, "Checked Color",
                                                     appearance.fillColor, &Box::fillPropertyChanged);
    watchStyledProperty<checked_value<unsigned int>>(*this, kBorderColor, "Checked Color",
                                                     appearance.borderColor, &Box::borderPropertyChanged);
    watchStyledProperty<unsigned int>(*this, kBorderWidth, "UInt", appearance.borderWidth,
                                      &Box::borderWidthPropertyChanged);
    watchStyledProperty<unsigned int>(*this, kCornerRadius, "UInt", appearance.cornerRadius,
                                      &Box::radiusPropertyChanged);
    addStyledProperty<bool>(*this, kBlockMouseClicks, "Bool", false);
    // Needed here because the radius handler does not run at construction: drawStyled would
    // otherwise call an empty std::function, which throws.
    chooseRectOperation();
    setGeometry(rect().left, rect().top, 100, 100);
}

Box::Box(Frame& frame, Window* parent, const String& name, bool outlineOnly, std::int32_t layoutOrigin,
         checked_value<std::uint32_t> color, checked_value<Rect> rect, checked_value<String> paletteColorName)
    : Window(frame, parent, name, layoutOrigin)
    , m_styled(false)
    , m_outlineOnly(outlineOnly)
    , m_paletteColorName(paletteColorName) {
    if (m_paletteColorName.valid) {
        // The name wins over the colour argument, which is then not looked at.
        applyPaletteColor();
    } else if (color.valid) {
        setColor(color.value);
        // The top byte becomes the window's alpha: 0x80FF0000 gives red at alpha 128.
        setAlphaProperty(std::uint8_t(color.value >> 24));
    }
    setEnabled(true);
    if (rect.valid)
        setGeometry(rect.value.left, rect.value.top, rect.value.width(), rect.value.height());
    else
        setGeometry(this->rect().left, this->rect().top, 100, 100);
    // Same name as the styled form's property but a different type, one that can be absent, so
    // drawSimple must read it as a checked value. Nothing is cached, hence a handler that only
    // repaints.
    watchStyledProperty<checked_value<unsigned int>>(*this, kCornerRadius, "Checked UInt", {},
                                                     [this] { invalidate(); });
    addStyledProperty<bool>(*this, kBlockMouseClicks, "Bool", false);
}

Box::~Box() = default;

// Picks the drawing call once per radius change instead of at each paint. The radius is copied
// into the lambda, so a new m_radius has no effect until this runs again; drawAlpha() is read
// through this at paint time and needs no such step.
void Box::chooseRectOperation() {
    if (m_radius != 0) {
        const unsigned int radius = m_radius;
        m_rectOperation = [this, radius](DrawContext& dc, const Rect& r, Mode mode, std::uint32_t color) {
            dc.drawRoundRect(r, radius, mode, color, drawAlpha());
        };
    } else {
        m_rectOperation = [this](DrawContext& dc, const Rect& r, Mode mode, std::uint32_t color) {
            dc.drawRect(r, mode, color, drawAlpha());
        };
    }
}

void Box::setBrightness(checked_value<float> brightness) {
    m_brightness = brightness;
    invalidate();
}

// Brightness acts as a gamma exponent: -100 gives 1.4, 0 gives 1.0 and 100 gives 0.6. A channel of
// 128 becomes 97 at -100 and 169 at 100, while 0 and 255 stay put throughout that range.
checked_value<std::uint32_t> Box::applyBrightness(checked_value<std::uint32_t> color, float brightness) {
    if (!color.valid)
        return color;
    const double gamma = 1.4 - ((double(brightness) + 100.0) / 200.0) * 0.8;
    std::uint32_t result = color.value & 0xFF000000u;
    // Shifts 0, 8 and 16 visit the three colour bytes; the top byte is already in result.
    for (int shift = 0; shift <= 16; shift += 8) {
        const double channel = double((color.value >> shift) & 0xFF) / 255.0;
        const double value = std::round(255.0 * std::pow(channel, gamma));
        // Clamped before the cast, because brightness is not limited on entry. At 300 the exponent
        // is -0.2, and a channel of 0 then yields infinity, which becomes 255.
        result |= std::uint32_t(std::clamp(value, 0.0, 255.0)) << shift;
    }
    return result;
}

checked_value<std::uint32_t> Box::adjusted(checked_value<std::uint32_t> color) const {
    return m_brightness.valid ? applyBrightness(color, m_brightness.value) : color;
}

void Box::draw(DrawContext& dc) {
    if (m_styled)
        drawStyled(dc);
    else
        drawSimple(dc);
    Window::draw(dc);
}

void Box::drawStyled(DrawContext& dc) {
    // Rect takes left, right, top, bottom with both ends included, hence the - 1.
    const int right = width() - 1;
    const int bottom = height() - 1;
    const checked_value<std::uint32_t> fill = adjusted(m_fill);
    if (fill.valid)
        m_rectOperation(dc, Rect(0, right, 0, bottom), Mode::Fill, fill.value);
    const checked_value<std::uint32_t> border = adjusted(m_border);
    if (border.valid) {
        // The border is a set of nested outlines, each one pixel further in, drawn after the fill
        // so that they cover its edge. For a box 100 wide and a border of 3 they span 0 to 99, 1
        // to 98 and 2 to 97.
        for (int i = 0; i < int(m_borderWidth); ++i)
            m_rectOperation(dc, Rect(i, right - i, i, bottom - i), Mode::Outline, border.value);
    }
}

void Box::drawSimple(DrawContext& dc) {
    const Rect whole(0, width() - 1, 0, height() - 1);
    const Mode mode = m_outlineOnly ? Mode::Outline : Mode::Fill;
    const checked_value<unsigned int> radius =
        getProperty<checked_value<unsigned int>>(kCornerRadius).valueOr(checked_value<unsigned int>());
    if (radius.valid)
        dc.drawRoundRect(whole, radius.value, mode, color(), drawAlpha());
    else
        dc.drawRect(whole, mode, color(), drawAlpha());
}

// Passes a change of "Color" on to the styled fill. Writing the property rather than m_fill runs
// fillPropertyChanged, which updates the member and repaints, and also stops the fill from
// following style defaults.
void Box::colorPropertyChanged() {
    Window::colorPropertyChanged();
    if (!m_styled)
        return;
    const std::uint32_t value = getProperty<unsigned int>("Color").valueOr(0);
    // An equal colour is not written again, so the property's change handlers stay quiet; an
    // absent fill counts as different from any colour.
    if (!m_fill.valid || m_fill.value != value)
        setOwnProperty<checked_value<unsigned int>>(*this, kBackgroundColor,
                                                    checked_value<unsigned int>(value));
}

void Box::applyPaletteColor() {
    if (m_paletteColorName.valid)
        takePaletteColor(*this, m_paletteColorName.value);
}

// Looks the named colour up again after a refresh. A styled box has no palette name, so nothing
// happens there.
void Box::colorsRefreshed() {
    applyPaletteColor();
}

// Takes the optional colour of the property into `stored`; repaints when it
// changed.
void Box::takeColorProperty(const char* property, checked_value<std::uint32_t>& stored) {
    // Two layers of absence meet here: a property that cannot be read as this type, and a property
    // holding no colour. Both end as an absent colour, which drawStyled skips.
    const checked_value<std::uint32_t> value =
        getProperty<checked_value<unsigned int>>(property).valueOr(checked_value<unsigned int>());
    const bool changed = !(value == stored);
    stored = value;
    if (changed)
        invalidate();
}

void Box::fillPropertyChanged() {
    takeColorProperty(kBackgroundColor, m_fill);
}

void Box::borderPropertyChanged() {
    takeColorProperty(kBorderColor, m_border);
}

void Box::borderWidthPropertyChanged() {
    m_borderWidth = getProperty<unsigned int>(kBorderWidth).valueOr(0u);
    // Without a border colour the width shows nowhere, so a repaint would change nothing.
    if (m_border.valid)
        invalidate();
}

void Box::radiusPropertyChanged() {
    m_radius = getProperty<unsigned int>(kCornerRadius).valueOr(0u);
    // Must follow the new m_radius and precede the repaint, since the drawing call holds its own
    // copy of the radius.
    chooseRectOperation();
    invalidate();
}

// Read from the property at each mouse event, so switching it takes effect at once without a
// change handler.
bool Box::blocksMouse() const {
    return getProperty<bool>(kBlockMouseClicks).valueOr(false);
}

bool Box::leftButtonDown(Point, std::uint32_t) {
    return blocksMouse();
}

bool Box::leftButtonUp(Point, std::uint32_t) {
    return blocksMouse();
}

bool Box::rightButtonDown(Point, std::uint32_t) {
    return blocksMouse();
}

bool Box::rightButtonUp(Point, std::uint32_t) {
    return blocksMouse();
}

bool Box::mouseMove(Point, std::uint32_t) {
    return blocksMouse();
}

} // namespace UI
