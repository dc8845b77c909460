/*
 * Builds a parameter panel over a small DSP set and reads its rows back as plain strings. Elements
 * go into set, some of their parameters get a host name through automate, and build then hands the
 * panel pointers to the set, the host parameters, the settings and an optional category table.
 * view, listed and differences read the panel, so build has to come before them.
 */
#pragma once

#include "Canvas/UI/Widgets/WidgetFixture.h"
#include "dsp/FakeElementHost.h"
#include "dsp/SpecElement.h"

#include "Canvas/UI/Widgets/buttons/SimplePushButton.h"
#include "Canvas/UI/Widgets/display/MultiText.h"
#include "Canvas/UI/Widgets/display/Text.h"
#include "Canvas/UI/Widgets/lists/ListBox.h"
#include "console/ParamPanel.h"
#include "console/PresetCategoryProvider.h"
#include "dsp/dispatcher/ElementDispatcher.h"
#include "dsp/element/Element.h"
#include "dsp/set/DSPSetImpl.h"
#include "plugincore/ParamSetImpl.h"

#include "kvbase/util/ConfigFile.h"

#include <boost/variant/get.hpp>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ConsoleTest {

constexpr std::uint32_t kPanelSession = DSPTest::kSessionParam;
constexpr std::uint32_t kPanelConfig = DSPTest::kConfigParam;
constexpr std::uint32_t kPanelNotSaved = DSPTest::kNotSavedParam;

using PanelParamSpec = DSPTest::ParamSpec;
using PanelElement = DSPTest::SpecElement;

class PanelSet : public DSP::DSPSetImpl {
public:
    using DSP::DSPSetImpl::DSPSetImpl;
    void Prepare(float, unsigned) override {}

    void add(const std::string& key, const std::vector<PanelParamSpec>& specs, bool extraBytes = false) {
        AddElement(String(key),
                   std::make_shared<PanelElement>(GetElementHost(), String(key), specs, extraBytes));
    }
};

// Categories from a table: the names, and the category of each "element" or
// "element/param".
class TableCategories : public UI::PresetCategoryProvider {
public:
    std::set<String> categoryNames() const override { return names; }
    checked_value<String> paramCategory(const String& elementId, const String& paramId) const override {
        return lookup(elementId.toStdString() + "/" + paramId.toStdString());
    }
    checked_value<String> extraBytesCategory(const String& elementId) const override {
        return lookup(elementId.toStdString());
    }

    std::set<String> names;
    std::map<std::string, std::string> categories;

private:
    // A key missing from the table gives an invalid value, so having no category stays apart from
    // a category with an empty name.
    checked_value<String> lookup(const std::string& key) const {
        const auto found = categories.find(key);
        return found == categories.end() ? checked_value<String>()
                                         : checked_value<String>(String(found->second));
    }
};

// A DSP set, the transform's host parameters and the settings store the
// panel is built from, on the widget tests' headless canvas.
class ParamPanelFixture : public WidgetTest::WidgetFixture {
protected:
    ParamPanelFixture() { host.StopProcessing(); }
    // The panel points at the other members and sits on the base fixture's frame, so it goes
    // before any of them.
    ~ParamPanelFixture() override { panel.reset(); }

    // Makes the element parameter host-automatable under the name.
    void automate(const std::string& elementKey, const std::string& paramName, const std::string& hostName) {
        const std::shared_ptr<DSP::Element> element = set.FindElement(String(elementKey));
        // A failed ASSERT leaves this function but not the test, which then goes on without the
        // host entry. An unknown parameter name makes at() below throw instead.
        ASSERT_TRUE(element);
        const DSP::ElementParamHandle& handle = element->GetParameterMap().at(String(paramName));
        DSP::HostParamEntry entry;
        entry.name = String(hostName);
        // which() tells the type the handle holds: 0 is float, 1 is bool, and the rest is taken as
        // an enum, which the host entry stores as an unsigned parameter.
        switch (handle.which()) {
        case 0:
            entry.param = boost::get<DSP::ElementParam<float>>(handle);
            break;
        case 1:
            entry.param = boost::get<DSP::ElementParam<bool>>(handle);
            break;
        default:
            entry.param = DSP::ElementParam<unsigned int>(boost::get<DSP::ElementParamEnum>(handle));
            break;
        }
        // The place in this list decides the order the panel shows: the first entry gets 1, the
        // second 2.
        parameters.params().push_back(entry);
    }

    UI::ParamPanel& build(const UI::PresetCategoryProvider* categories = nullptr) {
        // The new panel is built while an old one still exists. A test that wants the old one gone
        // first resets panel before calling this.
        panel = std::make_unique<UI::ParamPanel>(frame(), nullptr, &set, &parameters, &settings, categories);
        return *panel;
    }

    // The row's current texts, as a test reads them.
    struct RowView {
        std::string serialization;
        std::string order;
        std::string name;
        bool nameShown;
        bool notAutomatableShown;
    };
    RowView view(std::size_t index) const {
        // For parameter rows alone: an extra-bytes row has null pointers for its button and order
        // text, which are dereferenced here.
        const UI::ParamPanelRow& row = panel->rows().at(index);
        return {row.serializationButton->captionText().toStdString(), row.orderText->text().toStdString(),
                row.automationNameText->text().toStdString(), row.automationNameText->isVisible(),
                row.notAutomatableText->isVisible()};
    }
    std::vector<std::string> listed() const {
        std::vector<std::string> items;
        for (const String& text : panel->automationList().itemTexts())
            items.push_back(text.toStdString());
        return items;
    }
    std::string differences() const { return panel->differenceText().text().toStdString(); }

    DSPTest::FakeElementHost host;
    PanelSet set{&host};
    DSP::ParamSetImpl parameters;
    Util::ConfigFile settings{"SOFTWARE/Quorlan/ParamPanelTest"};
    std::unique_ptr<UI::ParamPanel> panel;
};

} // namespace ConsoleTest
