#pragma once

#include "Canvas/UI/Tamsel/buttons/CheckBoxGraphics.h"
#include "Canvas/UI/Widgets/buttons/Button.h"

#include "kvbase/util/SignalConnection.h"

#include <vector>

namespace Controller {
class BoolParam;
}

namespace UI::Tamsel {

// A check box standing for a group of bool parameters: checked when all are
// on, mixed when some are, unchecked when none is or the group is empty. A
// click switches the whole group on, or off when all were on. It is exactly
// as large as its CheckBoxGraphics child (locked). Layouts make it with an
// empty group; addParam joins parameters from code.
//
// User-interface thread only.
class GroupCheckBox : public Button, public CheckBoxGraphics::Delegate {
public:
    GroupCheckBox(Frame& frame, Window* parent, const String& name);
    ~GroupCheckBox() override;

    // Joins a parameter (not owned; it must outlive the box or leave the
    // group first by the box's death): the box repaints when it changes.
    void addParam(Controller::BoolParam& param);

    int checkState() override;
    void toggleAll();

    void draw(DrawContext& dc) override;

    CheckBoxGraphics* graphics = nullptr;

private:
    std::vector<Controller::BoolParam*> m_params;
    std::vector<SignalConnection> m_paramConnections;
};

} // namespace UI::Tamsel
