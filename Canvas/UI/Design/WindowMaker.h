#pragma once

#include "Canvas/UI/Window.h"

#include "kvbase/util/SignalConnection.h"
#include "kvbase/util/String.h"
#include "kvbase/util/Trackable.h"

#include <memory>
#include <vector>

namespace UI {

class ComboBox;
class DesignAid;
class ExampleWindowItem;
class ScrollView;
class SimpleEdit;
class SimplePushButton;
class Text;

// The design tool that creates windows at run time. It lists every type the
// canvas's window factory knows (byte order), each with a live example, lets
// the developer choose one and name the new window, and on "Create" hands
// the placement to the design mode of the frame being designed: the next
// click there places the window. Its parent is the window selected alone
// when "Create" is pressed, or none.
//
// It is the only window of the frame of the "Window Maker Host Window",
// which the design aid makes once; the maker opens that frame's native
// window when it is built.
//
// Creation cycle: idle (type and name enabled; "Create" once a non-empty
// name is committed) -> placing (all three disabled, the prompt shown) ->
// idle again on the design aid's next designChanged (placed, cancelled, or
// design mode off), with the name emptied and "Create" disabled. Other
// design changes leave an idle maker as it is.
//
// User-interface thread only.
class WindowMaker : public Window {
public:
    static constexpr std::uint32_t kBackgroundColor = 0xffcccccdu;

    WindowMaker(Frame& frame, DesignAid* designAid);
    ~WindowMaker() override;

    // Lets the design aid make the maker in its "Window Maker Host Window".
    static void registerTool();

    void typeChosen();
    void exampleClicked(ExampleWindowItem* item);
    void updateExampleHighlight();
    void updateParentText();
    void nameCommitted();
    void createClicked();
    void placementFinished();
    void setMakerFocusOrder();

    Text& parentText() const { return *m_parentText; }
    ComboBox& typeCombo() const { return *m_typeCombo; }
    SimpleEdit& nameEdit() const { return *m_nameEdit; }
    SimplePushButton& createButton() const { return *m_createButton; }
    ScrollView& examplesView() const { return *m_examplesView; }
    const std::vector<ExampleWindowItem*>& examples() const { return m_examples; }
    const String& chosenType() const { return m_chosenType; }
    Window* newParent() const { return m_newParent; }

    void geometryChanged() override;

private:
    void buildChildren();
    // Follows the new parent's life: a parent deleted before "Create" is
    // never handed to the design.
    void setNewParent(Window* window);

    DesignAid* m_designAid;
    Text* m_parentText = nullptr;
    ComboBox* m_typeCombo = nullptr;
    SimpleEdit* m_nameEdit = nullptr;
    SimplePushButton* m_createButton = nullptr;
    Window* m_newParent = nullptr;
    SignalConnection m_newParentWatch;
    ScrollView* m_examplesView = nullptr;
    std::vector<ExampleWindowItem*> m_examples;
    String m_chosenType;
    bool m_placing = false;
    // Bounds every connection of the tool: they end as its destruction
    // starts, before the window base deletes the children they reach.
    Trackable::Token m_links = Trackable::makeInternals();
};

} // namespace UI
