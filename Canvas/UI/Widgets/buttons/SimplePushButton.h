#pragma once

#include "Canvas/UI/Widgets/buttons/PushButton.h"

#include "kvbase/util/checked_value.h"

#include <cstdint>
#include <memory>

namespace UI {

class Borders;

// The push button of the basic control set: a rounded fill that brightens
// while pressed (also while the pointer is dragged off a held press), a
// rounded border with a soft shadow when up, and a centred caption.
//
// User-interface thread only.
class SimplePushButton : public PushButton {
public:
    SimplePushButton(Frame& frame, Window* parent, const String& name, const String& caption,
                     const String& label);
    ~SimplePushButton() override;

    void draw(DrawContext& dc) override;
    String accessibleTypeName() override { return String("PushButton"); }

private:
    void borderTypeChanged();
    void fillOnChanged();
    void fillOffChanged();

    std::unique_ptr<Borders> m_borders;
    checked_value<std::uint32_t> m_fillOn;
    checked_value<std::uint32_t> m_fillOff;
};

} // namespace UI
