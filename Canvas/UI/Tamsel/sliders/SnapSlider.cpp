/*
 * Keeps a current step index and makes the handle and an enum parameter agree with it. User input
 * ends in setIndex() or stepUp(), which store the index first, then write the parameter, emit
 * indexChanged and move the handle. Because the index is already stored, echoes through
 * positionChanged and valueChanged() find nothing to change and stop there. Changes from the
 * parameter enter through valueChanged(), which moves the handle without writing back.
 * layoutLabels() derives the step positions from the slider's length, so it has to run after a
 * change of size or of the number of labels.
 */
#include "Canvas/UI/Tamsel/sliders/SnapSlider.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/PlatformSupport.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/display/Text.h"

#include "params/EnumParam.h"
#include "params/UI/Rounding.h"

#include <algorithm>
#include <cstdlib>

namespace UI::Tamsel {

namespace {

constexpr std::uint32_t kSnapShift = 0x10;
constexpr std::uint32_t kSnapAlt = 0x40;
constexpr std::int32_t kWheelThreshold = 60;

} // namespace

SnapSlider::SnapSlider(Frame& frame, Window* parent, const String& name, int orientation,
                       const std::vector<String>& labels, Controller::EnumParam* param)
    : Slider(frame, parent, name, orientation, Standard, true)
    , ParamView<unsigned int>(*this, param)
    , m_labelPrefix(name)
    , m_hasParam(param != nullptr) {
    // Indices count from the range's minimum: a range of 2 to 5 with default 3 gives index 1. A
    // default below the minimum turns negative here, and the reset paths raise that to 0.
    if (param)
        m_defaultIndex = std::int32_t(param->getDefault() - param->getRange().min);
    setLayoutOrigin(LayoutCreated);
    setSnapLabels(labels);
    for (unsigned int i = 0; i < labels.size(); ++i)
        m_labels.emplace_back(makeLabel(i, labels[i]));
    // Dragging reaches the step logic through this signal: a new position is pulled to the nearest
    // step.
    positionChanged.connectM([this](unsigned int) { snapToNearest(); }, *this);
    released.connectM([this] { announceStep(); }, *this);
    doubleClicked.connectM(
        [this] {
            setIndex(unsigned(std::max(m_defaultIndex, 0)), true);
            announceStep();
        },
        *this);
    // Needs the labels made above, because it sets one snap position per label and stepCount()
    // counts those positions.
    layoutLabels();
    refresh();
}

SnapSlider::~SnapSlider() {
    // One by one, the list staying whole while each label goes.
    for (OwnedPart<Text>& label : m_labels)
        label.reset();
}

Text* SnapSlider::makeLabel(unsigned int index, const String& text) {
    auto* label = new Text(frame(), parent(), String("%1 SnapLabel %2").arg(m_labelPrefix).arg(index), text,
                           {}, InternalPart, {}, {}, {}, true);
    setOwnProperty<HAlignment>(*label, "HAlignment", HAlignCenter);
    return label;
}

unsigned int SnapSlider::stepCount() const {
    return static_cast<unsigned int>(snapPositions().size());
}

void SnapSlider::setParam(Controller::EnumParam* param) {
    // Set before the base call, so a paramChanged() or valueChanged() raised from inside it would
    // already see the right flag.
    m_hasParam = param != nullptr;
    ParamView<unsigned int>::setParam(param);
}

void SnapSlider::paramChanged() {
    const value_range<unsigned int> range = param()->getRange();
    // Counted in 64 bits: a range of 0 to 0xFFFFFFFF gives 4294967296 instead of wrapping to 0. A
    // range of 2 to 5 gives 4, and an inverted range gives 0.
    const unsigned long long n = range.max >= range.min ? 1ull + range.max - range.min : 0ull;
    if (!getProperty<String>(keyPathPropertyName()).valueOr(String("")).isEmpty())
        m_hasParam = true;
    m_defaultIndex = std::int32_t(param()->getDefault() - range.min);
    const auto nameOf = [&](unsigned long long step) {
        const unsigned long long value = range.min + step;
        // A label beyond the range shows its plain number: with five labels and a range of 0 to 2,
        // the last two read "3" and "4".
        return value <= range.max ? param()->getValueName(unsigned(value)) : String::number(value);
    };
    for (std::size_t i = 0; i < m_labels.size(); ++i)
        m_labels[i]->setText(nameOf(i));
    // Existing labels are reused and only missing ones are made: with two labels and n = 4, steps
    // 2 and 3 are added.
    for (unsigned long long step = m_labels.size(); step < n; ++step)
        m_labels.emplace_back(makeLabel(unsigned(step), nameOf(step)));
    std::vector<String> texts;
    for (Text* label : m_labels)
        texts.push_back(label->text());
    setSnapLabels(std::move(texts));
    layoutLabels();
}

void SnapSlider::layoutLabels() {
    const std::size_t n = m_labels.size();
    const unsigned int length = maximum();
    std::vector<unsigned int> positions(n);
    for (std::size_t j = 0; j < n; ++j) {
        // The last step takes the full length directly, so rounding cannot move it, and a single
        // step never reaches the division by n - 1 = 0. Length 100 with four steps gives 0, 33, 67
        // and 100.
        if (j + 1 == n)
            positions[j] = length;
        else
            positions[j] = unsigned(std::max(0, roundHalfAway(float(length) / float(n - 1) * float(j))));
    }
    const bool enabled = isEnabled();
    const std::uint32_t color =
        canvas().getPaletteColor(enabled ? "LabelTextColor" : "FadedTextColor").valueOr(0u);
    const std::uint8_t alpha =
        canvas().getPaletteAlpha(enabled ? "LabelTextEnabledAlpha" : "LabelTextDisabledAlpha").valueOr(255);
    for (std::size_t j = 0; j < n; ++j) {
        Text* label = m_labels[j];
        const checked_value<Point> centre = handleCentre(positions[j]);
        // The handle's centre is relative to the slider while the label sits in the parent, hence
        // the added rect().left; half the label's width centres it under the step.
        if (centre.valid)
            label->move(centre.value.x + rect().left - label->width() / 2, rect().bottom - 1);
        label->setColor(color);
        label->setAlphaProperty(alpha);
    }
    // Has to come before setPosition(), so that snapToNearest() compares the handle with the new
    // positions and not with the old ones.
    setSnapPositions(positions);
    if (m_currentIndex < n)
        setPosition(positions[m_currentIndex]);
    showSnapLabel();
}

void SnapSlider::setIndex(unsigned int index, bool notify) {
    // Choosing the step already held writes no parameter and sends no signal.
    if (index == m_currentIndex)
        return;
    m_previousIndex = m_currentIndex;
    if (index >= stepCount())
        return;
    m_currentIndex = index;
    // With notify false the handle moves and indexChanged is sent, but the parameter keeps its
    // value. For a minimum of 2, index 1 writes 3.
    if (m_hasParam && notify)
        param()->setValue(param()->getRange().min + index);
    indexChanged.emit(index);
    setPosition(snapPositions()[index]);
}

void SnapSlider::stepUp() {
    // Adding 1 on the left avoids stepCount() - 1, which would wrap to a huge number when there
    // are no steps.
    if (m_currentIndex + 1 >= stepCount())
        return;
    m_previousIndex = m_currentIndex;
    ++m_currentIndex;
    if (m_hasParam)
        param()->setValue(param()->getRange().min + m_currentIndex);
    indexChanged.emit(m_currentIndex);
    setPosition(snapPositions()[m_currentIndex]);
}

void SnapSlider::stepDown() {
    if (m_currentIndex > 0)
        setIndex(m_currentIndex - 1, true);
}

void SnapSlider::snapToNearest() {
    const std::vector<unsigned int>& positions = snapPositions();
    if (positions.empty())
        return;
    // Signed and 64 bits wide, so the subtractions below can go negative instead of wrapping. With
    // steps at 0, 33, 67 and 100, position 55 is 22 away from 33 and 12 away from 67, so step 2 is
    // chosen.
    const long long here = position();
    std::size_t best = 0;
    for (std::size_t i = 1; i < positions.size(); ++i) {
        // On a tie the lower step stays.
        if (std::llabs(positions[i] - here) < std::llabs(positions[best] - here))
            best = i;
    }
    if (best == m_currentIndex) {
        // Within the current step: the handle goes back onto it.
        if (position() != positions[best])
            setPosition(positions[best]);
        return;
    }
    setIndex(unsigned(best), true);
}

void SnapSlider::announceStep() {
    const std::vector<String> labels = [this] {
        std::vector<String> texts;
        for (Text* label : m_labels)
            texts.push_back(label ? label->text() : String(""));
        return texts;
    }();
    // Callers change the index first, so the text is that of the step arrived at; it is empty if
    // that step has no label.
    const String step = m_currentIndex < labels.size() ? labels[m_currentIndex] : String("");
    announceUndo(*this, step, false);
}

void SnapSlider::valueChanged(unsigned int value) {
    if (!m_hasParam)
        return;
    const value_range<unsigned int> range = param()->getRange();
    if (range.max < range.min)
        return;
    // A value below the minimum wraps to a huge index (1 with a minimum of 2 gives 4294967295),
    // which the stepCount() test below then turns away.
    const unsigned int index = value - range.min;
    if (index == m_currentIndex)
        return;
    m_previousIndex = m_currentIndex;
    if (index < stepCount()) {
        m_currentIndex = index;
        indexChanged.emit(index);
        setPosition(snapPositions()[index]);
    }
}

// Input.

bool SnapSlider::leftButtonDown(Point point, std::uint32_t flags) {
    const bool handled = Slider::leftButtonDown(point, flags);
    grab();
    m_grabbed = true;
    // Tested after the base class has handled the click, so the reset overrides the step the click
    // chose. Alt is tested first and wins when Shift is held too.
    if ((flags & kSnapAlt) || Native::PlatformSupport::current().isAltKeyDown()) {
        setIndex(unsigned(std::max(m_defaultIndex, 0)), true);
        announceStep();
    } else if (flags & kSnapShift) {
        // setIndex() records the step it leaves, so the two trade places: from step 3 with
        // previous step 1 the slider goes to 1 and remembers 3.
        setIndex(m_previousIndex, true);
    }
    return handled;
}

bool SnapSlider::leftButtonUp(Point point, std::uint32_t flags) {
    const bool handled = Slider::leftButtonUp(point, flags);
    // Releases only a grab taken in leftButtonDown(); an up event without one leaves the grab
    // alone.
    if (m_grabbed) {
        releaseGrab();
        m_grabbed = false;
    }
    return handled;
}

bool SnapSlider::keyDown(std::uint32_t key, std::uint32_t, bool) {
    // Up and right raise the step, left and down lower it. At the end of the range the key is
    // reported as not handled.
    if (key == 38 || key == 39) {
        if (m_currentIndex + 1 >= stepCount())
            return false;
        stepUp();
        return true;
    }
    if (key == 37 || key == 40) {
        if (m_currentIndex == 0)
            return false;
        stepDown();
        return true;
    }
    return false;
}

bool SnapSlider::mouseWheel(Point, std::int32_t delta, std::uint32_t) {
    // A change of direction discards what was gathered the other way, so turning back responds
    // without first undoing it.
    if ((delta < 0) != (m_wheelAccumulator < 0))
        m_wheelAccumulator = 0;
    m_wheelAccumulator += delta;
    // The sum must exceed the threshold: two deltas of 30 reach 60 and do nothing, a third makes
    // 90 and steps once. The surplus is dropped, so a single delta of 120 is also one step.
    if (m_wheelAccumulator > kWheelThreshold && m_currentIndex + 1 < stepCount()) {
        stepUp();
        m_wheelAccumulator = 0;
    } else if (m_wheelAccumulator < -kWheelThreshold && m_currentIndex > 0) {
        stepDown();
        m_wheelAccumulator = 0;
    }
    return true;
}

// Window operations.

void SnapSlider::geometryChanged() {
    Slider::geometryChanged();
    layoutLabels();
}

void SnapSlider::shown() {
    // The labels are the slider's siblings and do not follow its visibility by themselves.
    for (Text* label : m_labels)
        label->show();
}

void SnapSlider::hidden() {
    for (Text* label : m_labels)
        label->hide();
}

void SnapSlider::drawGrooveDecorations(DrawContext& dc) {
    const std::vector<unsigned int>& positions = snapPositions();
    const int zero = static_cast<int>(zeroPoint.valueOr(0u));
    const int here = static_cast<int>(position());
    const std::uint32_t offsetColor = paletteColor("SliderGrooveOffsetColor").valueOr(0u);
    const std::uint32_t activeColor = paletteColor("SliderGrooveActiveColor").valueOr(0u);
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const checked_value<Point> c = handleCentre(positions[i]);
        if (!c.valid)
            continue;
        // The first and last steps get longer ticks, from 7 to 13 instead of 8 to 12.
        const bool end = i == 0 || i + 1 == positions.size();
        const int x = c.value.x;
        const bool offset = grooveOffset && x > std::min(zero, here) && x < std::max(zero, here);
        dc.drawLine(Point{x, end ? 7 : 8}, Point{x, end ? 13 : 12}, offset ? offsetColor : activeColor, false,
                    255);
    }
}

} // namespace UI::Tamsel
