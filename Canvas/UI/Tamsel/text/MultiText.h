#pragma once

#include "Canvas/UI/Tamsel/text/LabelStyle.h"
#include "Canvas/UI/Widgets/display/MultiText.h"

#include "kvbase/util/checked_value.h"

#include <cstdint>

namespace UI::Tamsel {

// The family's multi-line text: 100 x 28 until placed, coloured with the
// palette colour its "Style" names (the "LabelStyle" type the family's label
// shares). Enabled from the start; alpha 102 while disabled, as the label.
//
// User-interface thread only.
class MultiText : public UI::MultiText {
public:
    using Style = LabelStyle;
    static constexpr std::uint8_t kDisabledAlpha = 102;

    MultiText(Frame& frame, Window* parent, const String& name, const String& text = String(""),
              std::int32_t style = LabelStyleNormal);
    ~MultiText() override;

    // The palette key the text takes its colour from.
    const checked_value<String>& paletteColorKey() const { return m_paletteColorKey; }

    // Re-reads "Style" and takes its palette colour.
    void onStyleChanged();
    void onColorsRefreshed();

    void enabledChanged(bool enabled) override;
    void colorsRefreshed() override;

private:
    checked_value<String> m_paletteColorKey;
};

} // namespace UI::Tamsel
