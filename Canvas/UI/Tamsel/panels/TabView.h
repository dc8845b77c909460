#pragma once

#include "Canvas/UI/Tamsel/pictures/NinePartImage.h"

#include <cstdint>

namespace UI::Tamsel {

// The panel of the layout type "Tamsel TabView": the plain or (style 1) the
// popover picture set, 100 x 100 at (0, 0).
//
// User-interface thread only.
class TabView : public NinePartImage {
public:
    TabView(Frame& frame, Window* parent, const String& name, std::int32_t style);
    ~TabView() override;

    std::int32_t style() const { return m_style; }

private:
    std::int32_t m_style;
};

} // namespace UI::Tamsel
