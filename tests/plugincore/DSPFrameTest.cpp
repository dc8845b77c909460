/*
 * Drives a DSP frame with hand-made mouse events and look-ups, and compares what comes back with a
 * real plug-in instance and with recorded wrapper calls. The first fixture builds canvas, instance
 * and frame itself and passes a static callback to the instance; a press goes from the frame to
 * that callback, which stores a copy of the record and writes the answer the test has chosen.
 * Recording windows placed on the frame supply the parameters under a point and log the events
 * that get through to them. The second fixture takes its instance from the plug-in fixture and
 * asks through the host's selector 16 instead. In both, the fake toolkit has to be installed
 * before the frame is made and removed after it is gone.
 */
#include "PluginFixture.h"
#include "PluginStateFixture.h"

#include "Canvas/UI/FakeCanvasServices.h"
#include "Canvas/UI/FakePlatformSupport.h"
#include "Canvas/UI/NullDrawContext.h"
#include "Canvas/UI/RecordingWindow.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/CanvasServices.h"
#include "Canvas/UI/PlatformSupport.h"
#include "dsp/parameters/ElementParamIdentity.h"
#include "kvbase/util/ResourceArchive.h"
#include "params/BoolParamMemory.h"
#include "params/EnumParamMemory.h"
#include "params/FloatParamMemory.h"
#include "platform/RunLoop.h"
#include "plugincore/DSPFrame.h"
#include "plugincore/WrapperCallbackRecords.h"
#include "support/RunLoopPump.h"

#include <gtest/gtest.h>

#include <boost/any.hpp>
#include <boost/variant/get.hpp>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// The editor's root frame over a real instance: which parameters lie under
// a point, what reaches the wrapper as callback 15 and what the frame's
// windows see then, the developer's double click, and the controller
// look-ups by element keys and by the canvas's values.
namespace {

constexpr UI::Native::WindowHandle kNativeWindow = 4242;
// Bits of the flags word passed with a mouse event. They combine freely: 0x18 is Ctrl with Shift,
// 0x05 both buttons. The tests also pass 0x02 and 0x20 as plain numbers.
constexpr std::uint32_t kLeft = 0x01;
constexpr std::uint32_t kRight = 0x04;
constexpr std::uint32_t kCtrl = 0x08;
constexpr std::uint32_t kShift = 0x10;
constexpr std::uint32_t kAlt = 0x40;

// The toolkit's platform and services as the canvas tests fake them, for
// as long as the object lives.
struct FakeToolkit {
    // Both fakes exist by now, because the member initialisers below run before this body.
    FakeToolkit() {
        UI::Native::PlatformSupport::install(platform);
        UI::CanvasServices::install(services);
    }
    ~FakeToolkit() {
        // Taken out in the reverse order of installing, while the members still hold the fakes.
        UI::CanvasServices::install(nullptr);
        UI::Native::PlatformSupport::install(nullptr);
        // The archive is one shared instance, so settings left in it by one test would reach the
        // next.
        Util::ResourceArchive::instance().setSettings("", false);
    }
    // A copy's destructor would uninstall the fakes while the first object still counts on them.
    FakeToolkit(const FakeToolkit&) = delete;
    FakeToolkit& operator=(const FakeToolkit&) = delete;

    std::shared_ptr<UITest::FakePlatformSupport> platform = std::make_shared<UITest::FakePlatformSupport>();
    std::shared_ptr<UITest::FakeCanvasServices> services = std::make_shared<UITest::FakeCanvasServices>();
};

// "<element name>.<parameter name>" of each binding, in order.
std::vector<std::string> bindingNames(const std::vector<UI::DSPFrame::Binding>& bindings) {
    std::vector<std::string> names;
    for (const auto& [element, name] : bindings)
        names.push_back((element ? element->GetName().toStdString() : "<none>") + "." + name.toStdString());
    return names;
}

// A float control that says it drives something, but not an element
// parameter.
class ForeignBoundParam : public Controller::FloatParamMemory {
public:
    ForeignBoundParam()
        : FloatParamMemory(0.0f, {0.0f, 1.0f}, String()) {}
    // The names are those of the real Gain, but the value held is a pair of std::string. A frame
    // that accepted any non-empty identity, or went by the text alone, would wrongly count this
    // control.
    boost::any getIdentity() const override {
        return std::make_pair(std::string("Main"), std::string("Gain"));
    }
};

// One report of the instance to the wrapper's callback 15.
struct MouseReport {
    std::int32_t context;
    // Held by value, so it keeps what arrived even after the wrapper has written its answer into
    // the caller's record.
    ParameterMouseEventRecord record;

    std::vector<std::int32_t> indices() const {
        // Only the first indexCount entries belong to the report; the rest of the array is left
        // out of comparisons.
        return std::vector<std::int32_t>(record.hostIndices, record.hostIndices + record.indexCount);
    }
};

// An instance of the state tests' product (element "Main" with the enum
// "Monitor State", the float "Gain" and the bool "Enabled"; host parameters
// Gain at 0 and Monitor State at 1), reporting to this test's wrapper, and a
// 200 x 100 DSP frame over it in a native window of its own.
class DSPFrameTest : public PluginStateTesting::PluginInstanceTest {
protected:
    void SetUp() override {
        PluginInstanceTest::SetUp();
        // The toolkit goes in before the canvas, so that whatever is built from here on finds the
        // fakes.
        m_toolkit = std::make_unique<FakeToolkit>();
        canvas = std::make_unique<UI::Canvas>("Test", 1, 0, String(), "UI/Layout", UI::StringCacheSettings{});
    }

    void TearDown() override {
        // The order matters: the frame was built on references to the instance and the canvas, so
        // it goes first, and the toolkit stays until all three are gone. Leaving this to the
        // members' destructors would not do, since m_instance is declared after frame and would be
        // destroyed before it.
        frame.reset();
        m_instance.reset();
        canvas.reset();
        m_toolkit.reset();
        PluginInstanceTest::TearDown();
    }

    // Kept apart from SetUp so that a test can first change the Knobs the product is built from,
    // or choose another rate.
    void build(float sampleRate = 48000.0f, std::int32_t channelConfiguration = PluginStateTesting::kStereo) {
        PluginKey key{};
        std::strcpy(key.name, "Test Product");
        key.format = PluginStateTesting::kFormat;
        // The fixture passes itself as user data, which the static wrapper casts back; it
        // therefore has to outlive the instance.
        m_instance = std::make_unique<Plugin>(&DSPFrameTest::wrapper, this, String("test"), key, sampleRate,
                                              channelConfiguration, 0, false);
        // The rectangle reads left, right, top, bottom with both ends included: 0 to 199 is 200
        // pixels wide and 0 to 99 is 100 high.
        frame = std::make_unique<UI::DSPFrame>(*canvas, UI::Point{}, String("Test Frame"),
                                               UI::Rect(0, 199, 0, 99), *m_instance);
        frame->attachHostWindow(kNativeWindow, &m_drawContext);
        frame->setCommandEntry([this] { ++commandEntries; });
    }

    Plugin& instance() { return *m_instance; }
    UITest::FakePlatformSupport& platform() { return *m_toolkit->platform; }
    PluginStateTesting::TestElement& element() {
        // The cast is unchecked and relies on the instance having been made for the test product,
        // whose transform is a TestTransform.
        return *static_cast<PluginStateTesting::TestTransform&>(m_instance->transform()).set->element;
    }
    Object* gain() { return element().GetFloatController(String("Gain")); }
    Object* enabled() { return element().GetBoolController(String("Enabled")); }
    Object* state() { return element().GetEnumController(String("Monitor State")); }

    // A top-level window (or a child of parent) at rect whose parameters are
    // `params` wherever it is asked; the points it is asked at are kept.
    UITest::RecordingWindow* window(const UI::Rect& rect, UI::Window::ParamList params,
                                    UI::Window* parent = nullptr) {
        auto* made = new UITest::RecordingWindow(*frame, parent, String("Window"), log);
        // Width and height count both edges, so Rect(50, 149, 0, 99) becomes x 50, y 0, 100 by
        // 100. For a child, left and top are relative to its parent.
        made->setGeometry(rect.left, rect.top, static_cast<int>(rect.width()),
                          static_cast<int>(rect.height()));
        // The list is captured by copy because the provider is called long after this function has
        // returned. The point is noted before answering, so a window without parameters leaves a
        // trace too.
        made->setParamListProvider([this, params](UI::Point point, UI::Window&) {
            askedAt.push_back(point);
            return params;
        });
        return made;
    }

    bool press(std::int32_t kind, UI::Point point, std::uint32_t flags) {
        // Runs just the step ahead of the windows. True means the event was used up there, by the
        // wrapper or by the command entry; false means the windows would get it next.
        return frame->preDispatchMouse(kind, point, flags, 0);
    }

    std::unique_ptr<UI::Canvas> canvas;
    std::unique_ptr<UI::DSPFrame> frame;
    std::vector<std::string> log;
    std::vector<UI::Point> askedAt;
    std::vector<MouseReport> reports;
    int commandEntries = 0;
    // What the wrapper answers to callback 15: the call's result and the
    // answer word it writes.
    std::int32_t wrapperResult = 0;
    // With a result of 0 and an answer of 1, the wrapper takes the events it is told of unless a
    // test changes one of the two.
    std::int32_t wrapperAnswer = 1;

private:
    static std::int32_t wrapper(std::int32_t, std::int32_t selector, std::int32_t context, void* userData,
                                void* args) {
        auto* self = static_cast<DSPFrameTest*>(userData);
        // Other selectors the instance calls are answered with 0 and leave no report, so the
        // counts in the tests are of mouse events alone.
        if (selector != WrapperParameterMouseEvent || !args)
            return 0;
        auto* record = static_cast<ParameterMouseEventRecord*>(args);
        // The copy has to come before the answer is written: the tests check that the answer word
        // arrived as 0.
        self->reports.push_back({context, *record});
        record->answer = self->wrapperAnswer;
        return self->wrapperResult;
    }

    std::unique_ptr<FakeToolkit> m_toolkit;
    std::unique_ptr<Plugin> m_instance;
    UITest::NullDrawContext m_drawContext;
};

} // namespace

TEST_F(DSPFrameTest, KeepsTheInstancesSetSettingsRateAndChannels) {
    build(44100.0f, PluginStateTesting::kStereo);
    // Addresses are compared, so the frame must hand out the instance's own objects and not equal
    // copies.
    EXPECT_EQ(&frame->plugin(), &instance());
    EXPECT_EQ(&frame->dspSet(), &instance().dspSet());
    EXPECT_EQ(&frame->settings(), &instance().settings());
    EXPECT_EQ(frame->sampleRate(), 44100.0f);
    EXPECT_EQ(frame->channelCount(), 2);
    EXPECT_EQ(frame->channelConfiguration(), PluginStateTesting::kStereo);
}

TEST_F(DSPFrameTest, ParametersComeFromTheTopMostWindowThatHasAny) {
    build();
    window(UI::Rect(0, 99, 0, 99), {gain()});
    // Made after the back window and so in front of it where they overlap, at x 50 to 99.
    UITest::RecordingWindow* front = window(UI::Rect(50, 149, 0, 99), {enabled()});
    window(UI::Rect(0, 19, 0, 19), {}, front);         // frame points (50, 0) to (69, 19)
    window(UI::Rect(0, 19, 40, 59), {state()}, front); // frame points (50, 40) to (69, 59)

    EXPECT_EQ(bindingNames(frame->controllersAt(UI::Point{10, 10})), (std::vector<std::string>{"Main.Gain"}));
    EXPECT_EQ(bindingNames(frame->controllersAt(UI::Point{60, 80})),
              (std::vector<std::string>{"Main.Enabled"}))
        << "the front window covers the back one";
    EXPECT_EQ(bindingNames(frame->controllersAt(UI::Point{65, 15})),
              (std::vector<std::string>{"Main.Enabled"}))
        << "a child without parameters leaves them to its parent";
    EXPECT_EQ(bindingNames(frame->controllersAt(UI::Point{65, 55})),
              (std::vector<std::string>{"Main.Monitor State"}))
        << "a child's parameters end the visit";
    EXPECT_TRUE(frame->controllersAt(UI::Point{180, 50}).empty()) << "no window there";
}

TEST_F(DSPFrameTest, AWindowIsAskedAtItsOwnCoordinates) {
    build();
    window(UI::Rect(30, 79, 40, 89), {gain()});
    // Forgets any point asked for while the window was being made, so that the count below belongs
    // to this one look-up.
    askedAt.clear();
    frame->controllersAt(UI::Point{35, 47});
    ASSERT_EQ(askedAt.size(), 1u);
    // The window starts at (30, 40), so the frame's (35, 47) is 35 - 30 = 5 and 47 - 40 = 7 inside
    // it.
    EXPECT_EQ(askedAt[0].x, 5);
    EXPECT_EQ(askedAt[0].y, 7);
}

TEST_F(DSPFrameTest, OnlyControlsBoundToElementParametersCount) {
    build();
    // The three loose controls have the right kinds but belong to no element, so the kind of a
    // control is not enough to make it a binding.
    Controller::FloatParamMemory looseLevel(0.5f, {0.0f, 1.0f}, String("dB"));
    Controller::BoolParamMemory looseSwitch(false);
    Controller::EnumParamMemory looseChoice(0u, {0u, 3u});
    ForeignBoundParam foreign;
    Object notAParameter(String("Not a parameter"));
    // Entries to be passed over stand before, between and after the real ones, a null pointer
    // among them. The three bound controls must come out in the list's order.
    window(UI::Rect(0, 99, 0, 99), {&looseLevel, gain(), &notAParameter, nullptr, &looseSwitch, enabled(),
                                    &foreign, &looseChoice, state()});

    EXPECT_EQ(bindingNames(frame->controllersAt(UI::Point{10, 10})),
              (std::vector<std::string>{"Main.Gain", "Main.Enabled", "Main.Monitor State"}));
}

// Every event the wrapper hears of, over controls of Monitor State (host
// index 1), Enabled (no host parameter) and Gain (host index 0).
TEST_F(DSPFrameTest, PressesReleasesAndDragsOverHostParametersReachTheWrapper) {
    build();
    window(UI::Rect(0, 99, 0, 99), {state(), enabled(), gain()});
    // Kinds 0 and 1 are the left button's press and release, 3 and 4 the right one's, and 6 is a
    // move. They become action 0 for a press, 2 for a release and 1 for a drag. A drag takes its
    // button from the flags, and left wins: 0x05 gives rightButton 0.
    const struct {
        const char* what;
        std::int32_t kind;
        std::uint32_t flags;
        std::int32_t action;
        std::int32_t rightButton;
    } cases[] = {
        {"left press", 0, kLeft | kCtrl, 0, 0},
        {"left release", 1, kShift, 2, 0},
        {"right press", 3, kRight | kAlt, 0, 1},
        {"right release", 4, 0x20, 2, 1},
        {"drag with the left button", 6, kLeft, 1, 0},
        {"drag with the right button", 6, kRight | kShift | kCtrl, 1, 1},
        {"drag with both buttons", 6, kLeft | kRight, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reports.clear();
        EXPECT_TRUE(press(c.kind, UI::Point{40, 40}, c.flags)) << "the wrapper took it";
        ASSERT_EQ(reports.size(), 1u);
        const ParameterMouseEventRecord& sent = reports[0].record;
        EXPECT_EQ(reports[0].context, 1);
        EXPECT_EQ(sent.action, c.action);
        EXPECT_EQ(sent.rightButton, c.rightButton);
        // Modifiers are sent as the masked bit and not as 0 or 1: with Shift held this field is
        // 16.
        EXPECT_EQ(sent.modifier10, static_cast<std::int32_t>(c.flags & 0x10));
        EXPECT_EQ(sent.modifier08, static_cast<std::int32_t>(c.flags & 0x08));
        EXPECT_EQ(sent.modifier40, static_cast<std::int32_t>(c.flags & 0x40));
        EXPECT_EQ(sent.modifier20, static_cast<std::int32_t>(c.flags & 0x20));
        // Enabled stands between the two in the window's list and drops out without leaving a gap,
        // which gives 1 for Monitor State and then 0 for Gain.
        EXPECT_EQ(reports[0].indices(), (std::vector<std::int32_t>{1, 0}))
            << "host parameters only, in order";
        EXPECT_EQ(sent.answer, 0) << "cleared before the call";
    }
    EXPECT_EQ(commandEntries, 0);
}

TEST_F(DSPFrameTest, MovesWithoutAButtonAndOtherKindsAreNotReported) {
    build();
    window(UI::Rect(0, 99, 0, 99), {gain()});
    // The point used is outside the 20-pixel corner and the double clicks carry neither Ctrl nor
    // Shift, so a true result could not come from the command entry.
    const struct {
        const char* what;
        std::int32_t kind;
        std::uint32_t flags;
    } cases[] = {
        {"move", 6, 0},
        {"move with modifiers", 6, kCtrl | kShift | kAlt},
        {"move with the middle button", 6, 0x02},
        {"left double click", 2, kLeft},
        {"right double click", 5, kRight},
        {"wheel", 7, 0},
        {"cursor refresh", 8, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(press(c.kind, UI::Point{40, 40}, c.flags));
    }
    EXPECT_TRUE(reports.empty());
}

TEST_F(DSPFrameTest, NothingIsReportedWithoutAHostParameterUnderTheMouse) {
    build();
    window(UI::Rect(0, 99, 0, 99), {enabled()});
    window(UI::Rect(100, 149, 0, 99), {});
    // The three points fall at x 40 in the first window, x 120 in the second and x 180 past both.
    EXPECT_FALSE(press(0, UI::Point{40, 40}, kLeft)) << "Enabled is no host parameter";
    EXPECT_FALSE(press(0, UI::Point{120, 40}, kLeft)) << "a window without parameters";
    EXPECT_FALSE(press(0, UI::Point{180, 40}, kLeft)) << "no window";
    EXPECT_TRUE(reports.empty());
}

// As in the product, whose parameter set is empty.
TEST_F(DSPFrameTest, AnEmptyParameterSetNeverReachesTheWrapper) {
    // Has to be set before build(), which makes the instance.
    PluginStateTesting::Knobs::hostParameters = false;
    build();
    window(UI::Rect(0, 99, 0, 99), {gain(), state()});
    EXPECT_FALSE(press(0, UI::Point{40, 40}, kLeft));
    EXPECT_FALSE(press(6, UI::Point{40, 40}, kRight));
    EXPECT_TRUE(reports.empty());
}

TEST_F(DSPFrameTest, AtMost32IndicesAreSent) {
    build();
    // Forty entries of the same control, each with host index 0. Repeats are not merged, so the
    // record fills up with 32 zeros and the last eight are dropped, while the event still counts
    // as taken.
    window(UI::Rect(0, 99, 0, 99), UI::Window::ParamList(40, gain()));
    EXPECT_TRUE(press(3, UI::Point{40, 40}, kRight));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].indices(), std::vector<std::int32_t>(32, 0));
}

// What the wrapper answers decides whether the frame's windows see the event.
TEST_F(DSPFrameTest, AnEventTheWrapperTakesNeverReachesTheWindows) {
    build();
    UITest::RecordingWindow* control = window(UI::Rect(0, 99, 0, 99), {gain()});
    // The window accepts the left press, so handleMouseEvent is true in every case, whether the
    // wrapper or the window took it. The log is what tells the two apart.
    control->handles = {"leftDown"};
    // An event is taken when the result is 0 and the answer is not. In the last case the answer
    // says taken, but the result 6 overrules it and the window sees the press.
    const struct {
        const char* what;
        std::int32_t result;
        std::int32_t answer;
        bool taken;
    } cases[] = {
        {"handled and taken", 0, 1, true},
        {"handled, not taken", 0, 0, false},
        {"not handled", 6, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        wrapperResult = c.result;
        wrapperAnswer = c.answer;
        reports.clear();
        log.clear();
        EXPECT_TRUE(frame->handleMouseEvent(0, UI::Point{40, 40}, kLeft, 0));
        EXPECT_EQ(reports.size(), 1u);
        const bool windowSawIt = std::any_of(log.begin(), log.end(), [](const std::string& entry) {
            return entry.find("leftDown") != std::string::npos;
        });
        EXPECT_EQ(windowSawIt, !c.taken);
    }
}

TEST_F(DSPFrameTest, TheDevelopersDoubleClickInTheCornerOpensTheCommandEntry) {
    build();
    window(UI::Rect(0, 99, 0, 99), {gain()});
    // The corner covers 0 to 19 in both directions, so (19, 19) opens the entry and (20, 5) does
    // not. Ctrl and Shift are read from the flags and further modifiers do no harm.
    const struct {
        const char* what;
        std::int32_t kind;
        std::uint32_t flags;
        bool altHeld;
        UI::Point point;
        bool opens;
    } cases[] = {
        {"left double click at the origin", 2, kCtrl | kShift | kLeft, true, {0, 0}, true},
        {"right double click at the corner's far end", 5, kCtrl | kShift | kRight, true, {19, 19}, true},
        {"with more modifiers", 2, kCtrl | kShift | kAlt | 0x20, true, {3, 12}, true},
        {"one pixel right of the corner", 2, kCtrl | kShift, true, {20, 5}, false},
        {"one pixel below the corner", 2, kCtrl | kShift, true, {5, 20}, false},
        {"left of the frame", 2, kCtrl | kShift, true, {-1, 5}, false},
        {"Alt in the flags but not held", 2, kCtrl | kShift | kAlt, false, {5, 5}, false},
        {"without Shift", 2, kCtrl, true, {5, 5}, false},
        {"without Ctrl", 2, kShift, true, {5, 5}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        commandEntries = 0;
        // Alt is asked of the platform at the time of the click; the bit in the flags does not
        // stand in for it.
        platform().alt = c.altHeld;
        EXPECT_EQ(press(c.kind, c.point, c.flags), c.opens);
        EXPECT_EQ(commandEntries, c.opens ? 1 : 0);
    }
    EXPECT_TRUE(reports.empty()) << "double clicks over parameters are never reported";
}

TEST_F(DSPFrameTest, ElementControllersAreFoundByBothKeys) {
    build();
    enum Kind { Float, Bool, Enum };
    // The first key picks the stored element, the second must equal that element's name, and the
    // parameter is then sought among controllers of the asked kind. A row that fails differs from
    // a good one in a single part.
    const struct {
        const char* what;
        const char* key;
        const char* key2;
        const char* name;
        Kind kind;
        bool found;
    } cases[] = {
        {"a float", "Main", "Main", "Gain", Float, true},
        {"a bool", "Main", "Main", "Enabled", Bool, true},
        {"an enum", "Main", "Main", "Monitor State", Enum, true},
        {"a float asked for as a bool", "Main", "Main", "Gain", Bool, false},
        {"an enum asked for as a float", "Main", "Main", "Monitor State", Float, false},
        {"a bool asked for as an enum", "Main", "Main", "Enabled", Enum, false},
        {"an unknown parameter", "Main", "Main", "Volume", Float, false},
        {"an unknown element key", "Side", "Main", "Gain", Float, false},
        {"another element name", "Main", "Monitor", "Gain", Float, false},
        {"no element name", "Main", "", "Gain", Float, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const String key(c.key);
        const String key2(c.key2);
        const String name(c.name);
        Object* answer = nullptr;
        Object* own = nullptr;
        switch (c.kind) {
        case Float:
            answer = frame->elementFloatController(key, key2, name);
            own = element().GetFloatController(name);
            break;
        case Bool:
            answer = frame->elementBoolController(key, key2, name);
            own = element().GetBoolController(name);
            break;
        case Enum:
            answer = frame->elementEnumController(key, key2, name);
            own = element().GetEnumController(name);
            break;
        }
        if (c.found) {
            // Without this check a missing controller on both sides would compare equal and pass.
            ASSERT_NE(own, nullptr);
            EXPECT_EQ(answer, own) << "the element's own controller";
        } else {
            EXPECT_EQ(answer, nullptr);
        }
    }
}

TEST_F(DSPFrameTest, AnElementStoredUnderAnotherKeyIsFoundByThatKeyAndItsName) {
    // Elsewhere the element's key and name are both "Main", which cannot show whether the two are
    // mixed up. Here they differ, so of the three look-ups only key "Side" with name "Main"
    // succeeds.
    PluginStateTesting::Knobs::elementKey = String("Side");
    build();
    ASSERT_EQ(element().GetName(), String("Main"));
    EXPECT_EQ(frame->elementFloatController(String("Side"), String("Main"), String("Gain")),
              element().GetFloatController(String("Gain")));
    EXPECT_EQ(frame->elementFloatController(String("Main"), String("Main"), String("Gain")), nullptr);
    EXPECT_EQ(frame->elementFloatController(String("Side"), String("Side"), String("Gain")), nullptr);
}

TEST_F(DSPFrameTest, TheControllerSetAnswersTheCanvasValueOfTheName) {
    build();
    Controller::FloatParamMemory level(0.5f, {0.0f, 1.0f}, String());
    Controller::BoolParamMemory onOff(true);
    Controller::EnumParamMemory mode(1u, {0u, 2u});
    // The cast matters: boost::any remembers the exact type it was given, so a FloatParamMemory
    // pointer would not be found by a look-up for a FloatParam pointer.
    canvas->setValueForKey(String("Level"), boost::any(static_cast<Controller::FloatParam*>(&level)));
    canvas->setValueForKey(String("Switch"), boost::any(static_cast<Controller::BoolParam*>(&onOff)));
    canvas->setValueForKey(String("Mode"), boost::any(static_cast<Controller::EnumParam*>(&mode)));
    // The text is itself the name of a controller; a look-up must not follow it to Level.
    canvas->setValueForKey(String("Caption"), boost::any(String("Level")));

    EXPECT_EQ(frame->GetFloatController(String("Level")), &level);
    EXPECT_EQ(frame->GetBoolController(String("Switch")), &onOff);
    EXPECT_EQ(frame->GetEnumController(String("Mode")), &mode);
    EXPECT_EQ(frame->GetBoolController(String("Level")), nullptr) << "a controller of another kind";
    EXPECT_EQ(frame->GetFloatController(String("Mode")), nullptr);
    EXPECT_EQ(frame->GetFloatController(String("Caption")), nullptr) << "no controller at all";
    EXPECT_EQ(frame->GetEnumController(String("Missing")), nullptr);
}

// Selector 16 asks the open editor's frame which host parameter lies under
// a point; the test product's editor stands for the plug-in window, whose
// root frame is made on the instance's canvas.
namespace PluginTest {
namespace {

// Tests call openEditor() first and add windows afterwards, since windows are made on the frame it
// creates.
class DSPFramePointQueryTest : public PluginFixture {
protected:
    void SetUp() override {
        PluginFixture::SetUp();
        // Set ahead of create(), which openEditor() calls later.
        config().makeEditor = true;
        m_toolkit = std::make_unique<FakeToolkit>();
    }

    void TearDown() override {
        // The frame refers to the plug-in and its canvas, so it has to go before the base fixture
        // takes those down; the toolkit is removed last.
        frame.reset();
        PluginFixture::TearDown();
        m_toolkit.reset();
    }

    // The instance with Gain as its one host parameter, its editor open and
    // the editor's frame on the instance's canvas.
    void openEditor() {
        create();
        const DSP::ElementParamMap& map = recorder().GetParameterMap();
        // Gain becomes host index 0. Setting is not added, which gives the tests a controller the
        // host has no index for. Should the map lack Gain or hold another type for it, at() or
        // boost::get throws.
        m_plugin->paramSet().params().push_back(
            {String("Gain"), boost::get<DSP::ElementParam<float>>(map.at(String("Gain")))});
        EditorRecord record{};
        record.parentWindow = &m_parentWindow;
        // The record's operation is left at zero, which opens the editor; closing uses 1. The
        // canvas is checked only afterwards because the frame below needs it.
        ASSERT_EQ(call(28, 1, &record), HostCallbackOk);
        ASSERT_TRUE(m_plugin->canvas());
        frame = std::make_unique<UI::DSPFrame>(*m_plugin->canvas(), UI::Point{}, String("Editor Frame"),
                                               UI::Rect(0, 199, 0, 99), *m_plugin);
    }

    void window(const UI::Rect& rect, UI::Window::ParamList params) {
        auto* made = new UITest::RecordingWindow(*frame, nullptr, String("Window"), m_log);
        made->setGeometry(rect.left, rect.top, static_cast<int>(rect.width()),
                          static_cast<int>(rect.height()));
        made->setParamListProvider([params](UI::Point, UI::Window&) { return params; });
    }

    ParameterAtPointRecord at(std::int32_t x, std::int32_t y) {
        // Both answer fields start at -1, so a query that wrote nothing differs from one that
        // wrote found = 0.
        ParameterAtPointRecord record{x, y, -1, -1};
        EXPECT_EQ(call(16, 1, &record), HostCallbackOk);
        return record;
    }

    Object* gain() { return recorder().GetFloatController(String("Gain")); }
    Object* setting() { return recorder().GetFloatController(String("Setting")); }

    std::unique_ptr<UI::DSPFrame> frame;

private:
    std::unique_ptr<FakeToolkit> m_toolkit;
    std::vector<std::string> m_log;
    int m_parentWindow = 0;
};

} // namespace

TEST_F(DSPFramePointQueryTest, OneHostParameterUnderThePointIsFound) {
    openEditor();
    window(UI::Rect(0, 49, 0, 99), {gain()});
    window(UI::Rect(50, 99, 0, 99), {setting()});
    // Gain alone would be a hit, but with a second parameter beside it the point is ambiguous and
    // must count as a miss.
    window(UI::Rect(100, 149, 0, 99), {gain(), setting()});

    const ParameterAtPointRecord onGain = at(10, 10);
    EXPECT_EQ(onGain.found, 1);
    EXPECT_EQ(onGain.index, 0);

    const struct {
        const char* what;
        std::int32_t x;
    } misses[] = {
        {"a parameter the host does not see", 60},
        {"two parameters under one point", 110},
        {"no window", 180},
    };
    for (const auto& miss : misses) {
        SCOPED_TRACE(miss.what);
        const ParameterAtPointRecord record = at(miss.x, 10);
        EXPECT_EQ(record.found, 0);
        EXPECT_EQ(record.index, -1) << "left as it was";
    }
}

TEST_F(DSPFramePointQueryTest, AClosedEditorHasNothingUnderAnyPoint) {
    openEditor();
    window(UI::Rect(0, 49, 0, 99), {gain()});
    EditorRecord close{};
    close.operation = 1;
    // Only the editor is closed; the fixture's frame and its window remain, so a hit at this point
    // would mean the query had ignored the editor's state.
    ASSERT_EQ(call(28, 1, &close), HostCallbackOk);
    EXPECT_EQ(at(10, 10).found, 0) << "the frame is still there, the editor is not";
}

// The editor's frame belongs to the thread that made it: the host's query
// from another thread is answered there while the caller waits.
TEST_F(DSPFramePointQueryTest, AQueryFromAnotherThreadIsAnsweredOnTheEditorsThread) {
    openEditor();
    window(UI::Rect(0, 49, 0, 99), {gain()});
    const std::shared_ptr<Platform::RunLoop> loop = Platform::RunLoop::forCurrentThread();
    std::atomic<bool> done{false};
    ParameterAtPointRecord record{10, 10, -1, -1};
    std::int32_t code = -1;
    // Everything is captured by reference, which holds because the thread is joined before these
    // locals go out of scope.
    std::thread other([&] {
        code = call(16, 0, &record);
        // The flag is set before the wake: the other way round, the loop could wake, find it still
        // false and go back to waiting.
        done = true;
        loop->wake();
    });
    // This thread has to keep running its loop, since the query is answered here. Joining straight
    // away would leave each thread waiting for the other.
    EXPECT_TRUE(TestSupport::pumpRunLoopUntil(*loop, [&] { return done.load(); }))
        << "the query did not return";
    // The code and the record are plain variables written by the other thread, so they are read
    // after the join.
    other.join();
    EXPECT_EQ(code, HostCallbackOk);
    EXPECT_EQ(record.found, 1);
    EXPECT_EQ(record.index, 0);
}

} // namespace PluginTest
