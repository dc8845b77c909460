/*
 * Stacks three boxes and lines up handed-over windows inside the first and the last. Property
 * signals, geometryChanged() and the add methods lead to the layout methods, which read the
 * metrics from the properties each time, so no size is cached here. The four lists and the title
 * are plain pointers into the window tree; each window's destroyed signal calls forget(), which
 * keeps them from dangling. The boxes must exist before a layout runs.
 */
#include "Canvas/UI/Widgets/display/ModuleWrapper.h"

#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/display/Box.h"

#include <algorithm>

namespace UI {

namespace {

// These strings are the property keys, used both to declare the properties and to read them in the
// layouts, so both sides have to share the same constant.
const char* const kTintColor = "Module Wrapper Tint Color";
const char* const kHeaderHeight = "Module Wrapper Header Height";
const char* const kHeaderPadding = "Module Wrapper Header Padding";
const char* const kHeaderSpacing = "Module Wrapper Header Spacing";
const char* const kFooterHeight = "Module Wrapper Footer Height";
const char* const kFooterPadding = "Module Wrapper Footer Padding";
const char* const kFooterSpacing = "Module Wrapper Footer Spacing";
const char* const kHeaderBackground = "Module Wrapper Header Background Color";
const char* const kBodyBackground = "Module Wrapper Body Background Color";
const char* const kFooterBackground = "Module Wrapper Footer Background Color";

// Anchors of Window::moveAnchored.
constexpr std::uint32_t kCentre = 4;
constexpr std::uint32_t kLeftCentre = 7;
constexpr std::uint32_t kRightCentre = 8;

using CheckedColor = checked_value<unsigned int>;

// The wrapper's name is the prefix: a wrapper named "A" gets a box named "A Header Background".
// The box is created as a child of the wrapper, whose destructor deletes it.
Box* makeBand(Frame& frame, Window* wrapper, const String& suffix) {
    Box::Appearance look;
    look.borderWidth = 1;
    return new Box(frame, wrapper, wrapper->getName() + suffix, look);
}

} // namespace

ModuleWrapper::ModuleWrapper(Frame& frame, Window* parent, const String& name)
    : Window(frame, parent, name) {
    // Created in this order, so the footer is drawn last.
    m_headerBox = makeBand(frame, this, " Header Background");
    m_controlsBox = makeBand(frame, this, " Controls Background");
    m_footerBox = makeBand(frame, this, " Footer Background");
    addStyleClass("ModuleWrapper");

    watchStyledProperty<CheckedColor>(*this, kTintColor, "Checked Color", {},
                                      [this] { setTint(getProperty<CheckedColor>(kTintColor).valueOr({})); });
    addMetricProperty(kHeaderHeight, true, false);
    addMetricProperty(kHeaderPadding, true, false);
    addMetricProperty(kHeaderSpacing, true, false);
    addMetricProperty(kFooterHeight, false, true);
    addMetricProperty(kFooterPadding, false, true);
    addMetricProperty(kFooterSpacing, false, true);
    addColorProperty(kHeaderBackground, m_headerBox);
    addColorProperty(kBodyBackground, m_controlsBox);
    addColorProperty(kFooterBackground, m_footerBox);

    // The first real layout, since geometryChanged() does nothing while the boxes are missing.
    // These virtual calls run inside the constructor, so they reach this class's versions and not
    // the override of a subclass.
    layoutHeader();
    layoutBody();
    layoutFooter();
}

ModuleWrapper::~ModuleWrapper() {
    // The handed-over windows tell the wrapper when they die: delete the
    // children while the wrapper is still whole, so that forget() never
    // runs on a half-destroyed wrapper.
    while (!childList().empty())
        delete childList().back();
    // The boxes were children and went in the loop above, so nothing may reach them through these
    // members any more.
    m_headerBox = m_controlsBox = m_footerBox = nullptr;
    m_headerLeft.clear();
    m_headerRight.clear();
    m_footerLeft.clear();
    m_footerRight.clear();
    m_headerTitle = nullptr;
}

void ModuleWrapper::addMetricProperty(const char* property, bool relayoutsHeader, bool relayoutsFooter) {
    // Only a value of the style sheet declares it: without one the property
    // is missing and reads as 0.
    const checked_value<unsigned int> styled = styleValueOf<unsigned int>(*this, property);
    if (!styled.valid)
        return;
    addProperty<unsigned int>(property, "UInt", styled.value);
    // Compared as String, so that the characters count and not the addresses of the literals.
    const bool isHeight = property == String(kHeaderHeight) || property == String(kFooterHeight);
    propertyChangedSignal(property).connect(
        [this, relayoutsHeader, relayoutsFooter, isHeight] {
            if (relayoutsHeader)
                layoutHeader();
            if (relayoutsFooter)
                layoutFooter();
            // The body lies between the two other bands, so a new header or footer height moves or
            // resizes it too. Paddings and spacings leave it alone.
            if (isHeight)
                layoutBody();
        },
        trackableInternals());
}

void ModuleWrapper::addColorProperty(const char* property, Box* box) {
    addStyledProperty<CheckedColor>(*this, property, "Checked Color", {});
    // Copies the wrapper's property to the box. It is connected for later changes and also called
    // once below, because connecting alone would leave the box without the present value. A
    // missing property gives the box an invalid colour value.
    const auto apply = [this, property, box] {
        setOwnProperty<CheckedColor>(*box, "Background Color",
                                     getProperty<CheckedColor>(property).valueOr({}));
        box->invalidate();
    };
    propertyChangedSignal(property).connect(apply, trackableInternals());
    apply();
}

unsigned int ModuleWrapper::metric(const char* property) const {
    return getProperty<unsigned int>(property).valueOr(0);
}

void ModuleWrapper::adopt(Window* window, Box& band, std::vector<Window*>& list) {
    // Null, or a window already in this list, changes nothing, so adding the same window twice
    // makes no second entry.
    if (!window || std::find(list.begin(), list.end(), window) != list.end())
        return;
    window->setLayoutOrigin(InternalPart);
    window->reparent(&band);
    list.push_back(window);
    window->destroyedSignal.connect([this, window] { forget(window); }, trackableInternals());
}

// Runs while the window is being destroyed, so it only compares the pointer and never uses the
// window. A window that is in no list is harmless. The rest of the row keeps its place until the
// next layout.
void ModuleWrapper::forget(Window* window) {
    for (std::vector<Window*>* list : {&m_headerLeft, &m_headerRight, &m_footerLeft, &m_footerRight})
        std::erase(*list, window);
    if (m_headerTitle == window)
        m_headerTitle = nullptr;
}

void ModuleWrapper::addHeaderLeftWindow(Window* window) {
    adopt(window, *m_headerBox, m_headerLeft);
    layoutHeader();
}

// The first window added sits nearest the right end; each later one goes to the left of the one
// before.
void ModuleWrapper::addHeaderRightWindow(Window* window) {
    adopt(window, *m_headerBox, m_headerRight);
    layoutHeader();
}

void ModuleWrapper::addFooterLeftWindow(Window* window) {
    adopt(window, *m_footerBox, m_footerLeft);
    layoutFooter();
}

void ModuleWrapper::addFooterRightWindow(Window* window) {
    adopt(window, *m_footerBox, m_footerRight);
    layoutFooter();
}

// Replacing the title only changes which window is centred: the former one stays a child of the
// band. Null leaves the header without a title.
void ModuleWrapper::setHeaderTitleWindow(Window* window) {
    m_headerTitle = window;
    if (window) {
        window->reparent(m_headerBox);
        window->destroyedSignal.connect([this, window] { forget(window); }, trackableInternals());
    }
    layoutHeader();
}

Window* ModuleWrapper::takeLast(std::vector<Window*>& list) {
    if (list.empty())
        return nullptr;
    // Only the list entry goes. The window keeps its parent and would still be deleted with the
    // band, so a caller that wants to keep it longer has to reparent it.
    Window* window = list.back();
    list.pop_back();
    layoutHeader();
    return window;
}

Window* ModuleWrapper::takeLastHeaderLeftWindow() {
    return takeLast(m_headerLeft);
}

Window* ModuleWrapper::takeLastHeaderRightWindow() {
    return takeLast(m_headerRight);
}

void ModuleWrapper::setBrightness(float brightness) {
    for (Box* band : {m_headerBox, m_controlsBox, m_footerBox})
        band->setBrightness(brightness);
}

void ModuleWrapper::geometryChanged() {
    // Window's constructor may place the wrapper before the bands exist.
    if (!m_headerBox)
        return;
    layoutHeader();
    layoutBody();
    layoutFooter();
}

void ModuleWrapper::layoutBody() {
    const int hh = static_cast<int>(metric(kHeaderHeight));
    const int fh = static_cast<int>(metric(kFooterHeight));
    // In a wrapper 300 high with a header of 40 and a footer of 30, the body starts at 40 and is
    // 230 high. When the two bands need more than there is, its height stops at 0 instead of going
    // negative.
    m_controlsBox->setGeometry(0, hh, width(), std::max(0, height() - hh - fh));
}

void ModuleWrapper::layoutHeader() {
    const int hh = static_cast<int>(metric(kHeaderHeight));
    m_headerBox->setGeometry(0, 0, width(), hh);
    placeRow(m_headerLeft, m_headerRight, width(), hh, metric(kHeaderPadding), metric(kHeaderSpacing));
    // The title is centred on the whole band and takes no part in the rows, so their windows do
    // not push it aside.
    if (m_headerTitle)
        m_headerTitle->moveAnchored(width() / 2, hh / 2, kCentre);
}

void ModuleWrapper::layoutFooter() {
    const int fh = static_cast<int>(metric(kFooterHeight));
    // Measured up from the bottom edge: 300 high with a footer of 30 puts its top at 270.
    m_footerBox->setGeometry(0, height() - fh, width(), fh);
    placeRow(m_footerLeft, m_footerRight, width(), fh, metric(kFooterPadding), metric(kFooterSpacing));
}

// Each window is placed first and its rectangle read afterwards, because the next position depends
// on where it really ended. With spacing 5, a left window whose last column is 59 sends the next
// one to 64. In a band 400 wide with padding 10, the right row starts at 390, and a window whose
// first column is 340 sends the next one to 335. The rows do not know of each other, so in a
// narrow band they can overlap.
void ModuleWrapper::placeRow(const std::vector<Window*>& left, const std::vector<Window*>& right, int width,
                             int height, unsigned int padding, unsigned int spacing) const {
    const int cy = height / 2;
    const int gap = static_cast<int>(spacing);
    // From the padding rightwards: the next one starts `spacing` after the
    // previous one's last column.
    int x = static_cast<int>(padding);
    for (Window* window : left) {
        window->moveAnchored(x, cy, kLeftCentre);
        x = window->rect().right + gap;
    }
    // From the far end leftwards: the next one ends `spacing` before the
    // previous one's first column.
    x = width - static_cast<int>(padding);
    for (Window* window : right) {
        window->moveAnchored(x, cy, kRightCentre);
        x = window->rect().left - gap;
    }
}

} // namespace UI
