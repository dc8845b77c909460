#pragma once

#include "Canvas/UI/OwnedPart.h"
#include "Canvas/UI/Widgets/values/ScrubText.h"

#include <cstdint>
#include <memory>

namespace UI {

class Text;

// The family's scrub text: the standard readout of a float parameter
// followed by a unit label and optionally preceded by a caption label, sized
// to readout plus units. With "Abbreviate Thousands" a value from 1000 up
// reads in thousands with a "k" before the units (1234 "1.23", 12345 "12.3",
// 123456 "123"). Readout colour from the palette key in "Fill Color Palette
// ID" (0xFFA9BBCC without one), grey 0xFF646B72 while disabled.
//
// The two labels are the scrub text's own: the caption sits in the scrub
// text's parent, the units inside it; neither is deleted by its parent.
//
// User-interface thread only.
class OrlinScrubText : public ScrubText {
public:
    static constexpr std::uint32_t kDefaultColor = 0xFFA9BBCCu;
    static constexpr std::uint32_t kDisabledColor = 0xFF646B72u;

    OrlinScrubText(Frame& frame, Window* parent, const String& name, Controller::FloatParam* param = nullptr);
    ~OrlinScrubText() override;

    Text* autoLabel() const { return m_autoLabel.get(); }
    Text* unitLabel() const { return m_unitLabel.get(); }
    std::uint32_t fillColor() const { return m_fillColor; }

    void fitSize();
    void layoutLabels();
    // The base's readout, then the thousands abbreviation, then fitSize.
    void updateText() override;

    void layoutLoaded() override;
    void draw(DrawContext& dc) override;
    void enabledChanged(bool enabled) override;
    void geometryChanged() override;
    void colorsRefreshed() override;

private:
    void registerProperties();
    String unitsText() const;
    int readoutWidth() const;

    std::uint32_t m_fillColor = kDefaultColor;
    OwnedPart<Text> m_autoLabel;
    OwnedPart<Text> m_unitLabel;
    int m_unitsXOffset = 0;
    int m_unitsYOffset = 0;
    int m_labelXOffset = 0;
    int m_labelYOffset = 0;
    bool m_paletteColorForUnits = true;
    bool m_abbreviateThousands = false;
};

} // namespace UI
