/*
 * Draws a two-state button from six images and colours its texts to match. The inputs are isOn,
 * isPressed and mouseOver: currentImage turns them into an image at each draw, while
 * updateTextColors pushes a colour into the text children and therefore has to run whenever the
 * value or mouseOver changes. The colours are copied from properties into fields by
 * colorsRefreshed. The two subclasses supply fixed image paths and sizes, and MoreOnOffButton adds
 * a label that it places beside the current image.
 */
#include "Canvas/UI/Tamsel/buttons/MouseOverOnOffButton.h"

#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Native/png/Image.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/display/MultiText.h"
#include "Canvas/UI/Widgets/display/Text.h"

namespace UI::Tamsel {

namespace {

const char* const kNormalOffColor = "Normal Off Color";
const char* const kHighlightedOffColor = "Highlighted Off Color";
const char* const kNormalOnColor = "Normal On Color";
const char* const kHighlightedOnColor = "Highlighted On Color";
const char* const kTextShadowColor = "Text Shadow Color";
const char* const kImageBaseName = "Image Base Name";
const char* const kTitle = "Title";
const char* const kSubtitle = "Subtitle";

// An empty path gives a null pointer, which draw takes as nothing to draw.
std::shared_ptr<Image> imageOrNone(const String& path) {
    if (path.isEmpty())
        return {};
    return Image::create(path);
}

} // namespace

MouseOverOnOffButton::MouseOverOnOffButton(Frame& frame, Window* parent, const String& name,
                                           const String& offImagePath, const String& offHoverImagePath,
                                           const String& onImagePath, const String& onHoverImagePath,
                                           const String& offClickImagePath, const String& onClickImagePath,
                                           Controller::BoolParam* param, std::int32_t centerHorizontally)
    : OnOffButton(frame, parent, name, param)
    , centerHorizontally(centerHorizontally) {
    offImage = imageOrNone(offImagePath);
    offHoverImage = imageOrNone(offHoverImagePath);
    onImage = imageOrNone(onImagePath);
    onHoverImage = imageOrNone(onHoverImagePath);
    // Without click images of its own the held-down button shows the
    // pointer-over images.
    offClickImage = offClickImagePath.isEmpty() ? offHoverImage : imageOrNone(offClickImagePath);
    onClickImage = onClickImagePath.isEmpty() ? onHoverImage : imageOrNone(onClickImagePath);

    addStyledProperty<unsigned int>(*this, kNormalOffColor, "Color", 0xFF7E7E7Eu);
    addStyledProperty<unsigned int>(*this, kHighlightedOffColor, "Color", 0xFFFFFFFFu);
    addStyledProperty<unsigned int>(*this, kNormalOnColor, "Color", 0xFF1EA2C9u);
    addStyledProperty<unsigned int>(*this, kHighlightedOnColor, "Color", 0xFF41CAFFu);
    addStyledProperty<unsigned int>(*this, kTextShadowColor, "Color", 0xFF0D0D0Du);
    watchStyledProperty<String>(*this, kImageBaseName, "String", String(),
                                &MouseOverOnOffButton::onImageBaseNameChanged);

    // Both texts are made before the title properties are watched, because onTitleChanged writes
    // into them without a null check.
    titleText = new Text(frame, this, "Title Text", String(""));
    subtitleText = new MultiText(frame, this, "Subtitle Text", String(""));

    watchStyledProperty<String>(*this, kTitle, "String", String(), &MouseOverOnOffButton::onTitleChanged);
    watchStyledProperty<String>(*this, kSubtitle, "String", String(), &MouseOverOnOffButton::onTitleChanged);

    mouseOver = false;
    setWantsMouseMoves(true);
    // Fills the four colour fields, which are 0 until here. It has to come after the text
    // children, which updateTextColors colours at the end.
    colorsRefreshed();
}

MouseOverOnOffButton::~MouseOverOnOffButton() = default;

// Replaces the whole set, so files for all six names are expected. The click images are loaded
// under their own names, without the constructor's fallback to the pointer-over ones. The suffix
// is joined directly: "png/Foo" gives "png/FooOffHover.png", so any separator belongs in the base
// name.
void MouseOverOnOffButton::onImageBaseNameChanged() {
    const String base = getProperty<String>(kImageBaseName).valueOr(String(""));
    if (base.isEmpty())
        return;
    offImage = Image::create(base + "Off.png");
    offHoverImage = Image::create(base + "OffHover.png");
    onImage = Image::create(base + "On.png");
    onHoverImage = Image::create(base + "OnHover.png");
    offClickImage = Image::create(base + "OffClick.png");
    onClickImage = Image::create(base + "OnClick.png");
    invalidate();
}

// Handles both properties and rewrites both texts, whichever of the two changed.
void MouseOverOnOffButton::onTitleChanged() {
    setOwnProperty<String>(*titleText, "Text", getProperty<String>(kTitle).valueOr(String("")));
    setOwnProperty<String>(*subtitleText, "Text", getProperty<String>(kSubtitle).valueOr(String("")));
}

std::shared_ptr<Image> MouseOverOnOffButton::currentImage() {
    const bool on = isOn();
    // Being held down wins over the pointer position, so the click image shows with mouseOver
    // either true or false.
    if (isPressed)
        return on ? onClickImage : offClickImage;
    if (on)
        return mouseOver ? onHoverImage : onImage;
    return mouseOver ? offHoverImage : offImage;
}

void MouseOverOnOffButton::draw(DrawContext& dc) {
    const std::shared_ptr<Image> image = currentImage();
    if (!image)
        return;
    // Halves are cut towards zero: a 20 high image in a 25 high button starts at y = 2. An image
    // larger than the button gets a negative offset and overhangs on both sides, as with 30 in 20,
    // which gives -5.
    const int x = centerHorizontally != 0 ? (width() - image->width()) / 2 : 0;
    const int y = (height() - image->height()) / 2;
    dc.drawImage(*image, Point{x, y}, drawAlpha());
    Window::draw(dc);
}

void MouseOverOnOffButton::colorsRefreshed() {
    OnOffButton::colorsRefreshed();
    normalOffColor = getProperty<unsigned int>(kNormalOffColor).valueOr(0u);
    highlightedOffColor = getProperty<unsigned int>(kHighlightedOffColor).valueOr(0u);
    normalOnColor = getProperty<unsigned int>(kNormalOnColor).valueOr(0u);
    highlightedOnColor = getProperty<unsigned int>(kHighlightedOnColor).valueOr(0u);
    updateTextColors();
}

// Uses the cached fields for the text colour but reads the shadow colour from its property at each
// call. The shadow lies one pixel below the text.
void MouseOverOnOffButton::updateTextColors() {
    const std::uint32_t color = isOn() ? (mouseOver ? highlightedOnColor : normalOnColor)
                                       : (mouseOver ? highlightedOffColor : normalOffColor);
    titleText->setColor(color);
    subtitleText->setColor(color);
    titleText->setDropShadow(getProperty<unsigned int>(kTextShadowColor).valueOr(0u), Point{0, 1});
    invalidate();
}

void MouseOverOnOffButton::mouseEnter() {
    // The flag is set first because updateTextColors picks the highlighted or normal colour from
    // it.
    mouseOver = true;
    updateTextColors();
    invalidate();
}

void MouseOverOnOffButton::mouseLeave() {
    mouseOver = false;
    updateTextColors();
    invalidate();
}

void MouseOverOnOffButton::valueChanged(bool value) {
    // The base class goes first; the colour is then chosen from isOn, not from the value passed
    // in.
    OnOffButton::valueChanged(value);
    updateTextColors();
}

// The click paths are empty, so a held-down link shows its mouse-over images. The final 0 keeps
// the image at the left edge.
LinkButton::LinkButton(Frame& frame, Window* parent, const String& name, Controller::BoolParam* param)
    : MouseOverOnOffButton(frame, parent, name, String("png/Link_Off.png"), String("png/Link_Off_MouseOver.png"),
                           String("png/Link_On.png"), String("png/Link_On_MouseOver.png"), String(), String(),
                           param, 0) {
    setSize(20, 8);
}

LinkButton::~LinkButton() = default;

// Plain and pointer-over images are the same file, and the empty click paths fall back to it too,
// so the icon differs only between off and on.
MoreOnOffButton::MoreOnOffButton(Frame& frame, Window* parent, const String& name, const String& caption,
                                 Controller::BoolParam* param)
    : MouseOverOnOffButton(frame, parent, name, String("png/MoreOnOffButton_Icon_Closed.png"),
                           String("png/MoreOnOffButton_Icon_Closed.png"), String("png/MoreOnOffButton_Icon_Open.png"),
                           String("png/MoreOnOffButton_Icon_Open.png"), String(), String(), param, 0) {
    label = new Text(frame, this, String("%1 Label").arg(name), caption, {}, InternalPart);
    setHeight(25);
    // Needs the label made above, and sets its position before the pointer first enters.
    layoutLabel();
}

MoreOnOffButton::~MoreOnOffButton() = default;

void MoreOnOffButton::layoutLabel() {
    const std::shared_ptr<Image> image = currentImage();
    if (!image)
        return;
    // A 16 pixel wide icon puts the label at x = 19. Without an image the label keeps its last
    // place.
    label->setGeometry(image->width() + 3, 5, label->width(), label->height());
}

void MoreOnOffButton::draw(DrawContext& dc) {
    MouseOverOnOffButton::draw(dc);
    // Reached even when the base class draw returned early for want of an image.
    Window::draw(dc);
}

void MoreOnOffButton::mouseEnter() {
    MouseOverOnOffButton::mouseEnter();
    layoutLabel();
}

void MoreOnOffButton::mouseLeave() {
    MouseOverOnOffButton::mouseLeave();
    layoutLabel();
}

} // namespace UI::Tamsel
