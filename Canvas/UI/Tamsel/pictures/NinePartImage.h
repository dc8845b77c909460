#pragma once

#include "Canvas/UI/Window.h"

#include "kvbase/util/String.h"

#include <array>
#include <memory>

namespace UI {
class DIBits;
}

namespace UI::Tamsel {

class GammaHandler;

// A resizable panel painted from nine archive pictures: the corners at their
// own size, the edges stretched along the sides between them and the centre
// stretched over the rest, then the children. Where the window is smaller
// than its corners, a fill covers the overlap between them. The pictures
// follow the gamma setting when made with gamma mode 1. A missing picture
// counts as 0 x 0 and draws nothing.
//
// User-interface thread only.
class NinePartImage : public Window {
public:
    // Paths in the order top-left, top fill, top-right, left fill, centre
    // fill, right fill, bottom-left, bottom fill, bottom-right.
    using ImageNames = std::array<String, 9>;

    // gammaMode 1 follows the frame's "GammaCorrection"; any other value
    // loads the pictures uncorrected.
    NinePartImage(Frame& frame, Window* parent, const String& name, const String& imageBase,
                  std::int32_t gammaMode);
    ~NinePartImage() override;

    // The nine paths are the base followed by "_TopLeft.png", "_TopFill.png",
    // ... "_BottomRight.png".
    void setImageBase(const String& base);
    void setImageNames(const ImageNames& names);
    const ImageNames& imageNames() const { return m_imageNames; }
    // Loads the nine pictures for the current correction and repaints.
    void reloadImages();
    // Column 0..2 (left, middle, right), row 0..2 (top, middle, bottom);
    // empty outside the grid.
    std::shared_ptr<DIBits> part(int column, int row) const;

    void draw(DrawContext& dc) override;

private:
    ImageNames m_imageNames;
    // In grid order: row by row, the same order as the names.
    std::array<std::shared_ptr<DIBits>, 9> m_parts;
    std::shared_ptr<GammaHandler> m_gammaHandler;
};

} // namespace UI::Tamsel
