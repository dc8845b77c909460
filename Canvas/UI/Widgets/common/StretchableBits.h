#pragma once

#include "params/UI/Size.h"

#include "kvbase/util/String.h"

#include <memory>

namespace UI {

class DIBits;
class Image;

// One archive image drawn at any size by nine-slice scaling: the corners are
// copied as they are, the edges stretched along their length, the centre
// both ways. Widgets ask for their size and draw the rendered image; asking
// again for the same size costs nothing, and a size below the margins keeps
// the last rendering. A size beyond the screen's (surfaceSizeLimit) renders
// at the screen's. A copy shares both images with its original until it
// renders a size of its own.
//
// User-interface thread only.
class StretchableBits {
public:
    // Renders at the source's own size when that is at least the margins.
    StretchableBits(const String& sourceName, int left, int right, int top, int bottom, float scale = 1.0f);
    StretchableBits(const StretchableBits& other) = default;
    StretchableBits& operator=(const StretchableBits&) = delete;
    virtual ~StretchableBits();

    void setSize(int width, int height);
    // The rendering at scale 1.0.
    std::shared_ptr<DIBits> getImage() const;
    const std::shared_ptr<Image>& renderedImage() const { return m_rendered; }

private:
    void render(int width, int height);

    std::shared_ptr<Image> m_source;
    std::shared_ptr<Image> m_rendered;
    String m_name;
    int m_leftMargin;
    int m_rightMargin;
    int m_topMargin;
    int m_bottomMargin;
    Size m_renderedSize{-1, -1};
    bool m_renderedSizeValid = false;
    float m_scale;
};

} // namespace UI
