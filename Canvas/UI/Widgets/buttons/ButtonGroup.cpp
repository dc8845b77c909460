/*
 * Keeps a map from ids to buttons and turns their separate signals into one choice. addButton sets
 * up each member according to its kind and routes its signals to selectionMade, which in an
 * exclusive group releases the others and then reports the id. select and selectButton are the way
 * in for code: they switch members directly and do not emit the group's own signal. The map holds
 * plain pointers, so a button must outlive its use by the group.
 */
#include "Canvas/UI/Widgets/buttons/ButtonGroup.h"

#include "Canvas/UI/Widgets/buttons/Button.h"
#include "Canvas/UI/Widgets/buttons/MouseOverPixmapButton.h"
#include "Canvas/UI/Widgets/buttons/OnOffButton.h"
#include "Canvas/UI/Widgets/buttons/PushButton.h"
#include "Canvas/UI/Widgets/buttons/RadioButton.h"

#include "platform/DebugOutput.h"

#include <string>

namespace UI {

ButtonGroup::ButtonGroup(Frame*, Object* owner, const String& name, bool exclusive)
    : Object(name)
    , m_exclusive(exclusive) {
    if (owner)
        owner->adoptChild(this);
}

ButtonGroup::~ButtonGroup() = default;

Button* ButtonGroup::button(unsigned int id) const {
    const auto found = m_buttons.find(id);
    return found == m_buttons.end() ? nullptr : found->second;
}

bool ButtonGroup::addButton(Button* button, checked_value<unsigned int> id) {
    if (!button)
        return false;
    // The map is ordered by id, so its last key is the largest: with ids 0, 1 and 7 the next one
    // is 8.
    const unsigned int key = id.valid ? id.value : (m_buttons.empty() ? 0u : m_buttons.rbegin()->first + 1);
    // An id names one button for the group's life. A second one is a fault
    // of the code or layout that made the group: its developer hears of it.
    if (m_buttons.count(key)) {
        const std::string line = String("ID %1 is not unique").arg(key).toStdString() + "\n";
        Platform::debugOutput().write(line.c_str());
        return false;
    }
    if (auto* radio = dynamic_cast<RadioButton*>(button)) {
        radio->selected.connectM([this, key] { radioSelected(key, true); }, *this);
        // A refreshed state moves the choice but passes false for notify, so `selected` is not
        // emitted for it.
        radio->stateRefreshed.connectM([this, key] { radioSelected(key, false); }, *this);
    } else if (dynamic_cast<OnOffButton*>(button)) {
        button->mode = Button::MODE_DEFAULT;
        button->clicked.connectM([this, key] { selectionMade(key, true); }, *this);
        button->rightClicked.connectM([this, key] { rightClicked.emit(key); }, *this);
    } else if (dynamic_cast<MouseOverPixmapButton*>(button)) {
        button->mode = Button::MODE_TOGGLEONMOUSEPRESS;
        button->clicked.connectM([this, key] { selectionMade(key, true); }, *this);
    } else {
        // Sticky keeps the clicked button down as the visible choice until the group releases it.
        button->mode = Button::MODE_STICKY;
        button->clicked.connectM([this, key] { selectionMade(key, true); }, *this);
        button->rightClicked.connectM([this, key] { rightClicked.emit(key); }, *this);
    }
    m_buttons.emplace(key, button);
    buttonAdded(button, key);
    return true;
}

void ButtonGroup::radioSelected(unsigned int id, bool notify) {
    auto* radio = dynamic_cast<RadioButton*>(button(id));
    // Only a checked radio button may become the choice. Without this test, a signal from one that
    // is being switched off could release the real choice.
    if (radio && radio->isChecked())
        selectionMade(id, notify);
}

// Switches one member on or off by its kind. A radio button with a
// parameter of its own follows the parameter, so it is never switched off
// here.
void ButtonGroup::switchButton(Button& member, bool on, bool releaseOnly) {
    if (auto* radio = dynamic_cast<RadioButton*>(&member)) {
        if (on)
            radio->setChecked(true);
        else if (!radio->hasParameter())
            radio->setChecked(false);
    } else if (auto* onOff = dynamic_cast<OnOffButton*>(&member)) {
        onOff->setOn(on);
    } else if (auto* mouseOver = dynamic_cast<MouseOverPixmapButton*>(&member)) {
        mouseOver->setOn(on);
    } else if (!on || !releaseOnly) {
        member.setPressed(on);
    }
}

void ButtonGroup::selectionMade(unsigned int id, bool notify) {
    if (m_exclusive) {
        // The others go off before the chosen one goes on: choosing id 2 among 0, 1 and 2 switches
        // off 0 and 1 first.
        for (const auto& [key, member] : m_buttons) {
            if (key != id)
                switchButton(*member, false, true);
        }
        // The click may have toggled the chosen button off, so it is set on explicitly. A radio
        // button needs nothing here, as radioSelected has already found it checked.
        if (Button* chosen = button(id)) {
            if (auto* onOff = dynamic_cast<OnOffButton*>(chosen))
                onOff->setOn(true);
            else if (auto* mouseOver = dynamic_cast<MouseOverPixmapButton*>(chosen))
                mouseOver->setOn(true);
            else if (dynamic_cast<PushButton*>(chosen))
                chosen->setPressed(true);
        }
    }
    // Emitted last, so handlers see the group already switched. In a group that is not exclusive
    // this report is all that happens.
    if (notify)
        selected.emit(id);
}

void ButtonGroup::select(unsigned int id) {
    selectButton(button(id));
}

void ButtonGroup::selectButton(Button* given) {
    // A null button matches no member: an exclusive group then switches everything off, any other
    // group changes nothing. Outside an exclusive group a selection only adds, leaving the other
    // members as they are.
    for (const auto& [key, member] : m_buttons) {
        if (m_exclusive)
            switchButton(*member, member == given, false);
        else if (member == given)
            switchButton(*member, true, false);
    }
}

} // namespace UI
