#pragma once

#include "Canvas/UI/Window.h"

#include "kvbase/util/String.h"

#include <array>
#include <cstdint>
#include <memory>

namespace UI {
class DIBits;
}

namespace UI::Tamsel {

// The family's horizontally stretchable button face: a left cap, a run of
// centre slices and a right cap at their natural height, from the image row
// of the style index (0/1 unpressed/pressed, 2/3 plum, 4/5 popover, 6 the
// popover slider's track, 7/8 blue, 9/10 red). The corner style squares the
// left (1), right (2) or both (3) caps where a row has square images. The
// owner names it after itself plus " Background", sizes it and changes the
// index with its state; an index outside the table draws only the children.
//
// User-interface thread only.
class ButtonBackground : public Window {
public:
    static constexpr int kStyleCount = 11;

    ButtonBackground(Frame& frame, Window* parent, const String& name, std::int32_t styleIndex,
                     std::uint32_t cornerStyle);
    ~ButtonBackground() override;

    std::int32_t styleIndex() const { return m_styleIndex; }
    // Repaints the whole face, also when the index is the same.
    void setStyleIndex(std::int32_t index);

    void draw(DrawContext& dc) override;

private:
    using Row = std::array<std::shared_ptr<DIBits>, kStyleCount>;

    std::int32_t m_styleIndex;
    Row m_leftCaps;
    Row m_rightCaps;
    Row m_centreFills;
};

} // namespace UI::Tamsel
