/*
 * Shows an on/off button as one of four pictures, chosen by its value and by whether it is
 * pressed. The pictures share a base name held in a property, and a new name reloads all four. The
 * toggling itself is left to OnOffButton.
 */
#include "Canvas/UI/Tamsel/buttons/ExportFormatOnOffButton.h"

#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Native/png/Image.h"
#include "Canvas/UI/PlatformSupport.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"

namespace UI::Tamsel {

namespace {

const char* const kFormatImageBase = "Image Base Name";

} // namespace

ExportFormatOnOffButton::ExportFormatOnOffButton(Frame& frame, Window* parent, const String& name)
    : OnOffButton(frame, parent, name) {
    watchStyledProperty<String>(*this, kFormatImageBase, "String", String(),
                                &ExportFormatOnOffButton::reloadImages);
    setWantsMouseMoves(true);
    colorsRefreshed();
}

ExportFormatOnOffButton::~ExportFormatOnOffButton() = default;

void ExportFormatOnOffButton::reloadImages() {
    const String base = getProperty<String>(kFormatImageBase).valueOr(String(""));
    // An empty name keeps the pictures already loaded. Before the first name there are none, and
    // draw paints nothing.
    if (base.isEmpty())
        return;
    // A base "X" needs X_Off.png, X_On.png, X_Off_Pressed.png and X_On_Pressed.png.
    m_off = Image::create(base + "_Off.png");
    m_on = Image::create(base + "_On.png");
    m_offPressed = Image::create(base + "_Off_Pressed.png");
    m_onPressed = Image::create(base + "_On_Pressed.png");
    invalidate();
}

std::shared_ptr<Image> ExportFormatOnOffButton::currentImage() {
    const bool on = isOn();
    if (isPressed)
        return on ? m_onPressed : m_offPressed;
    return on ? m_on : m_off;
}

void ExportFormatOnOffButton::draw(DrawContext& dc) {
    const std::shared_ptr<Image> image = currentImage();
    // Returns before Window::draw, so the children are not painted either.
    if (!image)
        return;
    // A picture the archive lacks reads as -1 x -1 and is not drawn.
    if (image->width() > 0 && image->height() > 0)
        dc.drawImage(*image, Point{(width() - image->width()) / 2, (height() - image->height()) / 2}, drawAlpha());
    Window::draw(dc);
}

bool ExportFormatOnOffButton::leftButtonDown(Point point, std::uint32_t flags) {
    // With Alt held the press is reported as handled but never reaches OnOffButton, so it cannot
    // start a toggle.
    if (Native::PlatformSupport::current().isAltKeyDown())
        return true;
    return OnOffButton::leftButtonDown(point, flags);
}

} // namespace UI::Tamsel
