/*
 * Shows a magnified part of another frame's picture in a window of its own, with a colour and
 * position readout and a band of controls underneath. A timer asks for repaints; each paint takes
 * one snapshot of the source, chooses which source pixels fit the window, enlarges them, and then
 * lays grids, selection and readouts on top. The chosen source area and the place where it was
 * drawn are kept between paints, and the mouse handlers use that pair to turn a click back into a
 * source pixel. While frozen, the area stops following the cursor, a drag measures a selection,
 * and a newly offered source frame waits until the freeze ends. Most controls edit settings backed
 * by the config file, so settings must exist before their controls and outlive them.
 */
#include "Canvas/UI/Design/PixelZoom.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/FrameDesign.h"
#include "Canvas/UI/HostWindow.h"
#include "Canvas/UI/Native/dialogs/Screenshot.h"
#include "Canvas/UI/Native/drawing/AGGRenderer.h"
#include "Canvas/UI/Native/drawing/MemoryDrawContext.h"
#include "Canvas/UI/Native/menus/NativePopupMenu.h"
#include "Canvas/UI/Native/pixels/BitmapScaling.h"
#include "Canvas/UI/Native/pixels/DIBSection.h"
#include "Canvas/UI/Native/text/Font.h"
#include "Canvas/UI/PlatformSupport.h"
#include "Canvas/UI/Widgets/buttons/CheckBox.h"
#include "Canvas/UI/Widgets/display/MultiText.h"
#include "Canvas/UI/Widgets/display/Text.h"
#include "Canvas/UI/Widgets/values/SimpleSliderGroup.h"

#include "params/AbsoluteLinkController.h"
#include "params/BoolParamConfigFile.h"
#include "params/BoolParamMemory.h"
#include "params/FloatParamConfigFile.h"

#include "kvbase/util/Clipboard.h"
#include "kvbase/util/ConfigFile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace UI {

namespace {
// Named, so that no other source of the unity batch meets these names.
namespace loupe {

constexpr value_range<float> kZoomRange{4.0f, 32.0f};
constexpr value_range<float> kGridSizeRange{4.0f, 32.0f};
constexpr value_range<float> kOpacityRange{0.0f, 255.0f};

// The window's parts are placed from its bottom edge: the readouts and the
// controls take a band of at least 230 pixels there, the magnified area the
// rest, and keeps 4 pixels clear of the band.
constexpr int kViewSideMargin = 8;
constexpr int kLeastBandHeight = 230;
constexpr int kViewBandGap = 4;

// From the band's top edge: the readouts' swatch and first line, the
// second line.
constexpr int kReadoutTop = 8;
constexpr int kReadoutSwatchBottom = 23;
constexpr int kPositionTop = 25;
constexpr int kReadoutRight = 220;

// Where the controls go when the window is wide enough, from the band's top
// edge: the zoom slider right of the readouts, the column of grid sliders
// at the left, the check boxes right-aligned beside it.
constexpr int kZoomSliderLeft = 220;
constexpr int kZoomSliderTop = 13;
constexpr int kSliderColumnLeft = 5;
constexpr int kFirstGridSliderTop = 63;
// Added to the first grid slider's top, so in the wide layout the check boxes start 63 + 81 = 144
// pixels below the band's top edge.
constexpr int kCheckBoxesBelowFirstGridSlider = 81;
constexpr int kSliderHeight = 14;
// Vertical gaps: a grid's Y slider under its X slider, the next slider
// under that; a check box under the one above.
constexpr int kAxisGap = 20;
constexpr int kSliderGap = 24;
constexpr int kCheckBoxGap = 5;
// Between groups moved below one another when the window is narrow, and
// the clearance a control keeps from its neighbour's text.
constexpr int kGroupGap = 10;
constexpr int kClearance = 5;

// A wheel delta of 120 changes the zoom by 120 * 0.025 = 3.
constexpr float kZoomPerWheelUnit = 0.025f;
constexpr std::uint8_t kMeasureBoxAlpha = 136;

const char* const kFreezeToolTip =
    "When frozen, click in the zoom view to see colors and coordinates.\nClick and drag to measure.";

// A setting from the store that lies outside its range (or is not a
// number) is pulled into it at once, so that everyone reading it sees a
// usable value, not only after the next edit.
void pullStoredSettingIntoRange(Controller::FloatParam& setting) {
    // There is no clamping here: a finite number is written back as it is and setValue is relied
    // on to limit it. NaN and infinity are replaced by the default first, since comparing NaN with
    // a range's ends cannot bring it inside.
    const float stored = setting.getValue();
    setting.setValue(std::isfinite(stored) ? stored : setting.getDefault());
}

// A setting read for drawing, clamped again: its value may have come in
// past the range check.
float settingInRange(const Controller::FloatParam& setting, value_range<float> range) {
    const float value = setting.getValue();
    // std::clamp hands NaN back unchanged, and turning NaN into an int is undefined, so a value
    // that is not finite becomes the lower end of the range here.
    if (!std::isfinite(value))
        return range.min;
    return std::clamp(value, range.min, range.max);
}

String hexByte(std::uint32_t value) {
    // Only the low byte counts, so callers may pass a colour merely shifted into place: 0x1A2B3C
    // >> 8 is 0x1A2B and gives "2B".
    return String::number(value & 0xFFu, 16, 2u).toUpper();
}

String decimalByte(std::uint32_t value) {
    return String::number(value & 0xFFu);
}

// Halves go away from zero: 4.5 becomes 5 and -4.5 becomes -5.
int halfAwayFromZero(float value) {
    return int(std::lround(value));
}

// Moves the span [first, last] (no longer than size) into [0, size - 1],
// keeping its length: the magnified area stops at the picture's edge.
void shiftInside(int& first, int& last, int size) {
    // For size 100, the span -3..6 becomes 0..9 and 95..104 becomes 90..99. The far end has to be
    // corrected before the near end is overwritten, because the shift is computed from the old
    // value. One branch is enough only because the span is no longer than size.
    if (first < 0) {
        last -= first;
        first = 0;
    } else if (last >= size) {
        first -= last - (size - 1);
        last = size - 1;
    }
}

// Every pixel of the area as a zoom x zoom block of the image (which holds
// exactly the area at that zoom): the resampling's result at a whole
// factor, one row built and copied down.
void magnifyInto(const DIBits& picture, const Rect& area, int zoom, DIBits& image) {
    for (int j = 0; j < int(area.height()); ++j) {
        // No bounds are checked here: the area must lie inside the picture, which updateSourceRect
        // arranges with shiftInside before anything is painted.
        const std::uint32_t* from = picture.row(area.top + j) + area.left;
        std::uint32_t* first = image.row(j * zoom);
        for (int i = 0; i < int(area.width()); ++i)
            std::fill_n(first + i * zoom, zoom, from[i]);
        for (int k = 1; k < zoom; ++k)
            std::copy_n(first, image.width(), image.row(j * zoom + k));
    }
}

// A control with the texts that belong to it (windows beside it in the
// pixel zoom). Its texts are shown and hidden with it: a hidden control is
// laid out as it will show.
Rect extentOf(const SimpleSliderGroup& group) {
    // The label, second label and unit label may each be null and are then left out. The casts
    // give the list a single element type.
    Rect area = group.rect();
    for (const Window* text :
         {static_cast<const Window*>(group.label()), static_cast<const Window*>(group.secondLabel()),
          static_cast<const Window*>(group.unitLabel())})
        if (text)
            area = area.united(text->rect());
    return area;
}

Rect extentOf(const CheckBox& box) {
    Rect area = box.rect();
    if (const Window* label = box.label())
        area = area.united(label->rect());
    return area;
}

bool meets(const Rect& a, const Rect& b) {
    return !a.intersected(b).isEmpty();
}

} // namespace loupe
} // namespace

// Each setting is created before the control that shows it, because the controls take plain
// pointers to the settings. The freeze check box comes last, and updateControlsShown does nothing
// until it exists.
PixelZoom::PixelZoom(Frame& frame, std::shared_ptr<Util::ConfigFile> settings,
                     SimpleTimerServices timerServices)
    : Window(frame, nullptr, "PixelZoom")
    , m_settings(std::move(settings)) {
    using Controller::BoolParamConfigFile;
    using Controller::FloatParamConfigFile;
    // The settings get a plain pointer to the store; m_settings is what keeps the store alive for
    // them.
    Util::ConfigFile* store = m_settings.get();

    m_repaintTimer = std::make_unique<SimpleTimer>([this] { onRepaintTimer(); }, kRepaintIntervalMs, false,
                                                   canvas().uiCodeToken(), SimpleTimer::WindowTimerTicks,
                                                   checked_value<unsigned int>(), std::move(timerServices));

    m_zoom = std::make_unique<FloatParamConfigFile>(8.0f, loupe::kZoomRange, store, "PixelZoomFactor",
                                                    Controller::WriteOnChange);
    loupe::pullStoredSettingIntoRange(*m_zoom);
    m_zoomSlider =
        new SimpleSliderGroup(frame, this, "Zoom Factor Slider", "Zoom factor", Horizontal, m_zoom.get());
    // No decimals, since zoomFactor rounds the value to a whole factor before anything is drawn
    // with it.
    m_zoomSlider->setReadoutDecimals(0);
    m_zoomSlider->setUnitLabelText("x");
    m_zoomSlider->setUnitLabelOffset(19, 0);

    for (unsigned int grid = 0; grid < designGridCount(); ++grid)
        buildGrid(grid);

    m_opacity = std::make_unique<FloatParamConfigFile>(255.0f, loupe::kOpacityRange, store,
                                                       "DesignGridOpacity", Controller::WriteOnChange);
    loupe::pullStoredSettingIntoRange(*m_opacity);
    m_opacitySlider = new SimpleSliderGroup(frame, this, "Design Grid Opacity Slider", "Design Grid Opacity",
                                            Horizontal, m_opacity.get());

    m_pixelGrid =
        std::make_unique<BoolParamConfigFile>(false, store, "PixelZoomShowGrid", Controller::WriteOnChange);
    m_pixelGridBox =
        new CheckBox(frame, this, "Show Pixel Grid CheckBox", "Show Pixel Grid", m_pixelGrid.get());

    m_gridsOnWindow = std::make_unique<BoolParamConfigFile>(false, store, "ShowDesignGridsOnWindow",
                                                            Controller::WriteOnChange);
    m_gridsOnWindowBox = new CheckBox(frame, this, "Show Pixel Grid On Window CheckBox",
                                      "Show Grid In Main Window", m_gridsOnWindow.get());
    m_gridsOnWindowBox->setSize(14, 14);

    // Held in memory only, unlike the other settings here, so a new window starts unfrozen.
    m_freeze = std::make_unique<Controller::BoolParamMemory>(false);
    m_freezeBox = new CheckBox(frame, this, "Freeze CheckBox", "Freeze Loupe (alt+F)", m_freeze.get());
    m_freezeBox->setSize(14, 14);
    if (Window* label = m_freezeBox->label())
        label->setStringByName("ToolTip", loupe::kFreezeToolTip);

    m_freeze->valueChanged->connectM([this](const bool& frozen) { onFreezeChanged(frozen); }, *this);
    // A larger zoom can leave no room for even one magnified pixel, and then the controls have to
    // disappear, so each zoom change tests this again.
    m_zoom->valueChanged->connectM([this](const float&) { updateControlsShown(); }, *this);
    updateControlsShown();
}

// Builds the settings and controls of one grid. The sliders edit the proxies handed out by the
// link controller, while drawing and designGridSizeParam read the sizes underneath, so both see
// the same values whether or not the axes are linked.
void PixelZoom::buildGrid(unsigned int grid) {
    using Controller::BoolParamConfigFile;
    using Controller::FloatParamConfigFile;
    Util::ConfigFile* store = m_settings.get();
    // Visible captions count grids from 1, the store's keys from 0: the first grid reads "Design
    // Grid #1 X Size" and is stored under "PixelZoomRulerSize 0-0". Changing the numbering in a
    // key would lose the values already saved under it.
    const String number = String::number(grid + 1);
    for (unsigned int dimension = 0; dimension < 2; ++dimension) {
        m_gridSizes[grid][dimension] = std::make_shared<FloatParamConfigFile>(
            10.0f, loupe::kGridSizeRange, store,
            String("PixelZoomRulerSize %1-%2").args({String::number(grid), String::number(dimension)}),
            Controller::WriteOnChange);
        // Both axes are brought into range before the link controller is given them.
        loupe::pullStoredSettingIntoRange(*m_gridSizes[grid][dimension]);
    }
    m_gridLinks[grid] = std::make_shared<BoolParamConfigFile>(
        true, store, String("LinkDesignGridDimensions %1").args({String::number(grid)}),
        Controller::WriteOnChange);
    // The controller is given plain pointers to the sizes and the link flag, so all three must be
    // built before it and stay alive as long as it is used.
    Controller::FloatParam* const sources[2] = {m_gridSizes[grid][0].get(), m_gridSizes[grid][1].get()};
    m_gridLinkers[grid] = std::make_shared<Controller::AbsoluteLinkController<Controller::FloatParam>>(
        sources, 2, m_gridLinks[grid].get());
    for (unsigned int dimension = 0; dimension < 2; ++dimension) {
        const String axis(dimension == 0 ? "X" : "Y");
        auto* slider = new SimpleSliderGroup(
            frame(), this,
            String("Design Grid %1 Dim %2 Size Slider").args({number, String::number(dimension)}),
            String("Design Grid #%1 %2 Size").args({number, axis}), Horizontal,
            m_gridLinkers[grid]->getLinkedParam(dimension));
        slider->setReadoutDecimals(0);
        slider->setUnitLabelText("px");
        slider->setUnitLabelOffset(19, 0);
        m_gridSizeSliders[grid][dimension] = slider;
    }
    m_linkBoxes[grid] =
        new CheckBox(frame(), this, String("Link Grid %1 Dimensions CheckBox").args({String::number(grid)}),
                     "Link", m_gridLinks[grid].get());
    m_linkBoxes[grid]->setSize(10, 10);

    m_gridShown[grid] = std::make_shared<BoolParamConfigFile>(
        true, store, String("PixelZoomShowDesignGrid %1").args({String::number(grid)}),
        Controller::WriteOnChange);
    m_gridShownBoxes[grid] =
        new CheckBox(frame(), this, String("Show Design Grid %1 CheckBox").args({number}),
                     String("Show Design Grid %1").args({number}), m_gridShown[grid].get());
    m_gridShownBoxes[grid]->setSize(14, 14);
}

PixelZoom::~PixelZoom() {
    // The timer's callback goes through the controls, so it has to stop before the first of them
    // is deleted.
    m_repaintTimer.reset();
    // The controls go first, while the settings and link proxies they show
    // are still there; the window base then finds no children left to
    // delete.
    for (;;) {
        // The list is fetched again in each round because deleting a child changes it and would
        // leave old iterators dangling. The loop ends only if a deleted child also leaves the
        // list. The search runs from the back, so the last child in the list goes first, and
        // children not owned by this window are left alone.
        const std::vector<Window*>& children = childList();
        const auto owned = std::find_if(children.rbegin(), children.rend(),
                                        [](Window* child) { return child->deleteWithParent(); });
        if (owned == children.rend())
            break;
        delete *owned;
    }
}

// Source frame.

MemoryDrawContext* PixelZoom::sourceContext() const {
    // Null both without a source frame and when the frame draws through some other kind of
    // context; callers treat the two cases alike.
    return m_sourceFrame ? dynamic_cast<MemoryDrawContext*>(m_sourceFrame->drawContext()) : nullptr;
}

// While frozen, the frame is only remembered, so the picture being measured does not change.
// Repeated calls keep just the last frame, which onFreezeChanged then installs.
void PixelZoom::setSourceFrame(Frame* frame) {
    if (isFrozen()) {
        m_pendingSourceFrame = frame;
        return;
    }
    m_sourceFrame = frame;
    m_pendingSourceFrame = nullptr;
    updateControlsShown();
}

void PixelZoom::forgetFrame(Frame* frame) {
    // Frames are held as plain pointers, so one that is going away must be dropped from both
    // places, and at once, even while frozen.
    if (m_sourceFrame == frame)
        m_sourceFrame = nullptr;
    if (m_pendingSourceFrame == frame)
        m_pendingSourceFrame = nullptr;
    updateControlsShown();
}

// Answers whether draw would get as far as the magnified view, using the same size tests as
// updateSourceRect but without taking a snapshot. The two sets of tests must stay in step, or
// controls would show over the bare background or be missing beside a working view.
bool PixelZoom::drawsControls() const {
    const MemoryDrawContext* source = sourceContext();
    const std::shared_ptr<Native::DIBSection>& surface = source ? source->bitmap() : nullptr;
    if (!surface || !surface->hasPixels() || surface->width() < 1 || surface->height() < 1)
        return false;
    // As the source rectangle finds it: room for one magnified pixel.
    const int zoom = zoomFactor();
    // At zoom 8 a width of 16 gives (16 - 8) / 8 = 1 column and passes, while 15 gives 0 and
    // fails. With a 230 pixel band the height has to reach 230 + 4 + 8 = 242.
    return (width() - loupe::kViewSideMargin) / zoom >= 1 &&
           (height() - m_bandHeight - loupe::kViewBandGap) / zoom >= 1;
}

void PixelZoom::updateControlsShown() {
    if (!m_freezeBox)
        return;
    const bool shown = drawsControls();
    // This runs on each timer tick, so the controls are touched only when the answer has changed.
    if (shown == m_controlsShown)
        return;
    m_controlsShown = shown;
    std::vector<Window*> controls;
    // The focus order leaves out the link boxes and the on-window box, so these are added by hand.
    // A new control has to be in one of the two places, or it would stay visible when the others
    // are hidden.
    appendFocusOrder(controls);
    controls.insert(controls.end(), m_linkBoxes.begin(), m_linkBoxes.end());
    controls.push_back(m_gridsOnWindowBox);
    for (Window* control : controls) {
        if (shown)
            control->show();
        else
            control->hide();
        // A slider's readout lies beside its group and is not hidden with it.
        if (auto* slider = dynamic_cast<SimpleSliderGroup*>(control))
            slider->setReadoutVisible(shown);
    }
}

void PixelZoom::toggleFreeze() {
    // Going through the setting raises valueChanged, so a waiting source frame is taken up just as
    // when the check box is clicked.
    m_freeze->setValue(!m_freeze->getValue());
}

bool PixelZoom::isFrozen() const {
    return m_freeze->getValue();
}

void PixelZoom::onFreezeChanged(bool frozen) {
    // Relies on the setting already reading false when the signal arrives; otherwise
    // setSourceFrame would only put the frame back in the queue.
    if (!frozen && m_pendingSourceFrame)
        setSourceFrame(m_pendingSourceFrame);
}

void PixelZoom::onRepaintTimer() {
    // The source may have got or lost its picture since.
    updateControlsShown();
    // A design aid that is closed or hidden costs no paints.
    const Native::HostWindow* host = frame().hostWindow();
    // A frame without a host window counts as visible here, but one without a native window is not
    // repainted.
    if (isVisibleUpTo(nullptr) && frame().nativeWindow() && (!host || host->isVisible()))
        invalidate();
}

// The order of the pushes is the focus order. updateControlsShown uses the same list to show and
// hide the controls.
void PixelZoom::appendFocusOrder(std::vector<Window*>& windows) const {
    windows.push_back(m_zoomSlider);
    for (const auto& sliders : m_gridSizeSliders)
        windows.insert(windows.end(), sliders.begin(), sliders.end());
    windows.push_back(m_opacitySlider);
    windows.push_back(m_freezeBox);
    windows.push_back(m_pixelGridBox);
    windows.insert(windows.end(), m_gridShownBoxes.begin(), m_gridShownBoxes.end());
}

// Settings.

Controller::BoolParam* PixelZoom::designGridShownParam(unsigned int grid) const {
    return grid < designGridCount() ? m_gridShown[grid].get() : nullptr;
}

Controller::FloatParam* PixelZoom::designGridSizeParam(unsigned int grid, unsigned int dimension) const {
    // Dimension 0 is the X size and 1 the Y size; any other index gives null instead of reading
    // past the arrays.
    return grid < designGridCount() && dimension < 2 ? m_gridSizes[grid][dimension].get() : nullptr;
}

Controller::FloatParam& PixelZoom::designGridOpacityParam() const {
    return *m_opacity;
}

Controller::BoolParam& PixelZoom::designGridsOnWindowParam() const {
    return *m_gridsOnWindow;
}

Controller::FloatParam& PixelZoom::zoomParam() const {
    return *m_zoom;
}

Controller::BoolParam& PixelZoom::pixelGridParam() const {
    return *m_pixelGrid;
}

Controller::BoolParam& PixelZoom::freezeParam() const {
    return *m_freeze;
}

int PixelZoom::zoomFactor() const {
    // 8.4 gives 8 and 8.5 gives 9. The result is never below 4, so callers divide by it without
    // testing for zero.
    return loupe::halfAwayFromZero(loupe::settingInRange(*m_zoom, loupe::kZoomRange));
}

// The source rectangle.

Point PixelZoom::sourceCursorPosition() const {
    // Where the system cannot tell, the loupe stays where it is.
    if (!m_sourceFrame || !m_sourceFrame->nativeWindow())
        return m_centre;
    const checked_value<Point> screen = Native::PlatformSupport::current().cursorScreenPosition();
    // The point is in the source frame's coordinates and may lie outside its picture, for instance
    // with the cursor over another window; updateSourceRect clamps it.
    return screen.valid ? m_sourceFrame->screenToFrame(screen.value) : m_centre;
}

// Chooses the block of source pixels to magnify and stores it in m_sourceRect. It returns false,
// with the previous state untouched, when not even one pixel fits.
bool PixelZoom::updateSourceRect(const DIBits& picture) {
    const int zoom = zoomFactor();
    // Whole pixels only: a width of 328 at zoom 8 gives (328 - 8) / 8 = 40 columns, and a width of
    // 335 still gives 40.
    int columns = (width() - loupe::kViewSideMargin) / zoom;
    int rows = (height() - m_bandHeight - loupe::kViewBandGap) / zoom;
    const int sourceWidth = picture.width();
    const int sourceHeight = picture.height();
    if (columns < 1 || rows < 1 || sourceWidth < 1 || sourceHeight < 1)
        return false;
    // A picture smaller than the view is shown whole. This also keeps the span within the length
    // shiftInside can handle.
    columns = std::min(columns, sourceWidth);
    rows = std::min(rows, sourceHeight);

    const bool frozen = isFrozen();
    // Frozen, the anchor stays where the last click put it and the centre is left alone; otherwise
    // both follow the cursor. The clamping applies in both cases, as the picture may have shrunk
    // since the last paint.
    Point p = frozen ? m_anchor : sourceCursorPosition();
    p.x = std::clamp(p.x, 0, sourceWidth - 1);
    p.y = std::clamp(p.y, 0, sourceHeight - 1);
    m_anchor = p;
    if (!frozen)
        m_centre = p;

    // Rect takes left, right, top, bottom, with both ends included. With 40 columns around x = 100
    // the area runs from 80 to 119, so an even count has one pixel more before the centre than
    // after it.
    Rect area(m_centre.x - columns / 2, 0, m_centre.y - rows / 2, 0);
    area.right = area.left + columns - 1;
    area.bottom = area.top + rows - 1;

    // Zooming in while frozen keeps the old area's edge on the selection's
    // side, so the selection stays in view.
    if (frozen && zoom > m_lastZoom && !m_sourceRect.isEmpty()) {
        // The middle of the selection, whichever way it was dragged: anchor 10 and end 15 give 10
        // + (5 + 1) / 2 = 13, and a single pixel gives itself.
        const Point mid{std::min(m_anchor.x, m_end.x) + (std::abs(m_end.x - m_anchor.x) + 1) / 2,
                        std::min(m_anchor.y, m_end.y) + (std::abs(m_end.y - m_anchor.y) + 1) / 2};
        // Example: the old area is 80..119 around 100, the new zoom leaves 20 columns, and the
        // selection's middle is 110. It lies right of the centre, so the right edge 119 stays and
        // the area becomes 100..119. An axis whose middle equals the centre stays centred.
        if (mid.x != m_centre.x || mid.y != m_centre.y) {
            if (mid.x < m_centre.x)
                area.left = m_sourceRect.left;
            else if (mid.x > m_centre.x)
                area.left = m_sourceRect.right - columns + 1;
            if (mid.y < m_centre.y)
                area.top = m_sourceRect.top;
            else if (mid.y > m_centre.y)
                area.top = m_sourceRect.bottom - rows + 1;
            area.right = area.left + columns - 1;
            area.bottom = area.top + rows - 1;
            // The centre moves along, so the next paint at the same zoom finds the same area
            // again: 100 + 20 / 2 = 110, and 110 - 10 = 100. Without this the view would jump back
            // one paint later.
            m_centre = Point{area.left + columns / 2, area.top + rows / 2};
        }
    }
    // Stored only after the comparison above, which needs the zoom of the previous paint.
    m_lastZoom = zoom;

    // Near an edge the centre is no longer the middle of the area: with 40 columns and the cursor
    // at x = 2 the area is 0..39.
    loupe::shiftInside(area.left, area.right, sourceWidth);
    loupe::shiftInside(area.top, area.bottom, sourceHeight);
    m_sourceRect = area;
    return true;
}

// Painting.

void PixelZoom::draw(DrawContext& dc) {
    // The steps below depend on their order. updateSourceRect sets the source area,
    // drawMagnifiedArea the view rectangle that the grids and the selection are placed by, and
    // drawSelection puts the anchor and end right before drawReadouts reads them.
    const Rect whole(0, width() - 1, 0, height() - 1);
    dc.drawRect(whole, DrawContext::DrawMode::Fill, kBackground, 255);

    const MemoryDrawContext* source = sourceContext();
    // The one copy of the source's picture every step below reads.
    const std::shared_ptr<DIBits> picture = source ? source->snapshot() : nullptr;
    if (!picture || picture->width() < 1 || picture->height() < 1)
        return;
    if (!updateSourceRect(*picture)) {
        drawTooSmallMessage(dc);
        return;
    }
    const int zoom = zoomFactor();
    drawMagnifiedArea(dc, *picture, zoom);
    if (m_pixelGrid->getValue())
        drawPixelGrid(dc, zoom);
    drawDesignGrids(dc, zoom);
    drawSelection(dc, zoom);
    drawReadouts(dc, *picture);
    Window::draw(dc);
}

void PixelZoom::drawTooSmallMessage(DrawContext& dc) {
    const Font* font = canvas().font();
    if (!font)
        return;
    // The two lines stand 7 pixels above and below the middle of the window, each centred by its
    // own width.
    const int middle = height() / 2;
    const String first("Make this window larger to");
    const String second("use the Pixel Zoom tool.");
    dc.drawText(*font, Point{(width() - font->textWidth(first)) / 2, middle - 7 - font->lineHeight()}, first,
                kInk, 255);
    dc.drawText(*font, Point{(width() - font->textWidth(second)) / 2, middle + 7}, second, kInk, 255);
}

void PixelZoom::drawMagnifiedArea(DrawContext& dc, const DIBits& picture, int zoom) {
    const int columns = int(m_sourceRect.width());
    const int rows = int(m_sourceRect.height());
    const int viewWidth = zoom * columns;
    const int viewHeight = zoom * rows;
    const int viewLeft = (width() - viewWidth) / 2;
    // Centres the view in the space above the band. Pixels left over by the whole-pixel division
    // are shared between the two sides.
    const int viewTop = (height() - viewHeight - m_bandHeight) / 2;
    // Kept in window coordinates; the later drawing steps, the mouse handlers and captureZoomArea
    // all work from it.
    m_viewRect = Rect(viewLeft, viewLeft + viewWidth - 1, viewTop, viewTop + viewHeight - 1);

    if (m_circleMode) {
        AGGRenderer painter(String("PixelZoom Circle Renderer"), dc);
        // At zoom 8 the radius is 3.5 around a point 4.5 into the block, so a circle spans 1 to 8
        // and leaves a gap of one pixel to its neighbour. The alpha bits are forced on below, as
        // the source's own alpha is not meant to show through.
        const float radius = float(zoom) / 2.0f - 0.5f;
        for (int j = 0; j < rows; ++j) {
            for (int i = 0; i < columns; ++i) {
                const std::uint32_t color = picture.pixel(m_sourceRect.left + i, m_sourceRect.top + j);
                painter.fillCircle(float(viewLeft + zoom * i + zoom / 2) + 0.5f,
                                   float(viewTop + zoom * j + zoom / 2) + 0.5f, radius, color | 0xFF000000u);
            }
        }
        return;
    }

    const float scale = frame().scaleFactor();
    const float sourceScale = m_sourceFrame ? m_sourceFrame->scaleFactor() : 1.0f;
    // The image is sized in scaled pixels, while the view stays in unscaled ones: a view 320 wide
    // at scale 1.5 needs an image 480 wide.
    m_zoomImage = DIBits::create(Size{loupe::halfAwayFromZero(float(viewWidth) * scale),
                                      loupe::halfAwayFromZero(float(viewHeight) * scale)});
    m_zoomImage->setScaleFactor(scale);
    // The plain block copy holds only when neither frame is scaled, since just then each source
    // pixel fills exactly zoom x zoom image pixels. Any other scale goes through the averaging
    // resampler.
    if (scale == 1.0f && sourceScale == 1.0f)
        loupe::magnifyInto(picture, m_sourceRect, zoom, *m_zoomImage);
    else
        PixelOps::copyRect(&picture, m_sourceRect.scaled(sourceScale), m_zoomImage.get(),
                           m_zoomImage->bounds(), PixelOps::BoxAveraging);
    dc.drawBitmap(*m_zoomImage, Rect(0, viewWidth - 1, 0, viewHeight - 1), Point{viewLeft, viewTop}, 255);
}

void PixelZoom::drawPixelGrid(DrawContext& dc, int zoom) {
    // The loops include the view's full width and height, which adds a closing line: a view 320
    // wide at zoom 8 gets 41 vertical lines, the last one just outside the view.
    const Rect& view = m_viewRect;
    for (int k = 0; k <= int(view.width()); k += zoom)
        dc.drawLine(Point{view.left + k, view.top}, Point{view.left + k, view.bottom + 1}, kInk, false, 255);
    for (int k = 0; k <= int(view.height()); k += zoom)
        dc.drawLine(Point{view.left, view.top + k}, Point{view.right + 1, view.top + k}, kInk, false, 255);
}

void PixelZoom::drawDesignGrids(DrawContext& dc, int zoom) {
    const Rect& view = m_viewRect;
    // The value is limited to 0..255 first, so the conversion to a byte cannot wrap.
    const auto alpha = std::uint8_t(loupe::settingInRange(*m_opacity, loupe::kOpacityRange));
    // With the pixel grid the view's closing lines lie one pixel further out.
    const int reach = m_pixelGrid->getValue() ? 3 : 2;
    for (unsigned int grid = 0; grid < designGridCount(); ++grid) {
        if (!m_gridShown[grid]->getValue())
            continue;
        // The size is cut to whole source pixels, not rounded: 10.7 at zoom 8 gives a step of 80.
        // Lines are counted from the view's top left corner, not from the picture's, so they stay
        // put while the picture moves beneath them.
        const int stepX = zoom * int(loupe::settingInRange(*m_gridSizes[grid][0], loupe::kGridSizeRange));
        const int stepY = zoom * int(loupe::settingInRange(*m_gridSizes[grid][1], loupe::kGridSizeRange));
        const std::uint32_t color = kGridColors[grid];
        // A step of zero would keep the loop below from ever ending. With both ranges starting at
        // 4 the smallest step is 16.
        if (stepX >= 1) {
            for (int k = 0; k <= int(view.width()); k += stepX)
                dc.drawRect(Rect(view.left + k, view.left + k, view.top - 2, view.bottom + reach),
                            DrawContext::DrawMode::Fill, color, alpha);
        }
        if (stepY >= 1) {
            for (int k = 0; k <= int(view.height()); k += stepY)
                dc.drawRect(Rect(view.left - 2, view.right + reach, view.top + k, view.top + k),
                            DrawContext::DrawMode::Fill, color, alpha);
        }
    }
}

void PixelZoom::drawSelection(DrawContext& dc, int zoom) {
    // A selection that is no longer wholly in view, say after the area moved or the zoom changed,
    // falls back to the single pixel at the centre.
    if (!m_sourceRect.contains(m_anchor) || !m_sourceRect.contains(m_end)) {
        m_anchor = m_centre;
        m_end = m_centre;
    }
    if (!isFrozen())
        m_end = m_anchor;

    // A drag may run in any direction, so the corners are sorted here and the anchor itself stays
    // where the drag began.
    const int minX = std::min(m_anchor.x, m_end.x), maxX = std::max(m_anchor.x, m_end.x);
    const int minY = std::min(m_anchor.y, m_end.y), maxY = std::max(m_anchor.y, m_end.y);
    const int grow = m_pixelGrid->getValue() ? 1 : 0;
    Rect selection;
    selection.left = m_viewRect.left + (minX - m_sourceRect.left) * zoom;
    // With the view at 4, the source area starting at 100 and pixels 102..104 selected at zoom 8,
    // left is 4 + 2 * 8 = 20 and right is 20 + 3 * 8 - 1 = 43. The pixel grid adds one, so that
    // the outline lies on the closing grid line.
    selection.right = selection.left + (maxX - minX + 1) * zoom - 1 + grow;
    selection.top = m_viewRect.top + (minY - m_sourceRect.top) * zoom;
    selection.bottom = selection.top + (maxY - minY + 1) * zoom - 1 + grow;
    dc.drawRect(selection, DrawContext::DrawMode::Outline, kSelectionInner, 255);
    dc.drawRect(Rect(selection.left - 1, selection.right + 1, selection.top - 1, selection.bottom + 1),
                DrawContext::DrawMode::Outline, kInk, 255);

    // The size label appears only once more than one pixel is selected.
    if (m_anchor.x == m_end.x && m_anchor.y == m_end.y)
        return;
    const Font* font = canvas().font();
    if (!font)
        return;
    const String text =
        String("%1 x %2").args({String::number(maxX - minX + 1), String::number(maxY - minY + 1)});
    const int boxWidth = font->textWidth(text) + 4;
    const int boxLeft = selection.left + (int(selection.width()) + 1) / 2 - boxWidth / 2;
    dc.drawRect(Rect(boxLeft, boxLeft + boxWidth - 1, selection.bottom + 2, selection.bottom + 14),
                DrawContext::DrawMode::Fill, kInk, loupe::kMeasureBoxAlpha);
    dc.drawText(*font, Point{boxLeft + 2, selection.bottom + 2}, text, kSelectionInner, 255);
}

void PixelZoom::drawReadouts(DrawContext& dc, const DIBits& picture) {
    // The readout describes the top left pixel of the selection, whichever corner the drag started
    // from.
    const Point pixel{std::min(m_anchor.x, m_end.x), std::min(m_anchor.y, m_end.y)};
    // Outside the picture the previous colour stays. It is a member because showColorMenu offers
    // the colour last shown here.
    if (pixel.x >= 0 && pixel.y >= 0 && pixel.x < picture.width() && pixel.y < picture.height())
        m_currentColor = picture.pixel(pixel.x, pixel.y);
    const std::uint32_t c = m_currentColor;
    const int top = bandTop() + loupe::kReadoutTop;
    const int bottom = bandTop() + loupe::kReadoutSwatchBottom;
    dc.drawRect(Rect(6, 19, top + 1, bottom - 1), DrawContext::DrawMode::Fill, c, 255);
    dc.drawRect(Rect(5, 20, top, bottom), DrawContext::DrawMode::Outline, kInk, 255);

    const Font* font = canvas().font();
    if (!font)
        return;
    // The shifted values still carry the higher channels; hexByte and decimalByte mask them off.
    const std::uint32_t red = c >> 16, green = c >> 8, blue = c;
    dc.drawText(
        *font, Point{25, top},
        String("0x%1 0x%2 0x%3").args({loupe::hexByte(red), loupe::hexByte(green), loupe::hexByte(blue)}),
        kInk, 255);
    dc.drawText(*font, Point{130, top},
                String("(%1 %2 %3)")
                    .args({loupe::decimalByte(red), loupe::decimalByte(green), loupe::decimalByte(blue)}),
                kInk, 255);
    dc.drawText(*font, Point{5, bandTop() + loupe::kPositionTop},
                String("Pos in frame: (%1, %2)").args({String::number(pixel.x), String::number(pixel.y)}),
                kInk, 255);
}

std::vector<String> PixelZoom::colorTexts(std::uint32_t color) {
    const std::uint32_t red = color >> 16, green = color >> 8, blue = color;
    const String r = loupe::hexByte(red), g = loupe::hexByte(green), b = loupe::hexByte(blue);
    const String dr = loupe::decimalByte(red), dg = loupe::decimalByte(green), db = loupe::decimalByte(blue);
    // The order is that of the menu entries. For 0x1A2B3C the first three are "1A2B3C", "0x1A,
    // 0x2B, 0x3C" and "26, 43, 60".
    return {
        String("%1%2%3").args({r, g, b}),
        String("0x%1, 0x%2, 0x%3").args({r, g, b}),
        String("%1, %2, %3").args({dr, dg, db}),
        String("MakePixel(0x%1, 0x%2, 0x%3)").args({r, g, b}),
        String("MakePixel(%1, %2, %3)").args({dr, dg, db}),
    };
}

// Layout.

void PixelZoom::geometryChanged() {
    // First where the wide window has room for everything; a narrower one
    // stacks what does not fit beside, and the band grows by what hangs
    // over the bottom edge.
    m_bandHeight = loupe::kLeastBandHeight;
    // The last usable row is height() - 1. With a height of 500 and the lowest control ending at
    // 519 the overhang is 519 - 499 = 20, so the band becomes 250 high. The second pass keeps the
    // same arrangement, as the choice between beside and below depends on the width.
    const int overhang = placeControls(bandTop()) - (height() - 1);
    if (overhang > 0) {
        m_bandHeight += overhang;
        placeControls(bandTop());
    }
    updateControlsShown();
}

int PixelZoom::minimumHeight() const {
    // One pixel at the largest zoom above the controls.
    return m_bandHeight + loupe::kViewBandGap + int(loupe::kZoomRange.max);
}

// Places all controls for a band that starts at top and returns the lowest row they and their
// texts use. It may be called repeatedly, as geometryChanged does.
int PixelZoom::placeControls(int top) {
    const int w = width();
    // A width of 300 gives sliders of 155, from 335 on they stay at 190, and at 145 or less they
    // shrink to zero instead of going negative.
    const int sliderWidth = std::max(0, std::min(w - 145, 190));
    const auto place = [&](SimpleSliderGroup& slider, int left, int sliderTop) {
        slider.setGeometry(left, sliderTop, sliderWidth, loupe::kSliderHeight);
    };

    // Beside the readouts, or under them at the left with its label clear
    // of their second line.
    place(*m_zoomSlider, loupe::kZoomSliderLeft, top + loupe::kZoomSliderTop);
    int firstGridTop = top + loupe::kFirstGridSliderTop;
    std::vector<Rect> taken;
    // The texts count too: the slider stays beside the readouts only if its label and unit also
    // end inside the window.
    if (loupe::extentOf(*m_zoomSlider).right > w - 2) {
        const Font* font = canvas().font();
        const int readoutsBottom = top + loupe::kPositionTop + (font ? font->lineHeight() : 15) - 1;
        // A trial placement, made only to measure how far the label rises above the slider. With a
        // lift of 15 the final top is readoutsBottom + 1 + 5 + 15, which leaves the label clear of
        // the readouts' second line.
        place(*m_zoomSlider, loupe::kSliderColumnLeft, readoutsBottom);
        const int lift = m_zoomSlider->rect().top - loupe::extentOf(*m_zoomSlider).top;
        place(*m_zoomSlider, loupe::kSliderColumnLeft, readoutsBottom + 1 + loupe::kClearance + lift);
        // The grid sliders move down only when the relocated zoom slider would crowd them.
        firstGridTop = std::max(firstGridTop, m_zoomSlider->rect().bottom + 1 + loupe::kSliderGap);
    }
    taken.push_back(loupe::extentOf(*m_zoomSlider));

    const Window* above = nullptr;
    for (unsigned int grid = 0; grid < designGridCount(); ++grid) {
        SimpleSliderGroup& x = *m_gridSizeSliders[grid][0];
        SimpleSliderGroup& y = *m_gridSizeSliders[grid][1];
        place(x, loupe::kSliderColumnLeft,
              above ? above->rect().bottom + 1 + loupe::kSliderGap : firstGridTop);
        place(y, x.rect().left, x.rect().bottom + 1 + loupe::kAxisGap);
        // Right of the X slider, clear of the Y slider's label that its
        // height shares.
        const int labelRight = y.label() ? y.label()->rect().right : x.rect().right;
        m_linkBoxes[grid]->move(std::max(x.rect().right, labelRight) + 1 + loupe::kClearance,
                                x.rect().bottom + 1 + 5);
        taken.insert(taken.end(),
                     {loupe::extentOf(x), loupe::extentOf(y), loupe::extentOf(*m_linkBoxes[grid])});
        above = &y;
    }
    // Needs at least one grid, since above is still null if the loop never ran.
    place(*m_opacitySlider, above->rect().left, above->rect().bottom + 1 + loupe::kSliderGap);
    taken.push_back(loupe::extentOf(*m_opacitySlider));

    int lowest = 0;
    for (const Rect& area : taken)
        lowest = std::max(lowest, area.bottom);
    // The check boxes right-aligned beside the sliders, or under them when
    // they would meet.
    const std::vector<Rect> column =
        placeCheckBoxColumn(w - 2, firstGridTop + loupe::kCheckBoxesBelowFirstGridSlider);
    // placeCheckBoxColumn has already moved the boxes, so this tests their real positions. If one
    // overlaps a slider or its texts, the whole column is moved again, below the lowest of them.
    const bool clear = std::none_of(column.begin(), column.end(), [&](const Rect& box) {
        return std::any_of(taken.begin(), taken.end(),
                           [&](const Rect& area) { return loupe::meets(box, area); });
    });
    const std::vector<Rect> placed =
        clear ? column : placeCheckBoxColumn(w - 2, lowest + 1 + loupe::kGroupGap);
    for (const Rect& box : placed)
        lowest = std::max(lowest, box.bottom);
    return lowest;
}

std::vector<Rect> PixelZoom::placeCheckBoxColumn(int right, int top) {
    // Right-aligned on the on-window box's label, the widest; never past
    // the left margin.
    const Rect widest = loupe::extentOf(*m_gridsOnWindowBox);
    const int left = std::max(loupe::kSliderColumnLeft, right - (widest.right - widest.left));
    std::vector<Rect> areas;
    int next = top;
    for (CheckBox* box :
         {m_freezeBox, m_pixelGridBox, m_gridsOnWindowBox, m_gridShownBoxes[0], m_gridShownBoxes[1]}) {
        box->move(left, next);
        areas.push_back(loupe::extentOf(*box));
        // The spacing follows the box itself, not its label. The list above names each grid's box
        // by index, so a further grid would have to be added there.
        next = box->rect().bottom + 1 + loupe::kCheckBoxGap;
    }
    return areas;
}

// Mouse.

Point PixelZoom::sourcePixelAt(Point point, int zoom) const {
    // Reverses the placement done by drawMagnifiedArea: with the view at 4, the source area at 100
    // and zoom 8, x = 21 gives 100 + 17 / 8 = 102. The point must lie in the view, because a small
    // negative distance would be cut to zero and pass for the first pixel.
    return Point{m_sourceRect.left + (point.x - m_viewRect.left) / zoom,
                 m_sourceRect.top + (point.y - m_viewRect.top) / zoom};
}

bool PixelZoom::inReadoutBand(Point point) const {
    return point.x >= 5 && point.x <= loupe::kReadoutRight && point.y >= bandTop() + loupe::kReadoutTop &&
           point.y <= bandTop() + loupe::kReadoutSwatchBottom;
}

bool PixelZoom::leftButtonDown(Point point, std::uint32_t) {
    // Only a press in the frozen view starts a measurement; other presses count as handled but
    // change nothing. The mouse capture marks the drag for mouseMove and keeps its moves coming
    // when the cursor leaves the view.
    if (isFrozen() && m_viewRect.contains(point)) {
        m_anchor = sourcePixelAt(point, zoomFactor());
        m_end = m_anchor;
        frame().setMouseCapture(this);
        invalidate();
    }
    return true;
}

bool PixelZoom::leftButtonUp(Point, std::uint32_t) {
    // The capture may belong to another window, which must not lose it here.
    if (frame().captureWindow() == this)
        frame().releaseMouseCapture();
    return true;
}

bool PixelZoom::mouseMove(Point point, std::uint32_t) {
    if (isFrozen() && frame().captureWindow() == this) {
        const int zoom = zoomFactor();
        const float sourceScale = m_sourceFrame ? m_sourceFrame->scaleFactor() : 1.0f;
        const int limitX = (m_zoomImage ? m_zoomImage->width() : int(m_viewRect.width())) / zoom - 1;
        const int limitY = (m_zoomImage ? m_zoomImage->height() : int(m_viewRect.height())) / zoom - 1;
        // Turns a distance in the view into whole source pixels and holds it inside the area: 50
        // at zoom 8 gives 6, and dragging past an edge stops at the last pixel. The inner max
        // keeps the clamp's bounds in order when the limit is negative.
        const auto offset = [&](int distance, int limit) {
            const int cells = int(std::trunc(float(distance) / float(zoom) * sourceScale));
            return std::clamp(cells, 0, std::max(0, limit));
        };
        m_end = Point{m_sourceRect.left + offset(point.x - m_viewRect.left, limitX),
                      m_sourceRect.top + offset(point.y - m_viewRect.top, limitY)};
        invalidate();
    } else {
        // Without the capture the selection shrinks back to the anchor pixel. No repaint is asked
        // for, so this shows with the next one.
        m_end = m_anchor;
    }
    return true;
}

bool PixelZoom::mouseWheel(Point point, std::int32_t delta, std::uint32_t) {
    if (!m_viewRect.contains(point))
        return false;
    // Adds to the unrounded value, so small wheel movements add up: from 8, a delta of 10 gives
    // 8.25, still drawn at 8, and a second one gives 8.5, drawn at 9.
    m_zoom->setValue(loupe::settingInRange(*m_zoom, loupe::kZoomRange) +
                     float(delta) * loupe::kZoomPerWheelUnit);
    invalidate();
    return true;
}

bool PixelZoom::rightButtonDown(Point point, std::uint32_t) {
    if (inReadoutBand(point)) {
        showColorMenu(point);
        return true;
    }
    if (m_viewRect.contains(point)) {
        showZoomAreaMenu(point);
        return true;
    }
    // A right click in the top right corner switches between square and round pixels. It still
    // returns false, unlike the two menu cases above.
    if (point.x >= width() - 5 && point.y <= 5) {
        m_circleMode = !m_circleMode;
        invalidate();
    }
    return false;
}

// Menus.

Point PixelZoom::screenPointOf(Point point) const {
    // The point goes from this window to its frame first, as frameToScreen expects frame
    // coordinates.
    const Point origin = framePosition();
    return frame().frameToScreen(Point{origin.x + point.x, origin.y + point.y});
}

void PixelZoom::showColorMenu(Point point) {
    auto menu = std::make_shared<Native::NativePopupMenu>();
    const Native::WindowHandle owner = frame().nativeWindow();
    for (const String& text : colorTexts(m_currentColor)) {
        const std::shared_ptr<Signal<>> chosen =
            menu->addItem(false, String("Copy '%1'").args({text}), false, 0, 0, nullptr, {}, {}, nullptr);
        // The text is captured by value: repaints may change m_currentColor while the menu is
        // open, and the copy must match the entry that was chosen.
        chosen->connectM([owner, text] { Util::copyTextToClipboard(owner, text); }, *this);
    }
    menu->track(owner, screenPointOf(point));
}

void PixelZoom::showZoomAreaMenu(Point point) {
    auto menu = std::make_shared<Native::NativePopupMenu>();
    menu->addItem(false, "Copy zoom area to clipboard", false, 0, 0, nullptr, {}, {}, nullptr)
        ->connectM([this] { captureZoomArea(false); }, *this);
    menu->addItem(false, "Save zoom area as a PNG", false, 0, 0, nullptr, {}, {}, nullptr)
        ->connectM([this] { captureZoomArea(true); }, *this);
    menu->track(frame().nativeWindow(), screenPointOf(point));
}

void PixelZoom::captureZoomArea(bool toFile) {
    const Point origin = framePosition();
    // The view is shifted into frame coordinates. The rectangle must be set first, because neither
    // the saving nor the copying call below is given an area of its own.
    const Rect area(m_viewRect.left + origin.x, m_viewRect.right + origin.x, m_viewRect.top + origin.y,
                    m_viewRect.bottom + origin.y);
    frame().design().setCaptureRect(area);
    if (toFile)
        saveScreenshot(frame());
    else
        frame().copyCaptureToClipboard();
}

} // namespace UI
