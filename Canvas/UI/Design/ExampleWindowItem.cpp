/*
 * Builds and draws one selectable row that pairs a window type's name with a shrunken live
 * example. The constructor makes the example first because its height decides the row's, and the
 * name is then centred in that height. geometryChanged puts the example at the right edge, and a
 * press only emits the signal: the receiver has to call setSelected.
 */
#include "Canvas/UI/Design/ExampleWindowItem.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Widgets/display/Text.h"
#include "Canvas/UI/WindowFactory.h"

#include <algorithm>

namespace UI {

ExampleWindowItem::ExampleWindowItem(Frame& frame, Window* parent, const String& name, const String& typeName)
    : Window(frame, parent, name)
    , m_windowType(typeName) {
    m_example = canvas().windowFactory().create(m_windowType, frame, this, "Example Window");
    int height = kMinHeight;
    if (m_example) {
        // A class that fixed its own size is still shown small.
        m_example->setWidthLocked(false);
        m_example->setHeightLocked(false);
        const Rect placed = m_example->rect();
        const int exampleHeight = std::min(m_example->height(), kMaxExampleHeight);
        const int exampleWidth = std::min(m_example->width(), kMaxExampleWidth);
        m_example->setGeometry(placed.left, placed.top, exampleWidth, exampleHeight);
        // The example gets a margin above and below: one 25 high makes a row of 35, one 8 high
        // would give 18 and is raised to 20.
        height = std::max(m_example->height() + 2 * kMargin, kMinHeight);
    }
    setGeometry(rect().left, rect().top, width(), height);
    m_typeText = new Text(frame, this, "Window Type Text", m_windowType, {}, CodeCreated, {}, 0xff000000u);
    m_typeText->move(kMargin, (height - m_typeText->height()) / 2);
}

ExampleWindowItem::~ExampleWindowItem() = default;

void ExampleWindowItem::geometryChanged() {
    if (m_example)
        m_example->move(width() - m_example->width() - kMargin, kMargin);
}

void ExampleWindowItem::draw(DrawContext& dc) {
    dc.drawRect(Rect(0, width() - 1, 0, height() - 1), DrawContext::DrawMode::Fill,
                m_selected ? kSelectedColor : kBackgroundColor, 255);
    Window::draw(dc);
}

bool ExampleWindowItem::leftButtonDown(Point, std::uint32_t) {
    clicked.emit(this);
    return true;
}

} // namespace UI
