/*
 * These tests check how a canvas's window factory maps names to creators and window classes to
 * names. Creators are registered by hand or through the registration helper, windows are then made
 * by name, and the tests look at the result, its parent and its place in the frame. The last test
 * covers the registration functions kept outside any canvas, which run whenever a canvas is
 * constructed.
 */
#include "CanvasFixture.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/Window.h"
#include "Canvas/UI/WindowFactory.h"
#include "Canvas/UI/WindowFactoryRegistration.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <typeindex>
#include <vector>

using ::testing::ElementsAre;

namespace {

class BoxWindow : public UI::Window {
public:
    BoxWindow(UI::Frame& frame, UI::Window* parent, const String& name)
        : UI::Window(frame, parent, name) {}
};

// A second, unrelated class, so that a clash of names can be tested apart from a clash of classes.
class CheckBoxWindow : public UI::Window {
public:
    CheckBoxWindow(UI::Frame& frame, UI::Window* parent, const String& name)
        : UI::Window(frame, parent, name) {}
};

// Derived from a registered class without being registered itself.
class FancyBoxWindow : public BoxWindow {
public:
    using BoxWindow::BoxWindow;
};

class WindowFactoryTest : public UITest::CanvasFixture {
protected:
    UI::WindowFactory& factory() { return canvas->windowFactory(); }

    // A creator that counts its calls and makes a BoxWindow.
    UI::WindowFactory::Creator countingBoxCreator(int& calls) {
        // The counter is captured by reference, so it must outlive every call of the creator. The
        // tests pass local variables and create windows only within the test body.
        return [&calls](UI::Frame& frame, UI::Window* parent, const String& name) -> UI::Window* {
            ++calls;
            return new BoxWindow(frame, parent, name);
        };
    }
};

TEST_F(WindowFactoryTest, TheFirstRegistrationOfANameOrAClassStands) {
    int first = 0;
    int second = 0;
    EXPECT_TRUE(factory().registerCreator("Tamsel Box", countingBoxCreator(first), typeid(BoxWindow)));
    // The name is taken here although the class is new. The next call has it the other way round,
    // a new name for a taken class, and the one after passes no creator at all.
    EXPECT_FALSE(factory().registerCreator("Tamsel Box", countingBoxCreator(second), typeid(CheckBoxWindow)));
    // A second name for a class that has one.
    EXPECT_FALSE(
        factory().registerCreator("Tamsel Other Box", countingBoxCreator(second), typeid(BoxWindow)));
    EXPECT_FALSE(factory().registerCreator("Tamsel Empty", nullptr, typeid(CheckBoxWindow)));

    EXPECT_TRUE(factory().isRegistered("Tamsel Box"));
    EXPECT_FALSE(factory().isRegistered("Tamsel Other Box"));
    EXPECT_FALSE(factory().isRegistered("Tamsel Empty"));
    // The refused class is still free for a name of its own.
    EXPECT_TRUE(UI::WindowFactoryRegistration::registerClass<CheckBoxWindow>(factory(), "Tamsel CheckBox"));

    UI::Window* made = factory().create("Tamsel Box", frame(), nullptr, "B");
    ASSERT_NE(made, nullptr);
    // The counters prove that the refused creator did not replace the first one under the shared
    // name.
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(factory().typeName(made), checked_value<String>("Tamsel Box"));
    EXPECT_THAT(frame().topLevelWindows(), testing::Contains(made));
}

TEST_F(WindowFactoryTest, AMadeWindowIsMarkedAsComingFromALayout) {
    UI::WindowFactoryRegistration::registerClass<BoxWindow>(factory(), "Tamsel Box");
    auto* parent = make("P", nullptr, UI::Rect(0, 99, 0, 99));
    UI::Window* made = factory().create("Tamsel Box", frame(), parent, "Child");
    ASSERT_NE(made, nullptr);
    // The window's constructor receives only frame, parent and name, so these two marks show that
    // it was made through the factory.
    EXPECT_TRUE(made->createdDynamically());
    EXPECT_EQ(made->layoutOrigin(), UI::Window::LayoutCreated);
    EXPECT_EQ(made->parent(), parent);
    EXPECT_EQ(made->getName(), "Child");
}

TEST_F(WindowFactoryTest, UnknownNamesAndUnregisteredClassesHaveNoAnswer) {
    UI::WindowFactoryRegistration::registerClass<BoxWindow>(factory(), "Tamsel Box");
    // The count before and after shows that a failed create leaves no window behind in the frame.
    const std::size_t before = frame().topLevelWindows().size();
    EXPECT_EQ(factory().create("Tamsel Nothing", frame(), nullptr, "N"), nullptr);
    EXPECT_EQ(frame().topLevelWindows().size(), before);

    // The name is looked up by the exact class of the object: being derived from the registered
    // BoxWindow does not lend this one its name.
    FancyBoxWindow fancy(frame(), nullptr, "Fancy");
    EXPECT_FALSE(factory().typeName(&fancy).valid);
    EXPECT_FALSE(factory().typeName(nullptr).valid);

    // A creator that makes nothing.
    factory().registerCreator(
        "Tamsel Refusing", [](UI::Frame&, UI::Window*, const String&) -> UI::Window* { return nullptr; },
        typeid(CheckBoxWindow));
    // A null from the creator has to be passed on as it is, without marking a window that does not
    // exist.
    EXPECT_EQ(factory().create("Tamsel Refusing", frame(), nullptr, "R"), nullptr);
}

TEST_F(WindowFactoryTest, NamesAreListedInByteOrder) {
    int calls = 0;
    // These empty types only supply four different class keys, since one class cannot hold two
    // names. No creator is called.
    struct A {};
    struct B {};
    struct C {};
    struct D {};
    factory().registerCreator("Tamsel Group CheckBox", countingBoxCreator(calls), typeid(A));
    factory().registerCreator("Tamsel ComboBox", countingBoxCreator(calls), typeid(B));
    factory().registerCreator("Tamsel CheckBox", countingBoxCreator(calls), typeid(C));
    factory().registerCreator("Tamsel Box", countingBoxCreator(calls), typeid(D));
    std::vector<std::string> names;
    for (const auto& entry : factory().names())
        names.push_back(entry.first.toStdString());
    // The order differs from that of registration. "CheckBox" comes before "ComboBox" because h is
    // less than o, and "Group CheckBox" is sorted by its G.
    EXPECT_THAT(names,
                ElementsAre("Tamsel Box", "Tamsel CheckBox", "Tamsel ComboBox", "Tamsel Group CheckBox"));
}

// A named function and not a lambda in place, because add and remove have to be given the same
// pointer.
void registerBox(UI::WindowFactory& factory) {
    UI::WindowFactoryRegistration::registerClass<BoxWindow>(factory, "Tamsel Box");
}

TEST_F(WindowFactoryTest, EveryNewCanvasRunsTheAddedRegistrations) {
    // The fixture's canvas was constructed before the function was added, so it does not know the
    // name.
    EXPECT_FALSE(factory().isRegistered("Tamsel Box"));
    UI::WindowFactoryRegistration::add(&registerBox);
    UI::WindowFactoryRegistration::add(&registerBox);
    UI::Canvas registered("Registered", 0, 0, String(), "UI/Layout", UI::StringCacheSettings{});
    // One remove is enough although the function was added twice. It comes before the checks, so
    // that a failing one cannot leave the function behind for canvases of later tests.
    UI::WindowFactoryRegistration::remove(&registerBox);
    UI::Canvas plain("Plain", 0, 0, String(), "UI/Layout", UI::StringCacheSettings{});

    EXPECT_THAT(registered.windowFactory().names(), testing::SizeIs(1));
    EXPECT_TRUE(registered.windowFactory().isRegistered("Tamsel Box"));
    EXPECT_TRUE(plain.windowFactory().names().empty());
}

} // namespace
