/*
 * Builds a nine-part panel from one fixed image set, 100 x 100 until it is sized otherwise.
 */
#include "Canvas/UI/Tamsel/backgrounds/IndentedBackground.h"

namespace UI::Tamsel {

IndentedBackground::IndentedBackground(Frame& frame, Window* parent, const String& name)
    : NinePartImage(frame, parent, name, kImageBase, 1) {
    setGeometry(0, 0, 100, 100);
    setLayoutOrigin(LayoutCreated);
}

IndentedBackground::~IndentedBackground() = default;

} // namespace UI::Tamsel
