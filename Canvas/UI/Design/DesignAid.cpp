/*
 * Runs a separate tool window that shows and edits what is selected in the live design frame. The
 * constructor builds the rows of controls, and layoutChildren places them for the current size,
 * wrapping rows or scrolling when space runs short. setLiveDesignFrame and setSelection feed
 * updateStatus, which fills the controls from the selection, while handlers on those controls push
 * typed geometry, hiding, override folder and guide image back to the frame's Design or the
 * canvas. Switches and opacity live in settings-backed params. Frames and windows are held as raw
 * pointers, so forgetFrame and forgetWindow must be called before they go away.
 */
#include "Canvas/UI/Design/DesignAid.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/Cursor.h"
#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/Design/Design.h"
#include "Canvas/UI/Design/DesignAidOptionsMenu.h"
#include "Canvas/UI/Design/PickedImage.h"
#include "Canvas/UI/Design/PixelZoom.h"
#include "Canvas/UI/Design/WindowTreeCommands.h"
#include "Canvas/UI/FocusIndicator.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/HostWindow.h"
#include "Canvas/UI/Native/dialogs/FileDialogs.h"
#include "Canvas/UI/Native/dialogs/MessageBoxes.h"
#include "Canvas/UI/Native/png/Image.h"
#include "Canvas/UI/Native/png/PngDecoder.h"
#include "Canvas/UI/Native/windows/NativeHostWindow.h"
#include "Canvas/UI/PlatformSupport.h"
#include "Canvas/UI/Widgets/buttons/CheckBox.h"
#include "Canvas/UI/Widgets/buttons/SimplePushButton.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/display/MultiText.h"
#include "Canvas/UI/Widgets/display/Text.h"
#include "Canvas/UI/Widgets/scrolling/SimpleScrollBar.h"
#include "Canvas/UI/Widgets/values/Edit.h"
#include "Canvas/UI/Widgets/values/SimpleSliderGroup.h"

#include "params/BoolParamConfigFile.h"
#include "params/FloatParamConfigFile.h"
#include "params/StringParam.h"

#include "kvbase/util/ConfigFile.h"
#include "kvbase/util/File.h"
#include "kvbase/util/Path.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace UI {

namespace {

constexpr std::uint32_t kAidTextColor = 0xFF000000u;
constexpr std::uint32_t kAidBackground = 0xFFBBBBBBu;
constexpr int kGeometryEditWidth = 48;
constexpr int kCheckBoxSide = 14;
constexpr int kCommandButtonWidth = 190;
constexpr int kPathEditWidth = 200;
constexpr int kPtrEditWidth = 120;
constexpr int kPtrLabelWidth = 10;
// The aid keeps this much free at its right edge, as at its left.
constexpr int kEdgeMargin = 5;
// A push button's caption keeps 5 pixels at each side.
constexpr int kCaptionPadding = 10;
constexpr int kSliderWidth = 200;
constexpr int kSliderHeight = 15;
constexpr int kSliderUnitOffsetX = 36;
const Point kSliderLabelOffset{-133, 1};
const char* const kNoLiveFrameText = "No live design frame is active";
constexpr std::int32_t kKeyPress = 0;
constexpr std::uint32_t kKeyF = 70;

// The order x, y, width, height is relied on by index: applyGeometryEdits and both status methods
// address the edits as 0 to 3.
const char* const kGeometryEditNames[4] = {"Geometry Edit X", "Geometry Edit Y", "Geometry Edit Width",
                                           "Geometry Edit Height"};
const char* const kGeometryEditLetters[4] = {"x", "y", "w", "h"};

struct CommandButtonSpec {
    const char* name;
    const char* caption;
};
// A button's position here is the index its click passes to onCommandButton, so the order must
// match the button enumerators used there and in updateSaveButtons.
const CommandButtonSpec kCommandButtons[DesignAid::kCommandButtonCount] = {
    {"Edit Properties Button", "Show/hide property editor (E)"},
    {"Save Layout Button", "Save All layout files (shift+S)"},
    {"Save Current Layout Button", "Save current layout file (Alt+shift+S)"},
    {"Toggle Visibility Button", "Show/hide design aid (H)"},
    {"More Options Button", "More options..."},
};

const char* const kSnapHelp = "Double click in your UI to add a vertical guide.\n"
                              "Alt+double click to add a horizontal guide. Click and drag to move guides.\n"
                              "Press delete or backspace to delete the highlighted guide.\n"
                              "Turn this option on to snap to guides when moving and resizing windows,\n"
                              "and to snap guides to selected windows when moving guides.\n"
                              "This will also enable snapping to the edges and centers of selected windows\n"
                              "when dragging a single selected window (cmd/ctrl+drag).";
const char* const kNoFolderTip = "Set Resource Override Folder to specify where to save layout files";

void setToolTip(Window& window, const char* text) {
    window.setStringByName("ToolTip", String(text));
}

Text* makeBlackText(Frame& frame, Window* parent, const char* name, const char* text) {
    return new Text(frame, parent, name, String(text), {}, Window::CodeCreated, {}, kAidTextColor);
}

// Places `window` with its left edge at `left` and its top 5 pixels under
// the bottom of `above`.
void placeBelow(Window& window, const Window& above) {
    // Rect edges are inclusive, hence the + 1: with a bottom of 19 the new top is 25, which leaves
    // rows 20 to 24 free.
    window.move(above.rect().left, above.rect().bottom + 1 + 5);
}

// A window centred vertically on another one.
int centredTop(const Window& window, const Window& on) {
    // A window 20 high on one 14 high at top 100 starts at 97. A shorter window gives a negative
    // difference and so moves down instead: 14 on 20 starts at 103.
    return on.rect().top - (window.height() - on.height()) / 2;
}

// With KV_DESIGN_AID_TRACE set in the environment, the aid writes its status
// texts to stderr whenever they change: what tests that drive a real editor
// from outside read, since they cannot reach the windows in the library.
bool statusTraced() {
    // The environment is read once, at the first call; setting the variable later in the same
    // process has no effect.
    static const bool traced = std::getenv("KV_DESIGN_AID_TRACE") != nullptr;
    return traced;
}

} // namespace

// The build steps depend on their order. The name text exists before the pointer row, which copies
// its height, and the scroll bar comes last because layoutChildren returns early until the slider,
// the command buttons and the bar exist. setSelection and updateFocusOrder touch nearly all
// controls, so they run after the building.
DesignAid::DesignAid(Frame& frame, std::shared_ptr<Util::ConfigFile> settings)
    : Window(frame, nullptr, "DesignAid")
    , m_settings(std::move(settings)) {
    setDeleteWithParent(false);
    if (FocusIndicator* indicator = frame.focusIndicator())
        indicator->setColor(kAidTextColor);

    m_infoText = makeBlackText(frame, this, "ObjectInfoText", "");
    m_windowNameText = makeBlackText(frame, this, "Window Name Text", "");
    buildPointerRow();
    m_pixelZoom = new PixelZoom(frame, m_settings);
    buildGeometryEdits();
    buildCheckBoxes();
    buildResourceRow();
    buildGuideImageRow();
    buildCommandButtons();
    buildScrollBar();
    setUpFrame();
    windowDestroyed.connectM([this](Window* window) { forgetWindow(window); }, *this);
    setSelection({});
    updateFocusOrder();

    Controller::StringParam& overridePath = canvas().resourceOverridePathParam();
    overridePath.valueChanged->connectM(
        [this](const String& path) {
            // Setting the text can fire the edit's textChanged, whose handler writes the param
            // again. The flag makes onResourceEditChanged ignore that echo, so the value travels
            // from param to edit without coming back.
            m_syncingResourcePath = true;
            m_resourcePathEdit->setText(path);
            m_syncingResourcePath = false;
            updateSaveButtons();
        },
        *this);
    m_syncingResourcePath = true;
    m_resourcePathEdit->setText(overridePath.getValue());
    m_syncingResourcePath = false;
    updateSaveButtons();
}

DesignAid::~DesignAid() {
    // With the selection empty, forgetWindow finds nothing to remove and returns before it touches
    // the status controls, should windows be destroyed during the teardown.
    m_selection.clear();
    // The tools go before the settings they may read, newest first.
    for (auto it = m_tools.rbegin(); it != m_tools.rend(); ++it)
        it->reset();
}

// Null when the canvas has no aid yet or holds one of another type, so callers must test the
// result.
std::shared_ptr<DesignAid> DesignAid::existing(const Canvas& canvas) {
    return std::dynamic_pointer_cast<DesignAid>(canvas.existingDesignAid());
}

std::shared_ptr<DesignAid> DesignAid::obtain(Canvas& canvas) {
    return std::dynamic_pointer_cast<DesignAid>(canvas.designAid());
}

std::uint8_t DesignAid::guideImageAlphaFor(float percent) {
    // A stored value may lie anywhere (or be no number at all).
    const float clamped = std::isnan(percent) ? 0.0f : std::clamp(percent, 0.0f, 100.0f);
    // The default opacity of 20 percent gives 51, and 50 percent gives 127.5, which lround takes
    // to 128. Clamping first keeps the result within 0 to 255, so the narrowing cast loses
    // nothing; NaN has to be replaced before that, as clamp would let it through.
    return static_cast<std::uint8_t>(std::lround(clamped / 100.0f * 255.0f));
}

// ---- Building ----

void DesignAid::buildPointerRow() {
    Frame& f = frame();
    // Sized without a lock: the layout places them again with every status.
    m_windowPtrLabel =
        new Text(f, this, "Window Ptr label", String("&"), {}, CodeCreated, {}, kAidTextColor, {}, false);
    m_windowPtrLabel->setGeometry(0, 0, kPtrLabelWidth, m_windowNameText->height());
    m_windowPtrEdit = new SimpleEdit(f, this, "Window ptr Edit", String(""));
    m_windowPtrEdit->setGeometry(0, 0, 150, m_windowPtrEdit->height());
    // Whatever is typed here is replaced by the selected window's address again, so the field
    // serves for reading and copying.
    m_windowPtrEdit->edited.connectM([this] { restoreWindowPtrText(); }, *this);
}

void DesignAid::buildGeometryEdits() {
    Frame& f = frame();
    for (int i = 0; i < 4; ++i) {
        auto* edit = new SimpleEdit(f, this, kGeometryEditNames[i], String(""));
        edit->setWidth(kGeometryEditWidth);
        edit->setAlignment(JustifyRight);
        const String labelName = String(kGeometryEditNames[i]) + "Text";
        // The letter is a child of its edit, so it moves along with the edit and layoutChildren
        // does not need to place it.
        auto* label = new Text(f, edit, labelName, String(kGeometryEditLetters[i]), {}, CodeCreated,
                               Point{3, 3}, kAidTextColor);
        label->move(3, 3);
        // One handler serves the four edits, because a change to one of them is applied together
        // with the current text of the others.
        edit->edited.connectM([this] { applyGeometryEdits(); }, *this);
        m_geometryEdits.push_back(edit);
    }
}

void DesignAid::buildCheckBoxes() {
    Frame& f = frame();
    Util::ConfigFile* store = m_settings.get();
    // The param must outlive the check box's use of it, and it reads and writes through the
    // settings object that m_settings keeps alive. Snapping is on by default.
    m_snapToGuides = std::make_unique<Controller::BoolParamConfigFile>(true, store, "DesignSnapToGuides",
                                                                       Controller::WriteOnChange);
    m_snapCheckBox = new SimpleCheckBox(f, this, "Snap To Guides CheckBox", "Snap to guides (G) [?]");
    m_snapCheckBox->setParam(m_snapToGuides.get());
    m_snapCheckBox->setSize(kCheckBoxSide, kCheckBoxSide);
    if (m_snapCheckBox->label())
        setToolTip(*m_snapCheckBox->label(), kSnapHelp);

    m_forceDesignCheckBox =
        new SimpleCheckBox(f, this, "Force Design Enabled CheckBox", "Force design mode on (D) [?]");
    m_forceDesignCheckBox->setSize(kCheckBoxSide, kCheckBoxSide);
    if (m_forceDesignCheckBox->label())
        setToolTip(*m_forceDesignCheckBox->label(),
                   "Forces live design mode to remain on while the checkbox is checked, so that caps lock "
                   "can be turned off.");

    m_hideWindowCheckBox = new SimpleCheckBox(f, this, "Hide Window CheckBox", "Hide Window");
    m_hideWindowCheckBox->setSize(kCheckBoxSide, kCheckBoxSide);
    // updateStatus also sets this box, to mirror the selection. The handler therefore hangs on the
    // user's toggle, as hiding windows in answer to a mere status update would change the layout.
    m_hideWindowCheckBox->userToggled.connectM([this] { applyHideWindow(); }, *this);

    m_propertyEditorVisible = std::make_unique<Controller::BoolParamConfigFile>(
        false, store, "DesignAidPropertyEditorVisible", Controller::WriteOnChange);
    // Applies the stored visibility. While no design is active, showPropertyEditor returns without
    // opening anything and the stored value is left as it was.
    syncPropertyEditor();
}

void DesignAid::buildResourceRow() {
    Frame& f = frame();
    m_resourcePathLabel = makeBlackText(f, this, "Resource Path Label", "Resource Override Path");
    m_resourcePathEdit = new SimpleEdit(f, this, "Resource Path Edit", String(""));
    setToolTip(*m_resourcePathEdit, "Resource Folder");
    m_resourcePathEdit->setWidth(kPathEditWidth);
    // Both signals lead to the same handler, so text set by code reaches the param as well as text
    // typed by the user.
    m_resourcePathEdit->edited.connectM([this] { onResourceEditChanged(); }, *this);
    m_resourcePathEdit->textChanged.connectM([this] { onResourceEditChanged(); }, *this);

    m_resourceBrowseButton = new SimplePushButton(f, this, "Resource Path Browse Button", "...", String());
    setToolTip(*m_resourceBrowseButton, "Browse for Resource Override folder");
    m_resourceBrowseButton->clicked.connectM([this] { browseResourceFolder(); }, *this);
    m_resourceClearButton = new SimplePushButton(f, this, "Resource Path Clear Button", "Clear", String());
    setToolTip(*m_resourceClearButton, "Clear Resource Override folder");
    // Clears the param and not the edit; the param's valueChanged handler then empties the edit
    // and refreshes the save buttons.
    m_resourceClearButton->clicked.connectM(
        [this] { canvas().resourceOverridePathParam().setValue(String("")); }, *this);
}

void DesignAid::buildGuideImageRow() {
    Frame& f = frame();
    m_guideImageLabel = makeBlackText(f, this, "Guide Image Path Label", "Guide Image Path");
    m_guideImageEdit = new SimpleEdit(f, this, "GuideImage Path Edit", String(""));
    setToolTip(*m_guideImageEdit, "Guide Image Path");
    m_guideImageEdit->setWidth(kPathEditWidth);
    // The edit's text is the one source for the guide image. Browse and Clear merely set that
    // text, and this handler loads or removes the image in response, so without the textChanged
    // connection those two buttons would do nothing to the image.
    const auto loadTyped = [this] {
        setGuideImagePath(Util::Path::fromString(m_guideImageEdit->getText()));
    };
    m_guideImageEdit->edited.connectM(loadTyped, *this);
    m_guideImageEdit->textChanged.connectM(loadTyped, *this);

    m_guideImageBrowseButton =
        new SimplePushButton(f, this, "GuideImage Path Browse Button", "...", String());
    setToolTip(*m_guideImageBrowseButton, "Browse for Guide Image path");
    m_guideImageBrowseButton->clicked.connectM([this] { browseGuideImage(); }, *this);
    m_guideImageClearButton =
        new SimplePushButton(f, this, "GuideImage Path Clear Button", "Clear", String());
    setToolTip(*m_guideImageClearButton, "Clear Guide Image path");
    m_guideImageClearButton->clicked.connectM([this] { m_guideImageEdit->setText(String("")); }, *this);

    m_guideImageOpacity = std::make_unique<Controller::FloatParamConfigFile>(
        20.0f, value_range<float>{0.0f, 100.0f}, m_settings.get(), "DesignAidGuideImageOpacity",
        Controller::WriteOnChange);
    // Moving the slider changes the param, and the param's change sends the new alpha to the live
    // frame's design.
    m_guideImageOpacity->valueChanged->connectM([this](const float&) { applyGuideImageAlpha(); }, *this);
    m_guideImageOpacitySlider = new SimpleSliderGroup(
        f, this, "GuideImage Opacity Slider", "Guide Image Opacity", Horizontal, m_guideImageOpacity.get());
    m_guideImageOpacitySlider->setUnitLabelText("%");
    m_guideImageOpacitySlider->setSize(kSliderWidth, kSliderHeight);
    setOwnProperty<int>(*m_guideImageOpacitySlider, "Label X Offset", kSliderLabelOffset.x);
    setOwnProperty<int>(*m_guideImageOpacitySlider, "Label Y Offset", kSliderLabelOffset.y);
    m_guideImageOpacitySlider->setUnitLabelOffset(kSliderUnitOffsetX, 0);
}

void DesignAid::buildCommandButtons() {
    Frame& f = frame();
    for (int i = 0; i < kCommandButtonCount; ++i) {
        auto* button =
            new SimplePushButton(f, this, kCommandButtons[i].name, kCommandButtons[i].caption, String());
        button->setWidth(kCommandButtonWidth);
        // The index is captured by value, since the loop variable is gone by the time a button is
        // clicked.
        button->clicked.connectM([this, i] { onCommandButton(i); }, *this);
        m_commandButtons.push_back(button);
    }
    // The path rows' buttons are as wide as their captions.
    for (SimplePushButton* button :
         {m_resourceBrowseButton, m_resourceClearButton, m_guideImageBrowseButton, m_guideImageClearButton})
        button->setWidth(button->captionTextWidth() + 10);
}

void DesignAid::buildScrollBar() {
    // Shown only while the window is shorter than its controls need.
    m_scrollBar =
        new SimpleScrollBar(frame(), this, "Design Aid Vertical ScrollBar", 1, SimpleScrollBar::Flat);
    m_scrollBar->hide();
    m_scrollBar->valueChanged.connectM(
        [this](int value) {
            // layoutChildren runs updateScrollBar again, which clamps this value and hands it back
            // to the bar. A value already within the range comes through unchanged.
            m_scrollTop = value;
            layoutChildren();
        },
        *this);
}

void DesignAid::setUpFrame() {
    Frame& f = frame();
    f.setBackgroundColor(kAidBackground);
    // show skips excluded frames when it looks for a frame to magnify, so opening the aid with the
    // mouse over it does not make it magnify itself.
    f.setDesignExcluded(true);
    f.setPaintingEnabled(true);
    f.setModalOverlay(this);
}

// ---- Layout ----

void DesignAid::geometryChanged() {
    layoutChildren();
}

// Places the rows from top to bottom, each from the rectangle of the one above, so the order of
// the steps matters. It may be called while the constructor is still building and then does
// nothing. A row added or resized here must also be counted in rowsBelowPixelZoom or
// wrappedRowsHeight, because the pixel zoom gets the height that those leave over.
void DesignAid::layoutChildren() {
    if (!m_guideImageOpacitySlider || m_commandButtons.size() != kCommandButtonCount || !m_scrollBar)
        return;
    // Must come first: it decides whether the scroll bar is visible, and contentWidth, and with it
    // the wrapping, depends on that.
    const int contentHeight = updateScrollBar();
    const int w = contentWidth();
    const RowWraps wraps = wrapsAt(w);
    // Set before placeWindowPtr is called below. That method compares this flag with a fresh
    // wrapsAt and starts the layout over when they differ, so a stale flag would send the two
    // methods calling each other without end.
    m_pointerWrapped = wraps.pointer;
    SimpleEdit& x = *m_geometryEdits[0];
    // Everything moves up by the scroll; the pixel zoom, a window of the
    // frame's own, with the rest.
    m_pixelZoom->setGeometry(0, -m_scrollTop, w, std::max(0, contentHeight - rowsBelowPixelZoom(w)));

    m_windowNameText->move(kEdgeMargin, m_pixelZoom->rect().bottom + 1 + 4);
    placeWindowPtr();

    // When the pointer has a line of its own, the geometry edits must clear that line and not just
    // the name.
    const Window& nameRow = wraps.pointer ? static_cast<const Window&>(*m_windowPtrEdit) : *m_windowNameText;
    x.move(kEdgeMargin, nameRow.rect().bottom + 1 + 5);
    for (std::size_t i = 1; i < m_geometryEdits.size(); ++i) {
        const Window& previous = *m_geometryEdits[i - 1];
        // With 48 pixel edits and 5 pixel gaps the left edges are 5, 58, 111 and 164. H ends at
        // pixel 211, the figure on which wrapsAt bases its test for the hide box.
        m_geometryEdits[i]->setGeometry(previous.rect().right + 1 + 5, previous.rect().top, previous.width(),
                                        previous.height());
    }
    const Window& h = *m_geometryEdits[3];
    // The check box heads the stack of check boxes when its label would
    // reach past the edge beside H.
    if (wraps.hide)
        placeBelow(*m_hideWindowCheckBox, x);
    else
        m_hideWindowCheckBox->move(h.rect().right + 1 + 5, h.rect().top);

    // Each pass hangs a control under the previous one, starting from the hide box if it was moved
    // into the stack and from the geometry row otherwise.
    const Window* above = wraps.hide ? static_cast<const Window*>(m_hideWindowCheckBox) : &x;
    for (Window* window : {static_cast<Window*>(m_snapCheckBox), static_cast<Window*>(m_forceDesignCheckBox),
                           static_cast<Window*>(m_resourcePathLabel)}) {
        placeBelow(*window, *above);
        above = window;
    }

    // The resource row goes first, because the guide image row takes its inline left edge from the
    // resource edit.
    const int resourceRowBottom = placePathRow(*m_resourcePathEdit, *m_resourcePathLabel, wraps,
                                               *m_resourceBrowseButton, *m_resourceClearButton);
    m_guideImageLabel->move(x.rect().left, resourceRowBottom + 1 + 5);
    const int guideRowBottom = placePathRow(*m_guideImageEdit, *m_guideImageLabel, wraps,
                                            *m_guideImageBrowseButton, *m_guideImageClearButton);
    // Needs the guide image edit in place, as the slider starts at that edit's left edge.
    placeOpacitySlider(wraps, guideRowBottom);

    // Their widths are locked: setWidth changes them and keeps the lock.
    const int buttonWidth = commandButtonWidthAt(w);
    for (SimplePushButton* button : m_commandButtons)
        button->setWidth(buttonWidth);
    m_commandButtons[0]->move(x.rect().left, m_guideImageOpacitySlider->rect().bottom + 1 + 5);
    for (std::size_t i = 1; i < m_commandButtons.size(); ++i) {
        const Window& previous = *m_commandButtons[i - 1];
        m_commandButtons[i]->move(previous.rect().left, previous.rect().bottom + 1 + 3);
    }
    placeBelow(*m_infoText, *m_commandButtons.back());
}

// Decides whether the window scrolls and returns the height the layout has to fill: the window's
// own height, or the larger height of the rows plus the least pixel zoom. It leaves m_scrollTop
// within the valid range, and the bar's visibility set for contentWidth to read.
int DesignAid::updateScrollBar() {
    // The magnified area gives way first, down to the pixel zoom's least
    // height (one pixel at the largest zoom, so that its controls stay);
    // a window shorter still scrolls everything, with the bar at its right
    // edge and the rows beside it. Nothing scrolls before the native window
    // is made: the frame's size until then stands in for none.
    m_pixelZoom->setGeometry(0, 0, width(), m_pixelZoom->height());
    // Tested at the full width, as if there were no bar. If the bar is needed, the measures are
    // taken again below at the narrower width, where more rows may wrap.
    const bool scrolls =
        m_nativeWindowCreated && height() - rowsBelowPixelZoom(width()) < m_pixelZoom->minimumHeight();
    if (scrolls)
        m_scrollBar->show();
    else
        m_scrollBar->hide();
    if (!scrolls) {
        // Without this, rows scrolled up earlier would stay shifted after the window has grown
        // tall enough to show everything.
        m_scrollTop = 0;
        return height();
    }
    const int w = contentWidth();
    // The pixel zoom's band at the narrower width decides its least height.
    m_pixelZoom->setGeometry(0, 0, w, m_pixelZoom->height());
    const int contentHeight = rowsBelowPixelZoom(w) + m_pixelZoom->minimumHeight();
    // With 500 pixels of content in a window 450 high the range is 50, so an old scroll position
    // of 80 is pulled back to 50 and no gap opens under the last row.
    const int range = std::max(0, contentHeight - height());
    m_scrollTop = std::clamp(m_scrollTop, 0, range);
    m_scrollBar->setGeometry(width() - m_scrollBar->width(), 0, m_scrollBar->width(), height());
    m_scrollBar->setScrollRange(0, range, m_scrollTop, height());
    m_scrollBar->bringAbove(nullptr);
    return contentHeight;
}

// The width left of the scroll bar: 300 with a visible bar of 12 gives 288. It reads the bar's
// present visibility, so within a layout pass it is right only after updateScrollBar. The floor of
// 1 keeps sizes derived from it positive.
int DesignAid::contentWidth() const {
    const bool scrolls = m_scrollBar && m_scrollBar->isVisible();
    return std::max(1, width() - (scrolls ? m_scrollBar->width() : 0));
}

bool DesignAid::mouseWheel(Point point, std::int32_t delta, std::uint32_t flags) {
    if (!m_scrollBar || !m_scrollBar->isVisible())
        return Window::mouseWheel(point, delta, flags);
    // The bar expects a point in its own coordinates, so the wheel scrolls wherever in the aid the
    // mouse is.
    return m_scrollBar->mouseWheel(
        Point{point.x - m_scrollBar->rect().left, point.y - m_scrollBar->rect().top}, delta, flags);
}

// Places one label, edit, Browse and Clear row whose label is already in position, and returns the
// lowest edge it used, from which the caller starts the next row. Inline, a label ending at 140
// puts the edit at 145 to 344 and Browse at 349.
int DesignAid::placePathRow(SimpleEdit& edit, const Window& label, const RowWraps& wraps,
                            SimplePushButton& browse, SimplePushButton& clear) const {
    const int limit = contentWidth() - kEdgeMargin;
    if (!wraps.pathRows) {
        // The guide image's edit lines up with the resource folder's.
        const int left =
            &edit == m_resourcePathEdit ? label.rect().right + 1 + 4 : m_resourcePathEdit->rect().left;
        edit.setWidth(kPathEditWidth);
        edit.move(left, centredTop(edit, label));
        browse.move(edit.rect().right + 1 + 4, centredTop(browse, edit));
        clear.move(browse.rect().right + 1 + 4, centredTop(clear, edit));
        // A row's edit and buttons, centred on its label, reach above and
        // below it: what follows a row goes 5 pixels under its lowest edge.
        return std::max({label.rect().bottom, edit.rect().bottom, browse.rect().bottom, clear.rect().bottom});
    }
    // Too narrow for one line: the buttons stay beside the label (or, when
    // even that is too wide, go under the edit), the edit goes under them.
    int editTop = label.rect().bottom + 1 + 5;
    if (!wraps.pathButtonsBelow) {
        browse.move(label.rect().right + 1 + 4, centredTop(browse, label));
        clear.move(browse.rect().right + 1 + 4, centredTop(clear, label));
        editTop = std::max({label.rect().bottom, browse.rect().bottom, clear.rect().bottom}) + 1 + 5;
    }
    // The edit shrinks to stay inside the margin: at a content width of 180 the limit is 175, and
    // from a left edge of 5 it becomes 170 wide and ends at 174.
    edit.setWidth(std::min(kPathEditWidth, limit - label.rect().left));
    edit.move(label.rect().left, editTop);
    if (!wraps.pathButtonsBelow)
        return edit.rect().bottom;
    browse.move(edit.rect().left, edit.rect().bottom + 1 + 5);
    clear.move(browse.rect().right + 1 + 4, browse.rect().top);
    return std::max(browse.rect().bottom, clear.rect().bottom);
}

// Places the slider under the guide image row, with its label either to the left or, when wrapped,
// above. The offset properties are written in both cases, because an earlier layout may have left
// the other arrangement's values behind.
void DesignAid::placeOpacitySlider(const RowWraps& wraps, int guideRowBottom) {
    SimpleSliderGroup& slider = *m_guideImageOpacitySlider;
    const int left = m_guideImageEdit->rect().left;
    int top = guideRowBottom + 1 + 5;
    Point labelOffset = kSliderLabelOffset;
    int sliderWidth = kSliderWidth;
    if (wraps.slider) {
        // Its label goes above it, at its left edge, and it is only as wide
        // as leaves room for the readout and the unit beside it.
        const int labelHeight = slider.label() ? slider.label()->height() : 0;
        top += labelHeight + 2;
        const int middle = top + kSliderHeight / 2;
        // The offset counts from a label centred on the slider, so the centred top is subtracted
        // from the wanted one. With the guide row ending at 200 and a label 13 high, the slider's
        // top is 221 and its middle 228; the label should start at 206, a centred one would start
        // at 222, and the offset is -16.
        labelOffset = Point{0, (top - 2 - labelHeight) - (middle - labelHeight / 2)};
        sliderWidth =
            std::max(1, std::min(kSliderWidth, contentWidth() - kEdgeMargin - left - sliderUnitReach()));
    }
    setOwnProperty<int>(slider, "Label X Offset", labelOffset.x);
    setOwnProperty<int>(slider, "Label Y Offset", labelOffset.y);
    slider.setSize(sliderWidth, kSliderHeight);
    slider.move(left, top);
}

// The pixels taken up to the right of the slider by the gap and the unit text. With a unit 10 wide
// that is 47. Both the wrapping test and the wrapped slider's width subtract it, so the two agree.
int DesignAid::sliderUnitReach() const {
    const Text* unit = m_guideImageOpacitySlider->unitLabel();
    return 1 + kSliderUnitOffsetX + (unit ? unit->width() : 0);
}

// A caption of 230 asks for 240, but in an aid 200 wide the buttons get 190, leaving the margin
// free on both sides.
int DesignAid::commandButtonWidthAt(int width) const {
    // As wide as the longest caption needs, never past the right margin.
    int widest = kCommandButtonWidth;
    for (const SimplePushButton* button : m_commandButtons)
        widest = std::max(widest, button->captionTextWidth() + kCaptionPadding);
    return std::max(1, std::min(widest, width - 2 * kEdgeMargin));
}

// Works out which rows do not fit on one line at the given width. It moves nothing, so the height
// calculations can ask about widths the window does not have. Its sums repeat the gaps used by
// layoutChildren, placePathRow and placeWindowPtr and must be changed together with them.
DesignAid::RowWraps DesignAid::wrapsAt(int width) const {
    RowWraps wraps;
    const int limit = width - kEdgeMargin;
    // The aid's own longest status decides as much as the name shown now,
    // so the rows (and the pixel zoom's height) do not change with every
    // selection.
    const int name =
        std::max(m_windowNameText->width(), m_windowNameText->textWidth(String(kNoLiveFrameText)));
    // A name 150 wide needs 5 + 150 + 51 + 10 + 3 + 120 = 339 pixels. An aid 344 wide has a limit
    // of 339 and keeps one line; at 343 the pointer wraps.
    wraps.pointer = kEdgeMargin + name + 51 + kPtrLabelWidth + 3 + kPtrEditWidth > limit;

    const int geometryRight = kEdgeMargin + 4 * kGeometryEditWidth + 3 * 5;
    // The four edits end after 212 pixels, so a box and label reaching 100 need 317: at a width of
    // 322 they still fit beside H, at 321 they wrap.
    wraps.hide = geometryRight + 5 + checkBoxReach(*m_hideWindowCheckBox) > limit;

    // The wider button of each pair is taken, so that both path rows wrap at the same width and
    // stay aligned.
    const int buttons = std::max(m_resourceBrowseButton->width(), m_guideImageBrowseButton->width()) + 4 +
                        std::max(m_resourceClearButton->width(), m_guideImageClearButton->width());
    const int inlineEditLeft = kEdgeMargin + m_resourcePathLabel->width() + 4;
    wraps.pathRows = inlineEditLeft + kPathEditWidth + 4 + buttons > limit;
    const int labels = std::max(m_resourcePathLabel->width(), m_guideImageLabel->width());
    wraps.pathButtonsBelow = wraps.pathRows && kEdgeMargin + labels + 4 + buttons > limit;

    // Follows the left edge the path edits will have. Once the path rows wrap, this is 5, and the
    // label offset of -133 would put the label outside the aid, so the slider wraps with them.
    const int sliderLeft = wraps.pathRows ? kEdgeMargin : inlineEditLeft;
    const Text* sliderLabel = m_guideImageOpacitySlider->label();
    // Inline, the label sits left of the slider and must neither leave the
    // aid nor reach under the slider.
    wraps.slider = sliderLeft + kSliderLabelOffset.x < kEdgeMargin ||
                   sliderLeft + kSliderWidth + sliderUnitReach() > limit ||
                   (sliderLabel && kSliderLabelOffset.x + sliderLabel->width() > 0);
    return wraps;
}

// The distance from the box's left edge to the end of its visible label: a box at 0 whose label
// ends at pixel 90 reaches 91. A hidden or absent label leaves just the box's width.
int DesignAid::checkBoxReach(const CheckBox& box) {
    const MultiText* label = box.label();
    if (!label || !label->isVisible())
        return box.width();
    return std::max(box.rect().right, label->rect().right) - box.rect().left + 1;
}

// The extra height that wrapping adds to the unwrapped rows, each added line with its gap. It must
// match what layoutChildren does for the same wraps.
int DesignAid::wrappedRowsHeight(const RowWraps& wraps) const {
    int extra = 0;
    if (wraps.pointer)
        extra += m_windowNameText->height() + 5;
    if (wraps.hide)
        extra += m_hideWindowCheckBox->height() + 5;
    if (wraps.pathRows) {
        const int buttons = std::max(m_resourceBrowseButton->height(), m_resourceClearButton->height());
        for (const Text* label : {m_resourcePathLabel, m_guideImageLabel}) {
            // With labels 13 high and buttons 20 high, buttons beside the label add 20 + 5 = 25
            // for each path row. Buttons under the edit add 13 + 5 for the label and 20 + 5 for
            // themselves, 43 in all.
            extra += (wraps.pathButtonsBelow ? label->height() : std::max(label->height(), buttons)) + 5;
            if (wraps.pathButtonsBelow)
                extra += buttons + 5;
        }
    }
    if (wraps.slider && m_guideImageOpacitySlider->label())
        extra += m_guideImageOpacitySlider->label()->height() + 2;
    return extra;
}

// The height needed by what lies under the pixel zoom at a given width. layoutChildren subtracts
// it from the content height to size the zoom, and updateScrollBar uses it to decide on scrolling,
// so both must see the same figure.
int DesignAid::rowsBelowPixelZoom(int width) const {
    return 52 + kCommandButtonCount * m_commandButtons[0]->height() + m_infoText->height() +
           m_guideImageOpacitySlider->height() + m_guideImageEdit->height() + m_resourcePathEdit->height() +
           m_forceDesignCheckBox->height() + m_snapCheckBox->height() + m_windowNameText->height() +
           m_geometryEdits[0]->height() + wrappedRowsHeight(wrapsAt(width));
}

// The band's height depends on the width, so the pixel zoom is given that width for a moment and
// measured.
int DesignAid::pixelZoomBandAt(int width) {
    m_pixelZoom->setGeometry(0, 0, width, m_pixelZoom->height());
    const int band = m_pixelZoom->bandHeight();
    // Puts the pixel zoom back to its proper geometry after the trial width.
    layoutChildren();
    return band;
}

// A taller band at the default width makes the window taller by the same amount: a band of 270
// gives 550 + 270 - 230 = 590. A lower band does not shrink it below 550, and the result is at
// least leastClientHeight.
int DesignAid::defaultClientHeight() {
    constexpr int kPartHeight = 550;
    constexpr int kPartBand = 230;
    // Rows that wrap at this width take their height from the magnified
    // area, so that the window still fits a small screen.
    return std::max(
        {kPartHeight, kPartHeight + pixelZoomBandAt(kDefaultClientWidth) - kPartBand, leastClientHeight()});
}

int DesignAid::leastClientHeight() {
    const int band = pixelZoomBandAt(kLeastClientWidth);
    // What minimumHeight adds to the band, at any width.
    const int aboveBand = m_pixelZoom->minimumHeight() - m_pixelZoom->bandHeight();
    // The band is the one measured at the least width, while the rest of the minimum height is
    // taken from the current width, since pixelZoomBandAt has already restored the layout.
    return rowsBelowPixelZoom(kLeastClientWidth) + band + aboveBand;
}

// Places the pointer label and edit after or under the name. It has to be called whenever the name
// text changes, since the name's width moves them. While the slider does not exist yet the
// wrapping test is skipped, because wrapsAt reads the slider.
void DesignAid::placeWindowPtr() {
    // A cut made at an earlier, narrower width (the aid is built before it
    // has its size) must not outlive it: the name starts from its own width.
    m_windowNameText->autoSize();
    if (m_guideImageOpacitySlider && wrapsAt(contentWidth()).pointer != m_pointerWrapped) {
        // The new name moves the pointer to or from a line of its own, and
        // every row under it with it.
        layoutChildren();
        return;
    }
    const int limit = contentWidth() - kEdgeMargin;
    if (m_pointerWrapped) {
        // A name longer than the aid is cut at the aid's margin, not its edge.
        if (m_windowNameText->rect().right >= limit)
            m_windowNameText->setSize(std::max(1, limit - m_windowNameText->rect().left),
                                      m_windowNameText->height());
        const Rect& name = m_windowNameText->rect();
        m_windowPtrLabel->setGeometry(name.left, name.bottom + 1 + 5, kPtrLabelWidth,
                                      m_windowNameText->height());
    } else {
        // A name covering pixels 5 to 154 puts the label at 206 to 215 and the edit at 219 to 338,
        // which is the 339 pixels that wrapsAt counts.
        const Rect& name = m_windowNameText->rect();
        m_windowPtrLabel->setGeometry(name.right + 1 + 51, name.top, kPtrLabelWidth,
                                      m_windowNameText->height());
    }
    m_windowPtrEdit->setGeometry(m_windowPtrLabel->rect().right + 1 + 3, m_windowPtrLabel->rect().top,
                                 kPtrEditWidth, m_windowPtrLabel->height());
}

// Sets the keyboard order, following the rows from top to bottom. It needs the controls to exist,
// so the constructor calls it at the end.
void DesignAid::updateFocusOrder() {
    std::vector<Window*> order;
    // The pixel zoom's controls come first.
    pixelZoom().appendFocusOrder(order);
    order.push_back(m_windowPtrEdit);
    order.insert(order.end(), m_geometryEdits.begin(), m_geometryEdits.end());
    order.insert(order.end(), {m_hideWindowCheckBox, m_snapCheckBox, m_forceDesignCheckBox,
                               m_resourcePathEdit, m_resourceBrowseButton, m_resourceClearButton,
                               m_guideImageEdit, m_guideImageBrowseButton, m_guideImageClearButton});
    order.insert(order.end(), m_commandButtons.begin(), m_commandButtons.end());
    frame().setFocusOrder(order);
}

// ---- The native window ----

Native::WindowHandle DesignAid::nativeWindow() const {
    return frame().nativeWindow();
}

// Opens the aid, creating its native window at the first call or when the earlier one is gone, and
// picks the frame under the mouse as the one to magnify. Without a host window it does nothing.
void DesignAid::show() {
    Native::HostWindow* host = frame().hostWindow();
    if (!host)
        return;
    auto* native = dynamic_cast<Native::NativeHostWindow*>(host);
    // Made again when its window went with a lost connection to the display.
    if (!m_nativeWindowCreated || !host->nativeWindow()) {
        // A captioned, resizable tool window without minimise and maximise
        // boxes; client and outer rectangles are one on this platform.
        const Native::WindowStyleFlags style{0, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0};
        // Both heights are worked out before the window is created, since measuring them sets
        // trial widths and lays the children out again.
        const int defaultHeight = defaultClientHeight();
        const int leastHeight = leastClientHeight();
        // The arguments of Rect are left, right, top and bottom, with inclusive ends: a height of
        // 550 gives 200 to 749.
        host->createWithSavedGeometry(DesignToolHost::ownerWindowOf(canvas()), 0, "Design Aid",
                                      Rect(200, 200 + kDefaultClientWidth - 1, 200, 200 + defaultHeight - 1),
                                      false, false, style, false, true);
        // The flag is still set when a lost window is made again, so the handlers are connected
        // once and a close request does not run them twice. The first vetoes the close and the
        // second hides the aid, so closing keeps the window for the next show.
        if (native && !m_nativeWindowCreated) {
            native->closeRequested.connect([native] { native->vetoClose(); }, trackableInternals());
            native->closeRequested.connect([this] { hide(); }, trackableInternals());
        }
        host->setMinimumClientSize(kLeastClientWidth, leastHeight);
        if (native)
            native->setTitle("Design Aid", false);
        // Set before the layout below, because updateScrollBar does not scroll while this flag is
        // false.
        m_nativeWindowCreated = true;
        // At the size the window opened with, which may be shorter than the
        // controls need.
        layoutChildren();
    }
    if (native)
        native->bringToFront(false, false);
    host->show(true);

    for (Frame* candidate : canvas().frames()) {
        if (candidate && candidate->mouseInside() && !candidate->design().isExcluded())
            m_pixelZoom->setSourceFrame(candidate);
    }
    updateStatus();
}

void DesignAid::hide() {
    if (!m_nativeWindowCreated)
        return;
    if (Native::HostWindow* host = frame().hostWindow())
        host->hide();
    // Forced design mode ends with the aid's window, as its check box can no longer be seen or
    // cleared there.
    m_forceDesignCheckBox->setChecked(false);
}

void DesignAid::hideAllTools() {
    hide();
    // Slots stay empty until a tool is first asked for, hence the test.
    for (const std::unique_ptr<DesignToolHost>& tool : m_tools)
        if (tool)
            tool->hide();
}

bool DesignAid::isShown() const {
    const Native::HostWindow* host = frame().hostWindow();
    return m_nativeWindowCreated && host && host->isVisible();
}

// Returns true only when the key was used. While the aid is shown, pressing F with Alt held
// freezes or releases the pixel zoom; other keys are left to the caller.
bool DesignAid::handleKey(std::int32_t kind, std::uint32_t key) {
    if (!isShown() || kind != kKeyPress || key != kKeyF)
        return false;
    if (!Native::PlatformSupport::current().isAltKeyDown())
        return false;
    m_pixelZoom->toggleFreeze();
    return true;
}

// ---- Switches and tools ----

bool DesignAid::isForceDesignOn() const {
    return m_forceDesignCheckBox->isChecked();
}

void DesignAid::toggleForceDesign() {
    m_forceDesignCheckBox->setChecked(!m_forceDesignCheckBox->isChecked());
}

bool DesignAid::snapToGuides() const {
    return m_snapToGuides->getValue();
}

void DesignAid::toggleSnapToGuides() {
    m_snapToGuides->setValue(!m_snapToGuides->getValue());
}

// The wanted state is stored first and then carried out by syncPropertyEditor.
void DesignAid::togglePropertyEditor() {
    m_propertyEditorVisible->setValue(!m_propertyEditorVisible->getValue());
    syncPropertyEditor();
}

void DesignAid::syncPropertyEditor() {
    if (m_propertyEditorVisible->getValue()) {
        showPropertyEditor();
        return;
    }
    if (DesignToolHost* host = toolHost(DesignTool::PropertyEditor))
        host->hide();
    m_propertyEditorVisible->setValue(false);
}

// Creates the host at the first request and returns the same one afterwards. Use toolHost where a
// tool should be looked up without being created.
DesignToolHost& DesignAid::toolHostFor(DesignTool tool) {
    std::unique_ptr<DesignToolHost>& slot = m_tools[static_cast<std::size_t>(tool)];
    if (!slot) {
        slot = std::make_unique<DesignToolHost>(tool, *this);
        // If the property editor is closed from its own window, the stored visibility has to
        // follow; otherwise the next toggle would turn it off again instead of opening it.
        if (tool == DesignTool::PropertyEditor)
            slot->onClosed = [this] {
                m_propertyEditorVisible->setValue(false);
            };
    }
    return *slot;
}

DesignToolHost* DesignAid::toolHost(DesignTool tool) const {
    const auto index = static_cast<std::size_t>(tool);
    return index < m_tools.size() ? m_tools[index].get() : nullptr;
}

WindowTreeCommands* DesignAid::windowTree() const {
    const DesignToolHost* host = toolHost(DesignTool::WindowTree);
    return host ? dynamic_cast<WindowTreeCommands*>(host->window()) : nullptr;
}

void DesignAid::showPropertyEditor() {
    if (!designIsActive())
        return;
    // Visibility is recorded only if the host reports that it was shown.
    if (toolHostFor(DesignTool::PropertyEditor).show())
        m_propertyEditorVisible->setValue(true);
}

void DesignAid::showWindowMaker() {
    toolHostFor(DesignTool::WindowMaker).show();
}

void DesignAid::showWindowTree() {
    toolHostFor(DesignTool::WindowTree).show();
}

// ---- The live design frame and its selection ----

bool DesignAid::designIsActive() const {
    return m_liveDesignFrame && m_liveDesignFrame->design().isActive();
}

// Switches the aid to another frame, or to none with null. The early return matters: setting the
// same frame again keeps the selection and notifies nobody.
void DesignAid::setLiveDesignFrame(Frame* frame) {
    if (frame == m_liveDesignFrame)
        return;
    m_liveDesignFrame = frame;
    // The selected windows belong to the former frame and would be measured and moved through the
    // new frame's design if they stayed.
    m_selection.clear();
    designFrameChanged.emit();
    // The opacity belongs to the aid and the alpha to each frame's design, so the newly live
    // design must be given the current value.
    applyGuideImageAlpha();
    updateStatus();
}

// To be called before a frame is destroyed, since the aid and the pixel zoom both refer to it by
// pointer.
void DesignAid::forgetFrame(Frame* frame) {
    if (m_liveDesignFrame == frame)
        setLiveDesignFrame(nullptr);
    m_pixelZoom->forgetFrame(frame);
}

void DesignAid::frameEntered(Frame* frame) {
    m_pixelZoom->setSourceFrame(frame);
}

// Takes over the new selection. The windows are expected to share a frame, as just the first one
// is asked for its own. An empty list keeps the live frame.
void DesignAid::setSelection(std::vector<Window*> windows) {
    if (!windows.empty() && &windows.front()->frame() != m_liveDesignFrame)
        setLiveDesignFrame(&windows.front()->frame());
    // Comes after the frame switch, because setLiveDesignFrame clears m_selection and would throw
    // the new windows away.
    m_selection = std::move(windows);
    updateStatus();
    selectionChanged.emit();
}

// A destroyed window also takes its descendants out of the selection, as they go with it. The
// remaining windows keep their order, and if none was affected the status is left alone.
void DesignAid::forgetWindow(Window* window) {
    const auto gone = [window](const Window* selected) {
        return window->isAncestorOf(selected, true);
    };
    const auto first = std::remove_if(m_selection.begin(), m_selection.end(), gone);
    if (first == m_selection.end())
        return;
    m_selection.erase(first, m_selection.end());
    updateStatus();
}

void DesignAid::setInfoText(const String& text) {
    m_infoText->setText(text);
    traceStatus();
}

void DesignAid::traceStatus() {
    if (!statusTraced())
        return;
    const String line = String("design aid: name \"%1\" pointer \"%2\" info \"%3\"")
                            .args({m_windowNameText->text(), m_windowPtrEdit->getText(), m_infoText->text()});
    // The status is refreshed far more often than it changes; comparing with the last line keeps
    // repeats out of the trace.
    if (line == m_lastTrace)
        return;
    m_lastTrace = line;
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

void DesignAid::notifyLayoutReloaded() {
    layoutReloaded.emit();
}

// ---- Status ----

void DesignAid::updateStatus() {
    if (m_selection.empty())
        showNoWindowStatus();
    else
        showWindowStatus();
    traceStatus();
}

void DesignAid::showNoWindowStatus() {
    m_hideWindowCheckBox->setEnabled(false);
    m_hideWindowCheckBox->setChecked(false);
    const bool active = designIsActive();
    m_snapCheckBox->setEnabled(active);
    m_forceDesignCheckBox->setEnabled(active);
    for (SimplePushButton* button : m_commandButtons)
        button->setEnabled(active);
    // Must follow the loop above, which treats the command buttons alike; the override folder then
    // has the last word on SaveLayoutButton.
    updateSaveButtons();
    if (!active)
        m_infoText->setText(String(""));
    m_windowNameText->setText(String(active ? "No selection" : kNoLiveFrameText));
    m_windowPtrEdit->setText(String(""));
    // The text just set has another width, so the pointer row has to be placed again. The same
    // holds after the guide count replaces the name below.
    placeWindowPtr();
    for (SimpleEdit* edit : m_geometryEdits) {
        edit->setEnabled(false);
        edit->setText(String(""));
    }
    if (!active)
        return;

    const Design* design = Design::of(*m_liveDesignFrame);
    if (!design)
        return;
    // Index 0 stands for vertical guides, which have an x position, and 1 for horizontal ones,
    // which have a y position. applyGeometryEdits uses the same numbers.
    const std::vector<int> vertical = design->selectedGuidePositions(0);
    const std::vector<int> horizontal = design->selectedGuidePositions(1);
    const std::size_t count = vertical.size() + horizontal.size();
    if (count == 0)
        return;
    // The kind is named only when the guides are of one sort: two vertical ones read "2 vertical
    // guides selected", one of each reads "2 guides selected".
    const char* kind = vertical.empty() ? "horizontal " : horizontal.empty() ? "vertical " : "";
    if (count == 1)
        m_windowNameText->setText(String("One %1guide selected").args({String(kind)}));
    else
        m_windowNameText->setText(
            String("%1 %2guides selected")
                .args({String::number(static_cast<unsigned long long>(count)), String(kind)}));
    placeWindowPtr();
    // X shows the first selected vertical guide and Y the first horizontal one. The edit for a
    // kind that is not selected stays disabled and empty, as do width and height.
    if (!vertical.empty()) {
        m_geometryEdits[0]->setEnabled(true);
        m_geometryEdits[0]->setText(String::number(vertical.front()));
    }
    if (!horizontal.empty()) {
        m_geometryEdits[1]->setEnabled(true);
        m_geometryEdits[1]->setText(String::number(horizontal.front()));
    }
}

// Fills the controls from a selection that must not be empty, since it reads the front window;
// updateStatus makes sure of that.
void DesignAid::showWindowStatus() {
    if (m_selection.size() == 1) {
        Window* window = m_selection.front();
        m_windowNameText->setText(window->getName());
        m_windowPtrEdit->setText(String("0x%1").arg(
            static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(window)), 16, 16u));
    } else {
        m_windowNameText->setText(
            String("%1 windows selected")
                .args({String::number(static_cast<unsigned long long>(m_selection.size()))}));
        m_windowPtrEdit->setText(String(""));
    }
    placeWindowPtr();

    // X and Y show the top left corner of the group: windows with left edges 10 and 40 show 10.
    // applyGeometryEdits works from the same corner, so applying an unchanged X moves nothing.
    int left = INT_MAX;
    int top = INT_MAX;
    for (const Window* window : m_selection) {
        left = std::min(left, window->rect().left);
        top = std::min(top, window->rect().top);
    }
    m_geometryEdits[0]->setText(String::number(left));
    m_geometryEdits[1]->setText(String::number(top));
    m_geometryEdits[0]->setEnabled(true);
    m_geometryEdits[1]->setEnabled(true);

    const Window& first = *m_selection.front();
    const auto sameAll = [this](auto measure) {
        return std::all_of(m_selection.begin(), m_selection.end(), [&](const Window* window) {
            return measure(*window) == measure(*m_selection.front());
        });
    };
    const auto anyOf = [this](auto locked) {
        return std::any_of(m_selection.begin(), m_selection.end(), locked);
    };
    // Differing sizes show a text that is not a number. applyGeometryEdits finds no valid value in
    // it and lets each window keep its own size.
    m_geometryEdits[2]->setText(
        sameAll([](const Window& w) { return w.width(); }) ? String::number(first.width()) : String("[...]"));
    m_geometryEdits[3]->setText(sameAll([](const Window& w) { return w.height(); })
                                    ? String::number(first.height())
                                    : String("[...]"));
    // A single window with a locked width is enough to disable the edit, because a typed width
    // would be applied to the whole selection.
    m_geometryEdits[2]->setEnabled(!anyOf([](const Window* w) { return w->widthLocked(); }));
    m_geometryEdits[3]->setEnabled(!anyOf([](const Window* w) { return w->heightLocked(); }));

    m_snapCheckBox->setEnabled(true);
    m_forceDesignCheckBox->setEnabled(true);
    m_hideWindowCheckBox->setEnabled(true);
    // Checked only if each selected window is hidden. For a mixed selection the box is clear, so
    // the first click hides them all.
    m_hideWindowCheckBox->setChecked(
        std::all_of(m_selection.begin(), m_selection.end(), [](const Window* w) { return !w->isVisible(); }));
    for (SimplePushButton* button : m_commandButtons)
        button->setEnabled(true);
    updateSaveButtons();
}

void DesignAid::restoreWindowPtrText() {
    if (m_selection.size() == 1)
        m_windowPtrEdit->setText(String("0x%1").arg(
            static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(m_selection.front())), 16, 16u));
    else
        m_windowPtrEdit->setText(String(""));
}

// Goes by the text in the edit and not by the param, so it must run after the edit has been
// updated, as the param's handler in the constructor does.
void DesignAid::updateSaveButtons() {
    const bool set = !m_resourcePathEdit->getText().isEmpty();
    m_commandButtons[SaveLayoutButton]->setEnabled(set);
    setToolTip(*m_commandButtons[SaveLayoutButton],
               set ? "Save all the layout files to Override Folder" : kNoFolderTip);
    setToolTip(*m_commandButtons[SaveCurrentLayoutButton],
               set ? "Save current window's layout file to Override Folder" : kNoFolderTip);
}

// ---- Typed geometry and the hide switch ----

void DesignAid::applyGeometryEdits() {
    checked_value<int> typed[4];
    // The four texts are read before anything is changed, because a status update on the way would
    // overwrite what was typed. Text that is no number comes out as not valid and leaves that
    // value alone.
    for (int i = 0; i < 4; ++i)
        typed[i] = m_geometryEdits[static_cast<std::size_t>(i)]->getText().toInt(10);
    Design* design = m_liveDesignFrame ? Design::of(*m_liveDesignFrame) : nullptr;
    if (!design) {
        // Nothing can be applied without a design, so the typed text is replaced by the actual
        // status.
        updateStatus();
        return;
    }
    if (!m_selection.empty()) {
        int left = INT_MAX;
        int top = INT_MAX;
        for (const Window* window : m_selection) {
            left = std::min(left, window->rect().left);
            top = std::min(top, window->rect().top);
        }
        // The typed position is that of the group's corner and becomes a shift for each window:
        // with left edges 10 and 40, typing 25 gives a shift of 15 and edges 25 and 55, so the
        // spacing is kept.
        const int dx = typed[0].valid ? typed[0].value - left : 0;
        const int dy = typed[1].valid ? typed[1].value - top : 0;
        // Called once, ahead of the first setWindowRect, so the design can treat the whole group's
        // move as one change.
        design->beginGeometryChange();
        // Each window is read before it is moved; the list is a copy, as
        // setWindowRect may change the selection's order.
        const std::vector<Window*> windows = m_selection;
        for (Window* window : windows) {
            const Rect r = window->rect();
            const int w = typed[2].valid ? typed[2].value : window->width();
            const int h = typed[3].valid ? typed[3].value : window->height();
            // The second point is the inclusive bottom right corner: a left edge of 25 and a width
            // of 100 give a right edge of 124.
            design->setWindowRect(window, Point{r.left + dx, r.top + dy},
                                  Point{r.left + dx + w - 1, r.top + dy + h - 1}, 0);
        }
    } else {
        if (typed[0].valid)
            design->moveSelectedGuides(typed[0].value, 0);
        if (typed[1].valid)
            design->moveSelectedGuides(typed[1].value, 1);
    }
    // Shows the geometry the windows or guides really ended up with, which replaces both rejected
    // text and values the design adjusted.
    updateStatus();
}

// Applies the box's state to the whole selection. Besides hiding or showing the window now, it
// marks the state for the layout, so the two stay in step.
void DesignAid::applyHideWindow() {
    const bool hidden = m_hideWindowCheckBox->isChecked();
    for (Window* window : m_selection) {
        if (hidden)
            window->hide();
        else
            window->show();
        window->setHiddenInLayout(hidden);
    }
}

// ---- Resource override folder ----

void DesignAid::onResourceEditChanged() {
    // True while the param's own value is being copied into the edit; writing it back then would
    // start the round again.
    if (m_syncingResourcePath)
        return;
    canvas().resourceOverridePathParam().setValue(m_resourcePathEdit->getText());
}

void DesignAid::browseResourceFolder() {
    const String start = Util::Path::asDirectory(m_resourcePathEdit->getText());
    const String chosen = Native::browseForFolder(start.isNull() ? String("") : start,
                                                  "Select Resource Directory", nativeWindow());
    // An empty result means no folder was chosen, and the current one is kept.
    if (chosen.isEmpty())
        return;
    // Goes through the param, whose handler updates the edit and the save buttons.
    canvas().resourceOverridePathParam().setValue(Util::Path::toBackslashes(chosen));
}

// ---- Guide image ----

void DesignAid::applyGuideImageAlpha() {
    // The opacity param is tested too, because the method can be reached by way of a frame change,
    // independently of the slider row.
    Design* design = m_liveDesignFrame && m_guideImageOpacity ? Design::of(*m_liveDesignFrame) : nullptr;
    if (design)
        design->setGuideImageAlpha(guideImageAlphaFor(m_guideImageOpacity->getValue()));
}

void DesignAid::browseGuideImage() {
    Native::FileDialogOptions options;
    options.title = "Select Guide Image";
    options.filterNames = "PNG Images";
    options.filterPatterns = "*.png";
    options.owner = nativeWindow();
    const String current = Util::Path::fromString(m_guideImageEdit->getText());
    if (!current.isNull()) {
        options.initialFolder = Util::Path::parentDirectory(current);
        options.initialFileName = Util::Path::fileName(current);
    }
    const String chosen = Native::showOpenFileDialogWithOptions(options);
    if (chosen.isEmpty())
        return;
    // Setting the text is enough, since the edit's textChanged handler loads the image.
    m_guideImageEdit->setText(Util::Path::toNative(chosen));
}

// Loads the PNG at the path into the live frame's design; an empty path removes the image. On each
// failure the old image is removed before a message box opens, so the design does not go on
// showing a picture that the path no longer names.
void DesignAid::setGuideImagePath(const String& path) {
    Design* found = m_liveDesignFrame ? Design::of(*m_liveDesignFrame) : nullptr;
    if (!found)
        return;
    Design& design = *found;
    if (path.isEmpty()) {
        design.setGuideImage(nullptr);
        return;
    }
    if (!Util::Path::exists(path)) {
        design.setGuideImage(nullptr);
        Native::showMessageBox(nativeWindow(), "File Not Found",
                               String("The image %1 does not exist.").args({Util::Path::toNative(path)}),
                               false, Native::MessageIcon::None);
        return;
    }
    Util::File file(path);
    // Starts as a successful empty result, so that if the file does not open, the error reported
    // below is that of opening and not of reading.
    Util::Result<std::vector<std::uint8_t>> bytes =
        Util::Result<std::vector<std::uint8_t>>(std::vector<std::uint8_t>{});
    const Util::Result<> opened = file.open(Util::File::Read);
    if (opened.ok()) {
        // Judged on the open file, before any of it is read.
        const checked_value<std::uint64_t> size = file.bytesRemaining();
        // A size that cannot be determined does not block the load; the check is then skipped and
        // the read decides.
        if (size.valid && !pickedImageFits(nativeWindow(), path, size.value)) {
            design.setGuideImage(nullptr);
            return;
        }
        bytes = file.readRemaining();
    }
    if (!opened.ok() || !bytes.ok()) {
        const String message = opened.ok() ? bytes.error().message() : opened.error().message();
        design.setGuideImage(nullptr);
        Native::showMessageBox(
            nativeWindow(), "Image Load Failed",
            String("The image %1 failed to load. (%2)").args({Util::Path::toNative(path), message}), false,
            Native::MessageIcon::None);
        return;
    }
    // An empty file has nothing to hand to the decoder and gives a null bitmap directly.
    const std::vector<std::uint8_t>& data = bytes.value();
    std::shared_ptr<DIBits> bitmap =
        data.empty() ? nullptr : decodePngBitmap(static_cast<std::uint32_t>(data.size()), data.data(), 0.0f);
    // A file that is no PNG gives an empty image, without a message.
    design.setGuideImage(std::make_shared<Image>(std::move(bitmap)));
}

// ---- Commands ----

void DesignAid::onCommandButton(int index) {
    // The commands act on the live frame's design, so a click without one is ignored. The index is
    // the button's position in kCommandButtons.
    Design* found = m_liveDesignFrame ? Design::of(*m_liveDesignFrame) : nullptr;
    if (!found)
        return;
    Design& design = *found;
    switch (index) {
    case EditPropertiesButton:
        togglePropertyEditor();
        break;
    case SaveLayoutButton:
        // The argument chooses the extent: false saves all the layout files, true just the current
        // one.
        design.saveLayout(false);
        break;
    case SaveCurrentLayoutButton:
        design.saveLayout(true);
        break;
    case ToggleVisibilityButton:
        // Goes through the design, so the button takes the same path as the design's own toggle
        // for the aid.
        design.toggleDesignAid();
        break;
    case MoreOptionsButton:
        showOptionsMenu();
        break;
    default:
        break;
    }
}

void DesignAid::showOptionsMenu() {
    Design* design = m_liveDesignFrame ? Design::of(*m_liveDesignFrame) : nullptr;
    if (design)
        DesignAidOptionsMenu::show(*design, *this, nativeWindow(), Cursor::screenPosition());
}

} // namespace UI
