/*
 * Turns a static table of commands into popup menu entries and connects a chosen entry to the
 * design the menu was opened for. fill takes a snapshot of the selection in a MenuState, then
 * walks the table in order: predicates read the snapshot to decide whether a row is enabled and
 * checked, and the row's action is connected to the signal the menu returns. The predicates run
 * while the menu is built but an action runs only once its entry is chosen, so it looks the design
 * up again. show must fill the menu before tracking it.
 */
#include "Canvas/UI/Design/DesignAidOptionsMenu.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/Design/Design.h"
#include "Canvas/UI/Design/DesignAid.h"
#include "Canvas/UI/Design/WindowTreeCommands.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/menus/NativePopupMenu.h"
#include "Canvas/UI/Window.h"

#include <algorithm>
#include <functional>

namespace UI {

namespace {

// What an entry knows when the menu is built.
struct MenuState {
    const Design& design;
    const DesignAid& aid;
    // Front window of the selection, null when no window is selected; the parent, sibling and
    // child tests look at this window alone.
    Window* reference;
    bool windowSelected;
    bool guideSelected;
    std::size_t windowCount;
};

// A row holds plain function pointers, so the lambdas in the table must not capture. A row with
// text needs enabled and action; checked may be null for an entry without a check mark.
struct MenuEntry {
    // Null: a separator.
    const char* text;
    bool (*enabled)(const MenuState&);
    bool (*checked)(const MenuState&);
    void (*action)(Design&, DesignAid&);
};

bool always(const MenuState&) {
    return true;
}
bool anythingSelected(const MenuState& s) {
    return s.windowSelected || s.guideSelected;
}
bool referenceHasParent(const MenuState& s) {
    return s.reference && s.reference->parent();
}
// The parent's list contains the reference itself, so a sibling exists from two children on. The
// parent test also guards the null reference, and a window without a parent leaves the sibling
// entries disabled.
bool referenceHasSiblings(const MenuState& s) {
    return referenceHasParent(s) && s.reference->parent()->childList().size() > 1;
}
bool referenceHasChildren(const MenuState& s) {
    return s.reference && !s.reference->childList().empty();
}
bool windowSelected(const MenuState& s) {
    return s.windowSelected;
}
bool twoOrMoreWindows(const MenuState& s) {
    return s.windowCount >= 2;
}
bool someNoSelect(const MenuState& s) {
    return s.design.hasNoSelectWindows();
}
// all_of is true for an empty range, so the empty test is what disables the entry when nothing is
// selected.
bool allDynamic(const MenuState& s) {
    const std::vector<Window*> selection = s.aid.selectedWindows();
    return !selection.empty() && std::all_of(selection.begin(), selection.end(),
                                             [](const Window* w) { return w->createdDynamically(); });
}
bool canUndo(const MenuState& s) {
    return s.design.canUndo();
}
bool canRedo(const MenuState& s) {
    return s.design.canRedo();
}
bool framesShown(const MenuState& s) {
    return s.design.showSelectionFrames();
}
bool centreGuidesShown(const MenuState& s) {
    return s.design.showCentreGuides();
}
bool edgeGuidesShown(const MenuState& s) {
    return s.design.showEdgeGuides();
}
bool cursorGuidesShown(const MenuState& s) {
    return s.design.showCursorGuides();
}

// Without a window tree the command is dropped, which lets the tree entries stay enabled at all
// times.
void onWindowTree(DesignAid& aid, const std::function<void(WindowTreeCommands&)>& command) {
    if (WindowTreeCommands* tree = aid.windowTree())
        command(*tree);
}

// Table order is menu order. %1 is filled in by fill: "Deselect (%1D)" is shown as "Deselect
// (ctrl+D)". The text only names the shortcut; the key is bound in Design::processKey, so a
// changed key must be changed in both places.
const MenuEntry kEntries[] = {
    {"Deselect (%1D)", anythingSelected, nullptr,
     [](Design& d, DesignAid&) {
         d.deselectAll();
     }},
    {"Select parent (P)", referenceHasParent, nullptr,
     [](Design& d, DesignAid&) {
         d.selectParent();
     }},
    {"Select next sibling (N, tab)", referenceHasSiblings, nullptr,
     [](Design& d, DesignAid&) {
         d.selectSibling(true);
     }},
    {"Select previous sibling (shift+N, shift+tab)", referenceHasSiblings, nullptr,
     [](Design& d, DesignAid&) {
         d.selectSibling(false);
     }},
    {"Select child (C)", referenceHasChildren, nullptr,
     [](Design& d, DesignAid&) {
         d.selectChild();
     }},
    {"Show selection frames (\\)", always, framesShown,
     [](Design& d, DesignAid&) {
         d.toggleSelectionFrames();
     }},
    {"Show guides at the centers of selected windows ([)", always, centreGuidesShown,
     [](Design& d, DesignAid&) {
         d.toggleCentreGuides();
     }},
    {"Show guides at the edges of selected windows (])", always, edgeGuidesShown,
     [](Design& d, DesignAid&) {
         d.toggleEdgeGuides();
     }},
    {"Show guides projecting from cursor (I)", always, cursorGuidesShown,
     [](Design& d, DesignAid&) {
         d.toggleCursorGuides();
     }},
    {"Mark selected windows as no-select (1)", windowSelected, nullptr,
     [](Design& d, DesignAid&) {
         d.toggleNoSelect();
     }},
    {"Clear no-select state for all windows. Allows all windows to be selected (2)", someNoSelect, nullptr,
     [](Design& d, DesignAid&) {
         d.clearNoSelect();
     }},
    {"Delete selected windows and guides (delete)", anythingSelected, nullptr,
     [](Design& d, DesignAid&) {
         d.deleteSelectedWindows();
         d.deleteSelectedGuides();
     }},
    {nullptr, nullptr, nullptr, nullptr},
    {"Make new window (M)", always, nullptr,
     [](Design&, DesignAid& a) {
         a.showWindowMaker();
     }},
    {nullptr, nullptr, nullptr, nullptr},
    {"Reparent selected windows (R)", allDynamic, nullptr,
     [](Design& d, DesignAid&) {
         const std::vector<Window*> windows = d.selection();
         d.beginReparent(windows);
     }},
    {nullptr, nullptr, nullptr, nullptr},
    {"Find window by name (F)", always, nullptr,
     [](Design& d, DesignAid&) {
         d.findWindowByName();
     }},
    {"Dump window tree to debug console (J)", always, nullptr,
     [](Design& d, DesignAid&) {
         d.dumpWindowTree();
     }},
    {"Show window tree tool (T)", always, nullptr,
     [](Design&, DesignAid& a) {
         a.showWindowTree();
     }},
    {nullptr, nullptr, nullptr, nullptr},
    {"Align objects to min X or Y (A)", twoOrMoreWindows, nullptr,
     [](Design& d, DesignAid&) {
         d.beginAlign(false);
     }},
    {"Align objects to max X or Y (shift+A)", twoOrMoreWindows, nullptr,
     [](Design& d, DesignAid&) {
         d.beginAlign(true);
     }},
    {"Space objects evenly (S)", twoOrMoreWindows, nullptr,
     [](Design& d, DesignAid&) {
         d.beginSpacing();
     }},
    {nullptr, nullptr, nullptr, nullptr},
    {"Undo most recent geometry change (%1Z)", canUndo, nullptr,
     [](Design& d, DesignAid&) {
         d.undo();
     }},
    {"Redo most recent geometry change (shift+%1Z)", canRedo, nullptr,
     [](Design& d, DesignAid&) {
         d.redo();
     }},
    {"A/B selected windows between original and current geometries (B)", always, nullptr,
     [](Design& d, DesignAid&) {
         d.abSelected();
     }},
    {"A/B all windows between original and current geometries (%1B)", always, nullptr,
     [](Design& d, DesignAid&) {
         d.abAll();
     }},
    {"Reload layout from layout file (%1L)", always, nullptr,
     [](Design& d, DesignAid&) {
         d.reloadLayout();
     }},
    {nullptr, nullptr, nullptr, nullptr},
    {"Show children of selected windows in Window Tree (+)", always, nullptr,
     [](Design&, DesignAid& a) {
         onWindowTree(a, [](WindowTreeCommands& t) { t.setSelectedExpanded(true); });
     }},
    {"Hide children of selected windows in Window Tree (-)", always, nullptr,
     [](Design&, DesignAid& a) {
         onWindowTree(a, [](WindowTreeCommands& t) { t.setSelectedExpanded(false); });
     }},
    {"Select previous window in Window Tree (9)", always, nullptr,
     [](Design&, DesignAid& a) {
         onWindowTree(a, [](WindowTreeCommands& t) { t.selectPreviousRow(); });
     }},
    {"Select next window in Window Tree (0)", always, nullptr,
     [](Design&, DesignAid& a) {
         onWindowTree(a, [](WindowTreeCommands& t) { t.selectNextRow(); });
     }},
    {nullptr, nullptr, nullptr, nullptr},
    {"Show palette editor (console: 'editpalette')", always, nullptr,
     [](Design&, DesignAid& a) {
         a.canvas().showPaletteEditor(a.frame());
     }},
};

} // namespace

void DesignAidOptionsMenu::fill(Native::PopupMenu& menu, Design& design, DesignAid& aid) {
    const std::vector<Window*>& selection = design.selection();
    // With three windows and no guides selected this holds the first window, true, false and 3.
    // Guides are asked for by axis, 0 and 1, and either one counts.
    const MenuState state{design,
                          aid,
                          selection.empty() ? nullptr : selection.front(),
                          !selection.empty(),
                          !design.selectedGuides(0).empty() || !design.selectedGuides(1).empty(),
                          selection.size()};
    // Kept as an address to compare later. The frame may be gone by then, so it is not
    // dereferenced before that comparison succeeds.
    Frame* live = &design.frame();
    DesignAid* aidPointer = &aid;
    for (const MenuEntry& entry : kEntries) {
        // Tested before the rest of the row, since a separator's function pointers are null.
        if (!entry.text) {
            menu.addItem(true, String(), false, 0, 0, nullptr, {}, {}, nullptr);
            continue;
        }
        const bool checked = entry.checked && entry.checked(state);
        const String text = String(entry.text).indexOf("%1", 0, true).valid
                                ? String(entry.text).args({String("ctrl+")})
                                : String(entry.text);
        const std::shared_ptr<Signal<>> chosen =
            menu.addItem(false, text, checked, 0, 0, nullptr, {}, {}, nullptr);
        // The entry just added is the last one, so the index also holds when the menu had items
        // before fill was called.
        menu.setItemEnabled(menu.items().size() - 1, entry.enabled(state));
        if (!chosen)
            continue;
        // Only this function pointer and two addresses go into the handler. The MenuState is a
        // local of fill and is gone once fill returns.
        const auto action = entry.action;
        // The frame may stop being the live one (or go) while the menu runs.
        chosen->connect(
            [action, live, aidPointer] {
                // The address comparison comes first because Design::of needs a frame that still
                // exists. If the frame is no longer live, or no design is found for it, the choice
                // does nothing.
                Design* current = aidPointer->liveDesignFrame() == live ? Design::of(*live) : nullptr;
                if (current)
                    action(*current, *aidPointer);
            },
            aid.trackableInternals());
    }
}

void DesignAidOptionsMenu::show(Design& design, DesignAid& aid, Native::WindowHandle owner,
                                Point screenPoint) {
    // What track returns is not needed, because the choice arrives through the signals that fill
    // connected.
    Native::NativePopupMenu menu;
    fill(menu, design, aid);
    (void)menu.track(owner, screenPoint);
}

} // namespace UI
