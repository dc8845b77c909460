/*
 * Turns three image-name properties into loaded pictures and paints them as the button's face. A
 * changed name runs its callback, which loads the picture into the matching member, may resize the
 * button and asks for a repaint. Painting asks the virtual currentImage and overlayImage what to
 * show, so a derived class can change the look by overriding those two instead of draw. Either may
 * answer null, and that layer is then left out.
 */
#include "Canvas/UI/Widgets/buttons/PixmapButton.h"

#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Native/png/Image.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"

#include <algorithm>

namespace UI {

namespace {

const char* const kNormalImage = "NormalImage";
const char* const kPressedImage = "PressedImage";
const char* const kDisabledImage = "DisabledImage";

// Rejects a null pointer as well as a picture that failed to load, whose width and height are
// negative.
bool drawable(const std::shared_ptr<Image>& image) {
    return image && image->width() > 0 && image->height() > 0;
}

} // namespace

PixmapButton::PixmapButton(Frame& frame, Window* parent, const String& name)
    : Button(frame, parent, name, MODE_DEFAULT) {
    setLayoutOrigin(LayoutCreated);
    watchStyledProperty<String>(*this, kNormalImage, "Image", String(""),
                                &PixmapButton::onNormalImageChanged);
    watchStyledProperty<String>(*this, kPressedImage, "Image", String(""),
                                &PixmapButton::onPressedImageChanged);
    watchStyledProperty<String>(*this, kDisabledImage, "Image", String(),
                                &PixmapButton::onDisabledImageChanged);
}

PixmapButton::~PixmapButton() = default;

// Shared by the three image callbacks, so with autoSize on the button fits the picture loaded
// last, not the largest of the three.
void PixmapButton::loadImage(const char* property, std::shared_ptr<Image>& slot) {
    slot = Image::create(getProperty<String>(property).valueOr(String("")));
    // A missing picture reports -1 x -1: the button becomes empty rather
    // than inside out.
    if (autoSize && slot)
        setSize(std::max(slot->width(), 0), std::max(slot->height(), 0));
    invalidate();
}

void PixmapButton::onNormalImageChanged() {
    loadImage(kNormalImage, normalImage);
}

void PixmapButton::onPressedImageChanged() {
    loadImage(kPressedImage, pressedImage);
}

void PixmapButton::onDisabledImageChanged() {
    loadImage(kDisabledImage, disabledImage);
}

// Ends in the virtual setOverlayImages, so a class that overrides it, as OnOffButton does with its
// off and on pair, receives wrapped bitmaps too.
void PixmapButton::setOverlayBitmaps(const std::shared_ptr<DIBits>& unpressed,
                                     const std::shared_ptr<DIBits>& pressed, Point unpressedOffset,
                                     Point pressedOffset) {
    setOverlayImages(unpressed ? std::make_shared<Image>(unpressed) : nullptr,
                     pressed ? std::make_shared<Image>(pressed) : nullptr, unpressedOffset, pressedOffset);
}

void PixmapButton::setOverlayImages(std::shared_ptr<Image> unpressed, std::shared_ptr<Image> pressed,
                                    Point unpressedOffset, Point pressedOffset) {
    unpressedOverlayOffset = unpressedOffset;
    pressedOverlayOffset = pressedOffset;
    unpressedOverlay = std::move(unpressed);
    pressedOverlay = std::move(pressed);
    invalidate();
}

std::shared_ptr<Image> PixmapButton::currentImage() {
    if (!disabledImage || isEnabled())
        return isPressed ? pressedImage : normalImage;
    return disabledImage;
}

std::shared_ptr<Image> PixmapButton::overlayImage(Point& position) {
    const std::shared_ptr<Image>& image = isPressed ? pressedOverlay : unpressedOverlay;
    if (!image)
        return image;
    const Point offset = isPressed ? pressedOverlayOffset : unpressedOverlayOffset;
    // The offset moves the overlay's centre away from the button's centre, and each half is cut to
    // a whole number separately: width 41, offset 3 and an image 10 wide give 20 + 3 - 5 = 18.
    position.x = width() / 2 + offset.x - image->width() / 2;
    position.y = height() / 2 + offset.y - image->height() / 2;
    if (isPressed && shiftOverlayWhenPressed)
        ++position.y;
    return image;
}

void PixmapButton::draw(DrawContext& dc) {
    const std::shared_ptr<Image> image = currentImage();
    if (drawable(image))
        dc.drawImage(*image, Point{}, imageAlpha());
    Point position;
    const std::shared_ptr<Image> overlay = overlayImage(position);
    if (drawable(overlay))
        dc.drawImage(*overlay, position, overlayAlpha());
    Window::draw(dc);
}

} // namespace UI
