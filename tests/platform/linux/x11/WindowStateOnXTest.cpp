#include "platform/linux/x11/X11Connection.h"
#include "support/RunLoopPump.h"
#include "support/XDisplayRequired.h"

#include "platform/RunLoop.h"
#include "platform/WindowSystem.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

// What a top-level window asks of the window manager for its states, read
// by another client: Xvfb runs none, so the request is what there is to see.
// Before the window is mapped the states are the window's _NET_WM_STATE
// property, which the manager reads when it maps it; once mapped they are
// client messages to the root window, which a client that listens to the
// root's structure hears as the manager would.
namespace {

class WindowStateOnX : public ::testing::Test {
protected:
    void SetUp() override {
        KV_SKIP_WITHOUT_X_DISPLAY();
        watcher = XOpenDisplay(nullptr);
        ASSERT_NE(watcher, nullptr);
        XSelectInput(watcher, DefaultRootWindow(watcher), SubstructureNotifyMask);
        XSync(watcher, False);
        Platform::registerX11WindowSystem();
        system =
            std::dynamic_pointer_cast<Platform::X11::Connection>(Platform::WindowSystem::forCurrentThread());
        ASSERT_TRUE(system);
        loop = Platform::RunLoop::forCurrentThread();
        Platform::WindowOptions options;
        options.x = 20;
        options.y = 30;
        options.width = 120;
        options.height = 80;
        options.title = "window states";
        window = system->createWindow(options, [this](const Platform::WindowEvent& event) {
            if (event.type == Platform::WindowEvent::Mapped)
                mapped = true;
        });
        ASSERT_NE(window, 0u);
    }
    void TearDown() override {
        if (system && window)
            system->destroyWindow(window);
        if (watcher)
            XCloseDisplay(watcher);
    }

    Atom atom(const char* name) { return XInternAtom(watcher, name, False); }

    // The window's _NET_WM_STATE as the watcher reads it.
    std::set<Atom> states() {
        XSync(system->display(), False);
        std::set<Atom> found;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(watcher, static_cast<::Window>(window), atom("_NET_WM_STATE"), 0, 64, False,
                               XA_ATOM, &type, &format, &count, &after, &data) == Success &&
            data) {
            const auto* atoms = reinterpret_cast<const Atom*>(data);
            found.insert(atoms, atoms + count);
            XFree(data);
        }
        return found;
    }

    // The client messages about the window that reached the root since the
    // last call, as "<type> <data 0> <data 1> <data 2>".
    std::vector<std::string> rootMessages() {
        // The requests reach the server, and the watcher then reads all that
        // the server sent it before its own round trip ends.
        XSync(system->display(), False);
        XSync(watcher, False);
        std::vector<std::string> messages;
        XEvent event;
        while (XCheckTypedEvent(watcher, ClientMessage, &event)) {
            if (event.xclient.window != static_cast<::Window>(window))
                continue;
            char* name = XGetAtomName(watcher, event.xclient.message_type);
            std::string text = name ? name : "?";
            XFree(name);
            for (int i = 0; i < 3; ++i) {
                const auto value = static_cast<unsigned long>(event.xclient.data.l[i]);
                char* item = value > 100 ? XGetAtomName(watcher, static_cast<Atom>(value)) : nullptr;
                text += " " + (item ? std::string(item) : std::to_string(value));
                if (item)
                    XFree(item);
            }
            messages.push_back(text);
        }
        return messages;
    }

    Display* watcher = nullptr;
    std::shared_ptr<Platform::X11::Connection> system;
    std::shared_ptr<Platform::RunLoop> loop;
    Platform::WindowId window = 0;
    bool mapped = false;
};

TEST_F(WindowStateOnX, StatesAreThePropertyBeforeTheMapAndRequestsToTheManagerAfter) {
    const Atom above = atom("_NET_WM_STATE_ABOVE");
    const Atom vertical = atom("_NET_WM_STATE_MAXIMIZED_VERT");
    const Atom horizontal = atom("_NET_WM_STATE_MAXIMIZED_HORZ");
    system->setAlwaysOnTop(window, true);
    system->setMaximized(window, true);
    EXPECT_EQ(states(), (std::set<Atom>{above, vertical, horizontal}));
    system->setMaximized(window, false);
    EXPECT_EQ(states(), std::set<Atom>{above}) << "the other states stay";
    system->setAlwaysOnTop(window, false);
    EXPECT_TRUE(states().empty());
    EXPECT_TRUE(rootMessages().empty()) << "nothing is asked of a manager before the map";

    // A fixed size is the least and the greatest size the window allows.
    system->setSizeLimits(window, 120, 80, 120, 80);
    // The hints reach the server before the watcher asks for them.
    XSync(system->display(), False);
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(watcher, static_cast<::Window>(window), &hints, &supplied));
    EXPECT_EQ(hints.flags & (PMinSize | PMaxSize), PMinSize | PMaxSize);
    EXPECT_EQ(hints.min_width, 120);
    EXPECT_EQ(hints.max_height, 80);

    system->showWindow(window, true);
    ASSERT_TRUE(TestSupport::pumpRunLoopUntil(
        *loop, [this] { return mapped; }, 60, [this] { system->flush(); }))
        << "the window was not mapped";
    rootMessages();
    system->setMaximized(window, true);
    system->minimize(window);
    system->restore(window);
    EXPECT_EQ(rootMessages(), (std::vector<std::string>{
                                  "_NET_WM_STATE 1 _NET_WM_STATE_MAXIMIZED_VERT _NET_WM_STATE_MAXIMIZED_HORZ",
                                  "WM_CHANGE_STATE 3 0 0",
                                  "_NET_ACTIVE_WINDOW 1 0 0",
                              }));
    // Xvfb's one mode has no clock: no rate, and no division by zero.
    EXPECT_FALSE(system->refreshRate(window).has_value());
}

} // namespace
