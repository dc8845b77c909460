/*
 * Paints a combo box in three layers, fill, outline and then the selected text in black, an order
 * that keeps the outline and text visible over the fill.
 */
#include "console/ParamPanelCategoryBox.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Native/text/Font.h"

namespace UI {

namespace {

constexpr std::uint32_t kCategoryTextColor = 0xFF000000u;

} // namespace

ParamPanelCategoryBox::ParamPanelCategoryBox(Frame& frame, Window* parent, const String& name)
    : SimpleComboBox(frame, parent, name) {}

ParamPanelCategoryBox::~ParamPanelCategoryBox() = default;

void ParamPanelCategoryBox::draw(DrawContext& dc) {
    // Rect takes inclusive edges, so a box 100 wide spans 0 to 99.
    const Rect face(0, width() - 1, 0, height() - 1);
    const std::uint32_t fill = color();
    const std::uint32_t border = borderColor();
    dc.drawRect(face, DrawContext::DrawMode::Fill, fill, static_cast<std::uint8_t>(fill >> 24));
    dc.drawRect(face, DrawContext::DrawMode::Outline, border, static_cast<std::uint8_t>(border >> 24));
    const String text = selectedText();
    const Font* font = canvas().font();
    // Without a font or a selection the box stays a bare face; the font must be checked before its
    // line height is read.
    if (!font || text.isEmpty())
        return;
    dc.drawText(*font, Point{textMargin(), (height() - font->lineHeight()) / 2}, text, kCategoryTextColor,
                drawAlpha());
}

} // namespace UI
