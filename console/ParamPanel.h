#pragma once

#include "console/ParamPanelRow.h"

#include "Canvas/UI/Window.h"

#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

#include <functional>
#include <map>
#include <vector>

namespace DSP {
class DSPSetBase;
class Element;
class ParamSetImpl;
} // namespace DSP
namespace Util {
class ConfigFile;
}

namespace UI {

class ListBox;
class PresetCategoryProvider;
class ScrollView;
class SimplePushButton;
class Text;

// The developer's table of every parameter the plug-in's DSP elements
// register: element, identifier, type, serialization, host automation order
// and name, and preset category, one row each (plus a row for each element
// that keeps extra bytes in the state). The developer edits serialization,
// order, name and category; each edit is compared with what was registered
// when the panel was built, highlighted and counted. "Reset" puts the
// registered values back and "Export to File..." writes the table as edited
// to a tab-separated ".paramsettings" file. Nothing edited here reaches the
// plug-in: the panel is for review and export only.
//
// Without a preset-category provider every category box holds only
// "< empty >".
//
// User-interface thread only. The DSP set, the parameter set and the
// settings store must outlive the panel's construction; only the settings
// store is used afterwards (by the export).
class ParamPanel : public Window {
public:
    static constexpr int kRowWidth = 680;
    static constexpr int kRowHeight = 35;

    ParamPanel(Frame& frame, Window* parent, DSP::DSPSetBase* dspSet, DSP::ParamSetImpl* parameterSet,
               Util::ConfigFile* settings, const PresetCategoryProvider* categories = nullptr);
    ~ParamPanel() override;

    void reset();
    void exportToFile();
    void updateRow(std::size_t row);
    void updateDifferenceCount();
    void refreshAutomationList();
    void addToAutomationOrder(std::size_t row);
    void removeFromAutomationOrder(std::size_t row);
    void moveAutomationOrder(std::size_t row, unsigned int order);
    bool isAutomatable(std::size_t row) const;

    // The row's user actions: a click on the serialization button (step 1
    // for the left button, 2 for the right), a double click on the order
    // text and on the automation name.
    void stepSerialization(std::size_t row, int step);
    void editOrder(std::size_t row);
    void editAutomationName(std::size_t row);

    // The ".paramsettings" text of the table as it stands.
    String exportText() const;

    const std::vector<ParamPanelRow>& rows() const { return m_rows; }
    int automationCount() const { return m_automationCount; }
    unsigned int emptyCategoryIndex() const { return m_emptyCategoryIndex; }
    ScrollView& scrollView() const { return *m_scrollView; }
    ListBox& automationList() const { return *m_automationList; }
    SimplePushButton& resetButton() const { return *m_resetButton; }
    SimplePushButton& exportButton() const { return *m_exportButton; }
    Text& differenceText() const { return *m_differenceText; }

    void draw(DrawContext& dc) override;
    void geometryChanged() override;

private:
    void addParamRow(const String& elementId, DSP::Element& element, const String& paramId, int kind,
                     std::uint32_t serialization, DSP::ParamSetImpl* parameterSet,
                     const PresetCategoryProvider* categories);
    void addExtraBytesRow(const String& elementId, const PresetCategoryProvider* categories);
    MultiText* makeText(Window& row, const String& name, const String& text, int x, int width);
    SimpleComboBox* makeCategoryBox(Window& row, std::size_t index);
    unsigned int categoryIndexOf(const checked_value<String>& category) const;
    Window* makeRowWindow(const String& name);
    void connectRow(std::size_t index);
    // Applies a change to a parameter row, then gives the row an order or
    // takes it away as it became automatable or stopped being so.
    void changeRow(std::size_t index, const std::function<void()>& change);
    void layoutChildren();
    void placeDifferenceText();

    // The number in an order text; absent for an empty or non-numeric one.
    static checked_value<unsigned int> orderOf(const ParamPanelRow& row);
    static int serializationOf(const ParamPanelRow& row);
    static void setOrderText(ParamPanelRow& row, checked_value<unsigned int> order);

    Util::ConfigFile* m_settings;
    ScrollView* m_scrollView = nullptr;
    ListBox* m_automationList = nullptr;
    SimplePushButton* m_resetButton = nullptr;
    SimplePushButton* m_exportButton = nullptr;
    Text* m_differenceText = nullptr;
    unsigned int m_emptyCategoryIndex = 0;
    int m_automationCount = 0;
    // What reset gives back: the orders handed out at construction.
    int m_registeredAutomationCount = 0;
    std::vector<String> m_categoryNames;
    std::map<String, unsigned int> m_categoryIndex;
    std::vector<ParamPanelRow> m_rows;
};

} // namespace UI
