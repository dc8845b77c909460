#pragma once

#include "Canvas/UI/Window.h"

#include "kvbase/util/String.h"

#include <memory>

namespace UI {
class DIBits;
}

namespace UI::Tamsel {

class GammaHandler;

// Fills its rectangle with one archive picture repeated unscaled from the
// top-left corner; the clip cuts the last column and row. It reloads the
// picture with the new correction whenever the gamma setting moves (unless
// made with gamma correction off). A missing or empty picture tiles nothing;
// the children are drawn either way.
//
// User-interface thread only.
class TiledImage : public Window {
public:
    // 100 x 100 at (0, 0).
    TiledImage(Frame& frame, Window* parent, const String& name, const String& imagePath, bool gammaOff);
    ~TiledImage() override;

    const std::shared_ptr<DIBits>& tile() const { return m_tile; }
    // Loads the picture for the current correction and repaints the window.
    void reloadImage();

    void draw(DrawContext& dc) override;

private:
    String m_imagePath;
    std::shared_ptr<DIBits> m_tile;
    std::shared_ptr<GammaHandler> m_gammaHandler;
};

} // namespace UI::Tamsel
