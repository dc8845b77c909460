/*
 * Loads and saves layout files through a CanvasLayout on real folders and checks what becomes of
 * the windows. A test builds a small window tree, writes layout texts to a disk root or to the
 * folder behind the archive, loads one, and compares geometry, messages and a shared log in which
 * windows record their properties, metrics and the end of their layout. The later tests go the
 * other way: they save a tree and compare the file's text, or load it back. Tests that compare the
 * log clear it just before the load, and messages() speaks of the latest load or save made through
 * the fixture.
 */
#include "CanvasFixture.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/CanvasLayout.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Window.h"
#include "Canvas/UI/WindowFactory.h"
#include "params/UI/CoordinateRange.h"

#include "support/FileSizeLimit.h"
#include "support/FileText.h"

#include "kvbase/util/ResourceArchive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/any.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <typeindex>
#include <vector>

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

namespace fs = std::filesystem;

// A window that logs what a layout does to it: its "ToolTip" and "Text"
// changes (with the new value), its metrics and the end of its layout.
class LayoutWindow : public UITest::RecordingWindow {
public:
    // The log is shared by the windows of a test, so the order of its entries is the order across
    // windows, not just within one. The mode is the window's layout origin and decides later how
    // the writer treats it.
    LayoutWindow(UI::Frame& frame, UI::Window* parent, const String& name, std::vector<std::string>& log,
                 std::int32_t mode = UI::Window::CodeCreated)
        : RecordingWindow(frame, parent, name, log, mode)
        , m_log(log)
        , m_name(name.toStdString()) {
        // "Text" is declared here, after the base class has declared "ToolTip". Tests rely on that
        // order: properties of a child window are applied as declared, so "ToolTip" is logged
        // before "Text" whatever the file says.
        addProperty<String>("Text", "String", String(""));
        for (const char* property : {"ToolTip", "Text"}) {
            propertyChangedSignal(property).connect(
                [this, property] {
                    // The value is read back from the window when the signal arrives, so the log
                    // shows what was really stored. "?" stands in if the property cannot be read
                    // as a string.
                    const String value = getString(property).valueOr(String("?"));
                    m_log.push_back(m_name + " " + property + "=" + value.toStdString());
                },
                trackableInternals());
        }
    }

    // Logged for a window after its children, properties and metrics are done, which is why "T
    // loaded" closes the expected logs of loads into T.
    void layoutLoaded() override { m_log.push_back(m_name + " loaded"); }
    void applyMetric(std::uint32_t index, std::int32_t value) override {
        m_log.push_back(m_name + " metric " + std::to_string(index) + "=" + std::to_string(value));
    }

private:
    // A reference to the caller's vector: it must outlive the window.
    std::vector<std::string>& m_log;
    std::string m_name;
};

// The root attributes go in directly behind the tag name, so a caller has to start them with a
// blank, as in " Width=\"30\"". The body is not escaped either and has to be XML already.
std::string document(const std::string& body, const std::string& rootAttributes = "") {
    return "<?xml version=\"1.0\" standalone=\"yes\" ?>\n<KvCanvasLayout-1" + rootAttributes + ">" + body +
           "</KvCanvasLayout-1>\n";
}

// The root folder of the layouts under test ("disk") and the folder that
// stands in for the embedded archive (the archive's disk override), each
// with its layout folder "UI/Layout".
class CanvasLayoutTest : public UITest::CanvasFixture {
protected:
    // The body can use diskRoot and archiveRoot although they are declared further down, since
    // member initializers run before it.
    CanvasLayoutTest() {
        fs::create_directories(diskRoot / "UI/Layout");
        fs::create_directories(archiveRoot / "UI/Layout");
        // Points the archive at this test's own folder. The setting lives in a process-wide
        // instance, so the constructor sets it anew for the next test, which has another folder.
        Util::ResourceArchive::instance().setSettings(String(archiveRoot.string() + "/"), true);
        // Makes "Test Label" a type that layouts can create. The type index serves the opposite
        // direction: the writer finds the name "Test Label" for a LayoutWindow through it, while a
        // plain RecordingWindow has no such name here.
        canvas->windowFactory().registerCreator(
            "Test Label",
            [this](UI::Frame& frame, UI::Window* parent, const String& name) -> UI::Window* {
                return new LayoutWindow(frame, parent, name, log);
            },
            typeid(LayoutWindow));
    }

    // The ending is appended to the key as text, so a key may hold a subfolder: "Dialogs/Panel"
    // becomes UI/Layout/Dialogs/Panel.layout below the root.
    static fs::path fileOf(const fs::path& root, const std::string& key) {
        return root / "UI/Layout" / (key + ".layout");
    }
    static void write(const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete when inArchive() sets its time. Binary mode keeps line ends as given.
        std::ofstream(file, std::ios::binary) << text;
    }
    void onDisk(const std::string& key, const std::string& text) { write(fileOf(diskRoot, key), text); }
    void inArchive(const std::string& key, const std::string& text) {
        const fs::path file = fileOf(archiveRoot, key);
        write(file, text);
        // The archive keeps what it read from its override folder by path
        // and modification time: every file of the tests gets a time of its
        // own, so that no test reads another's bytes.
        static int written = 0;
        // Times start a year back and move on by one second per file: the first gets now - 365
        // days + 1 s, the second + 2 s. The counter is static so that it goes on counting across
        // tests. The time has to be set after the write, which would otherwise replace it.
        fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(24 * 365) +
                                      std::chrono::seconds(++written));
    }
    std::string savedText(const std::string& key) const {
        return TestSupport::readFileText(fileOf(diskRoot, key));
    }

    // The result is relative, such as "UI/Layout/Main.layout"; the CanvasLayout joins it to its
    // root or asks the archive for it.
    static String pathOf(const std::string& key) {
        return UI::CanvasLayout::layoutPath("UI/Layout", String(key));
    }

    bool load(const std::string& key, UI::Window* target) {
        // A fresh object for each load, so that messages() holds nothing from an earlier one. A
        // null target means that the layout is for the frame itself.
        layout = std::make_unique<UI::CanvasLayout>(String(diskRoot.string()));
        return layout->load(pathOf(key), frame(), target);
    }
    // With the default flags the root element gets neither geometry nor properties, so the
    // expected texts of most writer tests begin with a bare root tag. The flags concern the root;
    // children write their place without them.
    bool save(const std::string& key, UI::Window* source, UI::CanvasLayout::SaveFlags flags = {}) {
        layout = std::make_unique<UI::CanvasLayout>(String(diskRoot.string()));
        return layout->save(pathOf(key), frame(), source, flags);
    }
    // Valid only after load() or save() has run, since the layout pointer is null until then.
    std::vector<std::string> messages() const {
        std::vector<std::string> texts;
        for (const String& message : layout->messages())
            texts.push_back(message.toStdString());
        return texts;
    }

    // Rect takes left, right, top, bottom with both ends inside, so UI::Rect(5, 14, 6, 15) is a
    // window at 5, 6 that is 10 by 10. setGeometry() wants position and size instead, hence the
    // conversion.
    LayoutWindow* window(const String& name, UI::Window* parent, const UI::Rect& rect,
                         std::int32_t mode = UI::Window::CodeCreated) {
        auto* made = new LayoutWindow(frame(), parent, name, log, mode);
        made->setGeometry(rect.left, rect.top, static_cast<int>(rect.width()),
                          static_cast<int>(rect.height()));
        return made;
    }

    // Gives the property a value a layout writer writes.
    static void store(UI::Window& window, const String& name, const boost::any& value) {
        // A failed ASSERT here leaves this helper but not the calling test, which goes on with the
        // property unset.
        Util::PropertyHolder::Entry* entry = window.findProperty(name);
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(Util::PropertyHolder::setPropertyValue(entry->second, value));
        // Marks the property as one to be saved; the value alone is not what the writer goes by.
        window.setPersist(name, true);
    }

    // Checks that the file is well-formed with the xmllint program, not against a schema. Where
    // the program is not installed the shell returns a non-zero status and the check fails. The
    // path stands between apostrophes and so must not contain one.
    static bool passesXmllint(const fs::path& file) {
        const std::string command = "xmllint --noout '" + file.string() + "' 2>/dev/null";
        return std::system(command.c_str()) == 0;
    }
    // Looks at both directions: a line feed needs a carriage return before it and a carriage
    // return needs a line feed after it. "a\r\n" passes, "a\r\nb" fails because the last line is
    // not ended, and an empty text fails too.
    static bool linesEndInCrLf(const std::string& text) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
                return false;
            if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))
                return false;
        }
        return !text.empty() && text.back() == '\n';
    }

    fs::path diskRoot = home.root() / "disk";
    fs::path archiveRoot = home.root() / "archive";
    // Kept after the call so that a test can still ask for the messages; the next load() or save()
    // replaces it.
    std::unique_ptr<UI::CanvasLayout> layout;
};

// Reading: one child "C" of the target, at x 5, y 6, 10 by 10, and what a
// one-line fixture makes of it.
struct ChildCase {
    // Becomes part of the test's name, so it may hold letters and digits but no blanks.
    const char* name;
    const char* body;
    // The child's place after the load. The child starts as UI::Rect(5, 14, 6, 15), so attributes
    // missing from the body show up as unchanged edges.
    UI::Rect rect;
    // The complete log of the load, in order: an additional entry fails the case as much as a
    // missing one.
    std::vector<std::string> log;
};

class ChildElementTest : public CanvasLayoutTest, public ::testing::WithParamInterface<ChildCase> {};

// The percent signs are the point: a path built by filling numbered placeholders one after another
// could take "%4" or "%3" in a folder or key for a placeholder. They have to come out unchanged.
TEST(CanvasLayoutPath, FolderAndKeyGoInAsTheyAre) {
    EXPECT_EQ(UI::CanvasLayout::layoutPath("UI/Layout", "Layout_MainWindow"),
              "UI/Layout/Layout_MainWindow.layout");
    EXPECT_EQ(UI::CanvasLayout::layoutPath("/home/u/100%4 mine", "Panel %3"),
              "/home/u/100%4 mine/Panel %3.layout");
}

TEST_P(ChildElementTest, Applies) {
    const ChildCase& c = GetParam();
    LayoutWindow* target = window("T", nullptr, UI::Rect(0, 99, 0, 99));
    LayoutWindow* child = window("C", target, UI::Rect(5, 14, 6, 15));
    onDisk("Case", document(c.body));
    // Drops what making and placing the windows may have logged, so that the comparison covers the
    // load alone.
    log.clear();
    EXPECT_TRUE(load("Case", target));
    EXPECT_EQ(child->rect(), c.rect);
    EXPECT_EQ(log, c.log);
    // None of the cases gives the child a layout key, not even the one with a "Layout" attribute,
    // because that element lacks "X" and "Width".
    EXPECT_TRUE(child->getLayoutName().isEmpty());
}

// Missing attributes keep the old number, and the right edge is left + width - 1: Width="30" at x
// 5 gives 5 ... 34. A text that is no number counts as 0, so X="abc" moves the child to 0 ... 9. A
// width below zero becomes 0, and the right edge then lies left of the left one: 5 + 0 - 1 = 4.
// With position and size both at the limit L the far edge is 2 * L - 1, which still fits an int.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, ChildElementTest,
    ::testing::Values(ChildCase{"WidthAlone",
                                R"(<Child Name="C" Width="30"/>)",
                                UI::Rect(5, 34, 6, 15),
                                {"C loaded", "T loaded"}},
                      ChildCase{"XNotANumber",
                                R"(<Child Name="C" X="abc"/>)",
                                UI::Rect(0, 9, 6, 15),
                                {"C loaded", "T loaded"}},
                      ChildCase{"BlanksAroundNumbers",
                                R"(<Child Name="C" X=" -3 " Height=" +20"/>)",
                                UI::Rect(-3, 6, 6, 25),
                                {"C loaded", "T loaded"}},
                      // Geometry is pulled into the coordinate range: a
                      // position within +-kCoordinateLimit, a size within 0 ...
                      // kCoordinateLimit.
                      ChildCase{"FarOut",
                                R"(<Child Name="C" X="2147483640" Width="100"/>)",
                                UI::Rect(UI::kCoordinateLimit, UI::kCoordinateLimit + 99, 6, 15),
                                {"C loaded", "T loaded"}},
                      ChildCase{"WidthAtTheIntMinimum",
                                R"(<Child Name="C" Width="-2147483648"/>)",
                                UI::Rect(5, 4, 6, 15),
                                {"C loaded", "T loaded"}},
                      ChildCase{"HeightAtTheIntMinimum",
                                R"(<Child Name="C" X="5" Height="-2147483648"/>)",
                                UI::Rect(5, 14, 6, 5),
                                {"C loaded", "T loaded"}},
                      ChildCase{"AllFourAtTheIntMaximum",
                                R"(<Child Name="C" X="2147483647" Y="2147483647" Width="2147483647" )"
                                R"(Height="2147483647"/>)",
                                UI::Rect(UI::kCoordinateLimit, 2 * UI::kCoordinateLimit - 1,
                                         UI::kCoordinateLimit, 2 * UI::kCoordinateLimit - 1),
                                {"C loaded", "T loaded"}},
                      ChildCase{"PlacedNearBothEnds",
                                R"(<Child Name="C" X="2147483000" Y="-2147483000"/>)",
                                UI::Rect(UI::kCoordinateLimit, UI::kCoordinateLimit + 9,
                                         -UI::kCoordinateLimit, -UI::kCoordinateLimit + 9),
                                {"C loaded", "T loaded"}},
                      // Screens up to 16384 pixels and monitors left of the
                      // primary one keep their numbers.
                      ChildCase{"ARealDesktopKeepsItsNumbers",
                                R"(<Child Name="C" X="-16384" Y="-1200" Width="16384" Height="16384"/>)",
                                UI::Rect(-16384, -1, -1200, 15183),
                                {"C loaded", "T loaded"}},
                      ChildCase{"MetricsInTheCoordinateRange",
                                R"(<Child Name="C" X="5" Metric0="2147483647" Metric1="-2147483648" )"
                                R"(Metric2="-7"/>)",
                                UI::Rect(5, 14, 6, 15),
                                {"C metric 0=1048576", "C metric 1=-1048576", "C metric 2=-7",
                                 "C loaded", "T loaded"}},
                      ChildCase{"EmptyNameUsesTheText",
                                R"(<Child Name="" X="1">C</Child>)",
                                UI::Rect(1, 10, 6, 15),
                                {"C loaded", "T loaded"}},
                      ChildCase{"MetricsStopAtAGap",
                                R"(<Child Name="C" X="5" Metric0="7" Metric2="9"/>)",
                                UI::Rect(5, 14, 6, 15),
                                {"C metric 0=7", "C loaded", "T loaded"}},
                      ChildCase{"MetricsStopAtANonNumber",
                                R"(<Child Name="C" X="5" Metric0="7" Metric1=" " Metric2="9"/>)",
                                UI::Rect(5, 14, 6, 15),
                                {"C metric 0=7", "C loaded", "T loaded"}},
                      // Without "X" and "Width", "Layout" and the metrics are not read.
                      ChildCase{"LayoutWithoutPlace",
                                R"(<Child Name="C" Y="50" Layout="Sub" Metric0="4"/>)",
                                UI::Rect(5, 14, 6, 15),
                                {"C loaded", "T loaded"}},
                      ChildCase{"UnknownChild",
                                R"(<Child Name="Nobody" X="1"><Child Name="C" X="2"/></Child>)",
                                UI::Rect(5, 14, 6, 15),
                                {"T loaded"}},
                      ChildCase{"OtherTagsAreSkipped",
                                R"(<Child Name="C" X="3"><Other X="9"/><!-- note --></Child>)",
                                UI::Rect(3, 12, 6, 15),
                                {"C loaded", "T loaded"}}),
    [](const ::testing::TestParamInfo<ChildCase>& info) { return std::string(info.param.name); });

TEST_F(CanvasLayoutTest, AWindowPlacedAtTheEndOfTheIntRangeStopsAtTheCoordinateLimit) {
    // The parent starts at x 100 so that the position in the frame differs from the child's own.
    // The child's x becomes the limit L and its width 100, which gives L + 100 ... L + 199 in the
    // frame.
    LayoutWindow* target = window("T", nullptr, UI::Rect(100, 199, 0, 99));
    LayoutWindow* child = window("C", target, UI::Rect(0, 9, 0, 9));
    onDisk("Far", document(R"(<Child Name="C" X="2147483640" Y="-2147483648" Width="100"/>)"));
    ASSERT_TRUE(load("Far", target));
    // Its place in the frame adds the parent's to the clamped position.
    EXPECT_EQ(child->frameRect(), UI::Rect(UI::kCoordinateLimit + 100, UI::kCoordinateLimit + 199,
                                           -UI::kCoordinateLimit, -UI::kCoordinateLimit + 9));
    // The layout size starts at 0, 0 whatever the position: the new width of 100 gives 0 ... 99
    // and the height of 10 stays.
    EXPECT_EQ(child->layoutSize(), UI::Rect(0, 99, 0, 9));
}

// A geometry value among the properties, at the root and in a child, is
// pulled into the coordinate range as the attributes are.
TEST_F(CanvasLayoutTest, GeometryPropertiesArePulledIntoTheCoordinateRange) {
    LayoutWindow* target = window("T", nullptr, UI::Rect(0, 99, 0, 99));
    LayoutWindow* child = window("C", target, UI::Rect(0, 9, 0, 9));
    // The four numbers are x, y, width and height, not the edges in Rect's order. The same text
    // goes into the root and the child, since a root's properties are applied in a different way
    // from a child's.
    const char* const kFar = R"(<Property Name="Focus Rect Override" Type="Checked Rect" )"
                             R"(Value="-2147483648, 2147483000, 2147483647, 5"/>)";
    onDisk("Far", document(std::string(kFar) + R"(<Child Name="C" X="0">)" + kFar + "</Child>"));
    ASSERT_TRUE(load("Far", target));
    // x becomes -L and the width L, so the right edge is -L + L - 1 = -1. y becomes L, and the
    // height of 5 ends at L + 4.
    const checked_value<UI::Rect> expected(
        UI::Rect(-UI::kCoordinateLimit, -1, UI::kCoordinateLimit, UI::kCoordinateLimit + 4));
    for (LayoutWindow* loaded : {target, child}) {
        // Two levels of validity: the outer one says whether the property could be read as this
        // type, the inner one belongs to the stored value, which may itself be unset.
        const checked_value<checked_value<UI::Rect>> override =
            loaded->getProperty<checked_value<UI::Rect>>("Focus Rect Override");
        ASSERT_TRUE(override.valid);
        EXPECT_EQ(override.value, expected);
    }
}

TEST_F(CanvasLayoutTest, TheRootsGeometryMetricsAndPropertiesApplyToTheTarget) {
    LayoutWindow* target = window("T", nullptr, UI::Rect(0, 99, 0, 99));
    // "Text" stands before "ToolTip" here although it is declared after it. Only so can the log
    // tell document order from declaration order.
    onDisk("Main", document(R"(<Property Name="Text" Type="String" Value="second"/>)"
                            R"(<Property Name="ToolTip" Type="String" Value="first"/>)",
                            R"( X="4" Height="20" Metric0="-1")"));
    log.clear();
    EXPECT_TRUE(load("Main", target));
    // X="4" moves the window and keeps its width of 100, hence 4 ... 103; Height="20" keeps the
    // top at 0, hence 0 ... 19.
    EXPECT_EQ(target->rect(), UI::Rect(4, 103, 0, 19));
    EXPECT_EQ(target->layoutSize(), UI::Rect(0, 99, 0, 19));
    // At the root, properties are announced in document order.
    EXPECT_THAT(log, ElementsAre("T metric 0=-1", "T Text=second", "T ToolTip=first", "T loaded"));
}

TEST_F(CanvasLayoutTest, ARootTagOfAnotherCaseIsNotALayout) {
    LayoutWindow* target = window("T", nullptr, UI::Rect(0, 99, 0, 99));
    // The first letter of the tag is the sole difference from a valid root. The attribute and the
    // child are there to show an effect if the document were applied after all.
    onDisk("Main", R"(<kvCanvasLayout-1 X="50"><Child Name="T" X="1"/></kvCanvasLayout-1>)");
    log.clear();
    EXPECT_FALSE(load("Main", target));
    // A refused document leaves no trace: the geometry is as before and not even the end of a
    // layout is announced.
    EXPECT_EQ(target->rect(), UI::Rect(0, 99, 0, 99));
    EXPECT_THAT(log, IsEmpty());
    // The disk file is refused, and the archive has none.
    EXPECT_THAT(messages(),
                ElementsAre("Invalid document type: kvCanvasLayout-1",
                            "Can't load media layout [UI/Layout/Main.layout]. This is case-sensitive."));
}

TEST_F(CanvasLayoutTest, HiddenKeepsAWindowHiddenOnlyWhileALayoutSaysSo) {
    LayoutWindow* target = window("T", nullptr, UI::Rect(0, 99, 0, 99));
    LayoutWindow* child = window("C", target, UI::Rect(0, 9, 0, 9));
    onDisk("Hide", document(R"(<Child Name="C" Hidden="true"/>)"));
    // "yes" is not "true", yet it does not bring back a window that the layout before has hidden.
    // Leaving the attribute out does.
    onDisk("Other", document(R"(<Child Name="C" Hidden="yes"/>)"));
    onDisk("Show", document(R"(<Child Name="C"/>)"));
    ASSERT_TRUE(load("Hide", target));
    EXPECT_FALSE(child->isVisible());
    EXPECT_TRUE(child->isHiddenInLayout());
    ASSERT_TRUE(load("Other", target));
    EXPECT_FALSE(child->isVisible());
    ASSERT_TRUE(load("Show", target));
    EXPECT_TRUE(child->isVisible());
    EXPECT_FALSE(child->isHiddenInLayout());

    // A window hidden by code stays hidden.
    child->hide();
    // hide() does not set the mark that the window was hidden by a layout, and a load without
    // "Hidden" shows again just the windows that carry it. Were the mark ignored, loading a layout
    // would open windows that the program keeps closed.
    ASSERT_TRUE(load("Show", target));
    EXPECT_FALSE(child->isVisible());
}

TEST_F(CanvasLayoutTest, NewChildrenAreMadeByTypeNameAndUnknownTypesSkipTheirSubtree) {
    LayoutWindow* target = window("T", nullptr, UI::Rect(0, 99, 0, 99));
    onDisk(
        "Main",
        document(R"(<NewChild Name="Label" Type="Test Label" X="1" Y="2" Width="3" Height="4">)"
                 R"(  <NewChild Name="Inner" Type="Test Label"/>)"
                 R"(</NewChild>)"
                 R"(<NewChild Name="Ghost" Type="Nope"><NewChild Name="Lost" Type="Test Label"/></NewChild>)"
                 R"(<NewChild Name="Typeless"/>)"));
    ASSERT_TRUE(load("Main", target));
    // One child is left of three elements: "Ghost" has an unknown type and "Typeless" has none.
    // "Lost" is not made either, although its own type is known, because its parent is missing.
    ASSERT_EQ(target->childList().size(), 1u);
    UI::Window* label = target->childNamed("Label");
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->createdDynamically());
    EXPECT_EQ(label->layoutOrigin(), UI::Window::LayoutCreated);
    // X 1 with width 3 covers 1 ... 3, and Y 2 with height 4 covers 2 ... 5.
    EXPECT_EQ(label->rect(), UI::Rect(1, 3, 2, 5));
    ASSERT_NE(label->childNamed("Inner"), nullptr);
    // The unknown type is reported, the element without a type is passed over silently.
    EXPECT_THAT(messages(), ElementsAre("Could not create child Ghost of type Nope"));
}

TEST_F(CanvasLayoutTest, AWindowsPropertiesFollowItsChildrenInDeclarationOrder) {
    LayoutWindow* target = window("T", nullptr, UI::Rect(0, 99, 0, 99));
    LayoutWindow* child = window("C", target, UI::Rect(0, 9, 0, 9));
    // The grandchild exists before the load, so that its entries can show when the loader goes
    // down into the children: before C's own properties, though its element stands last.
    window("G", child, UI::Rect(0, 9, 0, 9));
    onDisk("Main", document(R"(<Child Name="C">)"
                            R"(  <Property Name="Text" Type="String" Value="t"/>)"
                            R"(  <Property Name="Missing" Type="String" Value="m"/>)"
                            R"(  <Property Name="ToolTip" Type="Strange" Value="s"/>)"
                            R"(  <Property Name="ToolTip" Type="String" Value="tip"/>)"
                            R"(  <Property Name="Color" Type="Color" Value="not a colour"/>)"
                            R"(  <Child Name="G"><Property Name="ToolTip" Type="String" Value="g"/></Child>)"
                            R"(</Child>)"));
    log.clear();
    ASSERT_TRUE(load("Main", target));
    // "ToolTip" comes before "Text" against the order in the file. The first "ToolTip" line, with
    // the type "Strange", is dropped without blocking the second one.
    EXPECT_THAT(log,
                ElementsAre("G ToolTip=g", "G loaded", "C ToolTip=tip", "C Text=t", "C loaded", "T loaded"));
    // A refused property is reported by its type as written, not by its name. "Missing" therefore
    // shows up as "String", a type that works for other properties.
    EXPECT_THAT(messages(),
                ElementsAre("Unhandled property type \"String\"", "Unhandled property type \"Strange\"",
                            "Unhandled property type \"Color\""));
}

TEST_F(CanvasLayoutTest, AFrameLayoutArrangesTheFramesTopLevelWindows) {
    LayoutWindow* top = window("Top", nullptr, UI::Rect(0, 9, 0, 9));
    // The root's X and "Text" have no window to go to when a frame is loaded, so they have no
    // effect; just the child elements count.
    onDisk("Frame", document(R"(<Child Name="Top" X="7"/><NewChild Name="Made" Type="Test Label" Width="5"/>)"
                             R"(<Property Name="Text" Type="String" Value="ignored"/>)",
                             R"( X="99")"));
    log.clear();
    ASSERT_TRUE(load("Frame", nullptr));
    EXPECT_EQ(top->rect().left, 7);
    UI::Window* made = frame().findTopLevelWindow("Made");
    ASSERT_NE(made, nullptr);
    // Made by a direct child of the root, so it hangs below the frame without a parent window.
    EXPECT_EQ(made->parent(), nullptr);
    EXPECT_EQ(made->width(), 5);
    // There is no entry for the root, as there is no target window to announce the end of the
    // layout to.
    EXPECT_THAT(log, ElementsAre("Top loaded", "Made loaded"));
}

TEST_F(CanvasLayoutTest, DiskFilesComeFirstAndTheirKeysFromTheArchiveOnly) {
    LayoutWindow* target = window("T", nullptr, UI::Rect(0, 99, 0, 99));
    LayoutWindow* child = window("C", target, UI::Rect(0, 9, 0, 9));
    inArchive("Main", document(R"(<Child Name="C" X="1"/>)"));
    onDisk("Main", document(R"(<Child Name="C" X="2" Layout="Sub"/>)"));
    // The two versions of "Sub" differ in width so that the result tells where the key was found.
    // Coming from the disk file "Main" it is the archive's 30: 2 + 30 - 1 = 31.
    inArchive("Sub", document("", R"( Width="30")"));
    onDisk("Sub", document("", R"( Width="40")"));
    ASSERT_TRUE(load("Main", target));
    EXPECT_EQ(child->rect(), UI::Rect(2, 31, 0, 9));
    EXPECT_EQ(child->getLayoutName(), "Sub");
    // Reading a "Layout" attribute also changes the child's origin from code-created, and with it
    // the way in which the writer saves the window later.
    EXPECT_EQ(child->layoutOrigin(), UI::Window::OwnLayoutFile);

    // An archive file's keys are looked for on disk first.
    inArchive("FromArchive", document(R"(<Child Name="C" X="3" Layout="Sub"/>)"));
    ASSERT_TRUE(load("FromArchive", target));
    // This time "Sub" is the disk version with a width of 40: 3 + 40 - 1 = 42.
    EXPECT_EQ(child->rect(), UI::Rect(3, 42, 0, 9));
}

TEST_F(CanvasLayoutTest, AnUnreadableDiskFileFallsBackToTheArchive) {
    LayoutWindow* target = window("T", nullptr, UI::Rect(0, 99, 0, 99));
    inArchive("Empty", document("", R"( X="1")"));
    // Three ways for the disk to yield no layout: an empty file, one with an unclosed element, and
    // no file. Each archive version has an X of its own, so the left edge names the one that was
    // read.
    onDisk("Empty", "");
    inArchive("Broken", document("", R"( X="2")"));
    onDisk("Broken", "<KvCanvasLayout-1><Child></KvCanvasLayout-1>");
    inArchive("Missing", document("", R"( X="3")"));
    ASSERT_TRUE(load("Empty", target));
    EXPECT_EQ(target->rect().left, 1);
    ASSERT_TRUE(load("Broken", target));
    EXPECT_EQ(target->rect().left, 2);
    ASSERT_TRUE(load("Missing", target));
    EXPECT_EQ(target->rect().left, 3);
    // From the load of "Missing" alone, as each load has its own messages. A message does not mean
    // failure: this load succeeded by way of the archive.
    EXPECT_THAT(messages(),
                ElementsAre("File " + (diskRoot / "UI/Layout/Missing.layout").string() + " does not exist"));

    // The archive's paths are case-sensitive.
    EXPECT_FALSE(load("missing", target));
}

TEST_F(CanvasLayoutTest, ALayoutThatIncludesItselfIsReadOnce) {
    LayoutWindow* target = window("T", nullptr, UI::Rect(0, 99, 0, 99));
    LayoutWindow* child = window("C", target, UI::Rect(0, 9, 0, 9));
    onDisk("Loop", document(R"(<Property Name="Text" Type="String" Value="loop"/>)", R"( Layout="Loop")"));
    log.clear();
    EXPECT_TRUE(load("Loop", target));
    // A second reading would log "T Text=loop" twice.
    EXPECT_THAT(log, ElementsAre("T Text=loop", "T loaded"));
    EXPECT_THAT(messages(), ElementsAre("Layout Loop includes itself"));
    // The key is kept on the window although following it was refused.
    EXPECT_EQ(target->getLayoutName(), "Loop");

    // A -> B -> A; a disk file's key is looked up in the archive only.
    onDisk("A", document(R"(<Child Name="C" X="1" Layout="B"/>)"));
    // "A" is asked for again from within "B", so the loop is found through the chain of open
    // layouts and not just between a file and itself.
    inArchive("B", document("", R"( Width="20" Layout="A")"));
    EXPECT_TRUE(load("A", target));
    EXPECT_EQ(child->rect(), UI::Rect(1, 20, 0, 9));
    // The child keeps the key from its own element, not the "A" at the root of B's file.
    EXPECT_EQ(child->getLayoutName(), "B");
    EXPECT_THAT(messages(), ElementsAre("Layout A includes itself"));
}

TEST_F(CanvasLayoutTest, NestingStopsBelowThirtyTwoLayouts) {
    LayoutWindow* target = window("T", nullptr, UI::Rect(0, 99, 0, 99));
    // Each file sets "Text" to its own number and then names the next one, so the log shows which
    // files were read and in what order. Forty links are more than the limit lets through.
    for (int n = 0; n < 40; ++n) {
        inArchive("Chain" + std::to_string(n),
                  document(R"(<Property Name="Text" Type="String" Value=")" + std::to_string(n) + R"("/>)",
                           R"( Layout="Chain)" + std::to_string(n + 1) + R"(")"));
    }
    log.clear();
    EXPECT_TRUE(load("Chain0", target));
    // The deepest read first: its properties come after its own nesting.
    ASSERT_EQ(log.size(), 1 + UI::CanvasLayout::maxNesting + 1);
    EXPECT_EQ(log.front(), "T Text=" + std::to_string(UI::CanvasLayout::maxNesting));
    EXPECT_EQ(log[log.size() - 2], "T Text=0");
    // Chain33 is the first link beyond the limit. It gets the same message as a real loop, though
    // no file here includes itself.
    EXPECT_THAT(messages(), Contains("Layout Chain33 includes itself"));
}

class UnsafeKeyTest : public CanvasLayoutTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(UnsafeKeyTest, IsNeverFollowed) {
    LayoutWindow* target = window("T", nullptr, UI::Rect(0, 99, 0, 99));
    LayoutWindow* child = window("C", target, UI::Rect(0, 9, 0, 9));
    // What the key would reach, were it followed.
    write(diskRoot / "Outside.layout", document("", R"( X="66")"));
    write(diskRoot / "UI/Outside.layout", document("", R"( X="66")"));
    // The key stands in two places, at the root and in a child, because a refusal has a different
    // effect in each.
    onDisk("Main", document(R"(<Child Name="C" X="1" Layout=")" + GetParam() + R"("/>)",
                            R"( Layout=")" + GetParam() + R"(")"));
    // A refused key does not fail the load; the rest of the document is still applied.
    EXPECT_TRUE(load("Main", target));
    EXPECT_EQ(target->rect().left, 0);
    // Unlike the key of a layout that includes itself, a key refused for its form is not stored on
    // the window.
    EXPECT_TRUE(target->getLayoutName().isEmpty());
    // The child element is skipped whole.
    EXPECT_EQ(child->rect().left, 0);
    EXPECT_TRUE(child->getLayoutName().isEmpty());
    // One message for the root's key and one for the child's.
    EXPECT_EQ(messages().size(), 2u);
}

// The list has keys that climb directly, climb after going down, are absolute or use backslashes.
// The last two do not leave the folder at all: the form of the key decides, not the place it leads
// to.
INSTANTIATE_TEST_SUITE_P(Keys, UnsafeKeyTest,
                         ::testing::Values("../Outside", "../../Outside", "Sub/../../Outside", "/etc/passwd",
                                           "Sub\\..\\..\\Outside", "./Main", "Sub//Main"));

// A path handed to the loader itself (a window's own layout key goes
// through unchecked) is refused before the root folder is searched, so it
// reads neither a file beside the root nor one of the override folder's.
TEST_F(CanvasLayoutTest, APathThatClimbsOutOrIsAbsoluteIsReadFromNowhere) {
    LayoutWindow* target = window("T", nullptr, UI::Rect(0, 99, 0, 99));
    write(home.root() / "Outside.layout", document("", R"( X="66")"));
    const std::string outside = (home.root() / "Outside.layout").string();
    // Joined to the disk root, the first three lead to the file written above; the fourth is its
    // absolute path. The file exists, so a load that followed one of them would move the target to
    // 66.
    for (const std::string& path : {std::string("UI/Layout/../../../Outside.layout"), std::string("../Outside.layout"),
                                    std::string("UI/../../Outside.layout"), outside}) {
        // Made by hand because the fixture's load() takes a key and builds the path itself, while
        // this test has to hand over the raw path. A new object per path keeps the messages apart.
        layout = std::make_unique<UI::CanvasLayout>(String(diskRoot.string()));
        EXPECT_FALSE(layout->load(String(path), frame(), target)) << path;
        EXPECT_EQ(target->rect().left, 0) << path;
        // Exactly one message: neither a missing disk file nor a failed archive lookup is
        // reported, so the refusal came before both.
        EXPECT_THAT(messages(), ElementsAre("Layout path " + path + " is not a relative name below the resources"));
    }
}

TEST_F(CanvasLayoutTest, ADocumentNestedTooDeepIsRefusedWithoutACrash) {
    LayoutWindow* target = window("T", nullptr, UI::Rect(0, 99, 0, 99));
    std::string deep;
    for (int i = 0; i < 200000; ++i)
        deep += "<Child>";
    // The tags are never closed, so the document could not load in any case. What counts is that
    // load() returns false instead of exhausting the stack.
    onDisk("Deep", document(deep));
    EXPECT_FALSE(load("Deep", target));

    // Nesting the parser can take loads; what looks like tags in attribute
    // values and comments does not count.
    std::string nested;
    // One turn less than the limit, because the root element is a level too. If the tags inside
    // the comments counted, each turn would add three levels instead of one and the document would
    // be refused.
    for (std::size_t i = 0; i + 1 < UI::CanvasLayout::maxElementDepth; ++i)
        nested += R"(<Child Name="x>y"><!-- <a><b> -->)";
    for (std::size_t i = 0; i + 1 < UI::CanvasLayout::maxElementDepth; ++i)
        nested += "</Child>";
    onDisk("Nested", document(nested, R"( X="8")"));
    EXPECT_TRUE(load("Nested", target));
    // No window has the name "x>y", so the children have no effect; the root's X shows that the
    // document was really applied.
    EXPECT_EQ(target->rect().left, 8);
}

// Writing.

TEST_F(CanvasLayoutTest, ASavedFileIsIndentedXmlWithCrLfAndSortedProperties) {
    // Left 1 to right 30 and top 2 to bottom 41 have to be written as X 1, Y 2, width 30 and
    // height 40.
    LayoutWindow* target = window("T", nullptr, UI::Rect(1, 30, 2, 41));
    LayoutWindow* child = window("C", target, UI::Rect(5, 14, 6, 15));
    // Added after "Text" and stored after it, yet expected before it in the file: the writer sorts
    // by name, and "Tex" as the beginning of "Text" comes first.
    child->addProperty<String>("Tex", "String", String(""));
    store(*child, "Text", String("b & \"c\""));
    store(*child, "Tex", String("a"));
    store(*target, "ToolTip", String("tip"));
    UI::CanvasLayout::SaveFlags all;
    // The switches for the root element. Without them its geometry and "ToolTip" would be missing
    // from the text below.
    all.x = all.y = all.width = all.height = all.properties = true;
    ASSERT_TRUE(save("Main", target, all));
    const std::string text = savedText("Main");
    // Compared as a whole, so indentation, attribute order and the blank before "/>" are fixed as
    // well. The quotation marks are escaped even though apostrophes enclose the value.
    EXPECT_EQ(text, "<?xml version=\"1.0\" standalone=\"yes\" ?>\r\n"
                    "<KvCanvasLayout-1 X=\"1\" Y=\"2\" Width=\"30\" Height=\"40\">\r\n"
                    "    <Property Name=\"ToolTip\" Type=\"String\" Value=\"tip\" />\r\n"
                    "    <Child Name=\"C\" X=\"5\" Y=\"6\" Width=\"10\" Height=\"10\">\r\n"
                    "        <Property Name=\"Tex\" Type=\"String\" Value=\"a\" />\r\n"
                    // A value with a quotation mark is written between apostrophes.
                    "        <Property Name=\"Text\" Type=\"String\" Value='b &amp; &quot;c&quot;' />\r\n"
                    "    </Child>\r\n"
                    "</KvCanvasLayout-1>\r\n");
    EXPECT_TRUE(linesEndInCrLf(text));
    EXPECT_TRUE(passesXmllint(fileOf(diskRoot, "Main")));
}

TEST_F(CanvasLayoutTest, TheWriterStoresWhatEachWindowsModeAndSwitchesAsk) {
    LayoutWindow* target = window("T", nullptr, UI::Rect(0, 99, 0, 99));
    LayoutWindow* button = window("Button", target, UI::Rect(1, 10, 2, 11));
    LayoutWindow* dialog = window("Dialog", target, UI::Rect(0, 9, 0, 9));
    // A dialog is left out of its parent's layout, as the expected text shows.
    dialog->dialog = true;
    // Code-built below the top: written only for what lies under it.
    LayoutWindow* plain = window("Plain", button, UI::Rect(0, 9, 0, 9));
    LayoutWindow* made = window("Made", plain, UI::Rect(3, 4, 5, 6));
    // Created dynamically, so it is written as "NewChild" with its type and a load can make it
    // again; a window that the program builds itself is written as "Child".
    made->setCreatedDynamically(true);
    made->setLayoutOrigin(UI::Window::LayoutCreated);
    // The "Hidden" attribute comes from this mark. hide() is not called here.
    made->setHiddenInLayout(true);
    // Keeps "Width" and "Height" out of the element while the position is still written.
    made->setSaveSize(false);
    window("Empty", button, UI::Rect(0, 9, 0, 9));
    // A RecordingWindow and not a LayoutWindow, since no type name is registered for it. It is
    // still written, but without a "Type", and reported.
    auto* unknown = new UITest::RecordingWindow(frame(), button, "Unknown", log);
    unknown->setCreatedDynamically(true);
    window("Part", target, UI::Rect(0, 9, 0, 9), UI::Window::InternalPart);
    // An internal part takes its children with it: "Inside" would be written under an ordinary
    // window, but neither it nor "Shell" appears in the file.
    LayoutWindow* partWithChildren = window("Shell", target, UI::Rect(0, 9, 0, 9), UI::Window::InternalPart);
    window("Inside", partWithChildren, UI::Rect(1, 9, 0, 9), UI::Window::LayoutCreated);
    ASSERT_TRUE(save("Main", target));
    EXPECT_EQ(savedText("Main"),
              "<?xml version=\"1.0\" standalone=\"yes\" ?>\r\n"
              "<KvCanvasLayout-1>\r\n"
              "    <Child Name=\"Button\" X=\"1\" Y=\"2\" Width=\"10\" Height=\"10\">\r\n"
              "        <Child Name=\"Plain\">\r\n"
              "            <NewChild Name=\"Made\" Type=\"Test Label\" X=\"3\" Y=\"5\" Hidden=\"true\" />\r\n"
              "        </Child>\r\n"
              "        <NewChild Name=\"Unknown\" />\r\n"
              "    </Child>\r\n"
              "</KvCanvasLayout-1>\r\n");
    EXPECT_THAT(messages(),
                ElementsAre("Child Unknown did not have its type registered with the WindowFactory"));
}

TEST_F(CanvasLayoutTest, AWindowWithALayoutKeyIsSavedToAFileOfItsOwn) {
    LayoutWindow* target = window("T", nullptr, UI::Rect(0, 99, 0, 99));
    // With this origin and a key, the parent's file records just the place and the key, and the
    // window's children go to the file that the key names.
    LayoutWindow* panel = window("Panel", target, UI::Rect(1, 10, 2, 11), UI::Window::OwnLayoutFile);
    panel->setLayoutName("Dialogs/Panel");
    window("Inner", panel, UI::Rect(3, 4, 5, 6), UI::Window::LayoutCreated);
    // The subfolder exists before the save, so the test does not depend on whether the writer
    // would create it.
    fs::create_directories(diskRoot / "UI/Layout/Dialogs");
    ASSERT_TRUE(save("Main", target));
    EXPECT_EQ(
        savedText("Main"),
        "<?xml version=\"1.0\" standalone=\"yes\" ?>\r\n"
        "<KvCanvasLayout-1>\r\n"
        "    <Child Name=\"Panel\" X=\"1\" Y=\"2\" Width=\"10\" Height=\"10\" Layout=\"Dialogs/Panel\" />\r\n"
        "</KvCanvasLayout-1>\r\n");
    const std::string own = savedText("Dialogs/Panel");
    // The root has no geometry, because Panel's place belongs to the parent's file. "Inner" was
    // not created dynamically and so is a "Child", 2 by 2 at 3, 5.
    EXPECT_EQ(own, "<?xml version=\"1.0\" standalone=\"yes\" ?>\r\n"
                   "<KvCanvasLayout-1>\r\n"
                   "    <Child Name=\"Inner\" X=\"3\" Y=\"5\" Width=\"2\" Height=\"2\" />\r\n"
                   "</KvCanvasLayout-1>\r\n");
    EXPECT_TRUE(passesXmllint(fileOf(diskRoot, "Dialogs/Panel")));

    // A key that leads out of the layout folder writes no file.
    panel->setLayoutName("../Escaped");
    // The save as a whole still succeeds; just the file for the refused key is not written.
    ASSERT_TRUE(save("Main", target));
    EXPECT_FALSE(fs::exists(diskRoot / "UI/Escaped.layout"));
}

TEST_F(CanvasLayoutTest, AFailedSaveLeavesTheOldLayout) {
    LayoutWindow* target = window("T", nullptr, UI::Rect(0, 99, 0, 99));
    window("C", target, UI::Rect(0, 9, 0, 9));
    onDisk("Main", "old");
    {
        // The disk takes no more than a few bytes, as when it is full.
        TestSupport::FileSizeLimit limit(16);
        // If the limit did not take hold, the save would succeed and the test would say nothing
        // about a full disk.
        ASSERT_TRUE(limit.active());
        EXPECT_FALSE(save("Main", target));
    }
    // The text from before the save, neither cut off nor empty: a failed write must not touch the
    // file under its final name.
    EXPECT_EQ(savedText("Main"), "old");
    EXPECT_THAT(messages(),
                ElementsAre("Can't save XML file " + (diskRoot / "UI/Layout/Main.layout").string()));

    // Without a root folder nothing is written anywhere.
    UI::CanvasLayout rootless{String()};
    EXPECT_FALSE(rootless.save(pathOf("Main"), frame(), target, {}));
}

TEST_F(CanvasLayoutTest, WhatIsSavedLoadsBack) {
    LayoutWindow* target = window("T", nullptr, UI::Rect(0, 99, 0, 99));
    LayoutWindow* child = window("C", target, UI::Rect(5, 14, 6, 15));
    // Made through the factory and not with window(), so that it is saved as an element from which
    // the load can create it again.
    UI::Window* label = canvas->windowFactory().create("Test Label", frame(), child, "Label");
    ASSERT_NE(label, nullptr);
    label->setGeometry(1, 2, 3, 4);
    label->hide();
    // Both calls are needed: hide() changes the window, the mark gets "Hidden" into the file.
    label->setHiddenInLayout(true);
    // The "%1" has to survive saving and loading as plain text.
    store(*label, "Text", String("Monitor Status: %1"));
    ASSERT_TRUE(save("Main", target));

    // With the window gone and its parent moved, the checks below can pass only if the file
    // supplies both. The old pointer is dead from here on, so the new window is looked up by name.
    delete label;
    child->setGeometry(50, 50, 1, 1);
    log.clear();
    ASSERT_TRUE(load("Main", target));
    EXPECT_EQ(child->rect(), UI::Rect(5, 14, 6, 15));
    UI::Window* again = child->childNamed("Label");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->rect(), UI::Rect(1, 3, 2, 5));
    EXPECT_FALSE(again->isVisible());
    EXPECT_EQ(again->getString("Text"), checked_value<String>("Monitor Status: %1"));
    // The property was set through the usual change signal, so listeners of a newly made window
    // hear of the loaded value as well.
    EXPECT_THAT(log, Contains("Label Text=Monitor Status: %1"));
}

TEST_F(CanvasLayoutTest, WindowsSaveAndLoadTheirLayoutsThroughTheOverrideFolder) {
    // The toolkit's own layout files, not the test services' record.
    UI::CanvasServices::install(std::make_shared<UI::CanvasServices>());
    // The window's own save and load go through the archive's override folder, so it is moved to
    // the disk root, where fileOf() and the checks below look.
    Util::ResourceArchive::instance().setSettings(String(diskRoot.string()), true);
    LayoutWindow* target = window("T", nullptr, UI::Rect(0, 99, 0, 99));
    LayoutWindow* child = window("C", target, UI::Rect(5, 14, 6, 15));
    target->setLayoutName("Layout_Panel");
    // Goes through the window's own key, "Layout_Panel", instead of the fixture's save().
    ASSERT_TRUE(target->saveLayout(true));
    EXPECT_TRUE(passesXmllint(fileOf(diskRoot, "Layout_Panel")));

    child->setGeometry(0, 0, 1, 1);
    target->setGeometry(9, 9, 9, 9);
    ASSERT_TRUE(target->loadOwnLayout());
    EXPECT_EQ(child->rect(), UI::Rect(5, 14, 6, 15));
    // The target's own place comes back too, so this way of saving stores the root's geometry,
    // which the fixture's save() leaves out by default.
    EXPECT_EQ(target->rect(), UI::Rect(0, 99, 0, 99));
}

} // namespace
