/*
 * Draws one image in the middle of its window and turns mouse presses into signals. Both
 * constructors end in initProperties, which declares the properties and ties their later changes
 * to handlers that swap or tint the image. m_image is the state they share: draw reads it on each
 * paint, so the methods that change it after construction finish with invalidate.
 */
#include "Canvas/UI/Widgets/display/Bitmap.h"

#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Native/png/Image.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"

#include <algorithm>

namespace UI {

namespace {

const char* const kImage = "Image";
const char* const kColorOverlay = "Color Overlay";
const char* const kUseColorOverlay = "Use Color Overlay";

} // namespace

Bitmap::Bitmap(Frame& frame, Window* parent, const String& name, const String& imageName, Point position,
               std::int32_t layoutOrigin)
    : Window(frame, parent, name, layoutOrigin)
    , m_image(Image::create(imageName)) {
    initProperties(position);
}

Bitmap::Bitmap(Frame& frame, Window* parent, const String& name, std::int32_t layoutOrigin)
    : Window(frame, parent, name, layoutOrigin) {
    initProperties(Point{});
}

Bitmap::~Bitmap() = default;

void Bitmap::initProperties(Point position) {
    // The handlers run on later changes, not here: a run at this point would replace the
    // constructor's picture with the one the property names, by default the empty name.
    watchStyledProperty<String>(*this, kImage, "Image", String(""), &Bitmap::imagePropertyChanged);
    watchStyledProperty<unsigned int>(*this, kColorOverlay, "Color", 0xFFFFFFu, &Bitmap::overlayColorChanged);
    // Declared without a handler: the flag is read when the overlay colour next changes.
    addStyledProperty<bool>(*this, kUseColorOverlay, "Bool", false);
    setEnabled(false);
    if (m_image) {
        const Size size = usableImageSize();
        setSize(size.width, size.height);
    }
    // Passes on the size set just above, so this call only places the window.
    setGeometry(position.x, position.y, width(), height());
}

Size Bitmap::usableImageSize() const {
    if (!m_image)
        return Size{0, 0};
    // A picture the archive lacks reports -1 x -1; a window of that size
    // would have its right edge left of its left one.
    return Size{std::max(m_image->width(), 0), std::max(m_image->height(), 0)};
}

void Bitmap::setImage(const String& imageName) {
    m_image = Image::create(imageName);
    const Size size = usableImageSize();
    setSize(size.width, size.height);
    invalidate();
}

void Bitmap::setTintColor(checked_value<std::uint32_t> color) {
    if (!m_image)
        return;
    if (color.valid)
        m_image->setTintColor(color.value);
    else if (!m_image->name().isEmpty())
        // A tint stays with the image object: a fresh one of the same name
        // is the untinted picture.
        m_image = Image::create(m_image->name());
    invalidate();
}

void Bitmap::draw(DrawContext& dc) {
    if (m_image && m_image->width() > 0 && m_image->height() > 0) {
        // Each half is cut to whole pixels separately. A picture larger than the window gets a
        // negative offset and sticks out on both sides: width 10 and picture 30 give 5 - 15 = -10.
        const Point at{width() / 2 - m_image->width() / 2, height() / 2 - m_image->height() / 2};
        dc.drawImage(*m_image, at, drawAlpha());
    }
    Window::draw(dc);
}

bool Bitmap::leftButtonDown(Point, std::uint32_t) {
    pressed.emit();
    return true;
}

bool Bitmap::leftDoubleClick(Point, std::uint32_t) {
    // Emitted before doubleClicked, so a listener connected to pressed alone hears a double click
    // too.
    pressed.emit();
    doubleClicked.emit();
    return true;
}

bool Bitmap::rightButtonDown(Point, std::uint32_t) {
    rightPressed.emit();
    return true;
}

void Bitmap::imagePropertyChanged() {
    // Layouts place and size a bitmap themselves: the window keeps its size.
    m_image = Image::create(getProperty<String>(kImage).valueOr(String("")));
    invalidate();
}

void Bitmap::overlayColorChanged() {
    if (!getProperty<bool>(kUseColorOverlay).valueOr(false))
        return;
    if (m_image)
        m_image->setTintColor(getProperty<unsigned int>(kColorOverlay).valueOr(0xFFFFFFu));
    invalidate();
}

} // namespace UI
