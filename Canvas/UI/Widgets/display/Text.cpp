/*
 * Shows a single line of text with an optional background and drop shadow, either drawn directly
 * at each repaint or from a picture rendered beforehand. Property handlers copy the values into
 * members that drawing reads; changes that affect the picture also call dropImage(), and those
 * that affect the extent call autoSize(). drawContent() rebuilds the picture when it is missing or
 * was made for another scale. The measuring, eliding and hit-testing methods change no state and
 * step through the text by whole UTF-8 characters.
 */
#include "Canvas/UI/Widgets/display/Text.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/drawing/MemoryDrawContext.h"
#include "Canvas/UI/Native/text/Font.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace UI {

namespace {

const char* const kText = "Text";
const char* const kTextBackgroundColor = "Background Color";
const char* const kDropShadowEnabled = "Drop Shadow Enabled";
const char* const kDropShadowColor = "Drop Shadow Color";
const char* const kFont = "Font";
const char* const kHAlignment = "HAlignment";
const char* const kTextHAlignmentType = "TextHAlignment";
// U+2026, the one-character ellipsis.
const char* const kEllipsis = "\xE2\x80\xA6";

constexpr std::uint32_t kOpaqueBlack = 0xFF000000u;
constexpr std::uint32_t kOpaqueWhite = 0xFFFFFFFFu;
// The shadow pass of a pre-rendered image: red only, so that red minus green
// is the shadow's coverage where the white text does not cover it.
constexpr std::uint32_t kShadowPassRed = 0xFFFF0000u;

// True for plain ASCII bytes and for the first byte of a longer sequence, false for 0x80 to 0xBF.
bool startsCharacter(unsigned char byte) {
    return byte < 0x80 || byte >= 0xC0;
}

// The byte length of the UTF-8 character starting at `at` (at least 1).
std::size_t characterLength(const std::string& text, std::size_t at) {
    // Starting one past `at` guarantees progress in the loops that step by this length. The three
    // bytes of the ellipsis give 3, and a sequence cut short ends with the string.
    std::size_t end = at + 1;
    while (end < text.size() && !startsCharacter(static_cast<unsigned char>(text[end])))
        ++end;
    return end - at;
}

// The start of the character that ends at `end`.
std::size_t previousCharacter(const std::string& text, std::size_t end) {
    // `end` must be above 0, or the subtraction would wrap around; the callers make sure of it.
    std::size_t at = end - 1;
    while (at > 0 && !startsCharacter(static_cast<unsigned char>(text[at])))
        --at;
    return at;
}

// Content wider than the space gives a negative position: with 140 in a space of 100, centring
// yields -20 and right alignment -40, so the excess hangs out on both sides or on the left.
int alignedLeft(HAlignment alignment, int space, int content) {
    switch (alignment) {
    case HAlignCenter:
        return (space - content) / 2;
    case HAlignRight:
        return space - content;
    default:
        return 0;
    }
}

std::uint32_t rgb(std::uint32_t color) {
    return color & 0x00FFFFFFu;
}

// Turns a picture of white text (and optionally a red shadow pass) over
// black into coloured pixels whose alpha is the coverage.
void colorizeTextImage(DIBits& bits, std::uint32_t textColor, checked_value<std::uint32_t> shadowColor) {
    // The stride is counted in pixels here, so the rows can be walked as one continuous run, any
    // padding at their ends included.
    const int count = bits.stride() * bits.height();
    std::uint32_t* pixel = bits.pixels();
    for (int i = 0; i < count; ++i, ++pixel) {
        const int red = int((*pixel >> 16) & 0xFF);
        const int green = int((*pixel >> 8) & 0xFF);
        // White text raises red and green alike, the shadow pass red only. With a shadow, green is
        // therefore the text's coverage; without one, either channel would do.
        const int text = shadowColor.valid ? green : red;
        // A shadow shows at three quarters of the text's opacity, as when
        // drawn directly.
        const int shadow = shadowColor.valid ? (std::max(red - green, 0) * 3) >> 2 : 0;
        // Red 255 and green 100 mean text 100 and shadow (155 * 3) >> 2 = 116, so the alpha is
        // 216. The sum is capped, as it has to fit one byte.
        const int alpha = std::min(text + shadow, 255);
        // Besides clearing the pixel, this keeps the division below from dividing by zero.
        if (alpha == 0) {
            *pixel = 0;
            continue;
        }
        // Each channel is the average of the two colours weighted by their coverage; adding half
        // the divisor rounds it. With text 100 and shadow 116, a text channel of 200 over a shadow
        // channel of 0 gives (20000 + 108) / 216 = 93. The colour is not multiplied by the alpha.
        std::uint32_t mixed = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            const int t = int((textColor >> shift) & 0xFF);
            const int s = shadowColor.valid ? int((shadowColor.value >> shift) & 0xFF) : 0;
            mixed |= std::uint32_t((t * text + s * shadow + (text + shadow) / 2) / (text + shadow)) << shift;
        }
        *pixel = (std::uint32_t(alpha) << 24) | mixed;
    }
    bits.setHasAlpha(true);
}

// Draws the text's coverage into a new bitmap: white text at `textAt`, the
// shadow pass (when a colour is given) at `shadowAt`, over black.
std::shared_ptr<DIBits> renderCoverage(const String& text, const Font& font, Size size, float scale,
                                       Point textAt, const checked_value<Point>& shadowAt) {
    MemoryDrawContext context("Pre-rendered Text");
    context.resize(size, scale);
    // The ground has to be black, so that the brightness of a channel is the coverage itself. The
    // rectangle's ends are inclusive: a width of 50 runs from 0 to 49.
    context.drawRect(Rect(0, size.width - 1, 0, size.height - 1), DrawContext::DrawMode::Fill, kOpaqueBlack,
                     255);
    // The shadow goes first, so that the text covers it where they overlap.
    if (shadowAt.valid)
        context.drawText(font, shadowAt.value, text, kShadowPassRed, 255);
    context.drawText(font, textAt, text, kOpaqueWhite, 255);
    return context.snapshot();
}

} // namespace

// The caller gets null for an empty size or when no picture could be made. Only the lower three
// bytes of the colour are used: the alpha of the result is the text's coverage.
std::shared_ptr<DIBits> renderTextToBitmap(const String& text, const Font& font, Size size,
                                           std::uint32_t color, float scale) {
    if (size.width <= 0 || size.height <= 0)
        return nullptr;
    std::shared_ptr<DIBits> bits = renderCoverage(text, font, size, scale, Point{}, {});
    if (bits)
        colorizeTextImage(*bits, color, {});
    return bits;
}

Text::Text(Frame& frame, Window* parent, const String& name, const String& text,
           checked_value<unsigned int> font, std::int32_t layoutOrigin, checked_value<Point> position,
           checked_value<std::uint32_t> color, checked_value<String> paletteColorName, bool autoSize)
    : Window(frame, parent, name, layoutOrigin)
    , m_text(text)
    , m_font(font)
    , m_autoSize(autoSize)
    , m_paletteColorName(paletteColorName) {
    setEnabled(false);
    addStyleClass("CanvasText");
    setColor(color.valid ? color.value : frame.defaultColors()[6]);
    if (autoSize)
        setSaveSize(false);
    // Only an explicit colour brings its own alpha, taken from the top byte: 0x80FFFFFF sets 0x80.
    // The frame's default colour leaves the alpha as it is.
    if (color.valid)
        setAlphaProperty(std::uint8_t(color.value >> 24));
    // Comes after the explicit colour, so the palette entry wins when both are given.
    if (m_paletteColorName.valid)
        applyPaletteColor();

    watchStyledProperty<String>(*this, kText, "String", text, &Text::textPropertyChanged);
    watchStyledProperty<unsigned int>(*this, kTextBackgroundColor, "Color", 0u,
                                      &Text::backgroundPropertyChanged);
    watchStyledProperty<bool>(*this, kDropShadowEnabled, "Bool", true, &Text::shadowEnabledChanged);
    watchStyledProperty<unsigned int>(*this, kDropShadowColor, "Color", 0u,
                                      &Text::shadowColorPropertyChanged);
    watchStyledProperty<unsigned int>(*this, kFont, "UInt", 0u, &Text::fontPropertyChanged);
    watchStyledProperty<HAlignment>(*this, kHAlignment, {kTextHAlignmentType, {"Left", "Center", "Right"}},
                                    HAlignLeft, &Text::alignmentPropertyChanged);
    m_shadowEnabled = getProperty<bool>(kDropShadowEnabled).valueOr(false);
    alignmentPropertyChanged();

    if (position.valid)
        setGeometry(position.value.x, position.value.y, width(), height());
    // `this->` is needed because the parameter of the same name hides the method. An empty text
    // has no width to fit, so only the height is set and the width stays.
    this->autoSize(m_text.isEmpty());
}

Text::~Text() = default;

// Looked up at each use and not kept. The result can be null, which the callers check before
// measuring or drawing.
Font* Text::resolvedFont() const {
    return canvas().font(m_font);
}

float Text::frameScale() const {
    return frame().scaleFactor();
}

void Text::setFont(checked_value<unsigned int> font) {
    // The font already in force changes nothing, so fontChanged is not emitted for it. Two missing
    // fonts count as equal.
    if (font.valid == m_font.valid && (!font.valid || font.value == m_font.value))
        return;
    m_font = font;
    autoSize();
    dropImage();
    invalidate();
    fontChanged.emit();
}

void Text::setDropShadow(checked_value<std::uint32_t> color, Point offset) {
    // A colour goes through the property, whose handler fills m_shadowColor; without one the
    // member is cleared directly. The offset changes the extent of the text as well, hence the new
    // size below.
    if (color.valid) {
        setOwnProperty<unsigned int>(*this, kDropShadowColor, color.value);
    } else {
        m_shadowColor = {};
    }
    m_shadowOffset = offset;
    autoSize();
    dropImage();
    invalidate();
}

void Text::setBackground(checked_value<std::uint32_t> color, unsigned int feather) {
    m_feather = feather;
    // As with the shadow, a colour takes the way through the property and its handler, while no
    // colour clears the member directly.
    if (color.valid) {
        setOwnProperty<unsigned int>(*this, kTextBackgroundColor, color.value);
    } else {
        m_background = {};
    }
    invalidate();
}

void Text::setPreRendered(bool preRendered) {
    if (preRendered == m_preRendered)
        return;
    m_preRendered = preRendered;
    // drawContent() paints whatever picture it finds, so switching off must not leave an old one
    // behind. Switching on builds none yet; the next repaint does.
    dropImage();
}

void Text::setAutoSize(bool autoSize) {
    if (autoSize == m_autoSize)
        return;
    m_autoSize = autoSize;
    // Does something only when switched on; switched off, the window keeps its last size.
    this->autoSize();
}

void Text::setTextTop(int top) {
    if (top == m_textTop)
        return;
    m_textTop = top;
    invalidate();
}

Point Text::shadowCompensation() const {
    if (!shadowCounts())
        return Point{};
    // A shadow to the left or above would start outside the window, so the text moves the other
    // way by that much. An offset of (-2, 3) gives (2, 0): the text starts at 2 and the shadow at
    // 0.
    return Point{m_shadowOffset.x < 0 ? -m_shadowOffset.x : 0, m_shadowOffset.y < 0 ? -m_shadowOffset.y : 0};
}

void Text::autoSize(bool heightOnly) {
    if (!m_autoSize)
        return;
    const bool shadow = shadowCounts();
    // The shadow needs room by the size of its offset, whatever its direction: (-2, 3) adds 2 to
    // the width and 3 to the height.
    const int extraX = shadow ? std::abs(m_shadowOffset.x) : 0;
    const int extraY = shadow ? std::abs(m_shadowOffset.y) : 0;
    const Font* font = resolvedFont();
    const int newWidth = extraX + (m_text.isEmpty() ? 0 : textWidth(m_text));
    const int newHeight = extraY + (font ? font->lineHeight() : 0);
    if (heightOnly) {
        setHeight(newHeight);
        return;
    }
    const int oldWidth = width();
    setSize(newWidth, newHeight);
    if (newWidth == oldWidth)
        return;
    // Centred and right-aligned texts grow and shrink around their centre
    // and right edge.
    const HAlignment alignment = getProperty<HAlignment>(kHAlignment).valueOr(HAlignLeft);
    // The resize above kept the left edge. Growing from 100 to 140 moves it by -20 for a centred
    // text and by -40 for a right-aligned one.
    int shift = 0;
    if (alignment == HAlignCenter)
        shift = -(newWidth - oldWidth) / 2;
    else if (alignment == HAlignRight)
        shift = -(newWidth - oldWidth);
    if (shift != 0)
        setGeometry(rect().left + shift, rect().top, newWidth, newHeight);
}

int Text::textWidth(const String& text) const {
    const Font* font = resolvedFont();
    return font ? font->textWidthScaled(text, frameScale()) : 0;
}

// Mode 0 keeps the start of the text, 2 the end and 1 both, with the ellipsis at the cut. With
// another mode, a text that has to be shortened becomes the bare ellipsis.
String Text::elidedText(const String& text, int width, int mode) const {
    if (textWidth(text) < width)
        return text;
    const String ellipsis(kEllipsis);
    // When not even the ellipsis fits, nothing is shown.
    if (textWidth(ellipsis) > width)
        return String("");

    const std::string source = text.toStdString();
    const bool keepsHead = mode == 0 || mode == 1;
    const bool keepsTail = mode == 1 || mode == 2;
    std::string head;
    std::string tail;
    std::size_t next = 0;                  // the next character from the start
    std::size_t tailStart = source.size(); // the tail's first byte
    const auto measure = [&] {
        return textWidth(String(head + kEllipsis + tail));
    };
    // Each round adds one character at each kept end until the result is too wide, then takes back
    // what was too much. With 10 for every character and a width of 60, "abcdefgh" in mode 1 grows
    // to "abc…fgh" at 70; dropping the "f" gives "abc…gh" at 60.
    while (true) {
        if (measure() > width) {
            // The tail grows towards the left, so its newest character is its first. It goes
            // before the head's newest one, which is removed only if that was not enough.
            if (keepsTail && !tail.empty()) {
                tail.erase(0, characterLength(tail, 0));
                if (measure() <= width)
                    break;
            }
            if (!head.empty())
                head.erase(previousCharacter(head, head.size()));
            break;
        }
        // The head and tail meet: the whole text would fit (only when the
        // font measures parts wider than the whole).
        if (next >= tailStart)
            break;
        const std::size_t length = characterLength(source, next);
        if (keepsHead)
            head.append(source, next, length);
        next += length;
        // Checked after the head has moved on, so that a character already taken by the head is
        // not repeated in the tail.
        if (keepsTail && tailStart > next) {
            const std::size_t start = previousCharacter(source, tailStart);
            tail.insert(0, source, start, tailStart - start);
            tailStart = start;
        }
    }
    return String(head + kEllipsis + tail);
}

// The result is a byte offset into the UTF-8 text, not a count of characters. An empty text has no
// position to offer.
checked_value<int> Text::characterIndexAt(Point point) const {
    if (m_text.isEmpty())
        return {};
    const std::string source = m_text.toStdString();
    // Character boundaries only: a caret never lands inside a UTF-8
    // sequence.
    std::size_t at = 0;
    int before = 0;
    while (at < source.size()) {
        const std::size_t end = at + characterLength(source, at);
        // Measures the whole part up to here instead of adding up single characters, so the edges
        // agree with how the font measures the text as a whole.
        const int after = textWidth(String(source.substr(0, end)));
        // The middle of a character decides. For one reaching from 10 to 20, x = 14 gives 28 < 30
        // and the position before it; x = 15 moves on. Doubling x avoids halving an odd sum.
        if (2 * point.x < before + after)
            return int(at);
        before = after;
        at = end;
    }
    return int(source.size());
}

void Text::drawBackground(DrawContext& dc) {
    if (!m_background.valid)
        return;
    const std::uint32_t color = m_background.value;
    const unsigned int alpha = color >> 24;
    const int w = width();
    const int h = height();
    // Limited before the cast, because a larger unsigned value would not fit an int.
    const int feather = int(std::min<unsigned int>(m_feather, 0x7FFFFFFF));
    if (feather == 0) {
        dc.drawRect(Rect(0, w - 1, 0, h - 1), DrawContext::DrawMode::Fill, color, std::uint8_t(alpha));
        return;
    }
    // One-pixel frames fade in towards the inside; above scale 1 a frame
    // would leave gaps between device pixels, so each step is filled.
    const DrawContext::DrawMode mode =
        frameScale() <= 1.0f ? DrawContext::DrawMode::Outline : DrawContext::DrawMode::Fill;
    for (int i = 0; i < feather; ++i) {
        // round(A (i + 0.5) / n), halves away from zero, in integers.
        const unsigned int stepAlpha =
            unsigned((std::uint64_t(alpha) * (2 * std::uint64_t(i) + 1) + unsigned(feather)) /
                     (2 * std::uint64_t(feather)));
        dc.drawRect(Rect(i, w - 1 - i, i, h - 1 - i), mode, color, std::uint8_t(stepAlpha));
    }
    const Rect inner(feather, w - 1 - feather, feather, h - 1 - feather);
    // A feather of half the window's size or more leaves no inside: at a height of 20 and a
    // feather of 10 it would run from row 10 to row 9.
    if (!inner.isEmpty())
        dc.drawRect(inner, DrawContext::DrawMode::Fill, color, std::uint8_t(alpha));
}

void Text::rebuildPreRenderedImage(float scale) {
    // The old picture goes first, so each early return leaves none, and drawContent() then draws
    // the text directly if it can.
    m_image.reset();
    const Font* font = resolvedFont();
    if (!m_preRendered || m_text.isEmpty() || !font || width() <= 0 || height() <= 0)
        return;
    const Point textAt = shadowCompensation();
    checked_value<Point> shadowAt;
    // The shadow is placed relative to the shifted text: an offset of (-2, 3) puts the text at (2,
    // 0) and the shadow at (0, 3).
    if (shadowCounts())
        shadowAt = Point{textAt.x + m_shadowOffset.x, textAt.y + m_shadowOffset.y};
    m_image = renderCoverage(m_text, *font, Size{width(), height()}, scale, textAt, shadowAt);
    // Only the colour goes into the picture, without its alpha; the window's opacity is applied
    // when the picture is drawn.
    if (m_image)
        colorizeTextImage(*m_image, rgb(color()),
                          shadowCounts() ? m_shadowColor : checked_value<std::uint32_t>());
}

void Text::draw(DrawContext& dc) {
    drawContent(dc);
    Window::draw(dc);
}

void Text::drawContent(DrawContext& dc) {
    const float scale = dc.scaleFactor();
    // The scale is that of the target being drawn to, so a picture made for another one is
    // rendered again at the right resolution.
    if (m_preRendered && (!m_image || m_image->scaleFactor() != scale))
        rebuildPreRenderedImage(scale);
    // Drawn at each repaint and not part of the picture, so a new background does not require a
    // new picture.
    drawBackground(dc);
    if (m_image) {
        const Rect source = m_image->logicalBounds();
        const int x = alignedLeft(m_alignment, width(), int(source.width()));
        dc.drawBitmap(*m_image, source, Point{x, 0}, drawAlpha());
    } else if (const Font* font = resolvedFont(); font && !m_text.isEmpty()) {
        const int x = alignedLeft(m_alignment, width(), font->textWidthScaled(m_text, frameScale()));
        const Point shift = shadowCompensation();
        const Point at{x + shift.x, m_textTop + shift.y};
        // The shadow is drawn before the text, which then covers it, at three quarters of the
        // opacity: 255 becomes 765 >> 2 = 191.
        if (shadowCounts())
            dc.drawText(*font, Point{at.x + m_shadowOffset.x, at.y + m_shadowOffset.y}, m_text,
                        m_shadowColor.value, std::uint8_t((drawAlpha() * 3) >> 2));
        dc.drawText(*font, at, m_text, color(), drawAlpha());
    }
}

void Text::colorChanged() {
    // The colour is part of the picture, so repainting alone would show the old one.
    dropImage();
    invalidate();
}

void Text::alphaChanged() {
    dropImage();
    invalidate();
}

void Text::applyPaletteColor() {
    // A name the palette lacks resolves to 0, whose alpha byte is 0 as well, so the text becomes
    // invisible. Otherwise the entry's top byte sets the alpha: 0x80112233 gives 0x80.
    const std::uint32_t resolved = canvas().getPaletteColor(m_paletteColorName.value).valueOr(0);
    setColor(resolved);
    setAlphaProperty(std::uint8_t(resolved >> 24));
}

void Text::colorsRefreshed() {
    if (m_paletteColorName.valid)
        applyPaletteColor();
}

void Text::scaleChanged() {
    // Text widths are measured at the frame's scale, so the fitted size has to be worked out
    // again. The picture needs no step here, since drawContent() compares scales itself.
    autoSize();
}

bool Text::leftButtonDown(Point, std::uint32_t) {
    pressed.emit();
    return true;
}

bool Text::leftButtonUp(Point, std::uint32_t) {
    released.emit();
    return false;
}

bool Text::leftDoubleClick(Point, std::uint32_t) {
    doubleClicked.emit();
    return true;
}

bool Text::rightButtonDown(Point point, std::uint32_t flags) {
    // Listeners get the point relative to the frame: (5, 4) in a text at (50, 30) is reported as
    // (55, 34).
    const Point framePoint{framePosition().x + point.x, framePosition().y + point.y};
    rightPressed.emit(framePoint, flags);
    return true;
}

void Text::textPropertyChanged() {
    const String text = getProperty<String>(kText).valueOr(String(""));
    // Returns early when the property holds the text already shown, so the picture and the size
    // are kept.
    if (text == m_text)
        return;
    m_text = text;
    autoSize();
    dropImage();
    invalidate();
}

void Text::backgroundPropertyChanged() {
    const checked_value<unsigned int> value = getProperty<unsigned int>(kTextBackgroundColor);
    // A missing property means no background at all. The size is not touched, as the background
    // fills whatever there is.
    m_background = value.valid ? checked_value<std::uint32_t>(value.value) : checked_value<std::uint32_t>();
    invalidate();
}

void Text::shadowEnabledChanged() {
    m_shadowEnabled = getProperty<bool>(kDropShadowEnabled).valueOr(false);
    dropImage();
    invalidate();
}

void Text::shadowColorPropertyChanged() {
    const checked_value<unsigned int> value = getProperty<unsigned int>(kDropShadowColor);
    // A missing property clears the shadow colour, so a later picture is coloured without one.
    m_shadowColor = value.valid ? checked_value<std::uint32_t>(value.value) : checked_value<std::uint32_t>();
    dropImage();
    invalidate();
}

void Text::fontPropertyChanged() {
    // Goes through setFont(), so an unchanged font is ignored and a new one takes the same steps
    // as one set from code.
    setFont(getProperty<unsigned int>(kFont));
}

void Text::alignmentPropertyChanged() {
    // Takes effect at the next repaint: a change of alignment alone asks for
    // none.
    m_alignment = getProperty<HAlignment>(kHAlignment).valueOr(HAlignLeft);
}

} // namespace UI
