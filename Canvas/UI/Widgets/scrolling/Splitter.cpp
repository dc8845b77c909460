/*
 * Turns a mouse drag into proposed positions for a divider. The press captures the mouse and notes
 * where the bar was grabbed; moves or the release then emit a position, and the release gives the
 * capture back.
 */
#include "Canvas/UI/Widgets/scrolling/Splitter.h"

#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Frame.h"

namespace UI {

namespace {

constexpr int kThickness = 3;
constexpr std::uint32_t kWhite = 0xffffffffu;
constexpr std::uint32_t kGrey = 0xffa0a0a0u;

} // namespace

Splitter::Splitter(Frame& frame, Window* parent, const String& name, int orientation, bool live)
    : Window(frame, parent, name)
    , m_orientation(orientation)
    , m_live(live) {
    setCursorOverride(Cursor(isVertical() ? Cursor::ArrowWE : Cursor::ArrowNS), false);
    if (isVertical())
        setWidth(kThickness);
    else
        setHeight(kThickness);
}

Splitter::~Splitter() = default;

void Splitter::fill(DrawContext& dc, std::uint32_t color) {
    dc.drawRect(Rect(0, width() - 1, 0, height() - 1), DrawContext::DrawMode::Fill, color, drawAlpha());
}

void Splitter::draw(DrawContext& dc) {
    fill(dc, kWhite);
}

void SimpleSplitter::draw(DrawContext& dc) {
    fill(dc, kGrey);
}

// Subtracting the grab offset keeps the grabbed pixel under the pointer: a bar at 100, grabbed at
// 1, with the pointer now at 11 within it, proposes 110.
int Splitter::positionFor(Point point) const {
    return isVertical() ? rect().left + point.x - m_grab : rect().top + point.y - m_grab;
}

void Splitter::propose(Point point) {
    dragged.emit(this, positionFor(point));
    changed.emit();
}

bool Splitter::leftButtonDown(Point point, std::uint32_t) {
    frame().setMouseCapture(this);
    m_grab = isVertical() ? point.x : point.y;
    m_dragging = true;
    return true;
}

bool Splitter::mouseMove(Point point, std::uint32_t) {
    if (frame().captureWindow() != this || !m_dragging)
        return false;
    if (m_live)
        propose(point);
    return true;
}

bool Splitter::leftButtonUp(Point point, std::uint32_t) {
    if (frame().captureWindow() != this)
        return true;
    frame().releaseMouseCapture();
    if (!m_live)
        propose(point);
    // Cleared only after the proposal above, which still needs the offset; clearing it earlier
    // would make the bar jump by that amount.
    m_grab = 0;
    m_dragging = false;
    return true;
}

} // namespace UI
