/*
 * Shows and sets several bool parameters through one box. No combined state is stored: checkState
 * counts the parameters afresh at each call, and the graphics child gets the box as its delegate.
 */
#include "Canvas/UI/Tamsel/buttons/GroupCheckBox.h"

#include "params/BoolParam.h"

#include <algorithm>

namespace UI::Tamsel {

GroupCheckBox::GroupCheckBox(Frame& frame, Window* parent, const String& name)
    : Button(frame, parent, name, MODE_DEFAULT) {
    graphics = new CheckBoxGraphics(frame, this, name + " Graphics", *this);
    setSize(graphics->width(), graphics->height()); // and locks both
    clicked.connectM(&GroupCheckBox::toggleAll, *this);
}

GroupCheckBox::~GroupCheckBox() {
    // The parameters may outlive the box, and the handlers reach into its graphics child.
    for (SignalConnection& connection : m_paramConnections)
        connection.disconnect();
}

void GroupCheckBox::addParam(Controller::BoolParam& param) {
    m_params.push_back(&param);
    m_paramConnections.push_back(
        param.valueChanged->connectM([this](const bool&) { graphics->invalidate(); }, *this));
}

int GroupCheckBox::checkState() {
    const auto on = std::count_if(m_params.begin(), m_params.end(),
                                  [](const Controller::BoolParam* param) { return param->getValue(); });
    // Without this exit an empty group would compare 0 with 0 and read On.
    if (m_params.empty() || on == 0)
        return Off;
    return on == static_cast<std::ptrdiff_t>(m_params.size()) ? On : Mixed;
}

void GroupCheckBox::toggleAll() {
    // Decided once, before the loop changes the count: with 2 of 3 on, the state is Mixed and all
    // are set to true.
    const bool value = checkState() != On;
    for (Controller::BoolParam* param : m_params)
        param->setValue(value);
}

void GroupCheckBox::draw(DrawContext& dc) {
    Window::draw(dc);
}

} // namespace UI::Tamsel
