/*
 * Draws a slider from pictures and keeps its readout and units label lined up with it. Styled
 * properties feed the cached members, and their handlers reload pictures, lay out again or
 * repaint. updateRange makes the maximum a pixel count taken from the track, so a position is a
 * pixel offset; handleOrigin turns it into the handle's corner, on which painting, the groove and
 * a tracking readout all rest. The draw style selects between two sets of geometry and painting,
 * and m_active greys the result without changing the position.
 */
#include "Canvas/UI/Tamsel/sliders/Slider.h"

#include "Canvas/UI/Cursor.h"
#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/png/ImageCache.h"
#include "Canvas/UI/PlatformSupport.h"
#include "Canvas/UI/Tamsel/backgrounds/ButtonBackground.h"
#include "Canvas/UI/Tamsel/backgrounds/ControlBackground.h"
#include "Canvas/UI/Tamsel/sliders/SliderGroup.h"
#include "Canvas/UI/Tamsel/sliders/SliderReadoutText.h"
#include "Canvas/UI/Tamsel/text/Label.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"

#include "params/UI/Rounding.h"

#include <algorithm>

namespace UI::Tamsel {

namespace {

// Each name serves both to register a property and to read it back later, so the two uses have to
// share one constant.
const char* const kValueReadoutFont = "Value Readout Font";
const char* const kUnitReadoutFont = "Unit Readout Font";
const char* const kGrooveActiveColor = "Groove Active Color";
const char* const kGrooveOffsetColor = "Groove Offset Color";
const char* const kSliderHeight = "Slider Height";
const char* const kSliderWidth = "Slider Width";
const char* const kTextReadoutHeight = "Text Readout Height";
const char* const kTextReadoutWidth = "Text Readout Width";
const char* const kBackgroundColor = "Slider Background Color";
const char* const kFillColor = "Slider Fill Color";
const char* const kAlternateFillColor = "Slider Alternate Fill Color";
const char* const kTextReadoutColor = "Text Readout Color";
const char* const kControversialMode = "Controversial Mode";
const char* const kDrawReadoutOutside = "Draw Readout Outside Of Slider";
const char* const kReadoutXOffset = "Readout X Offset";
const char* const kReadoutYOffset = "Readout Y Offset";
const char* const kTrackXOffset = "Track X Offset";
const char* const kTrackYOffset = "Track Y Offset";
const char* const kVerticalReadoutTracks = "Vertical Readout Tracks With Slider Position";
const char* const kCustomEditBoxX = "Custom Edit Box X Offset";
const char* const kCustomEditBoxY = "Custom Edit Box Y Offset";
const char* const kTrackImage = "Slider Track Image";
const char* const kHandleImage = "Slider Handle Image";
const char* const kInnerHandleImage = "Inner Slider Handle Image";
const char* const kFocusedHandleImage = "Slider Focused Handle Image";
const char* const kDisabledHandleImage = "Slider Disabled Handle Image";
const char* const kInnerHandleOverlay = "Inner Handle Color Overlay";
const char* const kDrawStyle = "Draw Style";
const char* const kDrawTrackFill = "Draw Track Fill (Varnel Style)";
const char* const kDrawMainHandle = "Draw Main Handle (Varnel Style)";

// Opacity out of 255 for the readout and units label while the slider is disabled or inactive, a
// little under half.
constexpr std::uint8_t kInactiveAlpha = 120;
constexpr std::uint32_t kInactiveFill = 0x525956u;

// An empty pointer for an empty or unknown name.
std::shared_ptr<DIBits> loadSliderImage(const String& path) {
    if (path.isEmpty())
        return nullptr;
    // The correction is a constant 0 here, so these pictures do not depend on the gamma setting.
    std::shared_ptr<DIBits> bits = ImageCache::instance().getImageWithGamma(path, true, 0.0f);
    // A picture without any area counts as missing, so callers need to test only the pointer
    // before they use its size.
    if (!bits || bits->width() <= 0 || bits->height() <= 0)
        return nullptr;
    return bits;
}

// Fat and popover sliders have one handle picture each, whatever the orientation; the other types
// choose by it, with 0 meaning horizontal.
const char* defaultHandleName(std::int32_t type, int orientation) {
    if (type == Slider::Fat)
        return "png/SliderHandleVertical_Fat.png";
    if (type == Slider::Popover)
        return "png/SliderHandleHorizontal_Popover.png";
    return orientation != 0 ? "png/SliderHandleVertical.png" : "png/SliderHandleHorizontal.png";
}

int bitsWidth(const std::shared_ptr<DIBits>& bits) {
    return bits ? bits->width() : 0;
}

int bitsHeight(const std::shared_ptr<DIBits>& bits) {
    return bits ? bits->height() : 0;
}

void drawWhole(DrawContext& dc, const std::shared_ptr<DIBits>& bits, Point at, std::uint8_t alpha) {
    if (bits)
        dc.drawBitmap(*bits, bits->bounds(), at, alpha);
}

} // namespace

Slider::Slider(Frame& frame, Window* parent, const String& name, int orientation, std::int32_t sliderType,
               bool noReadout)
    : UI::Slider(frame, parent, name, orientation)
    , m_sliderType(sliderType)
    , m_hasReadout(!noReadout) {
    addStyleClass("Slider");
    setWantsMouseMoves(true);

    // A bare slider gets no background, so m_background stays null for it and later code has to
    // test the pointer.
    if (m_sliderType == Popover)
        m_background = new ButtonBackground(frame, this, name + " Background", 6, 0);
    else if (m_sliderType != Bare)
        m_background = new ControlBackground(frame, this, name + " Background", 0);

    if (m_hasReadout) {
        Window* beside = parent;
        if (parent && dynamic_cast<SliderGroup*>(parent))
            beside = parent->parent();
        auto* readout = new SliderReadoutText(frame, beside, name + " Readout");
        replaceReadout(readout);
        readout->setCursorOverride(Cursor(Cursor::IBeam), false);
        m_unitsLabel.reset(new Label(frame, beside, name + " Readout Units Label", String("")));
        m_unitsLabel->setFont(0u);
        m_unitsLabel->setLayoutOrigin(InternalPart);
        // The label stays hidden until showUnitsLabel(true), which also works out its place from
        // the readout.
        m_unitsLabel->hide();
        m_unitsLabel->setGeometry(m_unitsLabel->rect().left, m_unitsLabel->rect().top, 35,
                                  m_unitsLabel->height());
    } else {
        replaceReadout(nullptr);
    }
    // The background, readout and units label must exist by now: the handlers use them,
    // finishReadout dereferences the last two, and some handlers run during registration.
    registerProperties();
    setGeometry(0, 0, 100, 100);
    colorsRefreshed();
}

Slider::~Slider() = default;

SliderReadoutText* Slider::readoutWindow() const {
    // The cast is unchecked. It holds because the constructor installs either a SliderReadoutText
    // or null, so no other kind of readout may be put in its place.
    return static_cast<SliderReadoutText*>(readout());
}

// Registers the styled properties in an order that matters: a handler that runs at registration
// may read only properties and members set up above it. Bound properties keep a member up to date,
// while watched ones pass the change to a handler.
void Slider::registerProperties() {
    const auto repaint = [this] {
        invalidate();
    };
    const auto imagePath = [this](const char* property) {
        return getProperty<String>(property).valueOr(String(""));
    };

    watchStyledProperty<unsigned int>(*this, kValueReadoutFont, "UInt", 0u, [this] {
        if (readout())
            readout()->setFont(getProperty<unsigned int>(kValueReadoutFont));
    });
    watchStyledProperty<unsigned int>(*this, kUnitReadoutFont, "UInt", 0u, [this] {
        if (m_unitsLabel)
            m_unitsLabel->setFont(getProperty<unsigned int>(kUnitReadoutFont));
    });
    setPassesShiftPresses(true);
    inlineEditAlignment = 1;

    addStyledProperty<unsigned int>(*this, kGrooveActiveColor, "Color", 0xFF363636u);
    addStyledProperty<unsigned int>(*this, kGrooveOffsetColor, "Color", 0xFF606060u);
    bindStyledProperty(*this, kSliderHeight, "UInt", m_sliderHeight, 15u, repaint);
    bindStyledProperty(*this, kSliderWidth, "UInt", m_sliderWidth, 15u, repaint);
    watchStyledProperty<unsigned int>(*this, kTextReadoutHeight, "UInt", 18u, [this](unsigned int height) {
        // Only the height: the checked width belongs to "Text Readout Width".
        if (readout())
            readout()->setHeight(static_cast<int>(height));
        invalidate();
    });
    watchStyledProperty<unsigned int>(*this, kTextReadoutWidth, "UInt", 10u, [this](unsigned int width) {
        const int w = static_cast<int>(width);
        setReadoutWidth(w);
        if (readout())
            readout()->setWidth(w);
        invalidate();
    });
    bindStyledProperty(*this, kBackgroundColor, "Color", m_backgroundColor, 0x00141616u, repaint);
    bindStyledProperty(*this, kFillColor, "Color", m_fillColor, 0x00A9B6AFu, repaint);
    bindStyledProperty(*this, kAlternateFillColor, "Color", m_alternateFillColor, 0x00767F7Au);
    watchStyledProperty<unsigned int>(*this, kTextReadoutColor, "Color", 0x00A9B6AFu,
                                      [this](std::uint32_t c) {
                                          if (readout())
                                              readout()->setColor(c);
                                          if (m_unitsLabel)
                                              m_unitsLabel->setColor(c);
                                          invalidate();
                                      });
    bindStyledProperty(*this, kControversialMode, "Bool", m_controversialMode, false);
    watchStyledProperty<bool>(*this, kDrawReadoutOutside, "Bool", false, [this](bool outside) {
        if (!readout())
            return;
        if (outside)
            readout()->show();
        else
            readout()->hide();
    });
    bindStyledProperty(*this, kReadoutXOffset, "Int", m_readoutXOffset, 10);
    bindStyledProperty(*this, kReadoutYOffset, "Int", m_readoutYOffset, 5);
    bindStyledProperty(*this, kTrackXOffset, "Int", m_trackXOffset, 6);
    bindStyledProperty(*this, kTrackYOffset, "Int", m_trackYOffset, -4);
    bindStyledProperty(*this, kVerticalReadoutTracks, "Bool", m_verticalReadoutTracksPosition, false,
                       &Slider::layoutVerticalReadout);
    addStyledProperty<int>(*this, kCustomEditBoxX, "Int", 0);
    addStyledProperty<int>(*this, kCustomEditBoxY, "Int", 0);

    watchStyledProperty<String>(
        *this, kTrackImage, "Image", String(""),
        [this](const String& path) { m_trackImage = loadSliderImage(path); }, HandlerAtStart::Yes);
    // Run at registration so that m_handleImage is filled, with the type's default if need be,
    // before applyDrawStyle measures it below.
    watchStyledProperty<String>(*this, kHandleImage, "Image", String(""), &Slider::loadHandleImage,
                                HandlerAtStart::Yes);
    watchStyledProperty<String>(*this, kInnerHandleImage, "Image", String(""),
                                [this] { reloadOverlayImage(kInnerHandleImage, m_innerHandleImage); });
    // The first load is done directly because reloadOverlayImage also reads the overlay colour,
    // which is registered only further down. The same goes for the focused and disabled pictures.
    m_innerHandleImage = loadSliderImage(imagePath(kInnerHandleImage));
    watchStyledProperty<String>(*this, kFocusedHandleImage, "Image", String(""),
                                [this] { reloadOverlayImage(kFocusedHandleImage, m_focusedHandleImage); });
    m_focusedHandleImage = loadSliderImage(imagePath(kFocusedHandleImage));
    watchStyledProperty<String>(*this, kDisabledHandleImage, "Image", String(""),
                                [this] { reloadOverlayImage(kDisabledHandleImage, m_disabledHandleImage); });
    m_disabledHandleImage = loadSliderImage(imagePath(kDisabledHandleImage));
    watchStyledProperty<checked_value<unsigned int>>(*this, kInnerHandleOverlay, "Checked Color",
                                                     checked_value<unsigned int>{},
                                                     &Slider::reloadOverlayImages);

    // This has to follow the two font properties, since finishReadout reads both of them back.
    if (m_hasReadout)
        finishReadout();

    // Applied at once, and therefore late: applyDrawStyle uses the handle picture, the slider
    // height and the readout colour, all set up above.
    bindStyledProperty(*this, kDrawStyle, "UInt", m_drawStyle, 0u, &Slider::applyDrawStyle,
                       HandlerAtStart::Yes);
    bindStyledProperty(*this, kDrawTrackFill, "Bool", m_drawTrackFill, true);
    bindStyledProperty(*this, kDrawMainHandle, "Bool", m_drawMainHandle, true);
}

// Call this only with a readout present: neither the readout nor the units label is tested for
// null here.
void Slider::finishReadout() {
    SliderReadoutText* text = readoutWindow();
    text->setEnabled(true);
    text->setAutoSize(false);
    text->setTextTop(1);
    setOwnProperty<HAlignment>(*text, "HAlignment", HAlignCenter);
    text->pressed.connectM([this] { onReadoutPressed(); }, *this);
    text->doubleClicked.connectM(
        [this] {
            // The click landed on the readout, not on the slider, so the middle of the readout
            // box, in the slider's own coordinates, stands in for the mouse position. A box from x
            // 102 that is 35 wide gives x 119.
            const Rect box = readoutBoxForOrientation();
            leftDoubleClick(Point{box.left + int(box.width()) / 2, box.top + int(box.height()) / 2}, 0);
        },
        *this);
    text->rightPressed.connectM(
        [this](const Point& at, unsigned int flags) { readoutRightPressed.emit(at, flags); }, *this);
    setReadoutWidth(35);
    // An invalid property value is replaced by an empty checked value, so the text never receives
    // a font number marked as invalid.
    const checked_value<unsigned int> valueFont = getProperty<unsigned int>(kValueReadoutFont);
    text->setFont(valueFont.valid ? valueFont : checked_value<unsigned int>{});
    const checked_value<unsigned int> unitFont = getProperty<unsigned int>(kUnitReadoutFont);
    m_unitsLabel->setFont(unitFont.valid ? unitFont : checked_value<unsigned int>{});
}

// With Alt held, a press emits altClicked and nothing more. Otherwise the listeners of
// readoutPressed run first, and then the press is passed on as a double click in the middle of the
// readout box.
void Slider::onReadoutPressed() {
    if (Native::PlatformSupport::current().isAltKeyDown()) {
        altClicked.emit();
        return;
    }
    readoutPressed.emit();
    const Rect box = readoutBoxForOrientation();
    leftDoubleClick(Point{box.left + int(box.width()) / 2, box.top + int(box.height()) / 2}, 0);
}

void Slider::loadHandleImage() {
    // An empty or unknown name takes the type's own handle.
    m_handleImage = loadSliderImage(getProperty<String>(kHandleImage).valueOr(String("")));
    if (!m_handleImage)
        m_handleImage = loadSliderImage(defaultHandleName(m_sliderType, orientation()));
}

// Loads one of the handle pictures again from its property and tints it if an overlay colour is
// set. An empty path leaves the current picture in place and only repaints, whereas a path that
// cannot be loaded clears it.
void Slider::reloadOverlayImage(const char* property, std::shared_ptr<DIBits>& image) {
    const String path = getProperty<String>(property).valueOr(String(""));
    if (!path.isEmpty()) {
        image = loadSliderImage(path);
        const checked_value<checked_value<unsigned int>> overlay =
            getProperty<checked_value<unsigned int>>(kInnerHandleOverlay);
        // There are two levels of validity: the outer one says the property could be read, the
        // inner one that a colour has been chosen. The tint needs both.
        if (image && overlay.valid && overlay.value.valid) {
            // The cache's bitmap is shared: the tint goes on a copy.
            image = image->clone();
            image->tint(overlay.value.value, false);
        }
    }
    invalidate();
}

// Each picture with a path is fetched afresh before tinting, so a new overlay colour replaces the
// earlier tint and is not laid over it.
void Slider::reloadOverlayImages() {
    reloadOverlayImage(kInnerHandleImage, m_innerHandleImage);
    reloadOverlayImage(kFocusedHandleImage, m_focusedHandleImage);
    reloadOverlayImage(kDisabledHandleImage, m_disabledHandleImage);
}

void Slider::applyDrawStyle() {
    // The geometry comes first because the height of a horizontal slider depends on the draw style
    // that has just changed.
    orientationChanged(orientation());
    if (m_drawStyle == 0) {
        // Lets drawGroove add the second line from the zero point to the handle; style 1 turns it
        // off.
        grooveOffset = true;
        invalidate();
        if (readout())
            setOwnProperty<HAlignment>(*readout(), "HAlignment", HAlignCenter);
    } else if (m_drawStyle == 1) {
        grooveOffset = false;
        invalidate();
        if (SliderReadoutText* text = readoutWindow()) {
            text->setBackgroundVisible(false);
            setOwnProperty<HAlignment>(*text, "HAlignment", HAlignRight);
        }
        const std::uint32_t c = getProperty<unsigned int>(kTextReadoutColor).valueOr(0x00FFFFFFu);
        if (readout())
            readout()->setColor(c);
        if (m_unitsLabel)
            m_unitsLabel->setColor(c);
    }
}

// Geometry.

Size Slider::handleSize() const {
    return Size{bitsWidth(m_handleImage), bitsHeight(m_handleImage)};
}

// Uses the orientation passed in for both the picture and the size. The handle is replaced only
// when no picture of its own is named, and this happens before the resize because style 1 counts
// the handle's height.
void Slider::orientationChanged(int orientation) {
    if (getProperty<String>(kHandleImage).valueOr(String("")).isEmpty())
        m_handleImage = loadSliderImage(defaultHandleName(m_sliderType, orientation));
    const Rect r = rect();
    if (orientation != 0) {
        // A vertical slider has a fixed width and keeps its height.
        setGeometry(r.left, r.top, m_sliderType == Fat ? 32 : 21, height());
    } else if (m_drawStyle == 1) {
        const int readoutHeight = readout() ? readout()->height() : 0;
        // Style 1 adds up the readout, handle and slider heights: 18, 20 and 15 give 53. A missing
        // readout or handle picture counts as 0.
        setGeometry(r.left, r.top, width(), readoutHeight + handleSize().height + int(m_sliderHeight));
    } else {
        setGeometry(r.left, r.top, width(), int(m_sliderHeight));
    }
}

// Turns a position into the handle's top-left corner in the slider's coordinates. Horizontal
// positions grow to the right and vertical ones upwards, so the vertical case subtracts from the
// track's bottom. With the bottom at 99 and a handle 20 high, position 0 gives y 80 and position
// 30 gives y 50. A draw style other than 0 and 1 yields the point (0, 0), which still counts as
// valid.
checked_value<Point> Slider::handleOrigin(unsigned int position) {
    const Rect track = trackRect();
    const int p = static_cast<int>(position);
    const Size handle = handleSize();
    const bool vertical = orientation() != 0;
    if (m_drawStyle == 0) {
        if (track.isEmpty())
            return {};
        const bool narrow = m_sliderType == Standard || m_sliderType == Bare;
        if (!vertical)
            return Point{track.left + p - (narrow ? 1 : 0), 0};
        return Point{narrow ? 0 : 1, track.bottom - handle.height - p + 1};
    }
    if (m_drawStyle == 1) {
        // The 3 matches the 3 taken off the length in updateRange. On a track from 0 to 99 with a
        // handle 20 wide the maximum is 77, so the handle ends at x 80 and fills columns 80 to 99.
        if (!vertical)
            return Point{track.left + p + 3, 1};
        return Point{0, track.bottom - handle.height - p + 1};
    }
    return Point{0, 0};
}

checked_value<Point> Slider::handleCentre(unsigned int position) {
    const checked_value<Point> origin = handleOrigin(position);
    // An absent origin stays absent, so callers must test for validity before they use the centre.
    if (!origin.valid)
        return {};
    const Size handle = handleSize();
    return Point{origin.value.x + handle.width / 2, origin.value.y + handle.height / 2};
}

// Derives the maximum from the track's size in pixels. A track too small for its end margins
// leaves the old range and position untouched.
void Slider::updateRange() {
    const Rect track = trackRect();
    const int w = static_cast<int>(track.width());
    const int h = static_cast<int>(track.height());
    // The margin at each end of a vertical track, which must agree with the one in
    // positionFromPoint or the mouse and the handle drift apart.
    const int m = m_sliderType == Fat ? 11 : 8;
    const bool vertical = orientation() != 0;
    if (vertical ? (h < 2 * m + 1 || w < 3) : (w < 13 || h < 3))
        return;
    const Size handle = handleSize();
    if (m_drawStyle == 1) {
        const int length = vertical ? h - handle.height : w - handle.width - 3;
        if (length < 0)
            return;
        // Style 1 keeps the pixel position and only cuts it down to the new length; it does not
        // scale it as style 0 does.
        setRangeSilently(unsigned(length), std::min(position(), unsigned(length)));
        return;
    }
    // The horizontal 13 is a margin of 6 at both ends plus 1, because the last usable pixel is
    // itself a position: a track 113 wide gives a maximum of 100.
    const int length = vertical ? h - 1 - 2 * m : w - 13;
    const unsigned int newLength = unsigned(std::max(length, 0));
    if (newLength == maximum())
        return;
    // Keeps the handle at the same fraction of the track. When a track grows from 63 to 113
    // pixels, the maximum goes from 50 to 100 and position 25 becomes 50. An old maximum of 0 has
    // no fraction to keep and would divide by zero, so the position starts at 0.
    const unsigned int p =
        maximum() == 0
            ? 0u
            : unsigned(std::max(0, roundHalfAway(float(position()) * float(newLength) / float(maximum()))));
    setRangeSilently(newLength, std::min(p, newLength));
}

std::pair<int, int> Slider::thumbExtents() {
    const Size handle = handleSize();
    const int half = (orientation() != 0 ? handle.height : handle.width) / 2;
    return {half, half};
}

// Maps a mouse point to a position using the end margins from updateRange: with the track's left
// at 0, x 56 gives 50. Without clamping the result can be negative or above the maximum, so such a
// caller has to handle both.
int Slider::positionFromPoint(Point point, bool clamp) {
    const Rect track = trackRect();
    int p = orientation() != 0 ? track.bottom - (m_sliderType == Fat ? 11 : 8) - point.y
                               : point.x - track.left - 6;
    if (clamp)
        p = std::clamp(p, 0, static_cast<int>(maximum()));
    return p;
}

Rect Slider::horizontalReadoutBox() {
    // Edges are inclusive, so a right edge one below the left means an empty box. The other
    // orientation has its own method.
    if (orientation() != 0)
        return Rect(0, -1, 0, -1);
    const Size box = readoutBoxSize();
    if (m_drawStyle == 1) {
        // Style 1 uses a fixed box of 35 by 10 pixels. With a slider 200 wide, a custom offset of
        // 0 and a readout offset of 10, it runs from x 214 to 248.
        const int left = getProperty<int>(kCustomEditBoxX).valueOr(0) + width() - 1 + m_readoutXOffset + 5;
        const int top =
            getProperty<int>(kCustomEditBoxY).valueOr(0) + height() / 2 + m_readoutYOffset - box.height / 2;
        return Rect(left, left + 34, top, top + 9);
    }
    const Point offset = readoutOffset();
    const int left = width() - 1 + offset.x + 3;
    const int top = offset.y + height() / 2 - box.height / 2 - 2;
    return Rect(left, left + box.width - 1, top, top + box.height - 1);
}

Rect Slider::verticalReadoutBox() {
    if (orientation() == 0)
        return Rect(0, -1, 0, -1);
    const Size box = readoutBoxSize();
    const Point offset = readoutOffset();
    // Without tracking, the box sits at the slider's lower end, centred across it. A box 35 wide
    // on a slider 21 wide starts at x -7 and ends at 27, so it sticks out by 7 on both sides.
    if (!m_verticalReadoutTracksPosition) {
        const int left = width() / 2 + offset.x - box.width / 2;
        const int top = height() - 2 + offset.y;
        return Rect(left, left + box.width - 1, top, top + box.height - 1);
    }
    // With tracking, the box is centred on the handle and moves with it. If the handle has no
    // place, there is no box either.
    const checked_value<Point> centre = handleCentre(position());
    if (!centre.valid)
        return Rect(0, -1, 0, -1);
    const int left = centre.value.x - box.width / 2 + offset.x;
    const int top = centre.value.y - box.height / 2 + offset.y;
    return Rect(left, left + box.width - 1, top, top + box.height - 1);
}

void Slider::inlineEditPlacement(int& editWidth, Point& centre) {
    editWidth = readoutBoxSize().width;
    const Rect box = readoutBoxForOrientation();
    centre = Point{box.left + int(box.width()) / 2, box.top + int(box.height()) / 2};
}

// Goes through frame coordinates: adds the slider's frame position, then subtracts that of the
// readout's parent. With the slider at (120, 40) and the parent at (100, 10), the point (5, 2)
// becomes (25, 32). Without a parent the result stays in frame coordinates.
Point Slider::intoReadoutParent(Point local) const {
    Point p{local.x + framePosition().x, local.y + framePosition().y};
    if (readout() && readout()->parent()) {
        p.x -= readout()->parent()->framePosition().x;
        p.y -= readout()->parent()->framePosition().y;
    }
    return p;
}

int Slider::readoutWidthOr35() const {
    return readoutWidthOverride().valueOr(35);
}

void Slider::layoutVerticalReadout() {
    Text* text = readout();
    if (orientation() == 0 || !m_hasReadout || !text)
        return;
    Point p{width() / 2, height() - 2};
    if (m_verticalReadoutTracksPosition) {
        const checked_value<Point> centre = handleCentre(position());
        p = centre.valid ? Point{centre.value.x - text->width() / 2, centre.value.y - text->height() / 2}
                         : Point{};
    }
    const Point at = intoReadoutParent(p);
    const Point offset = readoutOffset();
    text->setCenterX(at.x + offset.x);
    text->move(text->rect().left, at.y + offset.y);
    text->setGeometry(text->rect().left, text->rect().top, readoutWidthOr35(), text->height());
    // The units label is placed from the readout's rectangle, so a visible one has to be placed
    // again once the readout has moved.
    if (m_unitsLabel && m_unitsLabel->isVisible())
        showUnitsLabel(true);
}

void Slider::layoutHorizontalReadout() {
    Text* text = readout();
    if (orientation() != 0 || !m_hasReadout || !text)
        return;
    // Style 1 takes its offsets from its own two properties and leaves the readout's size alone.
    // Style 0 uses readoutOffset and sets the width as well.
    if (m_drawStyle == 1) {
        const Point at =
            intoReadoutParent(Point{width() + m_readoutXOffset, height() / 2 + m_readoutYOffset});
        text->move(at.x, text->rect().top);
        text->setCenterY(at.y);
        return;
    }
    const Point at = intoReadoutParent(Point{width() + 2, height() / 2 - 1});
    const Point offset = readoutOffset();
    text->move(at.x + offset.x, text->rect().top);
    text->setCenterY(at.y + offset.y);
    text->setGeometry(text->rect().left, text->rect().top, readoutWidthOr35(), text->height());
}

// Each of the two returns at once for the other orientation, so at most one of them moves the
// readout.
void Slider::layoutReadout() {
    layoutHorizontalReadout();
    layoutVerticalReadout();
}

void Slider::showUnitsLabel(bool show) {
    if (!m_unitsLabel)
        return;
    if (!show) {
        m_unitsLabel->hide();
        return;
    }
    if (Text* text = readout()) {
        const Rect r = text->rect();
        m_unitsLabel->move(r.right + unitsLabelXGap + 5, m_unitsLabel->rect().top);
        // The label is lined up by its bottom edge, whatever its height. With no gap, a readout
        // bottom of 30 and a label bottom of 20 give a shift of 11, which puts the label's bottom
        // at 31.
        const int down = r.bottom + unitsLabelYGap + 1 - m_unitsLabel->rect().bottom;
        m_unitsLabel->move(m_unitsLabel->rect().left, m_unitsLabel->rect().top + down);
    }
    m_unitsLabel->show();
}

void Slider::setUnitsText(const String& text) {
    if (m_unitsLabel)
        m_unitsLabel->setText(text);
}

// In style 1 the inactive look is made by putting the disabled picture into m_innerHandleImage, so
// activating has to load the inner handle again from its path. Both pictures must be present for
// the exchange.
void Slider::setActive(bool active) {
    m_active = active;
    if (m_drawStyle == 1 && m_innerHandleImage && m_disabledHandleImage) {
        if (active)
            reloadOverlayImage(kInnerHandleImage, m_innerHandleImage);
        else
            m_innerHandleImage = m_disabledHandleImage;
    }
    // The window's enabled state has not changed, but enabledChanged combines it with m_active, so
    // it is run by hand after m_active is set.
    enabledChanged(isEnabled());
    invalidate();
}

// Window operations.

void Slider::geometryChanged() {
    UI::Slider::geometryChanged();
    if (m_background && m_background->isVisible()) {
        if (orientation() == 0)
            m_background->setGeometry(0, 3, static_cast<int>(trackRect().width()), int(m_sliderHeight));
        else
            m_background->setGeometry(m_sliderType == Fat ? 9 : 3, 0, int(m_sliderWidth), height() - 4);
    }
    layoutHorizontalReadout();
    layoutVerticalReadout();
}

void Slider::layoutLoaded() {
    if (!readout())
        return;
    // No member caches these two sizes, so they are read from the properties; a value that cannot
    // be read gives 0.
    readout()->setHeight(static_cast<int>(getProperty<unsigned int>(kTextReadoutHeight).valueOr(0u)));
    readout()->setWidth(static_cast<int>(getProperty<unsigned int>(kTextReadoutWidth).valueOr(0u)));
}

// The readout is a neighbour of the slider and not its child, so showing the slider has to be
// passed on to it explicitly.
void Slider::shown() {
    if (readout())
        readout()->show();
}

void Slider::hidden() {
    if (readout())
        readout()->hide();
}

void Slider::enabledChanged(bool enabled) {
    if (m_hasReadout) {
        // The readout and units label look enabled only if the window is enabled and the slider is
        // active; either one alone greys them.
        const bool on = enabled && m_active;
        for (Window* w : {static_cast<Window*>(readout()), static_cast<Window*>(m_unitsLabel)}) {
            if (!w)
                continue;
            w->setEnabled(on);
            w->setAlphaProperty(on ? 255 : kInactiveAlpha);
        }
    }
    // Style 0 fades the whole slider by m_active. Style 1 is left out because drawVarnel picks its
    // own colours and opacity for the inactive look.
    if (m_drawStyle == 0)
        applyAlpha(m_active ? 255 : disabledAlpha());
}

void Slider::colorsRefreshed() {
    if (readout())
        readout()->setColor(paletteColor("SliderReadoutTextColor").valueOr(0u));
}

void Slider::mouseEnter() {
    m_hovered = true;
    invalidate();
}

void Slider::mouseLeave() {
    m_hovered = false;
    invalidate();
}

bool Slider::showsFocusedLook() const {
    const Window* capture = frame().captureWindow();
    return capture == this || (m_hovered && !capture);
}

// Drawing.

void Slider::draw(DrawContext& dc) {
    // One origin is worked out for the whole pass. Without it nothing is painted, and a draw style
    // other than 0 and 1 paints nothing either.
    const checked_value<Point> origin = handleOrigin(position());
    if (!origin.valid)
        return;
    if (m_drawStyle == 0)
        drawStandard(dc, origin.value);
    else if (m_drawStyle == 1)
        drawVarnel(dc, origin.value);
}

// Paints the background and groove twice, once for each side of the handle, so that they do not
// show through transparent parts in the middle of the handle picture. The handle itself follows in
// a single pass.
void Slider::drawStandard(DrawContext& dc, Point origin) {
    const Rect saved = dc.clipRect();
    // The clip is in surface coordinates: the drawing origin carries the
    // frame's offset as well as the slider's position.
    const Point o = dc.origin();
    const Rect whole(o.x, o.x + width() - 1, o.y, o.y + height() - 1);
    const Size handle = handleSize();
    const int hx = o.x + origin.x;
    const int hy = o.y + origin.y;
    Rect regions[2] = {whole, whole};
    if (orientation() == 0) {
        // The two regions overlap the handle's outer columns. For a handle 20 wide at x 40, the
        // first ends at 40 and the second starts at 59, leaving out 41 to 58.
        regions[0].right = hx;
        regions[1].left = hx + handle.width - 1;
    } else {
        regions[0].bottom = hy;
        // Here the second region reaches four rows into the handle: with a height of 20 at y 40 it
        // starts at row 56, while the handle ends at 59.
        regions[1].top = hy + handle.height - 4;
    }
    const Rect track = trackRect();
    for (const Rect& region : regions) {
        // Intersecting with the caller's clip keeps both passes inside the area the caller
        // allowed.
        dc.setClipRect(saved.intersected(region));
        Window::draw(dc);
        drawGrooveDecorations(dc);
        if (orientation() == 0) {
            // The 3 is the top inset geometryChanged gives the background, so the line runs
            // through the middle of the strip: a height of 15 gives y 10. The 6 at either end is
            // the margin positionFromPoint uses.
            const int y = int(m_sliderHeight / 2) + 3;
            drawGroove(dc, Point{track.left + 6, y}, Point{track.right - 6, y});
        } else {
            const int x = m_background ? m_background->rect().left + m_background->width() / 2 : width() / 2;
            drawGroove(dc, Point{x, track.top + 6}, Point{x, track.bottom - 10});
        }
    }
    // The caller's clip must be back before the handle is drawn, because the handle lies in the
    // gap between the two regions. It also leaves the context as it was found.
    dc.setClipRect(saved);
    drawWhole(dc, m_handleImage, origin, drawAlpha());
}

// Draws the groove over the full length and then, if grooveOffset is set, a second line over it
// from the zero point to the handle's centre. A popover slider has no groove.
void Slider::drawGroove(DrawContext& dc, Point from, Point to) {
    if (m_sliderType == Popover)
        return;
    const std::uint32_t active = getProperty<unsigned int>(kGrooveActiveColor).valueOr(0u);
    const std::uint32_t offsetColor = getProperty<unsigned int>(kGrooveOffsetColor).valueOr(0u);
    dc.drawLine(from, to, active, false, m_sliderType == Bare ? 255 : drawAlpha());
    if (!grooveOffset)
        return;
    const checked_value<Point> c = handleCentre(position());
    if (!c.valid)
        return;
    // The zero point is a position like any other, so the end margin is added to it: with the
    // track's left at 0, a zero point of 50 starts the line at x 56. Without one the line starts
    // at position 0.
    const int z = static_cast<int>(zeroPoint.valueOr(0u));
    const Rect track = trackRect();
    if (orientation() != 0)
        dc.drawLine(Point{from.x, track.bottom - z - 10}, Point{to.x, c.value.y}, offsetColor, false,
                    drawAlpha());
    else
        dc.drawLine(Point{track.left + z + 6, from.y}, Point{c.value.x, to.y}, offsetColor, false,
                    drawAlpha());
}

void Slider::drawVarnel(DrawContext& dc, Point origin) {
    // The inner handle is the one picture this style cannot do without: if it is missing, the
    // track and fill are left out too.
    if (!m_innerHandleImage)
        return;
    // Window coordinates: the slider's own corner, wherever it sits.
    const int left = 0;
    const int top = 0;
    const Size handle = handleSize();
    const std::uint8_t alpha = drawAlpha();
    drawWhole(dc, m_trackImage, Point{left + m_trackXOffset, top + handle.height / 2 + m_trackYOffset},
              alpha);
    if (m_drawMainHandle)
        drawWhole(dc, m_handleImage, origin, alpha);
    // The fill and the inner handle follow the centre of the main handle, so its picture sets the
    // geometry even when m_drawMainHandle is off.
    const int cx = origin.x + handle.width / 2;
    const int cy = origin.y + handle.height / 2;
    const int barTop = top + handle.height / 2;
    if (m_controversialMode) {
        const int s = static_cast<int>(m_sliderWidth / 5);
        // A width below 5 leaves no segment width to divide by.
        const int n = s > 0 && cx > 0 ? (cx + s - 1) / s : 0;
        for (int i = 0; i < n; ++i) {
            const int segmentLeft = i == 0 ? left + 3 + m_trackXOffset : left + i * s;
            const int segmentRight = i == n - 1 ? cx : left + m_trackXOffset + (i + 1) * s;
            // Segments alternate between the two fill colours, beginning with the alternate one;
            // an inactive slider uses the grey for all of them.
            const std::uint32_t color =
                !m_active ? kInactiveFill : (i % 2 ? m_fillColor : m_alternateFillColor);
            dc.drawRoundRect(Rect(segmentLeft, segmentRight - 1, barTop, barTop + 2), 2,
                             DrawContext::DrawMode::Fill, color, 255);
        }
    } else if (m_drawTrackFill) {
        const std::uint32_t color =
            !m_active ? kInactiveFill : (showsFocusedLook() ? m_alternateFillColor : m_fillColor);
        const int fillLeft = left + m_trackXOffset + 4;
        // The bar runs slightly past the handle's centre: with a track offset of 6 and the centre
        // at 50 it covers x 10 to 53. The inner handle is drawn afterwards, on top of it.
        const int fillWidth = cx - m_trackXOffset;
        dc.drawRoundRect(Rect(fillLeft, fillLeft + fillWidth - 1, barTop, barTop + 2), 2,
                         DrawContext::DrawMode::Fill, color, 235);
    }
    // The focused picture is drawn at this same corner, which comes from the inner handle's size,
    // so it needs the same size to be centred as well.
    const Point inner{cx - bitsWidth(m_innerHandleImage) / 2, cy - bitsHeight(m_innerHandleImage) / 2};
    if (m_focusedHandleImage && showsFocusedLook())
        drawWhole(dc, m_focusedHandleImage, inner, alpha);
    else
        drawWhole(dc, m_innerHandleImage, inner, m_active ? alpha : 68);
}

} // namespace UI::Tamsel
