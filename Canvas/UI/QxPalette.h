#pragma once

#include "Canvas/UI/Palette.h"

namespace UI {

// The product's palette: a Palette that holds the product's whole look from
// its construction on (280 colours, 27 alphas, 2 flags and 7 integers). The
// main window's set-up installs one in the canvas before it builds any
// window; the palette editor then applies the user's saved entries over it.
//
// User-interface thread only.
class QxPalette final : public Palette {
public:
    QxPalette();
    ~QxPalette() override;

    void InstallDefaults() override;
};

} // namespace UI
