/*
 * Draws a drop-down box, lays out its child windows for five styles, and steps its selection up or
 * down. The constructor creates the children once; onStyleChanged() then shows those the style
 * uses, sets the height and calls geometryChanged(), which places them from the right edge
 * inwards. Text limits follow from that layout: textReserve() reads the second divider's position
 * in two styles, and draw() clips the base class's drawing by the result. Opening and closing the
 * popup switches the background's highlight and, through isPopupOpen(), the popover face. The
 * children must therefore exist before a style change is handled.
 */
#include "Canvas/UI/Tamsel/lists/ComboBox.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/png/Image.h"
#include "Canvas/UI/Native/png/ImageCache.h"
#include "Canvas/UI/Native/text/Font.h"
#include "Canvas/UI/Tamsel/backgrounds/ControlBackground.h"
#include "Canvas/UI/Tamsel/backgrounds/ControlBackgroundDivider.h"
#include "Canvas/UI/Tamsel/lists/ComboBoxSpinButton.h"
#include "Canvas/UI/Widgets/buttons/PixmapButton.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/display/Text.h"
#include "Canvas/UI/Widgets/lists/ComboBoxPopup.h"
#include "Canvas/UI/Widgets/scrolling/ScrollView.h"

#include <algorithm>

namespace UI::Tamsel {

namespace {

const char* const kComboBaseImage = "ComboBox ControlBackground Base Image";
const char* const kComboStyle = "Style";
const char* const kComboLabelPosition = "Label Position";
const char* const kComboFrameColorKey = "PopoverComboBoxPopupFrameColor";
const char* const kComboArrowImage = "png/MDL MNU Arrow Black.png";
const char* const kComboGearImage = "png/CommonControls/MDL Header ICO Presets.png";
// The first index is 0 for the closed popup and 1 for the open one; the second runs left, centre,
// right, as in m_popover.
const char* const kComboPopoverImages[2][3] = {
    {"png/ComboBox_Popover_Left_Unpressed.png", "png/ComboBox_Popover_Center_Unpressed.png",
     "png/ComboBox_Popover_Right_Unpressed.png"},
    {"png/ComboBox_Popover_Left_Pressed.png", "png/ComboBox_Popover_Center_Pressed.png",
     "png/ComboBox_Popover_Right_Pressed.png"},
};
// Indexed by the item's position in the list, not by its text, so the choices of a Fade combo box
// must come in this order.
const char* const kComboFadeCurves[] = {"png/FadeCurve_In0Log.png", "png/FadeCurve_In1Lin.png",
                                        "png/FadeCurve_In2Cos.png", "png/FadeCurve_In3EqP.png"};

constexpr int kComboGearWidth = 31;
constexpr int kComboGearHeight = 21;
// Measured from the right edge; it leaves 51 - 31 = 20 columns for the arrow left of the gear
// button.
constexpr int kComboGearReserve = 51;
constexpr std::uint8_t kComboDisabledAlpha = 119;

int comboBitmapWidth(const std::shared_ptr<DIBits>& bitmap) {
    return bitmap ? std::max(bitmap->width(), 0) : 0;
}

int comboImageWidth(const std::shared_ptr<Image>& image) {
    return image ? std::max(image->width(), 0) : 0;
}

int comboImageHeight(const std::shared_ptr<Image>& image) {
    return image ? std::max(image->height(), 0) : 0;
}

} // namespace

const char* ComboBox::fadeCurveImageName(unsigned int index) {
    return index < std::size(kComboFadeCurves) ? kComboFadeCurves[index] : nullptr;
}

ComboBox::ComboBox(Frame& frame, Window* parent, const String& name, const String& labelText,
                   Controller::EnumParam* param, std::int32_t style, std::int32_t labelPosition)
    : UI::ComboBox(frame, parent, name, labelText, param)
    , m_style(static_cast<Style>(style))
    , m_labelPosition(labelPosition == Above ? Above : Left) {
    addStyleClass("Tamsel ComboBox");
    setBorderColor(paletteColor(kComboFrameColorKey).valueOr(0u));
    setColor(0xff000000u);

    // Made before the base image is applied, since onBaseImageChanged() uses it without a null
    // check.
    m_background = new ControlBackground(frame, this, name + " Background", 1);
    m_background->sendBehind(nullptr);
    watchStyledProperty<String>(*this, kComboBaseImage, "String", String(ControlBackground::kDefaultBase),
                                [this] { onBaseImageChanged(); });
    onBaseImageChanged();

    m_divider = new ControlBackgroundDivider(frame, this, name + " Divider");
    m_secondDivider = new ControlBackgroundDivider(frame, this, name + " Second Divider");
    m_divider->setLayoutOrigin(InternalPart);
    m_secondDivider->setLayoutOrigin(InternalPart);

    m_gearButton = new PixmapButton(frame, this, name + " Gear Button");
    m_gearButton->shiftOverlayWhenPressed = false;
    m_gearButton->setSize(kComboGearWidth, kComboGearHeight);
    m_gearButton->clicked.connectForwarder(gearSignal);
    m_gearButton->setLayoutOrigin(InternalPart);
    auto gear = Image::create(String(kComboGearImage));
    m_gearButton->setOverlayImages(gear, gear, Point{}, Point{});

    m_spinUp = new ComboBoxSpinButton(frame, this, name + " Spin Button Up", false);
    // Created last of the parts: geometryChanged() takes a set m_spinDown as the sign that all of
    // them exist.
    m_spinDown = new ComboBoxSpinButton(frame, this, name + " Spin Button Down", true);
    m_spinUp->clicked.connectM([this] { stepUp(); }, *this);
    m_spinDown->clicked.connectM([this] { stepDown(); }, *this);
    m_spinUp->setLayoutOrigin(InternalPart);
    m_spinDown->setLayoutOrigin(InternalPart);

    if (m_labelPosition == Left)
        setLabelOffset(-3, 0);
    setTextMargin(5);
    if (ScrollView* view = popupScrollView()) {
        view->setBarMargin(5);
        view->setBorderColor(paletteColor(kComboFrameColorKey));
    }
    colorsRefreshed();

    // Style and label position are watched last, because onStyleChanged() uses the child windows
    // without null checks. The names stand in the order of the Style values 0 to 4.
    watchStyledProperty<Style>(*this, kComboStyle,
                               {"ComboBoxStyle", {"Normal", "Gear", "Fade", "SpinButtons", "Popover"}},
                               m_style, &ComboBox::onStyleChanged, HandlerAtStart::Yes);
    watchStyledProperty<LabelPosition>(*this, kComboLabelPosition, {"LabelPosition", {"Left", "Above"}},
                                       m_labelPosition, &ComboBox::onLabelPositionChanged,
                                       HandlerAtStart::Yes);
}

ComboBox::~ComboBox() = default;

void ComboBox::onBaseImageChanged() {
    m_background->setBaseImage(getProperty<String>(kComboBaseImage).valueOr(String("")));
}

// Fills just the empty slots, so returning to Popover reloads nothing that is already held, while
// a picture that came back null is asked for again.
void ComboBox::loadPopoverImages() {
    for (int state = 0; state < 2; ++state)
        for (int part = 0; part < 3; ++part)
            if (!m_popover[state][part])
                m_popover[state][part] =
                    ImageCache::instance().getImageWithGamma(kComboPopoverImages[state][part], true, 0.0f);
}

void ComboBox::onStyleChanged() {
    m_style = getProperty<Style>(kComboStyle).valueOr(Normal);
    if (m_style == Popover) {
        loadPopoverImages();
        textOffsetY = -1;
    } else {
        textOffsetY = 1;
    }
    // A label beside the lower Popover face follows its text up by a pixel;
    // one above the face keeps its own offset.
    if (Text* labelWindow = label(); labelWindow && m_labelPosition == Left)
        labelWindow->setTextTop(m_style == Popover ? -1 : 0);
    // This must be settled before geometryChanged(), which places the divider by it. Gear's 32
    // puts the divider one column left of the 31-wide gear button: at width 100 they start at 68
    // and 69.
    m_arrowAreaWidth = m_style == Gear ? 32 : 22;
    if (!m_arrowImage) {
        m_arrowImage = Image::create(String(kComboArrowImage));
        m_arrowPressedImage = m_arrowImage;
    }

    const bool gear = m_style == Gear;
    const bool spin = m_style == SpinButtons;
    const bool popover = m_style == Popover;
    auto showIf = [](Window* window, bool shown) {
        if (shown)
            window->show();
        else
            window->hide();
    };
    showIf(m_background, !popover);
    showIf(m_divider, gear || spin);
    showIf(m_gearButton, gear);
    showIf(m_secondDivider, spin);
    showIf(m_spinUp, spin);
    showIf(m_spinDown, spin);

    setHeight(popover ? 18 : m_style == Fade ? 33 : 21);
    // Called outright because the height may not change: Normal to SpinButtons stays 21 high, yet
    // the spin buttons still need placing.
    geometryChanged();
    invalidate();
}

void ComboBox::onLabelPositionChanged() {
    const checked_value<LabelPosition> position = getProperty<LabelPosition>(kComboLabelPosition);
    if (position.valid && (position.value == Left || position.value == Above))
        m_labelPosition = position.value;
    geometryChanged();
}

void ComboBox::geometryChanged() {
    UI::ComboBox::geometryChanged();
    // Called by the base's constructor too, before the parts exist.
    if (!m_spinDown)
        return;
    const int w = width();
    const int h = height();
    m_background->setGeometry(0, 0, w, h);
    m_divider->setGeometry(w - m_arrowAreaWidth, 0, 2, h);
    if (m_style == Gear) {
        m_gearButton->setGeometry(w - m_gearButton->width(), 0, m_gearButton->width(),
                                  m_gearButton->height());
        // Hidden in this style but still placed, because textReserve() reads its left edge: at
        // width 200 that is 149, giving a reserve of 51.
        m_secondDivider->setGeometry(w - kComboGearReserve, 0, 2, h);
    } else if (m_style == SpinButtons) {
        // Reads the divider's new position, so it has to follow the divider's setGeometry() above.
        // Rectangles are inclusive, hence bottom + 1 for the row below the up button.
        const int x = m_divider->rect().left - m_spinUp->width();
        m_spinUp->setGeometry(x, 1, m_spinUp->width(), m_spinUp->height());
        m_spinDown->setGeometry(x, m_spinUp->rect().bottom + 1, m_spinDown->width(), m_spinDown->height());
        m_secondDivider->setGeometry(x - 1, 0, 2, h);
    }
    if (m_labelPosition == Above) {
        if (Text* text = label()) {
            // The label is a sibling: its rectangle is in the parent's
            // coordinates, as the combo box's is.
            text->setGeometry(rect().left + 1, rect().top - 19, text->width(), text->height());
        }
    }
}

int ComboBox::textReserve() const {
    switch (m_style) {
    case Gear:
    case SpinButtons:
        return width() - m_secondDivider->rect().left;
    case Popover:
        return 16;
    default:
        return comboImageWidth(m_arrowPressedImage);
    }
}

// Paints the end pieces once and tiles the centre between them, cutting the last tile to fit. With
// w = 60, ends of 5 and 16 and a centre of 10, tiles start at 5, 15, 25 and 35, the last one
// showing 44 - 35 = 9 columns.
void ComboBox::drawPopoverFace(DrawContext& dc) {
    const int state = isPopupOpen() ? 1 : 0;
    const std::shared_ptr<DIBits>& left = m_popover[state][0];
    const std::shared_ptr<DIBits>& centre = m_popover[state][1];
    const std::shared_ptr<DIBits>& right = m_popover[state][2];
    const std::uint8_t alpha = drawAlpha();
    const int w = width();
    const int leftWidth = comboBitmapWidth(left);
    const int rightWidth = comboBitmapWidth(right);
    if (leftWidth > 0)
        dc.drawBitmap(*left, left->bounds(), Point{0, 0}, alpha);
    const int centreWidth = comboBitmapWidth(centre);
    // A centre width of 0 would keep the loop from advancing.
    if (centreWidth > 0) {
        const int end = w - rightWidth;
        for (int x = leftWidth; x < end; x += centreWidth) {
            const int shown = std::min(centreWidth, end - x);
            dc.drawBitmap(*centre, Rect(0, shown - 1, 0, centre->height() - 1), Point{x, 0}, alpha);
        }
    }
    if (rightWidth > 0)
        dc.drawBitmap(*right, right->bounds(), Point{w - rightWidth, 0}, alpha);
}

void ComboBox::draw(DrawContext& dc) {
    Window::draw(dc);
    if (m_style == Popover)
        drawPopoverFace(dc);

    const int w = width();
    const int h = height();
    const Rect savedClip = dc.clipRect();
    const Point o = dc.origin();
    // The clip is not relative to this window, so the origin is added. The right edge is
    // inclusive: at width 100 in Popover, 100 - 1 - 16 leaves columns 0 to 83 for the base class's
    // drawing.
    dc.setClipRect(savedClip.intersected(Rect(o.x, o.x + w - 1 - textReserve(), o.y, o.y + h - 1)));
    UI::ComboBox::draw(dc);
    dc.setClipRect(savedClip);

    const std::shared_ptr<Image>& arrow = isPopupOpen() ? m_arrowPressedImage : m_arrowImage;
    const int arrowWidth = comboImageWidth(arrow);
    const int arrowHeight = comboImageHeight(arrow);
    if (arrowWidth > 0 && arrowHeight > 0) {
        const int x = m_style == Gear ? w - kComboGearWidth - arrowWidth : w - arrowWidth;
        dc.drawImage(*arrow, Point{x, (h - arrowHeight) / 2}, drawAlpha());
    }

    // The curve ends 5 columns before the arrow area: at width 120 a 30-wide curve starts at 120 -
    // 22 - 30 - 5 = 63. Indexes past the table have no picture and draw nothing.
    if (m_style == Fade && selectedIndex().valid) {
        if (const char* name = fadeCurveImageName(selectedIndex().value)) {
            const std::shared_ptr<DIBits> curve = ImageCache::instance().getImageWithGamma(name, true, 0.0f);
            if (comboBitmapWidth(curve) > 0)
                dc.drawBitmap(*curve, curve->bounds(), Point{w - m_arrowAreaWidth - curve->width() - 5, 5},
                              drawAlpha());
        }
    }
}

void ComboBox::enabledChanged(bool enabled) {
    UI::ComboBox::enabledChanged(enabled);
    const std::uint8_t alpha = enabled ? 255 : kComboDisabledAlpha;
    if (Text* text = label())
        text->setAlphaProperty(alpha);
    if (m_background)
        m_background->setAlphaProperty(alpha);
    setAlphaProperty(alpha);
}

void ComboBox::colorsRefreshed() {
    UI::ComboBox::colorsRefreshed();
    if (Text* text = label())
        text->setColor(paletteColor("LabelTextColor").valueOr(0u));
}

int ComboBox::buttonsWidth() const {
    return m_style == Gear ? kComboGearReserve : m_arrowAreaWidth;
}

int ComboBox::preferredTextWidth() {
    if (itemCount() == 0)
        return 100;
    // Without a font the text counts as 0 wide. A widest item of 60 gives 60 + 22 + 10 = 92 in
    // Normal and 60 + 51 + 10 = 121 in Gear.
    int widest = 0;
    if (Font* font = canvas().font(fontIndex().valid ? checked_value<unsigned int>(fontIndex().value)
                                                     : checked_value<unsigned int>(0u))) {
        for (unsigned int i = 0; i < itemCount(); ++i)
            widest = std::max(widest, font->textWidthScaled(itemText(i), 1.0f));
    }
    return widest + buttonsWidth() + 10;
}

int ComboBox::selectedTextWidth() {
    if (itemCount() == 0 || !selectedIndex().valid)
        return 100;
    int textWidth = 0;
    if (Font* font = canvas().font(fontIndex().valid ? checked_value<unsigned int>(fontIndex().value)
                                                     : checked_value<unsigned int>(0u)))
        textWidth = font->textWidthScaled(selectedText(), 1.0f);
    return textWidth + buttonsWidth() + 10;
}

int ComboBox::maxPopupHeight() {
    // Up to ten items the limit is ten rows: 210 for rows 21 high. With no popup yet, the box's
    // own height stands in for the row height.
    if (itemCount() <= 10)
        return 10 * (popup() ? popup()->rowHeight() : height());
    return UI::ComboBox::maxPopupHeight();
}

// The rectangles are inclusive: Normal at width 100 gives columns 0 to 77. Gear and Fade return an
// empty one, its right and bottom edges being -1.
Rect ComboBox::textRect() {
    const int w = width();
    const int h = height();
    switch (m_style) {
    case Normal:
        return Rect(0, w - 1 - m_arrowAreaWidth, 0, h - 1);
    case SpinButtons:
        return Rect(0, m_secondDivider->rect().left - 1, 0, h - 1);
    case Popover:
        return Rect(0, w - 1 - comboBitmapWidth(m_popover[0][2]), 0, h - 1);
    default:
        return Rect(0, -1, 0, -1);
    }
}

void ComboBox::popupOpened() {
    m_background->setHighlighted(true);
    const int n = selectedIndex().valid ? static_cast<int>(selectedIndex().value) : 0;
    const int h = height();
    if (ScrollView* view = popupScrollView()) {
        // Aims to centre the selected row, taking rows to be as high as the box: index 5 at height
        // 21 in a view of 210 scrolls to 105 - 94 = 11. The next call then asks for the whole row
        // to be in view.
        view->setScrollPosition(0, n * h - (view->height() - h) / 2);
        view->scrollRectIntoView(Rect(0, width() - 1, n * h, n * h + h - 1));
    }
    invalidate();
}

void ComboBox::popupClosed() {
    m_background->setHighlighted(false);
    invalidate();
}

checked_value<float> ComboBox::itemValue(unsigned int index) const {
    return itemText(index).toFloatNotNaN();
}

// Moves to the next item or, when a typed number matches no selection, to the first item above it;
// this relies on values ascending down the list. For 25 typed over 10, 20, 30, 40 the backward
// search stops at 20 and chooses the item after it, 30. Typing 5 chooses 10, and 50 chooses
// nothing.
void ComboBox::stepUp() {
    const unsigned int count = static_cast<unsigned int>(itemCount());
    if (count == 0)
        return;
    if (selectedIndex().valid && selectedIndex().value + 1 < count) {
        chooseItem(selectedIndex().value + 1);
        return;
    }
    const checked_value<float> shown = selectedText().toFloatNotNaN();
    if (!shown.valid)
        return;
    const checked_value<float> first = itemValue(0);
    if (first.valid && first.value > shown.value) {
        chooseItem(0);
        return;
    }
    const checked_value<float> last = itemValue(count - 1);
    if (last.valid && shown.value > last.value)
        return;
    // The index is signed so that the loop can end below 0; a single item skips it. Items that are
    // not numbers are passed over.
    for (int n = static_cast<int>(count) - 2; n >= 0; --n) {
        const checked_value<float> value = itemValue(static_cast<unsigned int>(n));
        if (value.valid && value.value < shown.value) {
            chooseItem(static_cast<unsigned int>(n + 1));
            return;
        }
    }
}

// The mirror of stepUp(), with the same need for ascending values. For 25 typed over 10, 20, 30,
// 40 the forward search stops at 30 and chooses the item before it, 20; 50 chooses 40, and 5
// chooses nothing.
void ComboBox::stepDown() {
    const unsigned int count = static_cast<unsigned int>(itemCount());
    if (count == 0)
        return;
    if (selectedIndex().valid && selectedIndex().value != 0) {
        chooseItem(selectedIndex().value - 1);
        return;
    }
    const checked_value<float> shown = selectedText().toFloatNotNaN();
    if (!shown.valid)
        return;
    const checked_value<float> last = itemValue(count - 1);
    if (last.valid && shown.value > last.value) {
        chooseItem(count - 1);
        return;
    }
    const checked_value<float> first = itemValue(0);
    if (first.valid && first.value > shown.value)
        return;
    for (unsigned int n = 1; n < count; ++n) {
        const checked_value<float> value = itemValue(n);
        if (value.valid && value.value > shown.value) {
            chooseItem(n - 1);
            return;
        }
    }
}

} // namespace UI::Tamsel
