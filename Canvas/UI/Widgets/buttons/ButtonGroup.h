#pragma once

#include "params/Object.h"

#include "kvbase/util/Signal.h"
#include "kvbase/util/checked_value.h"

#include <cstdint>
#include <map>

namespace UI {

class Button;
class Frame;

// Makes a set of buttons (radio, on/off, mouse-over image or plain buttons)
// one choice keyed by numeric ids, for buttons without a shared parameter:
// in an exclusive group selecting one releases the others, and the group
// reports the id the user selected. The group does not own its buttons.
//
// User-interface thread only.
class ButtonGroup : public Object {
public:
    // The frame is not used; an owner deletes the group with itself.
    ButtonGroup(Frame* frame, Object* owner, const String& name, bool exclusive);
    ~ButtonGroup() override;

    Signal<unsigned int> selected;
    Signal<unsigned int> rightClicked;

    // False, adding nothing, when the id is taken. Without an id: one above
    // the largest, 0 in an empty group.
    bool addButton(Button* button, checked_value<unsigned int> id = {});
    // Switches on the member of the id (every member off for an unknown id
    // in an exclusive group); emits nothing.
    void select(unsigned int id);
    void selectButton(Button* button);
    Button* button(unsigned int id) const;
    bool isExclusive() const { return m_exclusive; }

    virtual void buttonAdded(Button* button, unsigned int id) {}

private:
    void radioSelected(unsigned int id, bool notify);
    void selectionMade(unsigned int id, bool notify);
    static void switchButton(Button& button, bool on, bool releaseOnly);

    std::map<unsigned int, Button*> m_buttons;
    bool m_exclusive;
};

} // namespace UI
