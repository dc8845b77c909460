#pragma once

#include "Canvas/UI/Widgets/buttons/Tab.h"

#include "kvbase/util/String.h"

#include <array>
#include <cstdint>
#include <memory>

namespace UI {
class DIBits;
}

namespace UI::Tamsel {

class GammaHandler;

// The family's tab header. "Normal" and "Popover" draw a left cap, a tiled
// centre and a right cap (the active or the inactive set) at the height of
// the active left cap; "File" is 36 high and draws an anti-aliased
// trapezoid in palette colours. Images and the trapezoid's colours follow
// the gamma setting; the caption colours come from the palette. A missing
// image counts as 0 x 0: it draws nothing, and a missing active left cap
// leaves the height as it was.
//
// User-interface thread only.
class Tab : public UI::Tab {
public:
    enum Style : std::int32_t { Normal = 0, Popover = 1, File = 2 };

    // The horizontal run of each slanted side of the "File" trapezoid.
    static constexpr float kSlant = 12.0f;
    static constexpr int kFileHeight = 36;

    Tab(Frame& frame, Window* parent, const String& name, const String& caption = String(""),
        Style style = Normal);
    ~Tab() override;

    Style style() const;

    void draw(DrawContext& dc) override;
    void enabledChanged(bool enabled) override;
    void geometryChanged() override;
    void captionChanged() override;
    void updateCaptionColor() override;

private:
    // Slots: left, centre, right.
    using ImageSet = std::array<std::shared_ptr<DIBits>, 3>;

    void onStyleChanged();
    void drawImages(DrawContext& dc);
    void drawTrapezoid(DrawContext& dc);

    ImageSet m_activeImages;
    ImageSet m_inactiveImages;
    std::shared_ptr<GammaHandler> m_gammaHandler;
};

} // namespace UI::Tamsel
