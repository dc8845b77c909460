/*
 * Checks the tree of accessibility servers that a frame offers to clients through the IAccessible
 * interface. A recording platform support is installed in place of the real one; it keeps the
 * events and the posted syncs and knows the root once a client has asked for it. The first query
 * builds the tree from the windows that exist then. Later changes to the windows reach the tree
 * through a sync, which the tests run by hand with syncNow(), while events name a window by its
 * id. The tests then act as a client and check results, child lists, ids and references.
 */
#include "Canvas/UI/CanvasFixture.h"
#include "RecordingAccessibilityPlatform.h"

#include "Canvas/UI/Accessible.h"
#include "Canvas/UI/Native/accessibility/AccessibilityServerRootWin32.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

namespace {

using UI::Native::AccessibilityServer;
using UI::Native::BStr;
using UI::Native::ComPtr;
using UI::Native::IAccessible;
using UI::Native::Variant;
namespace HR = UI::Native;

// A control: a leaf of the tree, with a value signal of its own.
class TreeLeaf : public UI::Window {
public:
    TreeLeaf(UI::Frame& frame, UI::Window* parent, const String& name)
        : UI::Window(frame, parent, name) {}
    // Answering false earns the window a server of its own; a plain container gets one only when
    // such a leaf lies somewhere below it.
    bool accessibilityIgnored() override { return false; }
    void connectAccessibleValueChanged(std::function<void()> slot, const Trackable::Token& token) override {
        // The slot takes no argument, so the new value is dropped here; the token goes along with
        // the connection.
        valueChanged.connect([slot](int) { slot(); }, token);
    }
    Signal<int> valueChanged;
};

// A part of a composite: the composite is what has the focus for a client.
class TreePart : public TreeLeaf {
public:
    using TreeLeaf::TreeLeaf;
    // A part without a parent answers itself, so the result is not null.
    UI::Window* accessibleFocusTarget() override { return parent() ? parent() : this; }
};

class AccessibilityTreeTest : public UITest::CanvasFixture {
protected:
    AccessibilityTreeTest() {
        access->focused = host->nativeWindow();
        // Gives the client area a place on the screen that is not (0, 0), so a location or hit
        // test that forgets to convert its coordinates fails.
        access->clientOrigins[host->nativeWindow()] = UI::Point{300, 200};
        UI::Native::PlatformSupport::install(access);
    }

    UI::Window* container(const String& name, UI::Window* parent, const UI::Rect& rect) {
        return make(name, parent, rect);
    }
    TreeLeaf* leaf(const String& name, UI::Window* parent, const UI::Rect& rect) {
        auto* window = new TreeLeaf(frame(), parent, name);
        // The edges of a Rect are inclusive while setGeometry() takes a size: 5 to 14 is a width
        // of 10.
        window->setGeometry(rect.left, rect.top, static_cast<int>(rect.width()),
                            static_cast<int>(rect.height()));
        return window;
    }

    // The root as a client first gets it.
    ComPtr<IAccessible> query() { return UI::Native::accessibleObjectOf(frame(), UI::Native::OBJID_CLIENT); }
    // Valid only after query(): until a client asks for the client object, realRoot is null.
    UI::Native::AccessibilityServerRootWin32& root() { return *access->realRoot; }
    AccessibilityServer* serverOf(const UI::Window& window) { return root().serverOf(window); }

    // Reads the children the way a client does, by count and position, so the interface is tested
    // along with the tree. A missing name shows up as "<null>" and stays distinct from an empty
    // one.
    static std::vector<String> childNames(IAccessible& server) {
        std::int32_t count = 0;
        EXPECT_EQ(server.get_accChildCount(&count), HR::S_OK);
        std::vector<String> names;
        // Positions start at 1, because 0 stands for the object itself.
        for (std::int32_t i = 1; i <= count; ++i) {
            IAccessible* child = nullptr;
            EXPECT_EQ(server.get_accChild(Variant::i4(i), &child), HR::S_OK);
            BStr name;
            child->get_accName(Variant::self(), &name);
            names.push_back(name.value_or(String("<null>")));
            // get_accChild() hands out a reference that belongs to the caller; without the release
            // the server would be kept alive.
            child->Release();
        }
        return names;
    }

    std::shared_ptr<UITest::AccessiblePlatformSupport> access =
        std::make_shared<UITest::AccessiblePlatformSupport>();
};

TEST_F(AccessibilityTreeTest, TheFirstClientQueryBuildsTheTreeOfLeavesAndTheirContainers) {
    UI::Window* panel = container("Panel", nullptr, UI::Rect(0, 99, 0, 49));
    leaf("Gain", panel, UI::Rect(0, 9, 0, 9));
    UI::Window* inner = container("Inner", panel, UI::Rect(20, 59, 0, 39));
    UI::Window* deeper = container("Deeper", inner, UI::Rect(0, 19, 0, 19));
    leaf("Mix", deeper, UI::Rect(0, 9, 0, 9));
    UI::Window* empty = container("Empty", nullptr, UI::Rect(100, 149, 0, 49));
    UI::Window* emptyInside = container("Empty Inside", empty, UI::Rect(0, 9, 0, 9));

    // Another object id builds nothing.
    EXPECT_FALSE(UI::Native::accessibleObjectOf(frame(), UI::Native::OBJID_WINDOW));
    EXPECT_EQ(access->realRoot, nullptr);

    ComPtr<IAccessible> client = query();
    ASSERT_TRUE(client);
    EXPECT_THAT(childNames(*client), testing::ElementsAre(String("Panel")));
    EXPECT_THAT(childNames(*serverOf(*panel)), testing::ElementsAre(String("Gain"), String("Inner")));
    // Inner and Deeper have servers only because Mix lies below them; the chain from the root to a
    // leaf has no gaps.
    EXPECT_THAT(childNames(*serverOf(*inner)), testing::ElementsAre(String("Deeper")));
    EXPECT_THAT(childNames(*serverOf(*deeper)), testing::ElementsAre(String("Mix")));
    // Containers with no leaf below them have no server.
    EXPECT_EQ(serverOf(*empty), nullptr);
    EXPECT_EQ(serverOf(*emptyInside), nullptr);
    // getName() is the server's own label, unlike get_accName(), which childNames() reads and
    // which gives the window's name.
    EXPECT_EQ(serverOf(*panel)->getName(), String("AccessibilityServer (Panel)"));
    EXPECT_EQ(root().getName(), String("AccessibilityServer (Top-Level)"));
    // A second query hands out the same root.
    EXPECT_EQ(query().get(), client.get());
}

TEST_F(AccessibilityTreeTest, WindowIdsAreUniqueNegativeAndKeptForTheWindowsLife) {
    UI::Window* panel = container("Panel", nullptr, UI::Rect(0, 99, 0, 49));
    std::vector<TreeLeaf*> leaves;
    for (int i = 0; i < 5; ++i)
        leaves.push_back(leaf("Leaf", panel, UI::Rect(i * 10, i * 10 + 9, 0, 9)));
    query();

    std::set<std::int32_t> ids;
    for (TreeLeaf* window : leaves) {
        const std::int32_t id = root().idOf(*window);
        // A negative id cannot be mistaken for a child position, which counts from 1, or for 0,
        // the object itself.
        EXPECT_LT(id, 0);
        // Never one of the extra ids a client reads texts and ranges with.
        EXPECT_TRUE(id < AccessibilityServer::kTypeNameId || id > AccessibilityServer::kValueTextId) << id;
        ids.insert(id);
        // The id names the window's server in every lookup.
        IAccessible* found = nullptr;
        ASSERT_EQ(root().get_accChild(Variant::i4(id), &found), HR::S_OK);
        EXPECT_EQ(found, serverOf(*window));
        found->Release();
    }
    // The set drops duplicates, so equal sizes mean that no two leaves share an id.
    EXPECT_EQ(ids.size(), leaves.size());

    // Moved inside the frame, a window gets a new server but keeps its id.
    UI::Window* other = container("Other", nullptr, UI::Rect(0, 9, 60, 69));
    const std::int32_t movedId = root().idOf(*leaves[0]);
    leaves[0]->reparent(other);
    // The move alone does not rebuild the tree; the sync gives the window its server under the new
    // parent.
    root().syncNow();
    EXPECT_EQ(root().idOf(*leaves[0]), movedId);
    ASSERT_NE(serverOf(*leaves[0]), nullptr);

    // A new window never takes the id of a live one, nor a gone window's
    // server.
    const std::int32_t goneId = root().idOf(*leaves[1]);
    delete leaves[1];
    TreeLeaf* fresh = leaf("Fresh", panel, UI::Rect(0, 9, 20, 29));
    root().syncNow();
    const std::int32_t freshId = root().idOf(*fresh);
    for (std::size_t i = 2; i < leaves.size(); ++i)
        EXPECT_NE(freshId, root().idOf(*leaves[i]));
    EXPECT_NE(freshId, movedId);
    EXPECT_NE(freshId, goneId);
    IAccessible* found = nullptr;
    // The old id must fail. If it led to the server of Fresh, a client that kept the id would read
    // a different control unawares.
    EXPECT_EQ(root().get_accChild(Variant::i4(goneId), &found), HR::E_INVALIDARG);
}

TEST_F(AccessibilityTreeTest, NewControlsPostOneSyncPerThreeSeconds) {
    // The tree has to exist first, and building it must not post a sync of its own.
    query();
    ASSERT_TRUE(access->accessibility->syncPosts.empty());
    UI::Window* panel = container("Panel", nullptr, UI::Rect(0, 99, 0, 49));
    // Containers alone ask for nothing.
    access->accessibility->runPending();
    EXPECT_TRUE(access->accessibility->syncPosts.empty());

    leaf("A", panel, UI::Rect(0, 9, 0, 9));
    access->accessibility->runPending();
    clock.advanceMs(400);
    leaf("B", panel, UI::Rect(10, 19, 0, 9));
    access->accessibility->runPending();
    clock.advanceMs(500);
    leaf("C", panel, UI::Rect(20, 29, 0, 9));
    access->accessibility->runPending();
    // A, B and C were made at 0, 400 and 900 ms, and only A's check led to a post.
    EXPECT_THAT(access->accessibility->syncPosts, testing::ElementsAre(host->nativeWindow()));

    // Dropped, not deferred: 2999 ms after the post nothing more goes.
    clock.advanceMs(2099);
    leaf("D", panel, UI::Rect(30, 39, 0, 9));
    access->accessibility->runPending();
    EXPECT_EQ(access->accessibility->syncPosts.size(), 1u);
    clock.advanceMs(1);
    leaf("E", panel, UI::Rect(40, 49, 0, 9));
    access->accessibility->runPending();
    EXPECT_EQ(access->accessibility->syncPosts.size(), 2u);

    // The sync itself serves every control made meanwhile.
    root().syncNow();
    EXPECT_THAT(childNames(*serverOf(*panel)),
                testing::ElementsAre(String("A"), String("B"), String("C"), String("D"), String("E")));
}

TEST_F(AccessibilityTreeTest, AWindowGoneBeforeItsCheckAsksNothing) {
    query();
    TreeLeaf* doomed = leaf("Doomed", nullptr, UI::Rect(0, 9, 0, 9));
    // The window goes while its check is still pending. The check must notice this and neither
    // touch the window nor post a sync.
    delete doomed;
    access->accessibility->runPending();
    EXPECT_TRUE(access->accessibility->syncPosts.empty());
}

TEST_F(AccessibilityTreeTest, ADestroyedWindowsServerFailsAndLeavesAtTheNextSync) {
    UI::Window* panel = container("Panel", nullptr, UI::Rect(0, 99, 0, 49));
    TreeLeaf* gain = leaf("Gain", panel, UI::Rect(0, 9, 0, 9));
    TreeLeaf* mix = leaf("Mix", panel, UI::Rect(10, 19, 0, 9));
    query();
    // A client holds the server of the window that goes.
    ComPtr<AccessibilityServer> held(serverOf(*gain));
    delete gain;

    BStr text;
    Variant answer;
    std::int32_t l = 0, t = 0, w = 0, h = 0, count = 0;
    IAccessible* object = nullptr;
    // Each of these calls must report the failure itself and not reach for the window, which is
    // gone.
    EXPECT_EQ(held->get_accName(Variant::self(), &text), HR::E_FAIL);
    EXPECT_EQ(held->get_accValue(Variant::self(), &text), HR::E_FAIL);
    EXPECT_EQ(held->get_accRole(Variant::self(), &answer), HR::E_FAIL);
    EXPECT_EQ(held->get_accState(Variant::self(), &answer), HR::E_FAIL);
    EXPECT_EQ(held->accLocation(&l, &t, &w, &h, Variant::self()), HR::E_FAIL);
    EXPECT_EQ(held->get_accChildCount(&count), HR::E_FAIL);
    EXPECT_EQ(held->get_accParent(&object), HR::E_FAIL);
    EXPECT_EQ(held->accHitTest(0, 0, &answer), HR::E_FAIL);
    EXPECT_EQ(held->accDoDefaultAction(Variant::self()), HR::E_FAIL);

    // Still listed until the parent's next prune.
    EXPECT_EQ(serverOf(*panel)->childServers().size(), 2u);
    // The sync removes the dead server from the parent's list; Mix keeps its place.
    root().syncNow();
    EXPECT_THAT(childNames(*serverOf(*panel)), testing::ElementsAre(String("Mix")));

    // The last leaf going takes its emptied container along.
    delete mix;
    // Panel still exists as a window. It loses its server because no leaf is left below it.
    root().syncNow();
    EXPECT_EQ(serverOf(*panel), nullptr);
    EXPECT_EQ(root().childServers().size(), 0u);
}

TEST_F(AccessibilityTreeTest, FocusAndValueEventsNameTheWindowById) {
    UI::Window* panel = container("Panel", nullptr, UI::Rect(0, 99, 0, 49));
    TreeLeaf* gain = leaf("Gain", panel, UI::Rect(0, 9, 0, 9));
    TreeLeaf* group = leaf("Group", panel, UI::Rect(20, 59, 0, 19));
    // Part lies inside Group and names its parent as the focus target, which is why its focus is
    // reported with Group's id.
    auto* part = new TreePart(frame(), group, "Part");
    query();
    auto& events = access->accessibility->events;

    // The events are compared in order: two changes of focus and then one change of value.
    frame().setFocusWindow(gain);
    frame().setFocusWindow(part);
    gain->valueChanged.emit(3);
    const auto native = host->nativeWindow();
    EXPECT_THAT(events, testing::ElementsAre(
                            UI::Native::AccessibilityEvent{UI::Accessible::EventFocus, native,
                                                           UI::Native::OBJID_CLIENT, root().idOf(*gain)},
                            // A part is reported as its composite.
                            UI::Native::AccessibilityEvent{UI::Accessible::EventFocus, native,
                                                           UI::Native::OBJID_CLIENT, root().idOf(*group)},
                            UI::Native::AccessibilityEvent{UI::Accessible::EventValueChange, native,
                                                           UI::Native::OBJID_CLIENT, root().idOf(*gain)}));

    // A detached server raises nothing.
    events.clear();
    // Held across the detach, so that the last check can still call the server.
    ComPtr<AccessibilityServer> held(serverOf(*gain));
    // After this neither a changed value nor a moved focus may reach the platform, although the
    // windows live on and their signals still fire.
    root().detach();
    gain->valueChanged.emit(4);
    frame().setFocusWindow(group);
    EXPECT_TRUE(events.empty());
    BStr name;
    EXPECT_EQ(held->get_accName(Variant::self(), &name), HR::E_FAIL);
}

TEST_F(AccessibilityTreeTest, TheRootAnswersForTheClientArea) {
    UI::Window* panel = container("Panel", nullptr, UI::Rect(10, 109, 20, 69));
    TreeLeaf* gain = leaf("Gain", panel, UI::Rect(5, 14, 5, 14));
    ComPtr<IAccessible> client = query();

    BStr text;
    Variant answer;
    EXPECT_EQ(client->get_accName(Variant::self(), &text), HR::S_OK);
    EXPECT_EQ(text, BStr(String("Monitor")));
    EXPECT_EQ(client->get_accRole(Variant::self(), &answer), HR::S_OK);
    EXPECT_EQ(answer.lVal, UI::Accessible::RoleDocument);
    EXPECT_EQ(client->get_accState(Variant::self(), &answer), HR::S_OK);
    EXPECT_EQ(answer.lVal, 0);
    // S_FALSE with no text says that there is no value, whereas the description below succeeds
    // with an empty text. Clients can tell the two apart.
    EXPECT_EQ(client->get_accValue(Variant::self(), &text), HR::S_FALSE);
    EXPECT_EQ(text, std::nullopt);
    EXPECT_EQ(client->get_accDescription(Variant::self(), &text), HR::S_OK);
    EXPECT_EQ(text, BStr(String()));
    EXPECT_EQ(client->get_accKeyboardShortcut(Variant::self(), &text), HR::E_FAIL);
    EXPECT_EQ(client->get_accDefaultAction(Variant::self(), &text), HR::S_FALSE);
    EXPECT_EQ(client->accDoDefaultAction(Variant::self()), HR::DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(client->put_accValue(Variant::self(), "1"), HR::E_INVALIDARG);
    IAccessible* parent = nullptr;
    // The root knows no parent of its own: the call answers S_FALSE and leaves the pointer null.
    EXPECT_EQ(client->get_accParent(&parent), HR::S_FALSE);
    EXPECT_EQ(parent, nullptr);

    // The frame is 200 x 100 at (300, 200) on the screen.
    std::int32_t l = 0, t = 0, w = 0, h = 0;
    EXPECT_EQ(client->accLocation(&l, &t, &w, &h, Variant::self()), HR::S_OK);
    EXPECT_EQ((std::vector<int>{l, t, w, h}), (std::vector<int>{300, 200, 200, 100}));
    // The root also answers for a window deeper down when given its id. Gain's corner adds up to
    // 300 + 10 + 5 = 315 and 200 + 20 + 5 = 225.
    EXPECT_EQ(client->accLocation(&l, &t, &w, &h, Variant::i4(root().idOf(*gain))), HR::S_OK);
    EXPECT_EQ((std::vector<int>{l, t, w, h}), (std::vector<int>{315, 225, 10, 10}));

    // Hit tests: outside, on no child, on a child (edges inclusive).
    EXPECT_EQ(client->accHitTest(299, 250, &answer), HR::S_FALSE);
    EXPECT_EQ(answer.type, Variant::VT_EMPTY);
    // The point is (5, 5) in the frame, before Panel begins at (10, 20); the answer is the number
    // 0, the root itself.
    EXPECT_EQ(client->accHitTest(305, 205, &answer), HR::S_OK);
    EXPECT_EQ(answer.type, Variant::VT_I4);
    EXPECT_EQ(answer.lVal, 0);
    // The point is (109, 69) in the frame, Panel's last column and row. The root answers its
    // direct child and goes no deeper.
    EXPECT_EQ(client->accHitTest(409, 269, &answer), HR::S_OK);
    ASSERT_EQ(answer.type, Variant::VT_DISPATCH);
    EXPECT_EQ(answer.pdispVal, serverOf(*panel));
    // The variant carries an object here, so it is cleared before it takes another answer.
    UI::Native::clearVariant(answer);
    EXPECT_EQ(client->accHitTest(0, 0, nullptr), HR::E_INVALIDARG);

    // Focus: the root answers empty; the focused control's parent answers
    // the control's server, the control itself CHILDID_SELF.
    frame().setFocusWindow(gain);
    // Gain is not a direct child of the root, so the root answers empty and a client has to ask
    // further down, at Panel.
    EXPECT_EQ(client->get_accFocus(&answer), HR::S_OK);
    EXPECT_EQ(answer.type, Variant::VT_EMPTY);
    EXPECT_EQ(serverOf(*panel)->get_accFocus(&answer), HR::S_OK);
    ASSERT_EQ(answer.type, Variant::VT_DISPATCH);
    EXPECT_EQ(answer.pdispVal, serverOf(*gain));
    UI::Native::clearVariant(answer);
    EXPECT_EQ(serverOf(*gain)->get_accFocus(&answer), HR::S_OK);
    EXPECT_EQ(answer.type, Variant::VT_I4);
    EXPECT_EQ(answer.lVal, 0);
}

TEST_F(AccessibilityTreeTest, ChildIdsAndInterfacesAreChecked) {
    UI::Window* panel = container("Panel", nullptr, UI::Rect(0, 99, 0, 49));
    leaf("Gain", panel, UI::Rect(0, 9, 0, 9));
    ComPtr<IAccessible> client = query();
    BStr text;
    Variant answer;
    Variant notANumber;
    // A child id must be a number; a variant of text type has to be refused before its value is
    // used.
    notANumber.type = Variant::VT_BSTR;
    IAccessible* child = nullptr;

    EXPECT_EQ(client->get_accName(notANumber, &text), HR::E_INVALIDARG);
    EXPECT_EQ(client->get_accRole(Variant::self(), nullptr), HR::E_INVALIDARG);
    EXPECT_EQ(client->get_accChild(notANumber, &child), HR::E_INVALIDARG);
    // An id that names no server, and a position past the children.
    EXPECT_EQ(client->get_accName(Variant::i4(-99999), &text), HR::E_INVALIDARG);
    // Panel is the only child, so position 1 is the last valid one.
    EXPECT_EQ(client->get_accChild(Variant::i4(2), &child), HR::E_INVALIDARG);
    EXPECT_EQ(client->get_accChild(Variant::self(), &child), HR::S_OK);
    EXPECT_EQ(child, client.get());
    // Asking for the object itself also hands out a reference, which has to be given back.
    child->Release();
    EXPECT_EQ(client->accNavigate(1, Variant::self(), &answer), HR::DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(client->put_accName(Variant::self(), "x"), HR::E_NOTIMPL);
    EXPECT_EQ(client->get_accHelp(Variant::self(), &text), HR::S_FALSE);
    EXPECT_EQ(client->get_accSelection(&answer), HR::S_OK);
    EXPECT_EQ(answer.type, Variant::VT_EMPTY);

    struct Case {
        UI::Native::InterfaceId iid;
        HR::HResult result;
    };
    const Case cases[] = {{UI::Native::InterfaceId::Unknown, HR::S_OK},
                          {UI::Native::InterfaceId::Dispatch, HR::S_OK},
                          {UI::Native::InterfaceId::Accessible, HR::S_OK},
                          {UI::Native::InterfaceId::Other, HR::E_NOINTERFACE}};
    for (const Case& c : cases) {
        // Starts as a pointer that is not null, so the null expected after a refused interface
        // must have been written by the call.
        void* object = &answer;
        EXPECT_EQ(client->QueryInterface(c.iid, &object), c.result);
        if (c.result == HR::S_OK) {
            EXPECT_EQ(object, client.get());
            // A successful QueryInterface() adds a reference to the same object, and the test
            // returns it at once.
            client->Release();
        } else {
            EXPECT_EQ(object, nullptr);
        }
    }
    EXPECT_EQ(client->QueryInterface(UI::Native::InterfaceId::Accessible, nullptr), HR::E_POINTER);
    // Starts at 7 to show that the count is set to 0 even though the call reports E_NOTIMPL.
    std::uint32_t typeInfoCount = 7;
    EXPECT_EQ(client->GetTypeInfoCount(&typeInfoCount), HR::E_NOTIMPL);
    EXPECT_EQ(typeInfoCount, 0u);
}

TEST_F(AccessibilityTreeTest, StateFollowsVisibilityEnablingAndFocus) {
    UI::Window* panel = container("Panel", nullptr, UI::Rect(0, 99, 0, 49));
    TreeLeaf* shown = leaf("Shown", panel, UI::Rect(0, 9, 0, 9));
    TreeLeaf* hidden = leaf("Hidden", panel, UI::Rect(10, 19, 0, 9));
    TreeLeaf* disabled = leaf("Disabled", panel, UI::Rect(20, 29, 0, 9));
    // The three states are set before the query, so the servers have to read them from the windows
    // and not from later events.
    hidden->hide();
    disabled->setEnabled(false);
    frame().setFocusWindow(shown);
    query();

    // The state is a set of flags, so the signed number from the variant is read as unsigned for
    // comparison.
    auto stateOf = [&](UI::Window& window) {
        Variant state;
        EXPECT_EQ(serverOf(window)->get_accState(Variant::self(), &state), HR::S_OK);
        return static_cast<std::uint32_t>(state.lVal);
    };
    EXPECT_EQ(stateOf(*shown), UI::Accessible::StateFocusable | UI::Accessible::StateFocused);
    // Hidden windows are served, and say so.
    EXPECT_EQ(stateOf(*hidden), UI::Accessible::StateInvisible | UI::Accessible::StateFocusable);
    // A disabled control counts as read-only and loses the focusable flag.
    EXPECT_EQ(stateOf(*disabled), UI::Accessible::StateReadOnly);
    // A container has no flags at all, so it is not offered as focusable.
    EXPECT_EQ(stateOf(*panel), 0u);
}

} // namespace
