/*
 * Keeps a list of texts with at most one selected index and connects it to a parameter, a popup
 * and the keyboard. User choices from the popup, the arrow keys, alt-click or accessibility pass
 * through chooseItem, which moves the selection, writes the parameter and then emits the signals.
 * Parameter changes enter through valueChanged and reach only setSelectedIndex, so they emit no
 * choice signals. Indexes are zero-based offsets from the parameter's minimum. The popup lives in
 * a frame of its own, so pointer positions pass through screen coordinates, and a captured press
 * lets one drag open the list and pick from it.
 */
#include "Canvas/UI/Widgets/lists/ComboBox.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/HostWindow.h"
#include "Canvas/UI/Native/text/Font.h"
#include "Canvas/UI/Native/windows/WindowMessages.h"
#include "Canvas/UI/PlatformSupport.h"
#include "Canvas/UI/WidgetCreatorSet.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/display/Text.h"
#include "Canvas/UI/Widgets/lists/ComboBoxPopup.h"
#include "Canvas/UI/Widgets/scrolling/ScrollBar.h"
#include "Canvas/UI/Widgets/scrolling/ScrollView.h"

#include "params/EnumParam.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace UI {

namespace {

namespace Msg = Native::Msg;

const char* const kComboBorderColor = "Border Color";
const char* const kComboLabelText = "Label Text";
const char* const kComboLabelColor = "Label Color";
const char* const kComboMaxPopupStringWidth = "Max Popup String Width";
const char* const kPopupMaxStringWidth = "Max String Width";

constexpr std::uint32_t kKeypadEnter = 4096;
// Shared by the drag that arms a selection and by movedFromPressPoint, so both agree on what
// counts as movement.
constexpr double kDragThreshold = 3.0;

double pixelDistance(Point a, Point b) {
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// An empty part is found in any text that is not itself empty, because the search then stops at
// the beginning.
bool containsIgnoringAsciiCase(const std::string& text, const std::string& part) {
    const auto it = std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
        // The casts matter: tolower is undefined for negative values, which plain char can hold
        // for bytes above 127.
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
    return it != text.end();
}

} // namespace

// The parameter is read before the popup exists, so the items are filled first and the popup is
// attached to a finished list.
ComboBox::ComboBox(Frame& frame, Window* parent, const String& name, const String& labelText,
                   Controller::EnumParam* param, checked_value<std::uint32_t> borderColor, int popupFlag)
    : Window(frame, parent, name)
    , ParamView<unsigned int>(*this, param)
    , m_drivesParameter(param != nullptr) {
    if (!labelText.isEmpty())
        createLabel(labelText);
    setColor(0xffffffffu);
    m_borderColor = borderColor.valueOr(0xff888888u);

    bindStyledProperty(*this, kComboBorderColor, "Color", m_borderColor, m_borderColor,
                       [this] { invalidate(); });
    // A text set later through the property creates the label if the constructor had none to make.
    watchStyledProperty<String>(*this, kComboLabelText, "String", labelText, [this] {
        setLabelText(getProperty<String>(kComboLabelText).valueOr(String("")));
    });
    watchStyledProperty<unsigned int>(*this, kComboLabelColor, "Color", color(), [this] {
        const checked_value<unsigned int> value = getProperty<unsigned int>(kComboLabelColor);
        if (m_label && value.valid)
            m_label->setColor(value.value);
    });
    // The width limit belongs to the popup, so a change is passed on only while there is one.
    watchStyledProperty<checked_value<unsigned int>>(
        *this, kComboMaxPopupStringWidth, "Checked UInt", {}, [this] {
            if (m_popup)
                setOwnProperty(*m_popup, kPopupMaxStringWidth,
                               getProperty<checked_value<unsigned int>>(kComboMaxPopupStringWidth)
                                   .valueOr(checked_value<unsigned int>()));
        });

    if (param) {
        const value_range<unsigned int> range = param->getRange();
        // The default is stored as an index: with a range of 2 to 5 and a default of 3 it becomes
        // 1.
        if (!range.isEmpty())
            m_defaultIndex = param->getDefault() - range.min;
        refresh();
    }

    // The host may have no native window yet; openPopup creates one when it finds none.
    m_popupHost = Native::PlatformSupport::current().createHostWindow(frame.canvas(),
                                                                      "ComboBox Popup Host Window", 0, nullptr);
    if (m_popupHost && m_popupHost->frame()) {
        m_popupHost->markAsPopup();
        m_popupScrollView = new ScrollView(*m_popupHost->frame(), nullptr, "Popup Scroll View",
                                           ScrollView::FreeLayout, ScrollView::Never, ScrollView::AsNeeded,
                                           nullptr, nullptr, borderColor);
        m_popupScrollView->setSize(30, 30);
        // A flag of 1 leaves the combo box without a popup until setPopup is called; openPopup
        // does nothing until then.
        if (popupFlag != 1) {
            // The creator set returns a plain Window, so the type is checked, and a widget of
            // another type is deleted here instead of being left without an owner.
            Window* made = frame.canvas().widgetCreators().createComboBoxPopup(*m_popupHost, *this);
            if (auto* popup = dynamic_cast<ComboBoxPopup*>(made))
                setPopup(popup);
            else
                delete made;
        }
    }

    setGeometry(rect().left, rect().top, 100, 20);
    // Alt-click returns to the default through the same path as any other choice, signals and undo
    // text included.
    altClicked.connectM(&ComboBox::chooseDefaultItem, *this);
}

ComboBox::~ComboBox() {
    // The label belongs to the parent window, not to this one, so it has to be deleted here. If
    // the parent deleted it first, its destruction signal has already cleared the pointer.
    if (m_label) {
        m_label->setToolTipSource(nullptr);
        delete m_label;
    }
    // The host window takes its frame, the scroll view and the popup along.
    m_popup = nullptr;
    // Both raw pointers are cleared before the host goes, so nothing that runs during its
    // destruction finds a dying popup through them.
    m_popupScrollView = nullptr;
    m_popupHost.reset();
}

// ---- Items ----

void ComboBox::setItems(const std::vector<String>& items) {
    m_items = items;
    // The old index could point at a different text or past the end, so the selection is dropped.
    // The parameter is not written and no signal is emitted.
    m_selectedIndex = {};
    invalidate();
}

void ComboBox::addItem(const String& item) {
    // Appending leaves existing indexes valid, so the selection stays, and no repaint is
    // requested.
    m_items.push_back(item);
}

void ComboBox::clearItems() {
    m_items.clear();
    m_selectedIndex = {};
    m_customText = String();
    invalidate();
}

String ComboBox::itemText(unsigned int index) const {
    return index < m_items.size() ? m_items[index] : String("");
}

String ComboBox::selectedText() const {
    // The custom text stands in only while nothing is selected; any valid index hides it.
    if (!m_selectedIndex.valid)
        return m_customText;
    return itemText(m_selectedIndex.value);
}

void ComboBox::setCustomText(const String& text) {
    if (text == m_customText)
        return;
    m_customText = text;
    // With an item selected the custom text is not on display, so storing it needs no repaint.
    if (!m_selectedIndex.valid)
        invalidate();
}

void ComboBox::setItemColors(const std::vector<std::uint32_t>& colors) {
    // A list of another length is ignored and the previous colours stay: three colours for four
    // items change nothing.
    if (colors.size() == m_items.size())
        m_itemColors = colors;
}

// ---- Selection and choices ----

void ComboBox::setSelectedIndex(checked_value<unsigned int> index) {
    // Two invalid indexes count as equal. This early return also ends the round trip when a
    // parameter change made below comes back through valueChanged.
    if (index.valid == m_selectedIndex.valid && (!index.valid || index.value == m_selectedIndex.value))
        return;
    // An index past the end keeps the current selection instead of clearing it.
    if (index.valid && index.value >= m_items.size())
        return;
    // Stored before the parameter is written, so that a notification from setValue finds the new
    // index in place and stops at the first test.
    m_selectedIndex = index;
    // The flag is set only where a parameter is bound, which is why param() is used without a null
    // test.
    if (index.valid && m_drivesParameter) {
        Controller::EnumParam* bound = param();
        const value_range<unsigned int> range = bound->getRange();
        // With a range of 2 to 5, index 1 writes the value 3.
        const unsigned int value = range.min + index.value;
        // An outside change arrives here as the index it already set.
        if (!range.isEmpty() && bound->getValue() != value)
            bound->setValue(value);
    }
    invalidate();
}

// Choosing the item that is already selected still emits the signals, although setSelectedIndex
// then has nothing to do.
void ComboBox::chooseItem(unsigned int index) {
    // A slot of the signals below that chooses again is ignored, which prevents endless recursion.
    if (m_choosing)
        return;
    setSelectedIndex(index);
    // While this is set, finishClosing also leaves the keyboard focus alone.
    m_choosing = true;
    chosen.emit();
    chosenIndex.emit(index);
    chosenAfter.emit();
    m_choosing = false;
    // The index is read and checked again because a slot may have changed the selection or the
    // items.
    if (m_selectedIndex.valid && m_selectedIndex.value < m_items.size())
        announceUndo(*this, m_items[m_selectedIndex.value], false);
}

bool ComboBox::selectItemContaining(const String& text) {
    const std::string part = text.toStdString();
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        // The first match in item order wins, not the best one: "sine" picks "Cosine" if that
        // comes before "Sine".
        if (containsIgnoringAsciiCase(m_items[i].toStdString(), part)) {
            chooseItem(static_cast<unsigned int>(i));
            return true;
        }
    }
    return false;
}

void ComboBox::chooseDefaultItem() {
    if (!m_defaultIndex.valid || m_defaultIndex.value >= m_items.size())
        return;
    // Unlike chooseItem, this stays silent when the default is already selected, so no needless
    // undo text appears.
    if (m_selectedIndex.valid && m_selectedIndex.value == m_defaultIndex.value)
        return;
    chooseItem(m_defaultIndex.value);
}

void ComboBox::setBorderColor(std::uint32_t color) {
    setOwnProperty<unsigned int>(*this, kComboBorderColor, color);
}

// The margin counts on both sides: a widest text of 60 with a margin of 4 gives 68. An empty list
// gives 0, and a missing font leaves just the margins.
int ComboBox::preferredTextWidth() {
    if (m_items.empty())
        return 0;
    Font* font = canvas().font(m_fontIndex.valid ? checked_value<unsigned int>(m_fontIndex.value)
                                                 : checked_value<unsigned int>(0u));
    int widest = 0;
    if (font) {
        for (const String& item : m_items)
            widest = std::max(widest, font->textWidthScaled(item, frame().scaleFactor()));
    }
    return widest + 2 * m_textMargin;
}

// ---- Parameter ----

void ComboBox::setParam(Controller::EnumParam* param) {
    // valueChanged ignores values while this is false, so it is set before the base class takes
    // the parameter.
    m_drivesParameter = param != nullptr;
    ParamView<unsigned int>::setParam(param);
}

// Rebuilds the items from the parameter's range, one per value, so that index 0 is the minimum. It
// needs a bound parameter; an empty range leaves the items as they were.
void ComboBox::paramChanged() {
    Controller::EnumParam* bound = param();
    const value_range<unsigned int> range = bound->getRange();
    if (range.isEmpty())
        return;
    m_drivesParameter = true;
    const unsigned int defaultValue = bound->getDefault();
    if (!m_defaultIndex.valid)
        m_defaultIndex = defaultValue - range.min;
    clearItems();
    // The end is tested after the item is added, not in the loop header. A range ending at the
    // largest unsigned value would otherwise wrap to 0 and never stop. A range of 2 to 5 adds four
    // items.
    for (unsigned int v = range.min;; ++v) {
        addItem(bound->getValueName(v));
        if (v == range.max)
            break;
    }
    // Assigned directly rather than through setSelectedIndex, so that rebuilding the list does not
    // write the default into the parameter.
    m_selectedIndex = defaultValue - range.min;
}

void ComboBox::valueChanged(unsigned int value) {
    const value_range<unsigned int> range = param()->getRange();
    // A value below the minimum would wrap to a huge index in the unsigned subtraction. One past
    // the last item is refused by setSelectedIndex.
    if (!m_drivesParameter || range.isEmpty() || value < range.min)
        return;
    setSelectedIndex(value - range.min);
}

// ---- Label ----

void ComboBox::createLabel(const String& text) {
    // Created under the same parent as the combo box, since it is drawn outside this window's
    // rectangle and shares its coordinates.
    m_label = new Text(frame(), parent(), String("%1 Label Text").arg(getName()), text);
    m_label->setToolTipSource(this);
    // Clears the pointer whoever deletes the label, so the destructor does not delete it twice.
    m_label->destroyedSignal.connect([this] { m_label = nullptr; }, trackableInternals());
    // Another font can change the label's size, and its position depends on that size.
    m_label->fontChanged.connectM([this] { placeLabel(); }, *this);
}

void ComboBox::setLabelText(const String& text) {
    if (!m_label)
        createLabel(text);
    if (m_label)
        m_label->setStringByName("Text", text);
    placeLabel();
}

String ComboBox::labelText() const {
    return m_label ? m_label->text() : String("");
}

void ComboBox::setLabelOffset(int x, int y) {
    m_labelOffset = Point{x, y};
    placeLabel();
}

// Puts the label's right edge labelGap pixels left of the box and centres it vertically. For a box
// at 100, 50 with height 20, a 40 by 15 label, a gap of 3 and no offset, x is 100 - 3 - 40 = 57
// and y is 50 + 6 / 2 = 53.
void ComboBox::placeLabel() {
    if (!m_label)
        return;
    const int lw = m_label->width();
    const int lh = m_label->height();
    const int x = rect().left - labelGap - lw + m_labelOffset.x;
    const int y = rect().top + m_labelOffset.y + (height() - lh + 1) / 2;
    m_label->setGeometry(x, y, lw, lh);
}

void ComboBox::geometryChanged() {
    placeLabel();
}

// The label is a sibling, so it does not follow the visibility of the combo box by itself.
void ComboBox::shown() {
    if (m_label)
        m_label->show();
}

void ComboBox::hidden() {
    if (m_label)
        m_label->hide();
}

// ---- Popup ----

void ComboBox::setPopup(ComboBoxPopup* popup) {
    // Without a scroll view there is nowhere to put the popup, so the call does nothing and the
    // caller keeps it.
    if (!popup || !m_popupScrollView)
        return;
    m_popup = popup;
    popup->reparent(m_popupScrollView);
    m_popupScrollView->insertChildAt(m_popupScrollView->childCount(), popup, Point{0, 0}, true);
    popup->destroyedSignal.connect(
        [this, popup] {
            // A replaced popup may be destroyed after its successor is installed; only the current
            // one may clear the pointer.
            if (m_popup == popup)
                m_popup = nullptr;
        },
        trackableInternals());
    connectPopup();
}

void ComboBox::connectPopup() {
    if (!m_popupHost || !m_popup)
        return;
    if (Frame* host = m_popupHost->frame())
        host->setPaintingEnabled(true);
    m_popup->itemChosen.connectM([this](unsigned int row) { chooseItem(row); }, *this);
    m_popupHost->popupDismissed.connect([this] { closePopup(); }, trackableInternals());
}

// Invalid, rather than 0, when there is no visible bar.
checked_value<int> ComboBox::popupScrollBarWidth() const {
    if (!m_popupScrollView)
        return {};
    const ScrollBar* bar = m_popupScrollView->verticalBar();
    if (!bar || !bar->isVisible())
        return {};
    return bar->width();
}

bool ComboBox::isPopupOpen() const {
    return m_popup && m_popup->isOpen();
}

// The two frames have separate origins, so the point goes from the box to its frame, to the screen
// and then into the popup's frame.
Point ComboBox::popupFramePointAt(const Frame& popupFrame, Point point) const {
    const Point inFrame{framePosition().x + point.x, framePosition().y + point.y};
    return popupFrame.screenToFrame(frame().frameToScreen(inFrame));
}

// With capture the combo box keeps receiving the mouse, so press, drag and release can pick an
// item in one gesture. Keyboard opening passes false and leaves the mouse to the popup.
void ComboBox::openPopup(Point point, bool capture) {
    if (m_items.empty() || !m_popup || !m_popupHost || !m_popupScrollView)
        return;
    const Size preferred = m_popup->preferredSize();
    m_popup->setSize(preferred.width, preferred.height);
    // Only the visible part is capped. With the default limit, a list 400 high shows 150 and
    // scrolls, because the content size set below stays 400.
    m_popupScrollView->setSize(preferred.width, std::min(preferred.height, maxPopupHeight()));

    const Point offset = m_popup->offsetFromComboBox();
    const int w = m_popupScrollView->width();
    const int h = m_popupScrollView->height();
    const Point below{framePosition().x + offset.x, framePosition().y + offset.y};
    // On the monitor that shows the box, however far the list would reach
    // onto another.
    const Rect area = Native::PlatformSupport::current().workAreaAt(frame().frameToScreen(framePosition()));
    // Rect takes left, right, top and bottom, with the last pixel included, hence the - 1 terms.
    Rect onScreen = frame().frameToScreen(Rect(below.x, below.x + w - 1, below.y, below.y + h - 1));
    if (!area.isEmpty() && onScreen.bottom > area.bottom) {
        // Moves up by the list and the box together. With the box at 700, a height of 20, a
        // vertical offset of 20 and a list of 150, below is 720 and above is 550, so the list ends
        // at 699, just over the box.
        const int above = below.y - (height() + h);
        onScreen = frame().frameToScreen(Rect(below.x, below.x + w - 1, above, above + h - 1));
    }
    onScreen = Native::clampRectToArea(onScreen, area);
    // The host window takes its place in the screen's pixels and its size
    // in the frame's.
    const Rect r = m_popupHost->fittedToWorkArea(
        Rect(onScreen.left, onScreen.left + w - 1, onScreen.top, onScreen.top + h - 1));

    m_popupScrollView->setContentSize(preferred);
    m_popup->setHoveredIndex(m_selectedIndex);
    m_popup->setOpen(true);

    Frame* host = m_popupHost->frame();
    // An existing native window is only moved to the new place; otherwise it is created now with
    // this frame's window as owner.
    if (m_popupHost->nativeWindow()) {
        m_popupHost->setWindowRect(r);
    } else {
        Native::HostWindow* own = frame().hostWindow();
        const Native::WindowStyleFlags popupStyle{1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0};
        m_popupHost->create(own ? own->nativeWindow() : 0, 0, String("%1 Popup").arg(getName()), r, false,
                            false, popupStyle, true);
        if (host)
            host->setDesignExcluded(frame().isDesignExcluded());
    }
    if (host) {
        host->focusHostWindow();
        host->setFocusWindow(m_popup);
    }
    popupOpened();
    m_popup->opened();
    m_popupHost->raise();

    if (capture)
        frame().setMouseCapture(this);
    // The press point is kept for both ways of opening and serves movedFromPressPoint; the
    // captured one is valid only for a mouse press and enables the drag in mouseMove.
    m_pressPoint = point;
    m_capturedPressPoint = capture ? checked_value<Point>(point) : checked_value<Point>();
    m_dragSelectArmed = false;
    m_movedFromPressPoint = false;
    m_openedByPress = capture;
    invalidate();
}

void ComboBox::closePopup() {
    if (!isPopupOpen())
        return;
    finishClosing();
}

// Needs a popup, since m_popup is used unchecked; closePopup makes sure of that through
// isPopupOpen.
void ComboBox::finishClosing() {
    popupClosed();
    m_popup->closing();
    // Marked closed before the host closes, so a dismissal signal raised by that finds closePopup
    // with nothing left to do.
    m_popup->setOpen(false);
    if (m_popupHost)
        m_popupHost->close();
    if (takeFocusOnPress && !m_choosing) {
        frame().setFocusWindow(this);
        frame().focusHostWindow();
    }
}

// Once true, the answer stays true until the next opening, even if the pointer returns. From a
// press at 10, 10 a pointer at 12, 12 is about 2.8 away and does not count, while 13, 10 is
// exactly 3 and does.
bool ComboBox::movedFromPressPoint() {
    if (!m_pressPoint.valid)
        return false;
    if (m_movedFromPressPoint)
        return true;
    const Point pointer = frame().cursorPosition();
    const Point local{pointer.x - framePosition().x, pointer.y - framePosition().y};
    if (pixelDistance(local, m_pressPoint.value) >= kDragThreshold)
        m_movedFromPressPoint = true;
    return m_movedFromPressPoint;
}

// ---- Input ----

bool ComboBox::leftButtonDown(Point point, std::uint32_t) {
    if (takeFocusOnPress)
        frame().setFocusWindow(this);
    // Tested before the popup, so an alt-click emits its signal and neither opens nor closes the
    // list.
    if (Native::PlatformSupport::current().isAltKeyDown()) {
        altClicked.emit();
        return true;
    }
    if (isPopupOpen()) {
        closePopup();
        return true;
    }
    // The press that dismissed the popup does not open it again.
    if (m_popupHost && m_popupHost->isClosePending())
        return true;
    if (!m_items.empty())
        openPopup(point, true);
    return true;
}

// Forwards the drag to the popup, which gets no mouse moves of its own while this window holds the
// capture.
bool ComboBox::mouseMove(Point point, std::uint32_t flags) {
    if (frame().captureWindow() != this || !isPopupOpen() || !m_capturedPressPoint.valid)
        return false;
    Frame* host = m_popupHost->frame();
    if (!host)
        return false;
    const Point inHost = popupFramePointAt(*host, point);
    // Outside the popup's frame the move is consumed without changing the hovered row or the
    // arming.
    if (!Rect(0, host->size().width - 1, 0, host->size().height - 1).contains(inHost))
        return true;
    const Point q{inHost.x - m_popup->framePosition().x, inHost.y - m_popup->framePosition().y};
    // Arming needs the pointer over the popup and a real drag. Otherwise releasing a plain click
    // could pick whatever row had opened under the pointer.
    if (q.x >= 0 && q.x < m_popup->width() && q.y >= 0 && q.y < m_popup->height() &&
        pixelDistance(point, m_capturedPressPoint.value) >= kDragThreshold)
        m_dragSelectArmed = true;
    return m_popup->mouseMove(q, flags);
}

bool ComboBox::leftButtonUp(Point point, std::uint32_t) {
    if (frame().captureWindow() != this)
        return false;
    // An armed release acts as a click on the row under it. An unarmed one leaves the popup open
    // for a separate click.
    if (m_dragSelectArmed && isPopupOpen()) {
        if (Frame* host = m_popupHost->frame()) {
            const Point inHost = popupFramePointAt(*host, point);
            m_popup->clickAt(
                Point{inHost.x - m_popup->framePosition().x, inHost.y - m_popup->framePosition().y});
        }
    }
    // The press state is reset before the capture is released, so no later move is taken for part
    // of this drag.
    m_openedByPress = false;
    m_capturedPressPoint = {};
    m_dragSelectArmed = false;
    frame().releaseMouseCapture();
    // The capture took the pointer from the popup; it takes it back, so
    // that a press outside it still dismisses it.
    if (isPopupOpen() && m_popupHost)
        m_popupHost->raise();
    invalidate();
    return true;
}

// Wraps at both ends, and without a selection starts at item 0 in either direction.
void ComboBox::stepSelection(bool forward) {
    const unsigned int n = static_cast<unsigned int>(m_items.size());
    if (n == 0)
        return;
    unsigned int target = 0;
    if (m_selectedIndex.valid) {
        const unsigned int s = m_selectedIndex.value;
        // Adding n before subtracting 1 keeps the unsigned value from going below zero: with four
        // items, going back from 0 gives (0 + 4 - 1) % 4 = 3.
        target = forward ? (s + 1) % n : (s + n - 1) % n;
    }
    // Happens with a single item, which wraps onto itself; no signals are emitted then.
    if (m_selectedIndex.valid && target == m_selectedIndex.value)
        return;
    chooseItem(target);
}

bool ComboBox::keyDown(std::uint32_t key, std::uint32_t, bool) {
    const bool upDown = key == Msg::VK_UP || key == Msg::VK_DOWN;
    const bool leftRight = key == Msg::VK_LEFT || key == Msg::VK_RIGHT;
    // The opening keys are consumed even with an empty list, and they come first, so arrows that
    // open the popup do not step the selection.
    if (key == kKeypadEnter || (upDown && upDownOpensPopup()) || (leftRight && leftRightOpensPopup())) {
        if (!m_items.empty()) {
            const Point pointer = frame().cursorPosition();
            // The pointer's current position serves as the press point, so later movement is
            // measured from where it rested when the key was pressed.
            openPopup(Point{pointer.x - framePosition().x, pointer.y - framePosition().y}, false);
        }
        return true;
    }
    if (upDown || leftRight) {
        stepSelection(key == Msg::VK_RIGHT || key == Msg::VK_DOWN);
        return true;
    }
    return false;
}

// ---- Accessibility ----

String ComboBox::accessibleName() {
    const std::string name = getName().toStdString();
    const std::string ending = " ComboBox";
    // "Waveform ComboBox" becomes "Waveform". The size test comes first because the subtraction
    // would wrap for a name shorter than the ending.
    if (name.size() >= ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
        return String(name.substr(0, name.size() - ending.size()));
    return getName();
}

std::optional<String> ComboBox::accessibleCurrentValue() {
    // Custom text is not reported here; without an index the answer is "No selection" whatever the
    // box displays.
    if (m_selectedIndex.valid)
        return itemText(m_selectedIndex.value);
    return String("No selection");
}

void ComboBox::connectAccessibleValueChanged(std::function<void()> slot, const Trackable::Token& token) {
    // Emitted last in chooseItem, so a listener reads the new value. Selection changes that bypass
    // chooseItem do not reach it.
    chosenAfter.connect(std::move(slot), token);
}

// ---- Drawing ----

void ComboBox::draw(DrawContext& dc) {
    const int w = width();
    const int h = height();
    // The alpha is the colour's top byte: 0xff888888 gives 0xff.
    dc.drawRect(Rect(0, w - 1, 0, h - 1), DrawContext::DrawMode::Outline, m_borderColor,
                static_cast<std::uint8_t>(m_borderColor >> 24));
    // An index past the end leaves just the border drawn.
    if (m_selectedIndex.valid && m_selectedIndex.value >= m_items.size())
        return;
    const String text = selectedText();
    Font* font = canvas().font(m_fontIndex.valid ? checked_value<unsigned int>(m_fontIndex.value)
                                                 : checked_value<unsigned int>(0u));
    if (!font || text.isEmpty())
        return;
    // Centres the line: a height of 20 and a line height of 14 put the text at 3, before
    // textOffsetY is added.
    const int y = (h - font->lineHeight()) / 2 + textOffsetY;
    dc.drawText(*font, Point{m_textMargin, y}, text, color(), drawAlpha());
}

} // namespace UI
