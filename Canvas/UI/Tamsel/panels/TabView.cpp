/*
 * Picks the picture set for the nine-part base, plain for any style but 1, and replaces the base's
 * InternalPart origin.
 */
#include "Canvas/UI/Tamsel/panels/TabView.h"

namespace UI::Tamsel {

TabView::TabView(Frame& frame, Window* parent, const String& name, std::int32_t style)
    : NinePartImage(frame, parent, name, style == 1 ? "png/TabView_Popover" : "png/TabView", 1)
    , m_style(style) {
    setGeometry(0, 0, 100, 100);
    setLayoutOrigin(LayoutCreated);
}

TabView::~TabView() = default;

} // namespace UI::Tamsel
