#pragma once

#include "Canvas/UI/Widgets/popups/Menu.h"

#include <cstdint>
#include <memory>

namespace UI {
class DIBits;
}

namespace UI::Tamsel {

// The family's shared context menu of a frame: items 22 pixels high with an
// 8-pixel text margin, a one-pixel frame, a full-width line in the frame
// colour above every item after the first, the highlighted item on a
// filled bar, and a right arrow ("png/ContextMenu_RightArrowSelected.png"
// on the highlighted item, "..._RightArrowUnselected.png" otherwise) for
// every item with a sub-menu. Colours are the palette's "MenuFrameColor",
// "MenuSelectedColor", "MenuUnselectedColor", "MenuTextSelectedColor" and
// "MenuTextUnselectedColor" (0 where missing); the arrows take the two text
// colours. A missing arrow image counts as 0 x 0 and draws nothing.
//
// User-interface thread only.
class ContextMenu : public Menu {
public:
    static constexpr const char* kHighlightedArrowPath = "png/ContextMenu_RightArrowSelected.png";
    static constexpr const char* kArrowPath = "png/ContextMenu_RightArrowUnselected.png";

    ContextMenu(Frame& frame, Window* parent, const String& name);
    ~ContextMenu() override;

    void draw(DrawContext& dc) override;
    void colorsRefreshed() override;

private:
    struct Colors {
        std::uint32_t frame = 0;
        std::uint32_t selected = 0;
        std::uint32_t unselected = 0;
        std::uint32_t textSelected = 0;
        std::uint32_t textUnselected = 0;
    };

    // The loaded images stay as the cache holds them; the drawn ones are
    // recoloured copies.
    std::shared_ptr<DIBits> m_highlightedArrowSource;
    std::shared_ptr<DIBits> m_arrowSource;
    std::shared_ptr<DIBits> m_highlightedArrow;
    std::shared_ptr<DIBits> m_arrow;
    Colors m_colors;
};

} // namespace UI::Tamsel
