#pragma once

#include "Canvas/UI/Design/WindowTreeCommands.h"
#include "Canvas/UI/Window.h"

#include "kvbase/util/String.h"
#include "kvbase/util/Trackable.h"
#include "kvbase/util/checked_value.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace Controller {
class BoolParamConfigFile;
}

namespace UI {

class CheckBox;
class DesignAid;
class Legend;
class SimpleEdit;
class Text;
class TreeList;

// The design tool that shows the window hierarchy of the design aid's live
// design frame as an expandable tree, one row per window, coloured by the
// window's state. Rows narrow by a name filter, by a named property (and
// optionally its value) or to the lineage of the selected windows. The row
// selection and the design selection follow each other: picking rows
// selects the windows in the frame under design, and selecting windows
// there selects and reveals their rows.
//
// It is the only window of the frame of the "Window Tree Host Window",
// which the design aid makes once and shows or hides; the tree opens that
// frame's native window when it is built. The two maps always invert each
// other and describe exactly the windows that have a row.
//
// User-interface thread only.
class WindowTree : public Window, public WindowTreeCommands {
public:
    // Row colours, which the legend explains.
    static constexpr std::uint32_t kHiddenColor = 0xff777777u;
    static constexpr std::uint32_t kDisabledColor = 0xffbb0000u;
    static constexpr std::uint32_t kDynamicColor = 0xff0000bbu;
    static constexpr std::uint32_t kHasLayoutColor = 0xff00bb00u;
    static constexpr std::uint32_t kBackgroundColor = 0xfffffeffu;

    WindowTree(Frame& frame, DesignAid& designAid);
    ~WindowTree() override;

    // Lets the design aid make the tree in its "Window Tree Host Window".
    static void registerTool();

    // Clears and refills the rows from the live design frame.
    void rebuild();
    // Selects the rows of the design aid's selection and reveals them.
    void syncSelectionFromDesign();
    // Move the row selection one visible row down or up, or expand or
    // collapse the selected rows (the design mode's row keys).
    void selectNextRow() override;
    void selectPreviousRow() override;
    void setSelectedExpanded(bool expanded) override;

    TreeList& treeList() const { return *m_treeList; }
    Legend& legend() const { return *m_legend; }
    SimpleEdit& searchEdit() const { return *m_searchEdit; }
    SimpleEdit& propertyEdit() const { return *m_propertyEdit; }
    CheckBox& lineageCheckBox() const { return *m_lineageCheckBox; }
    CheckBox& valueCheckBox() const { return *m_valueCheckBox; }
    SimpleEdit& valueEdit() const { return *m_valueEdit; }

    // The row of a window, absent when it has none; the window of a row,
    // null when none.
    checked_value<unsigned int> rowForWindow(const Window* window) const;
    Window* windowForRow(unsigned int id) const;
    std::size_t rowCount() const { return m_rowToWindow.size(); }

    void geometryChanged() override;

private:
    void buildChildren();
    void connectDesignAid();
    void addRow(Window* window);
    void removeWindow(Window* window);
    void onRowsSelected(const std::vector<unsigned int>& ids);
    // Hands the windows to the live design frame's design mode as its
    // selection, which comes back through the design aid.
    void selectInDesign(std::vector<Window*> windows);
    void onPropertyNameEdited();
    void onValueFilterChanged();
    void applyLineageSetting(bool initial);

    DesignAid* m_designAid;
    TreeList* m_treeList = nullptr;
    Legend* m_legend = nullptr;
    Text* m_searchLabel = nullptr;
    SimpleEdit* m_searchEdit = nullptr;
    Text* m_propertyLabel = nullptr;
    SimpleEdit* m_propertyEdit = nullptr;
    CheckBox* m_lineageCheckBox = nullptr;
    String m_lastPropertyFilter;
    CheckBox* m_valueCheckBox = nullptr;
    SimpleEdit* m_valueEdit = nullptr;
    std::unique_ptr<Controller::BoolParamConfigFile> m_lineageSetting;
    std::map<unsigned int, Window*> m_rowToWindow;
    std::map<const Window*, unsigned int> m_windowToRow;
    // Bounds every connection of the tool: they end as its destruction
    // starts, before the window base deletes the children they reach.
    Trackable::Token m_links = Trackable::makeInternals();
};

} // namespace UI
