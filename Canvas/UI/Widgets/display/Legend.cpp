/*
 * Lays out swatches and labels in a row, paints them and maps a press back to an item. addItem
 * creates the switch and the label, then calls layoutItems, which stores each swatch's rectangle
 * and the width the row needs. draw and leftButtonDown rely on those stored results, so whatever
 * alters a label's width or the text side must be followed by a new layout. The swatches are
 * painted here, while the labels are child windows.
 */
#include "Canvas/UI/Widgets/display/Legend.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Native/text/Font.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/display/Text.h"

#include "params/BoolParamMemory.h"

#include <algorithm>

namespace UI {

namespace {

const char* const kPlaceTextOnLeft = "Place Text on Left";
const char* const kTextLabelsYOffset = "Text Labels Y Offset";

constexpr std::uint32_t kDefaultLabelColor = 0xFFAAAAAAu;
constexpr std::uint32_t kSwitchedOnOutline = 0xFF000000u;
constexpr std::uint32_t kSwitchedOffOutline = 0xFFFFFFFFu;
// The margin before the first item, the gap after each item and the room a
// press may miss an item's right end by.
constexpr int kLeadingMargin = 14;
constexpr int kItemGap = 12;
constexpr int kClickSlack = 6;

using Mode = DrawContext::DrawMode;

} // namespace

Legend::Legend(Frame& frame, Window* parent, const String& name)
    : Window(frame, parent, name) {
    setCursorOverride(Cursor(Cursor::Hand), false);
    setEnabled(false);
    // The size follows from the items and is set by layoutItems.
    setSaveSize(false);
    watchStyledProperty<bool>(*this, kPlaceTextOnLeft, "Bool", true, &Legend::layoutItems);
    watchStyledProperty<int>(*this, kTextLabelsYOffset, "Int", 0, &Legend::layoutItems);
}

Legend::~Legend() = default;

void Legend::addItem(std::uint32_t swatchColor, const String& label,
                     checked_value<std::uint32_t> labelColor) {
    // Makes sure a switch exists at the new item's index: with two items and two switches, one
    // more is added for index 2.
    while (m_switches.size() <= m_items.size()) {
        auto onOff = std::make_shared<Controller::BoolParamMemory>(true);
        // itemSwitch shares ownership, so a switch can outlive the legend; as the lambda captures
        // this, the connection is made with the legend's trackableInternals().
        onOff->valueChanged->connect([this](const bool&) { invalidate(); }, trackableInternals());
        m_switches.push_back(std::move(onOff));
    }
    // The item keeps a plain pointer. It stays valid when m_switches grows, because the vector
    // moves the shared pointers and not the switches.
    Controller::BoolParamMemory* onOff = m_switches[m_items.size()].get();
    onOff->setValue(true);

    const String labelName = String("Legend Item %1").arg(static_cast<unsigned int>(m_items.size()));
    auto* text = new Text(frame(), this, labelName, label, {}, InternalPart, {}, {}, {}, true);
    text->setColor(labelColor.valueOr(kDefaultLabelColor));
    text->setPreRendered(true);

    // Right below left and bottom below top mean empty, as both ends count as inside. layoutItems
    // fills in the real rectangle next.
    m_items.push_back(Item{onOff, swatchColor, text, Rect(0, -1, 0, -1)});
    layoutItems();
    invalidate();
}

std::shared_ptr<Controller::BoolParamMemory> Legend::itemSwitch(std::size_t index) const {
    return index < m_items.size() ? m_switches[index] : nullptr;
}

Text* Legend::itemLabel(std::size_t index) const {
    return index < m_items.size() ? m_items[index].label : nullptr;
}

Rect Legend::swatchRect(std::size_t index) const {
    return index < m_items.size() ? m_items[index].swatch : Rect(0, -1, 0, -1);
}

bool Legend::textOnLeft() const {
    return getProperty<bool>(kPlaceTextOnLeft).valueOr(false);
}

void Legend::layoutItems() {
    const int legendWidth = width();
    const int legendHeight = height();
    const Font* font = canvas().font();
    const int lineHeight = font ? font->lineHeight() : 0;

    // Adds up the row: labels 40 and 60 wide give 14 + (40 + 15 + 8) + (60 + 15 + 8) + 12 + 1 =
    // 173.
    int content = kLeadingMargin;
    if (!m_items.empty()) {
        for (const Item& item : m_items)
            content += item.label->width() + kSwatchWidth + kSwatchGap;
        content += kItemGap * (static_cast<int>(m_items.size()) - 1) + 1;
    }

    const bool labelFirst = textOnLeft();
    const int labelTop = (legendHeight - lineHeight) / 2 + getProperty<int>(kTextLabelsYOffset).valueOr(0);
    const int swatchTop = (legendHeight - kSwatchHeight) / 2;
    int x = std::max(0, legendWidth - content - kLeadingMargin);
    // Both orders advance x by the same amount. From x = 0 with a label 40 wide, text first puts
    // the label at 0 to 39 and the swatch at 48 to 62; swatch first gives 0 to 14 and 23 to 62.
    // The next item starts at 75 either way.
    for (Item& item : m_items) {
        Text& label = *item.label;
        if (labelFirst) {
            label.setGeometry(x, labelTop, label.width(), label.height());
            x += label.width();
            item.swatch = Rect(x + kSwatchGap, x + kSwatchGap + kSwatchWidth - 1, swatchTop,
                               swatchTop + kSwatchHeight - 1);
            x = item.swatch.right + 1;
        } else {
            item.swatch = Rect(x, x + kSwatchWidth - 1, swatchTop, swatchTop + kSwatchHeight - 1);
            x += kSwatchWidth + kSwatchGap;
            label.setGeometry(x, labelTop, label.width(), label.height());
            x += label.width();
        }
        x += kItemGap;
    }

    // Kept apart from the window's width, which can be set to less later; draw and leftButtonDown
    // compare the two.
    m_contentWidth = content;
    setWidth(content);
    // A line height of 16 gives 22; without a font the swatch decides, 4 + 8 + 6 = 18.
    setHeight(std::max(lineHeight, kSwatchHeight + kSwatchGap) + 6);
}

void Legend::fillSwatch(DrawContext& dc, const Item& item) {
    dc.drawRect(item.swatch, Mode::Fill, item.color | 0xFF000000u, drawAlpha());
}

void Legend::draw(DrawContext& dc) {
    // The background uses its own top byte as alpha, so its initial 0 is fully transparent.
    dc.drawRect(Rect(0, width() - 1, 0, height() - 1), Mode::Fill, m_background,
                std::uint8_t(m_background >> 24));
    if (width() >= m_contentWidth) {
        for (const Item& item : m_items) {
            const Rect& s = item.swatch;
            if (item.onOff->getValue()) {
                // One pixel outside the swatch, so the outline leaves the whole fill visible.
                dc.drawRect(Rect(s.left - 1, s.right + 1, s.top - 1, s.bottom + 1), Mode::Outline,
                            kSwitchedOnOutline, drawAlpha());
                fillSwatch(dc, item);
            } else {
                dc.drawRect(s, Mode::Outline, kSwitchedOffOutline, drawAlpha());
            }
        }
    }
    Window::draw(dc);
}

bool Legend::leftButtonDown(Point point, std::uint32_t) {
    // Too narrow for its row, the legend shows no swatches; the press is consumed without
    // reporting an item.
    if (width() < m_contentWidth)
        return true;
    const int swatchRoom = textOnLeft() ? kSwatchGap + kSwatchWidth : 0;
    // Only x is compared, and the first item whose end lies far enough right wins. With labels 40
    // and 60 the ends are 63 and 158, so x up to 69 hits item 0, 70 to 164 hits item 1, and
    // anything beyond is not handled.
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        const int end = m_items[i].label->rect().right + 1 + swatchRoom;
        if (point.x <= end + kClickSlack) {
            // Last: a listener may delete the legend.
            itemClicked.emit(static_cast<unsigned int>(i));
            return true;
        }
    }
    return false;
}

} // namespace UI
