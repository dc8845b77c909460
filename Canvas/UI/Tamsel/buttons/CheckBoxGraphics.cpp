/*
 * Paints a check box from the state its delegate reports at each draw. No state is stored here, so
 * a change shows only when the window is painted again. The style decides whether the box comes
 * from a background child or from the pictures themselves.
 */
#include "Canvas/UI/Tamsel/buttons/CheckBoxGraphics.h"

#include "Canvas/UI/Tamsel/backgrounds/ControlBackground.h"

#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Native/png/Image.h"

namespace UI::Tamsel {

CheckBoxGraphics::CheckBoxGraphics(Frame& frame, Window* parent, const String& name, Delegate& delegate)
    : Window(frame, parent, name)
    , delegate(&delegate) {
    // Mode 0 turns highlighting off, so the box looks the same under the mouse.
    boxBackground = new ControlBackground(frame, this, name + " Background", 0);
    // Needs the box made above, which it hides or shows.
    setWhiteStyle(false);
    setSize(15, 16);
    mixedImage = Image::create(String("png/AlteredSelectionState.png"));
}

CheckBoxGraphics::~CheckBoxGraphics() = default;

void CheckBoxGraphics::setWhiteStyle(bool white) {
    whiteStyle = white;
    markImage = Image::create(String(white ? "png/Checkbox_Popover_On.png" : "png/Checkmark_Blue.png"));
    if (white) {
        // Loaded only here, because draw uses the off picture in the white style alone.
        offImage = Image::create(String("png/Checkbox_Popover_Off.png"));
        boxBackground->hide();
    } else {
        boxBackground->show();
    }
}

void CheckBoxGraphics::geometryChanged() {
    if (boxBackground)
        boxBackground->setGeometry(0, 0, 15, 16);
}

void CheckBoxGraphics::draw(DrawContext& dc) {
    // Paints the box child first, so that the mark lies over it.
    Window::draw(dc);
    const auto drawWhole = [&dc, this](const std::shared_ptr<Image>& image, Point at) {
        // A picture the archive lacks has no size: nothing to draw.
        if (image && image->width() > 0 && image->height() > 0)
            dc.drawImageRect(*image, image->bounds(), at, drawAlpha());
    };
    switch (delegate->checkState()) {
    case Delegate::On:
        drawWhole(markImage, whiteStyle ? Point{0, 0} : Point{0, 1});
        break;
    case Delegate::Mixed:
        drawWhole(mixedImage, Point{2, 7});
        break;
    // Every state other than On and Mixed counts as off. In the dark style the empty box already
    // shows that.
    default:
        if (whiteStyle)
            drawWhole(offImage, Point{0, 0});
        break;
    }
}

} // namespace UI::Tamsel
