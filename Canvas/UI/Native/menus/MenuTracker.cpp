/*
 * Shows a popup menu and its submenus as windows and blocks until a command is chosen or the menu
 * is dismissed. The open popups form a stack of levels in one tracking state, root first, which
 * the session and the key handler both change. Pointer messages reach the session through the
 * input observer, keys through the handler set on every level's window; either may move the
 * highlight, open or close levels, or finish the tracking. Finishing ends the modal loop, after
 * which the grabs are released and the windows destroyed, deepest first.
 */
#include "Canvas/UI/Native/menus/MenuTracker.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/dialogs/DialogCanvas.h"
#include "Canvas/UI/Native/text/FixedMetricsTextPainter.h"
#include "Canvas/UI/Native/windows/KeyboardMessageHandler.h"
#include "Canvas/UI/Native/windows/MessageTranslator.h"
#include "Canvas/UI/Native/windows/ModalLoop.h"
#include "Canvas/UI/Native/windows/NativeHostWindow.h"
#include "Canvas/UI/Native/windows/WindowMessages.h"
#include "Canvas/UI/PixelGeometry.h"
#include "Canvas/UI/Window.h"

#include "kvbase/util/ScopeExit.h"
#include "kvbase/util/Trackable.h"

#include "platform/MonitorGeometry.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

namespace UI::Native {

namespace {

// These sizes are in the layout's units, before the scale factor. Layout, drawing and submenu
// placement all use them, so a change here moves the rows, their marks and the hit areas together.
constexpr int kBorder = 2;
constexpr int kItemHeight = 20;
constexpr int kSeparatorHeight = 9;
constexpr int kCheckArea = 20;
constexpr int kArrowArea = 16;
constexpr int kKeyGap = 24;
constexpr int kMinWidth = 80;
// The pointer must move this far before a release chooses.
constexpr int kArmDistance = 3;

// An item's label before and after its tab.
std::pair<String, String> splitLabel(const PopupMenuItem& item) {
    const String label = PopupMenu::displayLabel(item);
    const checked_value<unsigned int> tab = label.indexOf('\t');
    // With a tab at index 4, the text is characters 0 to 3 and the key starts at 5. Without a tab
    // the key is empty, and no room is reserved for it.
    if (!tab.valid)
        return {label, String("")};
    return {label.left(tab.value), label.mid(tab.value + 1)};
}

// The one test for what can be highlighted or chosen, shared by pointer and keys. An enabled
// command item that carries a submenu passes too, so callers that finish the tracking check the
// submenu separately.
bool selectable(const PopupMenuItem& item) {
    return item.kind == PopupMenuItem::Command && item.enabled;
}

struct Level;

// One tracking in progress.
struct Tracking {
    // Held by pointer so that a level keeps its address when the vector grows: views hold
    // references into their level, and openSubmenu keeps using the parent after pushing a child.
    std::vector<std::unique_ptr<Level>> levels;
    bool done = false;
    std::int32_t chosen = 0;
    // Set by enough pointer movement or by a press inside a level, and not cleared again during
    // the tracking. Until then a button release chooses nothing, so the release of the click that
    // brought the menu up is harmless.
    bool armed = false;
    Point start;

    void finish(std::int32_t commandId) {
        // The first result stands: a later key or click handled before the loop ends cannot
        // replace it.
        if (!done) {
            done = true;
            chosen = commandId;
        }
    }
};

class MenuView final : public Window {
public:
    MenuView(Frame& frame, const PopupMenu& menu, const MenuTracker::Layout& layout, const int& highlighted)
        : Window(frame, nullptr, "Popup Menu")
        , m_menu(menu)
        , m_layout(layout)
        , m_highlighted(highlighted) {}

    void draw(DrawContext& dc) override {
        // Rect takes left, right, top and bottom with inclusive edges, hence the subtraction of 1
        // from each size.
        const Rect all(0, m_layout.width - 1, 0, m_layout.height - 1);
        dc.drawRect(all, DrawContext::DrawMode::Fill, 0xFFF2F2F2u, 255);
        dc.drawRect(all, DrawContext::DrawMode::Outline, 0xFF808080u, 255);
        Font* font = canvas().font();
        const auto& items = m_menu.items();
        for (std::size_t i = 0; i < items.size() && i < m_layout.rows.size(); ++i) {
            const PopupMenuItem& item = items[i];
            const MenuTracker::Row& row = m_layout.rows[i];
            if (item.kind == PopupMenuItem::Separator) {
                const int y = row.top + row.height / 2;
                dc.drawLine(Point{kBorder + 2, y}, Point{m_layout.width - kBorder - 3, y}, 0xFFC0C0C0u, false,
                            255);
                continue;
            }
            const bool lit = static_cast<int>(i) == m_highlighted;
            if (lit)
                dc.drawRect(Rect(kBorder, m_layout.width - kBorder - 1, row.top, row.top + row.height - 1),
                            DrawContext::DrawMode::Fill, 0xFF3399FFu, 255);
            // Disabled wins over highlighted when the ink is picked.
            const std::uint32_t ink = !item.enabled ? 0xFF9A9A9Au : lit ? 0xFFFFFFFFu : 0xFF000000u;
            const int middle = row.top + row.height / 2;
            if (item.checked)
                dc.drawRect(Rect(kBorder + 6, kBorder + 12, middle - 3, middle + 3),
                            DrawContext::DrawMode::Fill, ink, 255);
            // Four vertical lines that shrink by one pixel at each end form an arrow pointing
            // right: the first runs from middle - 3 to middle + 3, the last is the single point at
            // middle.
            if (item.submenu)
                for (int d = 0; d < 4; ++d)
                    dc.drawLine(Point{m_layout.width - kBorder - 10 + d, middle - 3 + d},
                                Point{m_layout.width - kBorder - 10 + d, middle + 3 - d}, ink, false, 255);
            // Without a font the highlight, check mark and arrow are still drawn; just the label
            // is left out.
            if (!font)
                continue;
            const auto [text, key] = splitLabel(item);
            dc.drawTextInRect(*font, Rect(), Point{kBorder + kCheckArea, middle}, text, ink, 255, 0, 1);
            if (!key.isEmpty())
                dc.drawTextInRect(*font, Rect(), Point{m_layout.width - kBorder - kArrowArea, middle}, key,
                                  ink, 255, 2, 1);
        }
    }

private:
    // These refer to fields of the Level, not copies, so the view sees a new highlight at its next
    // paint and must not be used after its Level is gone.
    const PopupMenu& m_menu;
    const MenuTracker::Layout& m_layout;
    const int& m_highlighted;
};

struct Level {
    PopupMenu* menu = nullptr;
    MenuTracker::Layout layout;
    // Where the level is, in the screen's pixels; its layout is in its
    // frame's.
    Rect screen;
    float scale = 1.0f;
    int highlighted = -1;
    // Declared after the layout and the highlight, so it is destroyed before them: the view on its
    // frame refers to both.
    std::unique_ptr<NativeHostWindow> window;
    MenuView* view = nullptr;

    void highlight(int row) {
        if (row == highlighted)
            return;
        highlighted = row;
        if (view)
            view->invalidate();
    }
};

// Opens, closes and drives the levels.
class Session {
public:
    Session(Tracking& tracking, std::shared_ptr<Platform::WindowSystem> system, WindowHandle owner)
        : m_tracking(tracking)
        , m_system(std::move(system))
        , m_owner(owner) {}

    // Opens one level at a screen position and pushes it on the stack. The besideLeft argument is
    // the parent level's left edge, or -1 for the root. When no native window results, the new
    // level is dropped and the stack stays as it was.
    bool open(PopupMenu& menu, Point at, int besideLeft, KeyboardMessageHandler& keys) {
        auto level = std::make_unique<Level>();
        level->menu = &menu;
        level->layout = MenuTracker::layout(menu);
        const int w = level->layout.width, h = level->layout.height;
        level->scale = m_system->scaleFactor();
        const Point size = frameToScreen(Point{w, h}, Point{}, level->scale);
        // Inside the work area of the monitor that holds what the level opens
        // from: the point given, or the parent level's own edge (the point
        // beside it may lie on the next monitor).
        const Platform::ScreenRect screen = Platform::workAreaHolding(
            *m_system, Platform::ScreenRect{besideLeft >= 0 ? besideLeft : at.x, at.y, 1, 1});
        // Example with a work area from 0 to 999 and a level 200 wide: a root asked for at 900
        // moves to 800. A submenu at 900 whose parent starts at 700 goes to 500, ending right
        // where the parent begins.
        int x = at.x, y = at.y;
        // Beside the parent level: to its left when there is no room right.
        if (x + size.x > screen.x + screen.width)
            x = besideLeft >= 0 ? besideLeft - size.x : screen.x + screen.width - size.x;
        if (y + size.y > screen.y + screen.height)
            y = screen.y + screen.height - size.y;
        // Applied last, so a level larger than the work area keeps its top left corner visible and
        // overflows to the right or bottom. A submenu with no room on either side ends up over its
        // parent for the same reason.
        x = std::max(x, screen.x);
        y = std::max(y, screen.y);
        level->screen = Rect(x, x + size.x - 1, y, y + size.y - 1);
        level->window = std::make_unique<NativeHostWindow>(
            dialogCanvas(String("PopupMenu")), String("PopupMenu HostWindow"), nullptr, nullptr, m_system);
        NativeHostWindow& window = *level->window;
        Frame* frame = window.frame();
        frame->setPaintingEnabled(true);
        frame->setDesignExcluded(true);
        level->view = new MenuView(*frame, menu, level->layout, level->highlighted);
        level->view->setGeometry(0, 0, w, h);
        level->view->show();
        window.setKeyboardHandlers(&keys, nullptr);
        // Flag [0]: a popup, out of the window manager's hands.
        const WindowStyleFlags style{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        // The position is in screen pixels but the size is the layout's, unscaled; level->screen
        // above holds the scaled extent that hit testing needs.
        window.create(m_owner, 0, String("Popup Menu"), Rect(x, x + w - 1, y, y + h - 1), false, false, style,
                      false);
        if (!window.nativeWindow())
            return false;
        m_tracking.levels.push_back(std::move(level));
        return true;
    }

    void closeAbove(std::size_t depth) {
        // Keeps levels 0 to depth. With three levels open, depth 0 closes level 2 and then level
        // 1; the root is never closed here.
        while (m_tracking.levels.size() > depth + 1) {
            m_tracking.levels.back()->window->destroyNativeWindow();
            m_tracking.levels.pop_back();
        }
    }

    Level* levelOf(const NativeHostWindow& window) {
        for (auto& level : m_tracking.levels)
            if (level->window.get() == &window)
                return level.get();
        return nullptr;
    }

    // The deepest level under a screen point, and the row there.
    std::pair<int, int> hit(Point screen) const {
        // Searched from the deepest level because a submenu may overlap its parent and then takes
        // the pointer. A point on a level's border above or below the rows gives that level with
        // row -1; a point outside every level gives -1 for both.
        for (int i = static_cast<int>(m_tracking.levels.size()) - 1; i >= 0; --i) {
            const Level& level = *m_tracking.levels[std::size_t(i)];
            if (level.screen.contains(screen)) {
                const Point local =
                    screenToFrame(screen, Point{level.screen.left, level.screen.top}, level.scale);
                return {i, level.layout.rowAt(local.x, local.y)};
            }
        }
        return {-1, -1};
    }

    // Opens the submenu of the highlighted row of a level (closing deeper
    // ones); with selectFirst, its first item is highlighted.
    void openSubmenu(std::size_t depth, bool selectFirst, KeyboardMessageHandler& keys) {
        Level& level = *m_tracking.levels[depth];
        // Done before any test, so highlighting a row without a submenu still closes the one
        // opened from another row.
        closeAbove(depth);
        if (level.highlighted < 0)
            return;
        const PopupMenuItem& item = level.menu->items()[std::size_t(level.highlighted)];
        if (!item.submenu || !item.enabled || item.submenu->items().empty())
            return;
        // Taking the border off the row's top lines up the child's first row with it: at scale 1,
        // a row at 22 puts the child at 20, and its first row, 2 further down, is at 22 again.
        const MenuTracker::Row& row = level.layout.rows[std::size_t(level.highlighted)];
        // Beside the row: its top border level with the row's top.
        const Point beside = frameToScreen(Point{0, row.top - kBorder},
                                           Point{level.screen.right + 1, level.screen.top}, level.scale);
        if (!open(*item.submenu, beside, level.screen.left, keys))
            return;
        Level& child = *m_tracking.levels.back();
        child.window->show(false);
        if (selectFirst)
            child.highlight(MenuTracker::nextSelectable(*child.menu, -1, 1));
    }

    // Return on the innermost level's highlighted row.
    void activate(KeyboardMessageHandler& keys) {
        // Needs at least one open level; the key handler returns early when there is none.
        const std::size_t depth = m_tracking.levels.size() - 1;
        Level& level = *m_tracking.levels[depth];
        if (level.highlighted < 0)
            return;
        const PopupMenuItem& item = level.menu->items()[std::size_t(level.highlighted)];
        if (!selectable(item))
            return;
        if (item.submenu)
            openSubmenu(depth, true, keys);
        else
            m_tracking.finish(item.commandId);
    }

    // Turns a mouse message from any level's window into highlighting, opening, choosing or
    // dismissing. The level acted on is the one under the pointer, which need not be the one whose
    // window got the message.
    void pointer(const NativeHostWindow& window, const WindowMessage& message, KeyboardMessageHandler& keys) {
        const Level* source = levelOf(window);
        using namespace Msg;
        const bool press = message.message == WM_LBUTTONDOWN || message.message == WM_RBUTTONDOWN ||
                           message.message == WM_MBUTTONDOWN || message.message == WM_LBUTTONDBLCLK ||
                           message.message == WM_RBUTTONDBLCLK;
        const bool release = message.message == WM_LBUTTONUP || message.message == WM_RBUTTONUP;
        if (!source) {
            // Without the grab, a press in another window of ours ends the menu.
            if (press)
                m_tracking.finish(0);
            return;
        }
        if (!press && !release && message.message != WM_MOUSEMOVE)
            return;
        // Each half of lParam is a signed 16-bit coordinate. Under a grab the pointer may be left
        // of or above the window, and the cast turns 0xFFFB into -5 instead of 65531.
        const Point local{static_cast<std::int16_t>(message.lParam & 0xFFFF),
                          static_cast<std::int16_t>((message.lParam >> 16) & 0xFFFF)};
        const Point screen{source->screen.left + local.x, source->screen.top + local.y};
        const auto [depth, row] = hit(screen);
        if (message.message == WM_MOUSEMOVE) {
            // The distance is the sum of both axes, from the point the menu was asked for: 2
            // across and 1 down already arm it.
            if (std::abs(screen.x - m_tracking.start.x) + std::abs(screen.y - m_tracking.start.y) >=
                kArmDistance)
                m_tracking.armed = true;
            if (depth < 0)
                return;
            Level& level = *m_tracking.levels[std::size_t(depth)];
            const bool onItem = row >= 0 && selectable(level.menu->items()[std::size_t(row)]);
            if (onItem && row != level.highlighted) {
                level.highlight(row);
                // The highlight must be set first, since openSubmenu works on the highlighted row.
                // No row is lit in the child yet; that is left to the pointer.
                openSubmenu(std::size_t(depth), false, keys);
            } else if (!onItem && std::size_t(depth) + 1 == m_tracking.levels.size()) {
                level.highlight(-1);
            }
            return;
        }
        if (press) {
            if (depth < 0)
                m_tracking.finish(0);
            else
                m_tracking.armed = true;
            return;
        }
        // Releasing outside the rows, or before arming, leaves the menu open. So does releasing on
        // an item with a submenu, which the pointer's arrival has already opened.
        if (depth < 0 || row < 0 || !m_tracking.armed)
            return;
        const PopupMenuItem& item = m_tracking.levels[std::size_t(depth)]->menu->items()[std::size_t(row)];
        if (selectable(item) && !item.submenu)
            m_tracking.finish(item.commandId);
    }

    Tracking& tracking() { return m_tracking; }

private:
    Tracking& m_tracking;
    std::shared_ptr<Platform::WindowSystem> m_system;
    WindowHandle m_owner;
};

class MenuKeys final : public KeyboardMessageHandler {
public:
    explicit MenuKeys(Tracking& tracking)
        : m_tracking(tracking) {}
    // Keys are ignored until this has been called, as opening submenus and activating rows go
    // through the session.
    void attach(Session& session) { m_session = &session; }

    bool handleKeyboardMessage(std::int32_t phase, std::int32_t kind, std::uint32_t key, std::uint8_t,
                               std::uint8_t, bool, bool&) override {
        // Ignored input also returns true, as do keys that arrive after the tracking is done.
        if (phase != 0 || kind != 0 || m_tracking.done || !m_session || m_tracking.levels.empty())
            return true;
        using namespace Msg;
        // Keys act on the deepest level, so with a submenu open the arrows move inside it and not
        // in its parent.
        const std::size_t depth = m_tracking.levels.size() - 1;
        Level& level = *m_tracking.levels[depth];
        switch (key) {
        case VK_DOWN:
        case VK_UP:
            level.highlight(
                MenuTracker::nextSelectable(*level.menu, level.highlighted, key == VK_DOWN ? 1 : -1));
            break;
        case VK_RIGHT:
            if (level.highlighted >= 0)
                m_session->openSubmenu(depth, true, *this);
            break;
        // Closes just the deepest level; on the root this key does nothing, whereas Escape there
        // ends the tracking with 0.
        case VK_LEFT:
            if (depth > 0)
                m_session->closeAbove(depth - 1);
            break;
        case VK_ESCAPE:
            if (depth > 0)
                m_session->closeAbove(depth - 1);
            else
                m_tracking.finish(0);
            break;
        case VK_MENU:
        case VK_F10:
            m_tracking.finish(0);
            break;
        case VK_RETURN:
        case kKeypadEnterKey:
        case VK_SPACE:
            m_session->activate(*this);
            break;
        default:
            break;
        }
        return true;
    }

private:
    Tracking& m_tracking;
    Session* m_session = nullptr;
};

} // namespace

// Rows are half-open: one at 2 with height 20 covers y from 2 to 21, and 22 belongs to the next.
// The side borders count as part of the row, and separators are returned too, so callers test the
// item.
int MenuTracker::Layout::rowAt(int x, int y) const {
    if (x < 0 || x >= width)
        return -1;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (y >= rows[i].top && y < rows[i].top + rows[i].height)
            return static_cast<int>(i);
    return -1;
}

MenuTracker::Layout MenuTracker::layout(const PopupMenu& menu) {
    Layout result;
    std::size_t textWidth = 0, keyWidth = 0;
    // A command, a separator and a command get rows at 2, 22 and 31; y ends at 51 and the height
    // is 53 with the bottom border.
    int y = kBorder;
    for (const PopupMenuItem& item : menu.items()) {
        const int height = item.kind == PopupMenuItem::Separator ? kSeparatorHeight : kItemHeight;
        result.rows.push_back({y, height});
        y += height;
        const auto [text, key] = splitLabel(item);
        textWidth = std::max<std::size_t>(textWidth, text.length());
        keyWidth = std::max<std::size_t>(keyWidth, key.length());
    }
    // Widths are counted as characters times a fixed advance, so a layout needs no font or window.
    const int adv = FixedMetricsTextPainter::kAdvance;
    // Keys form one column as wide as the longest; the gap before it is added when at least one
    // label has a key.
    const int keys = keyWidth ? kKeyGap + static_cast<int>(keyWidth) * adv : 0;
    // Borders, check area and arrow area take 40, so the minimum of 80 holds until text and keys
    // together need more than 40.
    result.width =
        std::max(kMinWidth, 2 * kBorder + kCheckArea + static_cast<int>(textWidth) * adv + keys + kArrowArea);
    result.height = y + kBorder;
    return result;
}

int MenuTracker::nextSelectable(const PopupMenu& menu, int from, int direction) {
    const int count = static_cast<int>(menu.items().size());
    if (count == 0)
        return -1;
    int row = from;
    for (int step = 0; step < count; ++step) {
        // A negative start begins at the first or last row, by direction. Otherwise the step
        // wraps: with 3 rows, 2 going down gives 0, and 0 going up gives (0 - 1 + 3) % 3 = 2.
        // Adding count keeps the remainder from being negative. The starting row is tried last, so
        // a sole selectable row is found again.
        row = from < 0 && step == 0 ? (direction > 0 ? 0 : count - 1) : (row + direction + count) % count;
        if (selectable(menu.items()[std::size_t(row)]))
            return row;
    }
    return -1;
}

// Returns 0 for a dismissal, an empty menu, no window system or a failed open, so a command whose
// id is 0 looks the same to the caller.
std::int32_t MenuTracker::run(PopupMenu& menu, WindowHandle owner, Point screenPoint) {
    const std::shared_ptr<Platform::WindowSystem> system = Platform::WindowSystem::forCurrentThread();
    if (!system || menu.items().empty())
        return 0;
    // Declared before the key handler and the session, which hold references to it, so it outlives
    // both.
    Tracking tracking;
    tracking.start = screenPoint;
    MenuKeys keys(tracking);
    Session session(tracking, system, owner);
    keys.attach(session);
    if (!session.open(menu, screenPoint, -1, keys))
        return 0;

    NativeHostWindow& first = *tracking.levels.front()->window;
    const WindowHandle firstWindow = first.nativeWindow();
    const Trackable lifetime;
    // The grabs and the focus wait until the window is mapped; connecting before show means the
    // signal cannot be missed.
    first.mapped.connect(
        [system, firstWindow] {
            system->grabPointer(firstWindow);
            system->grabKeyboard(firstWindow);
            system->setFocus(firstWindow);
        },
        lifetime.trackableInternals());
    const NativeHostWindow::InputObserver previous = NativeHostWindow::setInputObserver(
        [&session, &keys](NativeHostWindow& window, const WindowMessage& message) {
            session.pointer(window, message, keys);
        });
    // Puts the earlier observer back however the function is left. Being declared after the
    // session and the key handler, it runs before they are destroyed, so the observer never holds
    // dangling references to them.
    Util::ScopeExit restore([&previous] { NativeHostWindow::setInputObserver(previous); });
    first.show(true);
    // The second condition ends the loop when the root window is destroyed from elsewhere; nothing
    // has been chosen then and the result is 0.
    ModalLoop::runUntil([&tracking, &first] { return tracking.done || !first.nativeWindow(); });
    system->ungrabKeyboard();
    system->ungrabPointer();
    // Submenus go before the root, and the owner gets the focus back once every menu window is
    // destroyed.
    session.closeAbove(0);
    first.destroyNativeWindow();
    if (owner)
        system->setFocus(owner);
    return tracking.done ? tracking.chosen : 0;
}

} // namespace UI::Native
