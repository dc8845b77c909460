/*
 * Checks popup menus without showing one: a script set on the popup class stands in for the user
 * and returns a command id. Items are added through small helpers, and the signals they return are
 * connected to a recorder that notes the names of the items fired. The tests follow an id from
 * numbering through tracking to the one signal it fires, and follow menu bar changes into the
 * accelerator table of a registered main window. Label texts, bar-wide command search, keyboard
 * movement and row layout are covered as well. Scripts, listener and main window are global state,
 * so the fixtures reset them.
 */
#include "Canvas/UI/Native/menus/AcceleratorEntryTable.h"
#include "Canvas/UI/Native/menus/MenuInvokeLogRecord.h"
#include "Canvas/UI/Native/menus/MenuTracker.h"
#include "Canvas/UI/Native/menus/NativeMenu.h"
#include "Canvas/UI/Native/menus/NativePopupMenu.h"
#include "Canvas/UI/Native/windows/ApplicationMainWindow.h"

#include "kvbase/util/Translator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using UI::Native::AcceleratorEntry;
using UI::Native::NativeMenu;
using UI::Native::NativePopupMenu;
using UI::Native::PopupMenu;

constexpr std::uint32_t kCtrl = UI::Native::MenuKeyCtrl;
constexpr std::uint32_t kShift = UI::Native::MenuKeyShift;

std::shared_ptr<Signal<>> add(PopupMenu& menu, const char* text, std::uint32_t modifiers = 0,
                              std::uint32_t key = 0, std::shared_ptr<PopupMenu> submenu = nullptr) {
    // The returned signal belongs to the new item and fires when that item is chosen.
    return menu.addItem(false, String(text), false, modifiers, key, std::move(submenu), {}, {}, nullptr);
}

void addSeparator(PopupMenu& menu) {
    menu.addItem(true, String(""), false, 0, 0, nullptr, {}, {}, nullptr);
}

// Which items fired, by name.
struct Fired {
    Trackable lifetime;
    std::vector<std::string> names;
    void watch(const std::shared_ptr<Signal<>>& signal, const std::string& name) {
        // The slot keeps a plain this pointer, so a Fired must stay where it is while a watched
        // signal can still fire.
        signal->connect([this, name] { names.push_back(name); }, lifetime.trackableInternals());
    }
};

// The menu of the examples: A, separator, B, S (C, D), E.
struct ExampleMenu {
    // Members are initialised before this body runs, so both menus exist already. By index the
    // items are A 0, separator 1, B 2, S 3 and E 4; S is watched too, to show that choosing inside
    // its submenu does not fire it.
    ExampleMenu() {
        fired.watch(add(*menu, "A"), "A");
        addSeparator(*menu);
        fired.watch(add(*menu, "B"), "B");
        fired.watch(add(*sub, "C"), "C");
        fired.watch(add(*sub, "D"), "D");
        fired.watch(add(*menu, "S", 0, 0, sub), "S");
        fired.watch(add(*menu, "E"), "E");
    }
    std::shared_ptr<NativePopupMenu> menu = std::make_shared<NativePopupMenu>();
    std::shared_ptr<NativePopupMenu> sub = std::make_shared<NativePopupMenu>();
    Fired fired;
};

// Fixture for tests that answer track() by script. The script is static and would outlive the
// test, so the destructor clears it; otherwise the next test would get this one's answer, or a
// reference to locals that are gone.
class ScriptedTrack : public ::testing::Test {
protected:
    ~ScriptedTrack() override { NativePopupMenu::setTrackScript({}); }
    void answer(std::int32_t commandId) {
        NativePopupMenu::setTrackScript([commandId](const PopupMenu&) { return commandId; });
    }
};

TEST(PopupMenuLabels, KeysAreShownAfterATab) {
    struct Case {
        std::uint32_t modifiers;
        std::uint32_t key;
        const char* label;
    };
    // Del is shown without its Ctrl, while letters and digits show their modifiers in the order
    // Ctrl, Shift. Key 0x70 has no name here and appears as a question mark.
    const Case cases[] = {
        {0, 0, "Copy"},
        {0, 0x2E, "Copy\tDel"},
        {kCtrl, 0x2E, "Copy\tDel"},
        {0, 0x08, "Copy\tBackspace"},
        {kCtrl, 'C', "Copy\tCtrl+C"},
        {kCtrl | kShift, 'Z', "Copy\tCtrl+Shift+Z"},
        {kShift, '7', "Copy\tShift+7"},
        {0, ',', "Copy\t,"},
        {0, 0x70, "Copy\t?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh menu for each case keeps the item under test at index 0.
        NativePopupMenu menu;
        add(menu, "Copy", c.modifiers, c.key);
        EXPECT_EQ(menu.items().at(0).text, String(c.label));
    }
    Language::Translator german;
    // The list holds one text per language index, so index 2 selects the third one, Strg. Only the
    // modifier is translated; the key letter stays.
    german.setTranslations(String("Ctrl"), {String("Ctrl"), String("Ctrl"), String("Strg")});
    german.setLanguageIndex(2);
    EXPECT_EQ(PopupMenu::labelWithKey(String("Kopieren"), kCtrl, 'C', &german), String("Kopieren\tStrg+C"));
}

TEST(PopupMenuLabels, AShortcutTextIsShownUntilCleared) {
    NativePopupMenu menu;
    add(menu, "Zoom");
    // The shortcut text is set apart from the label, so clearing it brings back the plain label.
    menu.setItemShortcut(0, true, false, false, false, 'Z', String("Ctrl+Z"));
    EXPECT_EQ(PopupMenu::displayLabel(menu.items()[0]), String("Zoom\tCtrl+Z"));
    menu.clearItemShortcut(0);
    EXPECT_EQ(PopupMenu::displayLabel(menu.items()[0]), String("Zoom"));
    EXPECT_FALSE(menu.items()[0].hasShortcut);
}

TEST_F(ScriptedTrack, IdsAreNumberedDepthFirstWithSeparatorsAndChoosingEFiresOnlyE) {
    ExampleMenu example;
    std::vector<std::int32_t> seen;
    // The script runs inside track(), after numbering, and so sees the ids that a real choice
    // would return.
    NativePopupMenu::setTrackScript([&seen](const PopupMenu& menu) {
        for (const auto& item : menu.items()) {
            seen.push_back(item.commandId);
            if (item.submenu)
                for (const auto& inner : item.submenu->items())
                    seen.push_back(inner.commandId);
        }
        // Id 7 is E. Ids start at 1 and a separator uses up a number although its own id reads 0,
        // which is why B has 3. track() gives back the id less one, here 6.
        return 7;
    });
    const checked_value<std::int32_t> chosen = example.menu->track(0, UI::Point{10, 10});
    // A, separator (0), B, S, C, D, E.
    EXPECT_EQ(seen, (std::vector<std::int32_t>{1, 0, 3, 4, 5, 6, 7}));
    ASSERT_TRUE(chosen.valid);
    EXPECT_EQ(chosen.value, 6);
    EXPECT_EQ(example.fired.names, (std::vector<std::string>{"E"}));
}

TEST_F(ScriptedTrack, ADismissedMenuOrAnUnknownIdFiresNothing) {
    ExampleMenu example;
    // 0 stands for a dismissed menu, 2 is the number the separator used up, and 99 was never given
    // out.
    for (std::int32_t id : {0, 2, 99}) {
        SCOPED_TRACE(id);
        answer(id);
        EXPECT_FALSE(example.menu->track(0, UI::Point{}).valid);
    }
    EXPECT_TRUE(example.fired.names.empty());
    // Id 6 is D inside the submenu: only D fires, not its parent S, and the value returned is 5.
    answer(6);
    EXPECT_EQ(example.menu->track(0, UI::Point{}).value, 5);
    EXPECT_EQ(example.fired.names, (std::vector<std::string>{"D"}));
}

TEST(PopupMenuItems, OutOfRangeIndicesChangeNothing) {
    NativePopupMenu menu;
    add(menu, "one");
    add(menu, "two");
    add(menu, "three");
    // Three items have the indices 0 to 2, so 3 is the first one out of range.
    menu.setItemEnabled(5, false);
    menu.setItemChecked(3, true);
    menu.setItemText(7, String("x"));
    for (const auto& item : menu.items()) {
        EXPECT_TRUE(item.enabled);
        EXPECT_FALSE(item.checked);
    }
    menu.setItemEnabled(1, false);
    menu.setItemChecked(2, true);
    EXPECT_FALSE(menu.items()[1].enabled);
    EXPECT_TRUE(menu.items()[2].checked);
}

TEST(PopupMenuItems, AGivenCommandIdIsUsedUntilTheMenuIsNumbered) {
    NativePopupMenu menu;
    // The given value counts from 0 while ids count from 1, so 41 is stored as 42. The next item
    // has none and takes its position, 2.
    menu.addItem(false, String("x"), false, 0, 0, nullptr, {4, 5}, checked_value<std::int32_t>(41), nullptr);
    add(menu, "y");
    EXPECT_EQ(menu.items()[0].commandId, 42);
    EXPECT_EQ(menu.items()[1].commandId, 2);
    EXPECT_EQ(menu.items()[0].tag, (std::array<std::int32_t, 2>{4, 5}));
}

// A menu bar whose accelerator table goes to a registered main window.
class MenuBar : public ::testing::Test {
protected:
    MenuBar() { UI::ApplicationMainWindow::setRegistered(&main); }
    ~MenuBar() override {
        // The registration is a plain pointer to a member of this fixture, so it is withdrawn
        // before that member is destroyed.
        UI::ApplicationMainWindow::setRegistered(nullptr);
        UI::Native::MenuInvokeLogRecord::setListener({});
    }
    std::vector<AcceleratorEntry> table() const {
        // dynamic_cast of a null pointer gives null, so a window without a table yields an empty
        // list.
        const auto* held = dynamic_cast<const UI::Native::AcceleratorEntryTable*>(main.acceleratorTable());
        return held ? held->entries() : std::vector<AcceleratorEntry>{};
    }
    UI::ApplicationMainWindow main{0};
};

TEST_F(MenuBar, TheAcceleratorTableFollowsThePopupsShownInTheBar) {
    NativeMenu bar;
    auto edit = std::make_shared<NativePopupMenu>();
    auto hidden = std::make_shared<NativePopupMenu>();
    auto view = std::make_shared<NativePopupMenu>();
    add(*edit, "Copy", kCtrl, 'C');
    add(*edit, "Delete", 0, 0x2E);
    add(*hidden, "Secret", kCtrl, 'S');
    bar.addSubMenu(String("Edit"), edit, true);
    // Added with false, this popup is not shown in the bar: its shortcut stays out of the table
    // and its item takes no number.
    bar.addSubMenu(String("Hidden"), hidden, false);
    bar.addSubMenu(String("View"), view, true);
    // Zoom is added after its popup joined the bar, so the table has to be rebuilt on later
    // changes as well. Copy and Delete have 1 and 2, which makes Zoom 3.
    add(*view, "Zoom", kCtrl | kShift, 'Z');
    const std::vector<AcceleratorEntry> expected{
        {AcceleratorEntry::VirtualKey | AcceleratorEntry::Control, 'C', 1},
        {AcceleratorEntry::VirtualKey, 0x2E, 2},
        {AcceleratorEntry::VirtualKey | AcceleratorEntry::Control | AcceleratorEntry::Shift, 'Z', 3},
    };
    EXPECT_EQ(table(), expected);

    // Removing the two Edit items renumbers the rest, and Zoom moves from 3 to 1.
    edit->removeAllItems();
    EXPECT_EQ(
        table(),
        (std::vector<AcceleratorEntry>{
            {AcceleratorEntry::VirtualKey | AcceleratorEntry::Control | AcceleratorEntry::Shift, 'Z', 1}}));
    // With no shortcut left the window has no table at all, rather than an empty one.
    view->removeAllItems();
    EXPECT_EQ(main.acceleratorTable(), nullptr);
}

TEST_F(MenuBar, InvokeCommandSearchesEveryPopupAndLogsEachLevel) {
    NativeMenu bar;
    auto first = std::make_shared<NativePopupMenu>();
    auto second = std::make_shared<NativePopupMenu>();
    add(*first, "One");
    Fired fired;
    fired.watch(add(*second, "Two"), "Two");
    bar.addSubMenu(String("First"), first, true);
    bar.addSubMenu(String("Second"), second, false);
    // The second popup is not in the bar's numbering: give it ids of its own.
    std::int32_t next = 9;
    std::vector<AcceleratorEntry> unused;
    // Numbering starts at the value passed in, so the only item gets 9, an id that nothing in the
    // bar uses.
    second->assignCommandIds(next, unused);
    ASSERT_EQ(second->items()[0].commandId, 9);

    std::vector<std::string> log;
    UI::Native::MenuInvokeLogRecord::setListener(
        [&log](const String& category, const String& text, std::uint32_t id) {
            log.push_back(category.toStdString() + " " + text.toStdString() + " " + std::to_string(id));
        });
    EXPECT_TRUE(bar.invokeCommand(9));
    EXPECT_EQ(fired.names, (std::vector<std::string>{"Two"}));
    // The bar logs first, then the first popup tries and fails, the second tries and succeeds, and
    // the bar reports last: three levels with two lines each.
    EXPECT_EQ(log, (std::vector<std::string>{"MenuInvoke Invoking 9", "MenuInvoke Invoking 9",
                                             "MenuInvoke Not Handled 9", "MenuInvoke Invoking 9",
                                             "MenuInvoke Handled 9", "MenuInvoke Handled 9"}));

    log.clear();
    EXPECT_FALSE(bar.invokeCommand(50));
    EXPECT_EQ(log.back(), "MenuInvoke Not Handled 50");

    auto handler = std::make_shared<Signal<>>();
    fired.watch(handler, "handler");
    // A handler set on the bar for an id is reached through the same call; the check looks at the
    // last name recorded.
    bar.setCommandHandler(9, handler);
    EXPECT_TRUE(bar.invokeCommand(9));
    EXPECT_EQ(fired.names.back(), "handler");
}

TEST(MenuTrackerLayout, KeysSkipSeparatorsAndGreyItemsAndWrap) {
    ExampleMenu example;
    example.menu->setItemEnabled(2, false); // B
    const PopupMenu& menu = *example.menu;
    // -1 means that nothing is selected, so a step forward lands on the first item and a step back
    // on the last.
    EXPECT_EQ(UI::Native::MenuTracker::nextSelectable(menu, -1, 1), 0);
    // From A the step passes the separator at 1 and the grey B at 2 and stops at S. From E at 4 it
    // wraps round to 0.
    EXPECT_EQ(UI::Native::MenuTracker::nextSelectable(menu, 0, 1), 3);
    EXPECT_EQ(UI::Native::MenuTracker::nextSelectable(menu, 4, 1), 0);
    EXPECT_EQ(UI::Native::MenuTracker::nextSelectable(menu, 0, -1), 4);
    EXPECT_EQ(UI::Native::MenuTracker::nextSelectable(menu, -1, -1), 4);

    const UI::Native::MenuTracker::Layout layout = UI::Native::MenuTracker::layout(menu);
    ASSERT_EQ(layout.rows.size(), 5u);
    EXPECT_LT(layout.rows[1].height, layout.rows[0].height) << "a separator is a thin row";
    // The top edge belongs to its own row. A point left of the menu or below its height hits no
    // row and gives -1.
    EXPECT_EQ(layout.rowAt(10, layout.rows[3].top), 3);
    EXPECT_EQ(layout.rowAt(-1, layout.rows[3].top), -1);
    EXPECT_EQ(layout.rowAt(10, layout.height + 5), -1);
}

} // namespace
