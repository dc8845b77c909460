#include "Canvas/UI/CanvasFixture.h"
#include "Canvas/UI/Widgets/WidgetFixture.h"

#include "Canvas/UI/CanvasLayout.h"
#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/png/PngDecoder.h"
#include "Canvas/UI/Tamsel/FamilySetup.h"
#include "Canvas/UI/Tamsel/text/Label.h"
#include "Canvas/UI/Window.h"
#include "Canvas/UI/WindowFactory.h"

#include "kvbase/util/ResourceArchive.h"
#include "params/PropertySerialization.h"
#include "params/StyleSheet.h"

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>

namespace {

// Never called; its address gives the archive loader a place inside this program.
void anchorOfTheResourceTests() {}

// The editor's resources, packed from the same folder as the library's
// archive and linked into this program under the same name.
Util::ResourceArchive& editorResources() {
    Util::ResourceArchive& archive = Util::ResourceArchive::instance();
    // Runs at each use, so a repeated load must succeed as well. EXPECT is used because ASSERT
    // cannot stand in a function that returns a value.
    EXPECT_TRUE(archive.load(reinterpret_cast<const void*>(&anchorOfTheResourceTests), "KvResEmbed"));
    return archive;
}

std::string textOf(const Util::ResourceArchive::Bytes& bytes) {
    // The length is passed explicitly, so the bytes need no closing zero; a resource that was not
    // found gives an empty text.
    return bytes.data ? std::string(reinterpret_cast<const char*>(bytes.data), bytes.size) : std::string();
}

// Path -> (width, height) of every image the stand-in table draws.
std::map<std::string, std::pair<int, int>> standinTable() {
    std::map<std::string, std::pair<int, int>> table;
    // A list that cannot be opened yields no lines and so an empty table, which the first test
    // rejects.
    std::ifstream list(KV_STANDIN_IMAGE_LIST);
    std::string line;
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        std::string path;
        int width = 0;
        int height = 0;
        // The path ends at the tab, so one with blanks stays whole: "png/a b.png", a tab, then "16
        // 24" gives 16 x 24. A line without two numbers is skipped, and a repeated path keeps its
        // last size.
        if (std::getline(fields, path, '\t') && fields >> width >> height)
            table[path] = {width, height};
    }
    return table;
}

TEST(EditorResources, TheArchiveHoldsTheSheetTheLayoutAndEveryImageAtItsSize) {
    Util::ResourceArchive& archive = editorResources();
    const std::map<std::string, std::pair<int, int>> table = standinTable();
    ASSERT_FALSE(table.empty()) << "the table lists nothing";

    std::set<std::string> archivedImages;
    std::set<std::string> paths;
    for (const String& path : archive.paths()) {
        paths.insert(path.toStdString());
        // Sheet and layout lie outside png/ and must stay out of the comparison with the table.
        if (path.startsWith("png/"))
            archivedImages.insert(path.toStdString());
    }
    EXPECT_TRUE(paths.count("UI/StyleSheet.json"));
    EXPECT_TRUE(paths.count("UI/Layout/Layout_MainWindow.layout"));

    std::set<std::string> tabled;
    for (const auto& [path, size] : table) {
        tabled.insert(path);
        const Util::ResourceArchive::Bytes bytes = archive.find(String(path));
        // Stops the test here, as the decoder and the size check below need real data.
        ASSERT_NE(bytes.data, nullptr) << path << " is not in the archive";
        const std::shared_ptr<UI::DIBits> image = UI::decodePngBitmap(bytes.size, bytes.data, 0.0f);
        ASSERT_NE(image, nullptr) << path << " does not decode";
        EXPECT_EQ(std::make_pair(image->width(), image->height()), size) << path;
    }
    // The loop showed that each table entry is archived; equal sets also catch an archived image
    // the table does not list.
    EXPECT_EQ(archivedImages, tabled) << "every archived image comes from the table";
}

TEST(EditorResources, TheImagesTheWrapperBarAndTheMainWindowLoadAreThere) {
    Util::ResourceArchive& archive = editorResources();
    // Some names contain blanks and must be found exactly as written. EXPECT lets the loop go on,
    // so one run reports each missing image.
    for (const char* path : {"png/Help/QuestionMarkNormal.png", "png/Help/QuestionMarkMouseOverPressed.png",
                             "png/Options/GearPressed.png", "png/CommonControls/PresetsNormal.png",
                             "png/CommonControls/HistoryMouseOverNormal.png", "png/QxLogo.png",
                             "png/MONITOR connected.png", "png/MONITOR disconnected.png",
                             "png/MONITOR unavailable.png"})
        EXPECT_NE(archive.find(path).data, nullptr) << path;
}

class EditorStyleSheet : public UITest::CanvasFixture {
protected:
    // Returns false when an entry does not convert, so a test asserts it before reading values.
    // The canvas supplies the conversions.
    bool load() {
        const std::string text = textOf(editorResources().find("UI/StyleSheet.json"));
        return sheet.load(String(text), canvas->propertySerialization());
    }
    Util::StyleSheet sheet;
};

TEST_F(EditorStyleSheet, EveryEntryConvertsWithTheValuesTheWidgetsReadBack) {
    ASSERT_TRUE(load()) << "an entry did not convert";

    // In these checks the fallback differs from the expected value, so a missing entry fails
    // instead of passing by chance.
    EXPECT_EQ(sheet.get<unsigned int>("ModuleWrapper", "Module Wrapper Header Height").valueOr(0), 40u);
    // The outer value tells whether the sheet has the entry, the inner one whether the colour
    // itself is set. Both must be valid before the number is read.
    const checked_value<checked_value<unsigned int>> tint =
        sheet.get<checked_value<unsigned int>>("ModuleWrapper", "Module Wrapper Tint Color");
    ASSERT_TRUE(tint.valid && tint.value.valid);
    EXPECT_EQ(tint.value.value, 0xFF808A84u);

    struct Colour {
        const char* className;
        const char* property;
        unsigned int argb;
    } const colours[] = {
        {"ModuleWrapper", "Module Wrapper Header Background Color", 0xFF202021u},
        {"ModuleWrapper", "Module Wrapper Footer Background Color", 0xFF202021u},
        {"ModuleWrapper", "Module Wrapper Body Background Color", 0xFF141212u},
    };
    for (const Colour& c : colours) {
        const auto value = sheet.get<checked_value<unsigned int>>(c.className, c.property);
        ASSERT_TRUE(value.valid && value.value.valid) << c.property;
        EXPECT_EQ(value.value.value, c.argb) << c.property;
    }
    struct Number {
        const char* property;
        unsigned int value;
    } const numbers[] = {
        {"Module Wrapper Footer Height", 40},   {"Module Wrapper Header Padding", 10},
        {"Module Wrapper Footer Padding", 10}, {"Module Wrapper Header Spacing", 10},
        {"Module Wrapper Footer Spacing", 10},
    };
    for (const Number& n : numbers)
        EXPECT_EQ(sheet.get<unsigned int>("ModuleWrapper", n.property).valueOr(0), n.value) << n.property;

    EXPECT_EQ(sheet.get<bool>("TamselLabel", "Use Color Styles").valueOr(false), true);
    // The expected value is false, so the fallback has to be true here.
    EXPECT_EQ(sheet.get<bool>("CanvasText", "Drop Shadow Enabled").valueOr(true), false);
    EXPECT_EQ(sheet.get<bool>("ModuleWrapperFooterButton", "Use Color Overlays For Button States").valueOr(false),
              true);
    EXPECT_EQ(sheet.get<String>("Tamsel ComboBox", "ComboBox ControlBackground Base Image").valueOr(String()),
              String("png/ControlBackground/DravelStyle_ControlBackground"));
}

TEST_F(EditorStyleSheet, TheComboBoxBaseImageNamesANinePartSetOfTheArchive) {
    ASSERT_TRUE(load());
    // The entry is a stem without an ending; adding "_TopLeft.png" gives
    // png/ControlBackground/DravelStyle_ControlBackground_TopLeft.png.
    const String base =
        sheet.get<String>("Tamsel ComboBox", "ComboBox ControlBackground Base Image").valueOr(String());
    for (const char* piece : {"_TopLeft.png", "_TopFill.png", "_TopRight.png", "_LeftFill.png", "_CenterFill.png",
                              "_RightFill.png", "_BottomLeft.png", "_BottomFill.png", "_BottomRight.png"})
        EXPECT_NE(editorResources().find(base + piece).data, nullptr) << piece;
}

// A canvas whose factory knows the family's types, as the editor's does.
class MainWindowLayout : public WidgetTest::WidgetFixture {
protected:
    MainWindowLayout() {
        // Has to happen before a layout is loaded, or the factory would not know "Tamsel Label".
        UI::Tamsel::registerWindowTypes(canvas->windowFactory());
        // Called for its effect: the layout is read from the shared archive.
        editorResources();
    }
};

TEST_F(MainWindowLayout, PlacesTheStatusImageAndMakesTheTwoLabels) {
    // What the editor window made before it loads the layout.
    new UI::Window(frame(), nullptr, "MainPluginWindow Pulse Overlay Timer");
    // The layout must move this existing window; the check below reads its rectangle through the
    // same pointer.
    UI::Window* status = new UI::Window(frame(), nullptr, "Status");

    // Braces are needed, since with parentheses the line would declare a function.
    UI::CanvasLayout layout{String()};
    ASSERT_TRUE(layout.load("UI/Layout/Layout_MainWindow.layout", frame(), nullptr));
    // Any message of the loader fails the test, even when load returned true.
    for (const String& message : layout.messages())
        ADD_FAILURE() << message.toStdString();

    // Written as start and start + size - 1, because the edges are inclusive: 289 x 23 at (90,
    // 106) covers columns 90 to 378 and rows 106 to 128.
    EXPECT_EQ(status->rect(), UI::Rect(90, 90 + 289 - 1, 106, 106 + 23 - 1));
    struct Made {
        const char* name;
        UI::Rect rect;
    } const made[] = {
        {"HostAppText", UI::Rect(3, 3 + 400 - 1, 196, 196 + 27 - 1)},
        {"StatusText", UI::Rect(3, 3 + 370 - 1, 155, 155 + 37 - 1)},
    };
    for (const Made& m : made) {
        // The labels were not made by the test, so finding them by name shows that the layout
        // created them at the top level.
        UI::Window* window = frame().findTopLevelWindow(m.name);
        ASSERT_NE(window, nullptr) << m.name;
        EXPECT_EQ(window->rect(), m.rect) << m.name;
        // Checks the registered type name as well as the C++ class, because either could be right
        // without the other.
        EXPECT_EQ(canvas->windowFactory().typeName(window).valueOr(String()), String("Tamsel Label")) << m.name;
        EXPECT_NE(dynamic_cast<UI::Tamsel::Label*>(window), nullptr) << m.name;
        // The fallback "none" tells a missing property from a text that is present but empty.
        EXPECT_EQ(window->getProperty<String>("Text").valueOr(String("none")), String("")) << m.name;
    }
}

} // namespace
