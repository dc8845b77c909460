#pragma once

#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

namespace UI {

class MultiText;
class SimpleComboBox;
class SimplePushButton;
class Window;

// One row of the parameter panel: its controls (children of the row window,
// which the scroll view holds) and the values registered when the panel was
// built, which every edit is compared with. An element's extra bytes take a
// row of their own with only the identifier, type and category.
struct ParamPanelRow {
    Window* window = nullptr;
    // Absent on an extra-bytes row.
    SimplePushButton* serializationButton = nullptr;
    MultiText* elementIdText = nullptr;
    // Absent on an extra-bytes row.
    MultiText* paramIdText = nullptr;
    MultiText* typeText = nullptr;
    // The four below are absent on an extra-bytes row.
    MultiText* orderText = nullptr;
    MultiText* automationNameText = nullptr;
    MultiText* notAutomatableText = nullptr;
    SimpleComboBox* presetCategoryBox = nullptr;

    // 0 "Session", 1 "Config File", 2 "None".
    int registeredSerialization = 0;
    checked_value<unsigned int> registeredOrder;
    // Null when the parameter is not host-automatable.
    String registeredAutomationName;
    checked_value<unsigned int> registeredCategory;
    bool isExtraBytes = false;
    // Fields that differ from the registered values (0 to 4).
    int differences = 0;
};

} // namespace UI
