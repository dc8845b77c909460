// Design mode's keyboard: the key bindings, the prompts that ask for a second
// key or a click, aligning, matching and spacing, reparenting, layouts, the
// window tree dump and search, and the design aid switch.

#include "Canvas/UI/Design/Design.h"

#include "Canvas/UI/CanvasLayout.h"
#include "Canvas/UI/Cursor.h"
#include "Canvas/UI/Design/DesignAid.h"
#include "Canvas/UI/Design/DesignGeometry.h"
#include "Canvas/UI/Design/PixelZoom.h"
#include "Canvas/UI/Design/WindowTreeCommands.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/PlatformSupport.h"
#include "Canvas/UI/Window.h"

#include "params/BoolParamConfigFile.h"

#include "kvbase/util/DeletionChecker.h"
#include "kvbase/util/ScopeExit.h"

#include <algorithm>
#include <string>

namespace UI {

using namespace DesignGeometry;

namespace {

// Virtual-key codes design mode binds.
enum Key : std::uint32_t {
    kBack = 8,
    kTab = 9,
    kShiftKey = 16,
    kControlKey = 17,
    kAltKey = 18,
    kEscape = 27,
    kSpace = 32,
    // The four arrow keys have consecutive codes, 37 to 40, and processKey tests them as the range
    // kLeft to kDown.
    kLeft = 37,
    kDown = 40,
    kDelete = 46,
    // Digit and letter keys have the codes of their ASCII digits and capitals, which is why the
    // bindings can write 'A' or 'N' directly.
    kKey0 = 48,
    kKey1 = 49,
    kKey2 = 50,
    kKey9 = 57,
    kF4 = 115,
    kPlus = 187,
    kMinus = 189,
    kSlash = 191,
    kLeftBracket = 219,
    kRightBracket = 221,
};

// Alt bit in the modifiers argument of a key event. It is combined with altDown(), and either one
// is enough.
constexpr std::uint32_t kAltFlag = 0x40;

// Design mode's key bindings: a key with the modifiers that must be down
// runs a small command.
enum BindingModifier : unsigned { kNoModifiers = 0, kShiftDown = 1, kControlDown = 2, kAltDown = 4 };

// The modifiers here are BindingModifier bits collected by processKey, not the raw modifiers of
// the event.
struct PressedKey {
    std::uint32_t key;
    unsigned modifiers;

    bool shift() const { return (modifiers & kShiftDown) != 0; }
    bool alt() const { return (modifiers & kAltDown) != 0; }
};

// Whether the status line is drawn again after the command, or keeps what
// the command said.
enum class StatusLine { Refresh, Keep };

// The modifiers are the ones required, not the exact set: further modifiers may be down, and the
// command can read them from the PressedKey.
struct KeyBinding {
    std::uint32_t key;
    unsigned modifiers;
    StatusLine statusLine;
    void (*run)(Design&, const PressedKey&);
};

// A command that is one member function of the design or of its design aid
// (nothing while there is no aid).
template <void (Design::*Method)()>
void designCommand(Design& design, const PressedKey&) {
    (design.*Method)();
}

template <void (DesignAid::*Method)()>
void aidCommand(Design& design, const PressedKey&) {
    if (DesignAid* aid = design.designAid())
        (aid->*Method)();
}

// Returns the first row whose key matches and whose modifiers are all down, or null. For Z,
// control and shift give 3 and match the redo row; control alone gives 2, fails that row because 2
// & 3 is not 3, and goes on to undo. Reordering the rows would let undo take both.
template <std::size_t N>
const KeyBinding* bindingFor(const KeyBinding (&commands)[N], const PressedKey& press) {
    const auto found = std::find_if(commands, commands + N, [&](const KeyBinding& b) {
        return b.key == press.key && (press.modifiers & b.modifiers) == b.modifiers;
    });
    return found == commands + N ? nullptr : found;
}

constexpr int kEntryWidth = 200;

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Name search strips blanks from both the window's name and the typed text, so "Main Menu" and
// "mainmenu" can match.
std::string withoutBlanks(const std::string& text) {
    std::string result;
    std::copy_if(text.begin(), text.end(), std::back_inserter(result), [](char c) { return !isBlank(c); });
    return result;
}

// Changes only A to Z and leaves other bytes alone, so multi-byte characters stay intact and the
// result does not depend on the locale.
char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

// Returns whether design mode consumed the key; false leaves it to others. The work is in
// processKey, and this method adds what must surround it: the event's modifiers, the check that
// the frame survived, and the edited signal.
bool Design::handleKey(std::int32_t kind, std::uint32_t key, std::uint32_t, std::uint32_t modifiers,
                       bool repeat) {
    if (!isActive())
        return false;
    const bool alt = (modifiers & kAltFlag) != 0 || altDown();
    // The window manager's own keys still reach the system.
    if (alt && (key == kF4 || key == kSpace))
        return false;
    // A command may run a modal loop (a text entry) in which the frame, and
    // design mode with it, goes: then nothing of this is touched again.
    const Util::DeletionChecker frameChecker(frame());
    // Holds only while this one event is handled. The guard below sets it back to 0 on return,
    // unless the frame, and this object with it, is gone.
    m_eventModifiers = modifiers;
    const auto clearModifiers = Util::ScopeExit([this, frameChecker] {
        if (!frameChecker.wasDeleted())
            m_eventModifiers = 0;
    });
    const bool result = processKey(kind, key, modifiers, repeat);
    if (frameChecker.wasDeleted())
        return true;
    // processKey returns true on all its paths, so this depends on the selection alone: edited is
    // emitted after a key that changed nothing and after a key release too.
    if (result && !m_selection.empty())
        edited.emit();
    return result;
}

// The order of the tests decides who gets a key: releases and bare modifiers are swallowed, arrows
// nudge, Escape clears the selection, unwanted repeats are dropped, an open prompt takes what is
// left, and only then is the table searched.
bool Design::processKey(std::int32_t kind, std::uint32_t key, std::uint32_t modifiers, bool repeat) {
    // These lambdas capture nothing, so they convert to the function pointers of the static table.
    // Being inside a member function, they also have its access to the design's members.
    constexpr auto deleteSelection = [](Design& d, const PressedKey&) {
        d.deleteSelectedWindows();
        d.deleteSelectedGuides();
    };
    // Plain Tab or N selects the next sibling, and shift the previous one.
    constexpr auto selectSibling = [](Design& d, const PressedKey& p) {
        d.selectSibling(!p.shift());
    };
    constexpr auto treeKey = [](Design& d, const PressedKey& p) {
        d.windowTreeKey(p.key);
    };
    // Plain D does something only while the aid is shown; Control+D is taken by the deselect row
    // above it.
    constexpr auto forceDesign = [](Design& d, const PressedKey&) {
        if (DesignAid* aid = d.designAid(); aid && aid->isShown())
            aid->toggleForceDesign();
    };
    constexpr auto freezeZoom = [](Design& d, const PressedKey&) {
        if (DesignAid* aid = d.designAid())
            aid->pixelZoom().toggleFreeze();
    };
    constexpr auto snapToGuides = [](Design& d, const PressedKey&) {
        if (DesignAid* aid = d.designAid()) {
            aid->toggleSnapToGuides();
            // Read after the toggle, so the message tells the new state.
            d.showStatus(aid->snapToGuides() ? "Snap to guides turned on" : "Snap to guides turned off");
        }
    };
    constexpr auto reparent = [](Design& d, const PressedKey&) {
        // The empty test is needed because all_of is true for an empty selection.
        const bool allDynamic =
            !d.m_selection.empty() && std::all_of(d.m_selection.begin(), d.m_selection.end(),
                                                  [](const Window* w) { return w->createdDynamically(); });
        if (allDynamic)
            d.beginReparent(d.m_selection);
        else
            d.showStatus("Select one or more dynamically created windows to allow reparenting");
    };
    // A refusal keeps its own message.
    constexpr auto align = [](Design& d, const PressedKey& p) {
        d.beginAlign(p.shift());
    };
    // The row asks for shift only, so alt is free to choose the variant: Shift+S saves the
    // outermost named window's layout, Alt+Shift+S the nearest one's.
    constexpr auto saveLayout = [](Design& d, const PressedKey& p) {
        d.saveLayout(p.alt());
    };
    // Gives plain L a row of its own, so that it leaves the status line as it is; a key without a
    // row would refresh it.
    constexpr auto nothing = [](Design&, const PressedKey&) {
    };
    using enum StatusLine;
    // Rows of one key go from the most modifiers to the fewest; the first
    // whose modifiers are all down runs. A key no row takes only refreshes
    // the status line.
    static constexpr KeyBinding kBindings[] = {
        {kBack, kNoModifiers, Refresh, deleteSelection},
        {kDelete, kNoModifiers, Refresh, deleteSelection},
        {kTab, kNoModifiers, Refresh, selectSibling},
        {'N', kNoModifiers, Refresh, selectSibling},
        {kKey0, kNoModifiers, Refresh, treeKey},
        {kKey9, kNoModifiers, Refresh, treeKey},
        {kPlus, kNoModifiers, Refresh, treeKey},
        {kMinus, kNoModifiers, Refresh, treeKey},
        {kKey1, kNoModifiers, Keep, designCommand<&Design::toggleNoSelect>},
        {kKey2, kNoModifiers, Keep, designCommand<&Design::clearNoSelect>},
        {'A', kNoModifiers, Keep, align},
        {'B', kControlDown, Refresh, designCommand<&Design::abAll>},
        {'B', kNoModifiers, Refresh, designCommand<&Design::abSelected>},
        {'C', kNoModifiers, Refresh, designCommand<&Design::selectChild>},
        {'D', kControlDown, Refresh, designCommand<&Design::deselectAll>},
        {'D', kNoModifiers, Refresh, forceDesign},
        {'E', kNoModifiers, Refresh, aidCommand<&DesignAid::togglePropertyEditor>},
        {'F', kAltDown, Refresh, freezeZoom},
        {'F', kNoModifiers, Keep, designCommand<&Design::findWindowByName>},
        {'G', kNoModifiers, Keep, snapToGuides},
        {'H', kNoModifiers, Keep, designCommand<&Design::toggleDesignAid>},
        {'I', kNoModifiers, Keep, designCommand<&Design::toggleCursorGuides>},
        {'J', kNoModifiers, Keep, designCommand<&Design::dumpWindowTree>},
        {'L', kControlDown, Keep, designCommand<&Design::reloadLayout>},
        {'L', kNoModifiers, Keep, nothing},
        {'M', kNoModifiers, Refresh, aidCommand<&DesignAid::showWindowMaker>},
        {'P', kNoModifiers, Refresh, designCommand<&Design::selectParent>},
        {'R', kNoModifiers, Keep, reparent},
        {'S', kShiftDown, Keep, saveLayout},
        {'S', kNoModifiers, Keep, designCommand<&Design::beginSpacing>},
        {'T', kNoModifiers, Refresh, aidCommand<&DesignAid::showWindowTree>},
        {'Z', kControlDown | kShiftDown, Refresh, designCommand<&Design::redo>},
        {'Z', kControlDown, Refresh, designCommand<&Design::undo>},
        {kSlash, kNoModifiers, Keep, designCommand<&Design::toggleSelectionFrames>},
        {kLeftBracket, kNoModifiers, Refresh, designCommand<&Design::toggleCentreGuides>},
        {kRightBracket, kNoModifiers, Refresh, designCommand<&Design::toggleEdgeGuides>},
    };

    if (kind != KeyDown)
        return true;
    // Swallowed before the prompt test, otherwise pressing shift on its way to another key would
    // answer an open prompt as an unknown key.
    if (key == kShiftKey || key == kControlKey || key == kAltKey)
        return true;
    // Comes before the repeat filter, so a held arrow keeps moving the selection, and before the
    // prompt test, so arrows nudge even while a prompt is open.
    if (key >= kLeft && key <= kDown) {
        nudge(key);
        return true;
    }
    // There is no return here: Escape goes on to an open prompt, or to the status line refresh.
    if (key == kEscape)
        clearSelection();
    // Keys that may act again while held down. The others, such as the toggles, act once per press
    // and would flicker if repeats came through.
    const bool repeats = key == kTab || key == kKey0 || key == kKey9 || key == 'F' || key == 'Z';
    if (repeat && !repeats)
        return true;
    // A prompt takes the key before the bindings do: during an align prompt B means bottom, not
    // the A/B comparison.
    if (m_promptActive) {
        processPromptKey(key);
        return true;
    }

    const bool alt = (modifiers & kAltFlag) != 0 || altDown();
    // Packs the modifiers for the table, so control and shift together give 3.
    const PressedKey press{key, (shiftDown() ? kShiftDown : kNoModifiers) |
                                    (controlDown() ? kControlDown : kNoModifiers) |
                                    (alt ? kAltDown : kNoModifiers)};
    const KeyBinding* binding = bindingFor(kBindings, press);
    const Util::DeletionChecker frameChecker(frame());
    if (binding)
        binding->run(*this, press);
    // The command may have ended the frame in a modal loop, and updateStatusLine would then run on
    // a destroyed design.
    if (frameChecker.wasDeleted())
        return true;
    if (!binding || binding->statusLine == StatusLine::Refresh)
        updateStatusLine();
    return true;
}

void Design::windowTreeKey(std::uint32_t key) {
    // The window tree's row keys act once the design aid has a window tree
    // to move in; until then they only refresh the status line.
    WindowTreeCommands* tree = m_designAid ? m_designAid->windowTree() : nullptr;
    if (!tree)
        return;
    switch (key) {
    case kKey0:
        tree->selectNextRow();
        break;
    case kKey9:
        tree->selectPreviousRow();
        break;
    case kPlus:
        tree->setSelectedExpanded(true);
        break;
    case kMinus:
        tree->setSelectedExpanded(false);
        break;
    default:
        break;
    }
}

// Prompts.

void Design::processPromptKey(std::uint32_t key) {
    switch (m_promptType) {
    case AlignMinimum:
    case AlignMaximum:
        processAlignKey(key);
        break;
    case Spacing:
        processSpacingKey(key);
        break;
    // The number is typed into the native entry that runSpacingEntry runs; a key that arrives here
    // instead just ends the prompt.
    case HorizontalSpacingEntry:
    case VerticalSpacingEntry:
        endPrompt();
        updateStatusLine();
        break;
    default:
        // Placing a window and choosing a parent wait for a click.
        break;
    }
}

String Design::promptText() const {
    switch (m_promptType) {
    case AlignMinimum:
        return "Align to minimum (L)eft, (R)ight, (T)op, (B)ottom, (W)idth, (H)eight, (V)ertical center, or "
               "horizontal (C)enter?";
    case AlignMaximum:
        return "Align to maximum (L)eft, (R)ight, (T)op, (B)ottom, (W)idth, (H)eight, (V)ertical center, or "
               "horizontal (C)enter?";
    case Spacing:
        return "Space windows evenly (H)orizontally, evenly (V)ertically, by a specific (X) value, or by a "
               "specific (Y) value?";
    case HorizontalSpacingEntry:
        return "Enter the desired horizontal space between windows.";
    case VerticalSpacingEntry:
        return "Enter the desired vertical space between windows.";
    // The new window's type fills %1 and its name %2.
    case PlaceNewWindow:
        return String("Click to place the new %1 '%2'").args({m_newWindowType, m_newWindowName});
    case ChooseParent:
        return String("Select a window to use as the new parent of %1")
            .args({windowListText(m_reparentWindows)});
    default:
        return String();
    }
}

// Only opens the prompt; processAlignKey does the aligning when the next key names an edge, centre
// or size. A refusal leaves the prompt state untouched.
void Design::beginAlign(bool toMaximum) {
    if (m_selection.size() < 2) {
        showStatus("Select two or more windows to align them");
        return;
    }
    m_promptType = toMaximum ? AlignMaximum : AlignMinimum;
    m_promptActive = true;
    updateStatusLine();
}

void Design::beginSpacing() {
    if (m_selection.size() < 2) {
        showStatus("Select two or more windows to space them evenly");
        return;
    }
    // The next key goes to processSpacingKey, which either spaces the windows at once or asks for
    // a number.
    m_promptType = Spacing;
    m_promptActive = true;
    updateStatusLine();
}

void Design::processAlignKey(std::uint32_t key) {
    // Checked again because the selection may have shrunk since the prompt was opened. The return
    // comes before endPrompt, so this method leaves the prompt as it was.
    if (m_selection.size() < 2)
        return;
    // Called while the windows still have their old geometry, before the cases below change it.
    invalidateSelection();
    const bool toMaximum = m_promptType == AlignMaximum;
    // Folds the windows' values into one target: near edges 10, 30 and 25 give 10 for the minimum
    // and 30 for the maximum.
    auto pick = [toMaximum](int current, int candidate) {
        return toMaximum ? std::max(current, candidate) : std::min(current, candidate);
    };
    // A copy, so the loops do not depend on m_selection staying unchanged while windows are moved.
    const std::vector<Window*> windows = m_selection;
    String done;
    switch (key) {
    case 'L':
    case 'R':
    case 'T':
    case 'B': {
        const int axis = key == 'L' || key == 'R' ? 0 : 1;
        const bool far = key == 'R' || key == 'B';
        auto edge = [far, axis](const Window* w) {
            return far ? farEdge(*w, axis) : nearEdge(*w, axis);
        };
        // The target is settled over all windows before the first one moves, so no moved edge can
        // feed back into it.
        int target = edge(windows.front());
        for (const Window* w : windows)
            target = pick(target, edge(w));
        for (Window* w : windows) {
            if (far)
                setFarEdge(*w, axis, target);
            else
                setNearEdge(*w, axis, target);
        }
        done = key == 'L'   ? "Aligned left"
               : key == 'R' ? "Aligned right"
               : key == 'T' ? "Aligned top"
                            : "Aligned bottom";
        break;
    }
    case 'C':
    case 'V': {
        const int axis = key == 'C' ? 0 : 1;
        int target = centre(*windows.front(), axis);
        for (const Window* w : windows)
            target = pick(target, centre(*w, axis));
        // Places the near edge half an extent before the shared centre: for a target of 100 and a
        // width of 41 it goes to 80, as the half is rounded down.
        for (Window* w : windows)
            setNearEdge(*w, axis, target - extent(*w, axis) / 2);
        done = key == 'C' ? "Aligned horizontal centers" : "Aligned vertical centers";
        break;
    }
    case 'W':
    case 'H': {
        const int axis = key == 'W' ? 0 : 1;
        // The smallest extent is the target for the minimum, the largest for the maximum.
        int target = extent(*windows.front(), axis);
        for (const Window* w : windows)
            target = pick(target, extent(*w, axis));
        for (Window* w : windows)
            setExtent(*w, axis, target);
        done = key == 'W' ? "Matched widths" : "Matched heights";
        break;
    }
    default:
        break;
    }
    endPrompt();
    // An empty text means no case took the key, so no geometry changed and editFinished is not
    // called.
    if (done.isEmpty()) {
        showStatus("Unknown key");
        return;
    }
    editFinished(true);
    showStatus(done);
}

void Design::processSpacingKey(std::uint32_t key) {
    if (m_selection.size() < 2)
        return;
    invalidateSelection();
    switch (key) {
    case 'H':
    case 'V': {
        const int axis = key == 'H' ? 0 : 1;
        // Sorted below as a copy, because the order of m_selection has a meaning of its own: its
        // front is the reference window.
        std::vector<Window*> windows = m_selection;
        int minNear = nearEdge(*windows.front(), axis);
        int maxFar = farEdge(*windows.front(), axis);
        int total = 0;
        for (const Window* w : windows) {
            minNear = std::min(minNear, nearEdge(*w, axis));
            maxFar = std::max(maxFar, farEdge(*w, axis));
            total += extent(*w, axis);
        }
        // Stable, so windows with the same near edge keep their selection order.
        std::stable_sort(windows.begin(), windows.end(), [axis](const Window* a, const Window* b) {
            return nearEdge(*a, axis) < nearEdge(*b, axis);
        });
        // Shares the space left between the outer edges among the gaps. Three windows of 20 from
        // 10 to 130 give (130 - 60 - 10) / 2 = 30, so they start at 10, 60 and 110. The size check
        // above keeps the divisor from being 0. A remainder is dropped, and windows that take more
        // room than the span get a negative gap and overlap.
        const int gap = (maxFar - total - minNear) / static_cast<int>(windows.size() - 1);
        int position = minNear;
        for (Window* w : windows) {
            setNearEdge(*w, axis, position);
            position += extent(*w, axis) + gap;
        }
        endPrompt();
        editFinished(true);
        showStatus(axis == 0 ? "Spaced windows evenly horizontally" : "Spaced windows evenly vertically");
        return;
    }
    case 'X':
    case 'Y':
        // Nothing of this object may be touched after the call, since the frame can go while the
        // entry runs.
        runSpacingEntry(key == 'X' ? 0 : 1);
        return;
    default:
        endPrompt();
        showStatus("Unknown key");
        return;
    }
}

// Asks for a gap in pixels and lays the windows out with it from the first one on, unlike the even
// spacing, which keeps the outer edges and works out the gap.
void Design::runSpacingEntry(int axis) {
    // The prompt is still active from beginSpacing, so changing its type is enough to change its
    // text.
    m_promptType = axis == 0 ? HorizontalSpacingEntry : VerticalSpacingEntry;
    updateStatusLine();
    String text("");
    // Design mode lives as long as its frame, which may go while the entry
    // runs its modal loop.
    const Util::DeletionChecker frameChecker(frame());
    const bool confirmed =
        frame().runNativeTextEntry(Point{100, frame().size().height - 50}, text, kEntryWidth, 0);
    // Must come before endPrompt, the first call that would touch this object again.
    if (frameChecker.wasDeleted())
        return;
    endPrompt();
    const checked_value<int> parsed = confirmed ? text.toInt(10) : checked_value<int>();
    // The entry runs a modal loop: design mode may have been switched off or
    // the selection thinned meanwhile.
    if (!parsed.valid || !isActive() || m_selection.size() < 2) {
        updateStatusLine();
        return;
    }
    // The sign is not restricted; a negative gap makes the windows overlap.
    const int gap = parsed.value;
    std::vector<Window*> windows = m_selection;
    std::stable_sort(windows.begin(), windows.end(), [axis](const Window* a, const Window* b) {
        return nearEdge(*a, axis) < nearEdge(*b, axis);
    });
    const int frameExtent = axis == 0 ? frame().size().width : frame().size().height;
    // Wider than int because the typed gap can be near the limits of int, and adding it to a
    // position could overflow. The value is narrowed only after it has been limited below.
    long long position = nearEdge(*windows.front(), axis);
    for (Window* w : windows) {
        const int size = extent(*w, axis);
        // Limits the window to its parent: with a parent from 0 to 200 and a size of 50, a
        // position of 180 becomes 150. The next window continues from the limited position, not
        // from the one first computed.
        if (const Window* parent = w->parent()) {
            if (position < nearEdge(*parent, axis))
                position = nearEdge(*parent, axis);
            else
                position = std::min<long long>(position, farEdge(*parent, axis) - size);
        } else {
            // A window without a parent is kept in the frame. The inner max keeps the upper bound
            // from falling below 0, which std::clamp does not allow; a 900 wide window in an 800
            // wide frame is put at 0.
            position = std::clamp<long long>(position, 0, std::max(frameExtent - size, 0));
        }
        setNearEdge(*w, axis, static_cast<int>(position));
        position += static_cast<long long>(size) + gap;
    }
    editFinished(true);
    showStatus(String("Spaced windows %1 by %2 pixels")
                   .args({axis == 0 ? String("horizontally") : String("vertically"), String::number(gap)}));
}

// Reparenting.

void Design::beginReparent(const std::vector<Window*>& windows) {
    if (windows.empty())
        return;
    // Remembered separately because choosing the parent changes the selection, whose front
    // applyReparent then takes as the new parent.
    m_reparentWindows = windows;
    m_promptType = ChooseParent;
    m_promptActive = true;
    updateStatusLine();
}

// The selection must not be empty here, since its front is used unchecked.
void Design::applyReparent() {
    Window* newParent = m_selection.front();
    std::vector<Window*> moved;
    // Set for as long as windows are being moved; the guard resets it on both returns.
    m_reparenting = true;
    const auto reparentingDone = Util::ScopeExit([this] { m_reparenting = false; });
    for (Window* window : std::vector<Window*>(m_reparentWindows)) {
        // A window never goes under itself or its own subtree: the tree
        // would get a cycle.
        if (!window->createdDynamically() || window->isAncestorOf(newParent, true) ||
            window->parent() == newParent)
            continue;
        // Taken before the move, so that the window can be put back at the same place in the frame
        // afterwards.
        const Point at = window->framePosition();
        window->reparent(newParent);
        // reparent may not have taken effect, so the parent is read back and only windows that
        // really moved are listed.
        if (window->parent() != newParent)
            continue;
        moved.push_back(window);
        const Point origin = newParent->framePosition();
        // Makes the position relative to the new parent: a window at 120, 80 under a parent at
        // 100, 50 gets 20, 30. The second corner is inclusive, hence the - 1: a width of 50 from
        // 20 ends at 69.
        const Point topLeft{at.x - origin.x, at.y - origin.y};
        setWindowRect(window, topLeft,
                      Point{topLeft.x + window->width() - 1, topLeft.y + window->height() - 1}, 0);
    }
    // The prompt ends even when no window could be moved.
    m_promptActive = false;
    if (moved.empty()) {
        updateStatusLine();
        return;
    }
    showStatus(String("Reparented ") + windowListText(moved));
    if (m_designAid)
        m_designAid->hierarchyChanged.emit();
}

// Layouts.

void Design::reloadLayout() {
    invalidateSelection();
    bool loaded = false;
    String key;
    // A modal overlay comes before the frame: while one is up, its own layout is reloaded and the
    // frame's is left alone.
    if (Window* root = frame().modalOverlay()) {
        key = root->getLayoutName();
        // A key the frame would not read leaves the dynamic windows alone.
        if (CanvasLayout::isPlainKey(key)) {
            root->deleteDynamicChildren();
            loaded = root->loadOwnLayout();
        }
    } else {
        key = frame().layoutKey();
        loaded = frame().loadLayout();
    }
    // Also reached when the overlay's key was not plain, since loaded is then still false.
    if (!loaded) {
        showStatus("LoadLayout failed");
        return;
    }
    showStatus(String("Loaded layout from %1.layout").args({key}));
    if (m_designAid)
        m_designAid->layoutReloaded.emit();
    invalidateSelection();
}

void Design::saveLayout(bool nearest) {
    Window* start = !m_selection.empty() ? m_selection.front() : frame().modalOverlay();
    Window* candidate = nullptr;
    // Climbs from the start window through its parents. If a button has no layout name, its panel
    // is named P and the dialog above is named D, then nearest stops at P, while the full climb
    // ends with D.
    for (Window* w = start; w; w = w->parent()) {
        if (w->getLayoutName().isEmpty())
            continue;
        candidate = w;
        if (nearest)
            break;
    }
    Cursor(Cursor::Hourglass).apply();
    // Covers all the returns below. It sets the arrow, not whatever cursor was shown before.
    const auto restoreCursor = Util::ScopeExit([] { Cursor::setArrow(); });
    if (candidate) {
        const String key = candidate->getLayoutName();
        const bool saved = candidate->saveLayout(candidate->layoutOrigin() == 1);
        showStatus(saved ? String("Saved layout to %1.layout").args({key}) : String("SaveLayout failed"));
        return;
    }
    // Reached when neither the start window nor a parent has a layout name, or when there is no
    // start window; the frame's own layout is saved then.
    const String key = frame().layoutKey();
    if (key.isEmpty()) {
        showStatus("SaveLayout failed - frame has no layout key");
        return;
    }
    const bool saved = frame().saveLayout();
    showStatus(saved ? String("Saved layout to %1.layout").args({key}) : String("SaveLayout failed"));
}

// The window tree.

std::vector<Design::WalkEntry> Design::walkWindows() const {
    // Lists the windows depth first, parents before their children, with a stack of its own
    // instead of recursion. Pushing in reverse makes the first child come off first: A with
    // children B and C, followed by D, gives A 0, B 1, C 1, D 0.
    std::vector<WalkEntry> entries;
    std::vector<WalkEntry> pending;
    const std::vector<Window*>& top = frame().topLevelWindows();
    for (auto it = top.rbegin(); it != top.rend(); ++it) {
        if (*it)
            pending.push_back(WalkEntry{*it, 0});
    }
    while (!pending.empty()) {
        // Copied, because the entry is popped and pushing its children may move the stack's
        // storage.
        const WalkEntry entry = pending.back();
        pending.pop_back();
        entries.push_back(entry);
        const std::vector<Window*>& children = entry.window->childList();
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            if (*it)
                pending.push_back(WalkEntry{*it, entry.depth + 1});
        }
    }
    return entries;
}

void Design::dumpWindowTree() {
    const std::vector<WalkEntry> entries = walkWindows();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Index, then one tab more than the depth, then the name: entry 4 at depth 2 is "4", three
        // tabs and its name.
        const std::string line = std::to_string(i) +
                                 std::string(static_cast<std::size_t>(entries[i].depth) + 1, '\t') +
                                 entries[i].window->getName().toStdString() + "\n";
        emitToLog(String(line));
    }
    showStatus("Window tree dumped to debug console");
}

// True when the pattern's characters occur in the name in the same order, not necessarily side by
// side: "mnu" finds "Main Menu". An empty pattern matches any name. Blanks are removed from the
// name only, so the caller must have removed them from the pattern.
bool Design::nameMatches(const String& name, const String& pattern) {
    const std::string text = withoutBlanks(name.toStdString());
    const std::string wanted = pattern.toStdString();
    std::size_t at = 0;
    for (char c : text) {
        if (at < wanted.size() && asciiLower(c) == asciiLower(wanted[at]))
            ++at;
    }
    return at == wanted.size();
}

void Design::findWindowByName() {
    showStatus("Enter search text to find a window by name");
    // Offers the previous search text again, so a search can be continued by just confirming it.
    String text = m_lastSearchText.isNull() ? String("") : m_lastSearchText;
    const Util::DeletionChecker frameChecker(frame());
    // The entry runs first and the frame is checked after it, before any member is used.
    if (!frame().runNativeTextEntry(Point{100, frame().size().height - 50}, text, kEntryWidth, 0) ||
        frameChecker.wasDeleted())
        return;
    const String pattern(withoutBlanks(text.toStdString()));
    m_lastSearchText = pattern;
    // Walked only after the entry has closed, since windows may have come or gone while it was
    // open.
    const std::vector<WalkEntry> entries = walkWindows();
    const std::size_t n = entries.size();
    if (n == 0)
        return;
    std::size_t start = 1;
    // Starts just behind the selected window, so repeating a search steps through the matches.
    // With five windows and number 3 selected the order is 4, 0, 1, 2, 3, and the selected one is
    // tried last.
    if (!m_selection.empty()) {
        for (std::size_t i = 0; i < n; ++i) {
            if (entries[i].window == m_selection.front()) {
                start = i + 1;
                break;
            }
        }
    }
    // Goes around the list once. Without a match the selection stays as it is.
    for (std::size_t k = 0; k < n; ++k) {
        Window* window = entries[(start + k) % n].window;
        if (nameMatches(window->getName(), pattern)) {
            selectOnly(window);
            return;
        }
    }
}

// Joins names for status messages: "A", "A and B", "A, B, and C".
String Design::windowListText(const std::vector<Window*>& windows) {
    const std::size_t n = windows.size();
    if (n == 0)
        return String("");
    if (n == 1)
        return windows.front()->getName();
    if (n == 2)
        return windows[0]->getName() + String(" and ") + windows[1]->getName();
    String text("");
    // Written as i + 1 < n to leave out the last name, which is added after the "and".
    for (std::size_t i = 0; i + 1 < n; ++i)
        text = text + windows[i]->getName() + String(", ");
    return text + String("and ") + windows.back()->getName();
}

// The design aid.

void Design::toggleDesignAid() {
    const bool visible = !m_designAidVisible->getValue();
    // The switch is stored even while there is no aid object; only showing and hiding need one.
    m_designAidVisible->setValue(visible);
    if (visible && isActive()) {
        if (m_designAid)
            m_designAid->show();
        showStatus("Design Aid shown");
    } else {
        if (m_designAid)
            m_designAid->hide();
        showStatus("Design Aid hidden (press H to show)");
    }
}

} // namespace UI
