/*
 * Builds a small arrow button from one picture tinted in two colours, and makes a double click act
 * as repeated presses. The constructor registers the styled properties first and then reads them
 * back, so a styled value can replace a default before the arrows are made. The finished pictures
 * go to PixmapButton as overlays, which leaves the showing of them to the base.
 */
#include "Canvas/UI/Tamsel/lists/ComboBoxSpinButton.h"

#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/Native/png/ImageCache.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"

namespace UI::Tamsel {

namespace {

const char* const kSpinUpImage = "Up Image";
const char* const kSpinDownImage = "Down Image";
const char* const kSpinNormalColor = "Normal Color";
const char* const kSpinHighlightedColor = "Highlighted Color";

// A private copy of the arrow in one colour; empty when the archive lacks
// the arrow.
std::shared_ptr<DIBits> tintedSpinArrow(const String& path, std::uint32_t color) {
    const std::shared_ptr<DIBits> arrow = ImageCache::instance().getImageWithGamma(path, true, 0.0f);
    if (!arrow || arrow->width() <= 0 || arrow->height() <= 0)
        return {};
    // The tint goes into a clone because the picture comes from the shared cache and is needed
    // untinted for the second colour.
    std::shared_ptr<DIBits> copy = arrow->clone();
    copy->tint(color, false);
    return copy;
}

} // namespace

ComboBoxSpinButton::ComboBoxSpinButton(Frame& frame, Window* parent, const String& name, bool down)
    : PixmapButton(frame, parent, name) {
    // Both image properties exist on either button; the down flag only picks which one is read
    // below.
    addStyledProperty<String>(*this, kSpinUpImage, "Image", String("png/ComboBox_SpinButton_Up.png"));
    addStyledProperty<String>(*this, kSpinDownImage, "Image", String("png/ComboBox_SpinButton_Down.png"));
    addStyledProperty<unsigned int>(*this, kSpinNormalColor, "Color", kNormalColor);
    addStyledProperty<unsigned int>(*this, kSpinHighlightedColor, "Color", kHighlightedColor);

    const String path = getProperty<String>(down ? kSpinDownImage : kSpinUpImage).valueOr(String(""));
    // The pressed state shows by colour alone, so the arrow must not move as well.
    shiftOverlayWhenPressed = false;
    const std::shared_ptr<DIBits> normal =
        tintedSpinArrow(path, getProperty<unsigned int>(kSpinNormalColor).valueOr(kNormalColor));
    const std::shared_ptr<DIBits> highlighted =
        tintedSpinArrow(path, getProperty<unsigned int>(kSpinHighlightedColor).valueOr(kHighlightedColor));
    setOverlayBitmaps(normal, highlighted, Point{}, Point{});
    setSize(15, 10);
}

ComboBoxSpinButton::~ComboBoxSpinButton() = default;

// Passes the same point and flags to the press handler twice, with no release in between, and
// returns true whatever the presses did.
bool ComboBoxSpinButton::leftDoubleClick(Point point, std::uint32_t flags) {
    leftButtonDown(point, flags);
    leftButtonDown(point, flags);
    return true;
}

} // namespace UI::Tamsel
