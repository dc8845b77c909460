#include "monitor/MainWindow.h"
#include "monitor/MonitorDSPSet.h"
#include "monitor/MonitorElement.h"
#include "monitor/PluginFactoryImpl.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/CanvasLayout.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Tamsel/lists/ComboBox.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/lists/ComboBox.h"
#include "params/EnumParam.h"
#include "plugincore/HostCallbackRecords.h"
#include "plugincore/Plugin.h"
#include "plugincore/PluginCoreCallback.h"
#include "support/HostCreateRecord.h"
#include "support/TempSettingsHome.h"

#include <gtest/gtest.h>

#include <boost/any.hpp>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

// The monitor's editor as a layout meets it: a control whose key path names
// "dsp.Monitor.Monitor State" follows the link's state, with its names.
namespace MonitorEditorKeyPathTesting {
namespace {

constexpr std::int32_t kFormat = 11;
constexpr const char* kStatePath = "dsp.Monitor.Monitor State";

// An instance of the product with its editor open, as a host makes it.
class MonitorEditorKeyPath : public ::testing::Test {
protected:
    void SetUp() override {
        PluginFactory::setProductMaker(&PluginFactoryImpl::make);
        const auto record = TestSupport::hostCreateRecord(&instance, kFormat, 48000.0f, 1);
        ASSERT_EQ(PluginCoreCallback(PluginCore::kApiVersion, 1, 0, nullptr, record.get()), HostCallbackOk);
        plugin = dynamic_cast<Plugin*>(instance);
        ASSERT_NE(plugin, nullptr);

        ASSERT_TRUE(plugin->openEditor(nullptr, 0, 0, 0, 0, true, nullptr, false));
        editorOpen = true;
        editor = dynamic_cast<UI::MainWindow*>(plugin->editor());
        ASSERT_NE(editor, nullptr);
        auto* set = dynamic_cast<DSP::MonitorDSPSet*>(&plugin->dspSet());
        ASSERT_NE(set, nullptr);
        ASSERT_TRUE(set->monitorElement());
        state = set->monitorElement()->GetEnumController(String(DSP::MonitorElement::kStateParamName));
        ASSERT_NE(state, nullptr);
    }
    void TearDown() override {
        if (editorOpen)
            plugin->closeEditor(false);
        if (instance) {
            EXPECT_EQ(PluginCoreCallback(PluginCore::kApiVersion, 7, 0, instance, nullptr), HostCallbackOk);
        }
    }

    // The parameter the state's key path reaches; null when it reaches none.
    Controller::EnumParam* stateByKeyPath() const {
        const boost::any found = plugin->canvas()->valueForKeyPath(String(kStatePath));
        Controller::EnumParam* const* reached = boost::any_cast<Controller::EnumParam*>(&found);
        return reached ? *reached : nullptr;
    }

    static void expectTheStateNames(const UI::ComboBox& choice) {
        ASSERT_EQ(choice.itemCount(), 6u);
        const char* const* names = DSP::MonitorElement::StateNames();
        for (unsigned int value = 0; value < 6; ++value)
            EXPECT_EQ(choice.itemText(value), String(names[value])) << value;
    }

    TempSettingsHome home;
    PluginCore* instance = nullptr;
    Plugin* plugin = nullptr;
    bool editorOpen = false;
    UI::MainWindow* editor = nullptr;
    Controller::EnumParam* state = nullptr;
};

TEST_F(MonitorEditorKeyPath, AControlBoundByKeyPathShowsTheMonitorStates) {
    // The path ends at the parameter that stands for the state whatever
    // element a re-setup makes.
    Controller::EnumParam* const reached = stateByKeyPath();
    ASSERT_NE(reached, nullptr) << "the key path reaches nothing";

    auto* choice = new UI::ComboBox(editor->frame(), nullptr, String("State Choice"), String(""));
    UI::setOwnProperty<String>(*choice, String("Controller Key Path"), String(kStatePath));
    EXPECT_EQ(choice->controller(), reached);
    ASSERT_NO_FATAL_FAILURE(expectTheStateNames(*choice));
    // It follows the state as the element's controller shows it.
    state->setValue(3u);
    EXPECT_EQ(choice->selectedText(), String(DSP::MonitorElement::StateNames()[3]));
}

// A developer's override layout adds a family combo box bound only by its
// key path: the layout reader sets the path as the editor's layout is
// applied, and the combo lists the states and follows the element.
TEST_F(MonitorEditorKeyPath, AFamilyComboFromAnOverrideLayoutIsBoundByItsKeyPath) {
    const std::filesystem::path folder = home.root() / "override";
    std::filesystem::create_directories(folder / "UI" / "Layout");
    std::ofstream(folder / "UI" / "Layout" / "Layout_MainWindow.layout", std::ios::binary)
        << "<?xml version=\"1.0\" standalone=\"yes\" ?>\r\n<KvCanvasLayout-1>\r\n"
           "    <NewChild Name=\"State Choice\" Type=\"Tamsel ComboBox\" X=\"20\" Y=\"60\" Width=\"160\" "
           "Height=\"21\">\r\n"
           "        <Property Name=\"Controller Key Path\" Type=\"KeyPath\" Value=\"dsp.Monitor.Monitor "
           "State\" "
           "/>\r\n"
           "    </NewChild>\r\n</KvCanvasLayout-1>\r\n";
    UI::CanvasLayout layout(String(folder.string() + "/"));
    ASSERT_TRUE(layout.load(String("UI/Layout/Layout_MainWindow.layout"), editor->frame(), nullptr));
    EXPECT_TRUE(layout.messages().empty()) << layout.messages().front().toStdString();

    auto* choice =
        dynamic_cast<UI::Tamsel::ComboBox*>(editor->frame().findTopLevelWindow(String("State Choice")));
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->rect().left, 20);
    Controller::EnumParam* const reached = stateByKeyPath();
    ASSERT_NE(reached, nullptr) << "the key path reaches nothing";
    EXPECT_EQ(choice->controller(), reached);
    ASSERT_NO_FATAL_FAILURE(expectTheStateNames(*choice));
    const char* const* names = DSP::MonitorElement::StateNames();
    EXPECT_EQ(choice->selectedText(), String(names[state->getValue()]));
    state->setValue(4u);
    EXPECT_EQ(choice->selectedText(), String(names[4]));
}

} // namespace
} // namespace MonitorEditorKeyPathTesting
