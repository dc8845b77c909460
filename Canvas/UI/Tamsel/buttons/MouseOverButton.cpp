/*
 * Turns a style into property values of the underlying pixmap button, which holds the images and
 * overlays. The constructor registers the style property with onStyleChanged as its handler, run
 * once at the start, and then applies any custom set. Both ways lead to applyImages, which picks a
 * source in the order custom set, tab style, table of image bases. The values are written by
 * property name, so the names here have to match those of the base class exactly.
 */
#include "Canvas/UI/Tamsel/buttons/MouseOverButton.h"

#include "Canvas/UI/Widgets/common/WidgetProperties.h"

namespace UI::Tamsel {

namespace {

const char* const kMouseOverStyle = "Style";
const char* const kMouseOverStyleType = "MouseOverButtonStyle";

using Color = checked_value<unsigned int>;

// The image base of each image-set style, by value; null for the others.
const char* const kMouseOverStyleBases[] = {
    "png/Help/QuestionMark",
    "png/Help/QuestionMark",
    "png/Options/Gear",
    "png/Options/Gear",
    "png/CloseButton",
    "png/CloseButtonLight",
    "png/MoreTabsButton",
    "png/MoreTabsButtonDark",
    "png/BatchAddButton",
    "png/BatchRemoveButton",
    "png/BatchCancelButton",
    "png/ShuttleHelp",
    "png/ShuttleTrash",
    "png/PaperAirplane",
    "png/ShuttleDownArrow",
    nullptr,
    nullptr,
    nullptr,
    "png/CommonControls/Presets",
    "png/CommonControls/History",
};

} // namespace

// The default CustomImages has valid false, so the images come from the style.
MouseOverButton::MouseOverButton(Frame& frame, Window* parent, const String& name, Style style)
    : MouseOverButton(frame, parent, name, style, CustomImages()) {}

MouseOverButton::MouseOverButton(Frame& frame, Window* parent, const String& name, Style style,
                                 const CustomImages& custom)
    : MouseOverPixmapButton(frame, parent, name) {
    // The value names stand in the order of the Style enum, as do the entries of
    // kMouseOverStyleBases. A new style has to be added at the same position in all three.
    watchStyledProperty<Style>(
        *this, kMouseOverStyle,
        {kMouseOverStyleType,
         {"HelpSolid",   "HelpHover",     "WrenchSolid",  "WrenchHover",   "Close",
          "CloseLight",  "DropDownLight", "DropDownDark", "BatchAdd",      "BatchRemove",
          "BatchCancel", "ShuttleHelp",   "ShuttleTrash", "PaperAirplane", "ShuttleDownArrow",
          "TabCollapse", "TabExpand",     "Override",     "Presets",       "History"}},
        style, &MouseOverButton::onStyleChanged, HandlerAtStart::Yes);
    if (custom.valid)
        applyImages(custom);
    setWantsMouseMoves(true);
    // Runs after the style handler has had its first call, so a custom set overwrites the images
    // the style put in. A later change to a style other than Override replaces the custom set
    // again, because onStyleChanged passes an empty one.
    applyImages(custom);
}

MouseOverButton::~MouseOverButton() = default;

void MouseOverButton::onStyleChanged() {
    // A missing value reads as HelpSolid and goes on to load images; only a real Override stops
    // here.
    if (getProperty<Style>(kMouseOverStyle).valueOr(HelpSolid) == Override)
        return;
    applyImages(CustomImages());
}

void MouseOverButton::applyImages(const CustomImages& custom) {
    if (custom.valid) {
        applyCustomImages(custom);
    } else {
        const Style style = getProperty<Style>(kMouseOverStyle).valueOr(HelpSolid);
        // Leaves before the resize property and the repaint below, so the button stays entirely as
        // it was set by hand.
        if (style == Override)
            return;
        // A negative style would become a huge index, hence the separate sign test below. Values
        // past the table, or with a null entry, get no image properties.
        const auto value = std::size_t(std::int64_t(style));
        if (style == TabCollapse || style == TabExpand) {
            CustomImages tab;
            tab.image = String(style == TabCollapse ? "png/MainWindow/ICO TabCollapse.png"
                                                    : "png/MainWindow/ICO TabExpand.png");
            const checked_value<std::uint32_t> hover = paletteColor("TabButtonHoverColor");
            const checked_value<std::uint32_t> active = paletteColor("TabButtonActiveColor");
            // The two colours are crossed: at rest the tab shows the active colour and under the
            // pointer the hover colour, while a pressed tab has them the other way round.
            tab.pressedWithoutMouseOverColor = hover;
            tab.pressedWithMouseOverColor = active;
            tab.notPressedWithoutMouseOverColor = active;
            tab.notPressedWithMouseOverColor = hover;
            tab.valid = true;
            applyCustomImages(tab);
        } else if (style >= 0 && value < std::size(kMouseOverStyleBases) && kMouseOverStyleBases[value]) {
            // For Close, value 4, the base is "png/CloseButton", which gives
            // "png/CloseButtonNormal.png" at rest and "png/CloseButtonMouseOverPressed.png" when
            // pressed under the pointer.
            const String base(kMouseOverStyleBases[value]);
            const String hover = String("%1MouseOver").arg(base);
            setOwnProperty<String>(*this, "Image Button Pressed Without Mouse Over",
                                   String("%1Pressed.png").arg(base));
            setOwnProperty<String>(*this, "Image Button Pressed With Mouse Over",
                                   String("%1Pressed.png").arg(hover));
            setOwnProperty<String>(*this, "Image Button Not Pressed Without Mouse Over",
                                   String("%1Normal.png").arg(base));
            setOwnProperty<String>(*this, "Image Button Not Pressed With Mouse Over",
                                   String("%1Normal.png").arg(hover));
        }
    }
    setOwnProperty<bool>(*this, "Auto-resize when \"Not Pressed Without Mouse Over\" image is changed.",
                         true);
    invalidate();
}

void MouseOverButton::applyCustomImages(const CustomImages& custom) {
    // Each only when the button has it: setOwnProperty skips a missing one.
    for (const char* property :
         {"Image Button Pressed Without Mouse Over", "Image Button Pressed With Mouse Over",
          "Image Button Not Pressed Without Mouse Over", "Image Button Not Pressed With Mouse Over"})
        setOwnProperty<String>(*this, property, custom.image);
    // All four states share one image, so the overlay colours are what tells them apart.
    setOwnProperty<bool>(*this, "Use Color Overlays For Button States", true);
    setOwnProperty<Color>(*this, "Color Overlay For Button Pressed Without Mouse Over",
                          custom.pressedWithoutMouseOverColor);
    setOwnProperty<Color>(*this, "Color Overlay For Button Pressed With Mouse Over",
                          custom.pressedWithMouseOverColor);
    setOwnProperty<Color>(*this, "Color Overlay For Button Not Pressed Without Mouse Over",
                          custom.notPressedWithoutMouseOverColor);
    setOwnProperty<Color>(*this, "Color Overlay For Button Not Pressed With Mouse Over",
                          custom.notPressedWithMouseOverColor);
}

} // namespace UI::Tamsel
