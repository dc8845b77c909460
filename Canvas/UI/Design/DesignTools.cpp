/*
 * Calls the registration of each design tool, which has to happen before one is first shown.
 */
#include "Canvas/UI/Design/DesignTools.h"

#include "Canvas/UI/Design/PropertyEditor.h"
#include "Canvas/UI/Design/WindowMaker.h"
#include "Canvas/UI/Design/WindowTree.h"

namespace UI {

void installDesignTools() {
    WindowTree::registerTool();
    WindowMaker::registerTool();
    PropertyEditor::registerTool();
}

} // namespace UI
