/*
 * Supplies tests with a JSON style sheet that holds one class, and a function that loads it into a
 * canvas's own style sheet.
 */
#pragma once

#include "Canvas/UI/Canvas.h"

#include "params/StyleSheet.h"

// The "ModuleWrapper" class of the shipped style sheet, for wrappers made
// after it is loaded into the canvas.
namespace WidgetTest {

// Colours are hexadecimal strings without a prefix, while sizes are plain numbers; the
// PropertyType beside each value names its kind and has to match it. Being inline, the constant
// can be included from several test sources.
inline constexpr const char* kModuleWrapperSheet =
    R"({"Classes": [{"ClassName": "ModuleWrapper", "Properties": [
    {"PropertyName": "Module Wrapper Tint Color", "PropertyType": "Checked Color", "Value": "808a84"},
    {"PropertyName": "Module Wrapper Header Background Color", "PropertyType": "Checked Color", "Value": "202021"},
    {"PropertyName": "Module Wrapper Body Background Color", "PropertyType": "Checked Color", "Value": "141212"},
    {"PropertyName": "Module Wrapper Footer Background Color", "PropertyType": "Checked Color", "Value": "202021"},
    {"PropertyName": "Module Wrapper Header Height", "PropertyType": "UInt", "Value": 40},
    {"PropertyName": "Module Wrapper Header Padding", "PropertyType": "UInt", "Value": 10},
    {"PropertyName": "Module Wrapper Header Spacing", "PropertyType": "UInt", "Value": 10},
    {"PropertyName": "Module Wrapper Footer Height", "PropertyType": "UInt", "Value": 40},
    {"PropertyName": "Module Wrapper Footer Padding", "PropertyType": "UInt", "Value": 10},
    {"PropertyName": "Module Wrapper Footer Spacing", "PropertyType": "UInt", "Value": 10}]}]})";

// Passes on the result of load, so a test can assert it before relying on the values. The canvas
// must already have a style sheet, because the pointer is used directly.
inline bool loadModuleWrapperSheet(UI::Canvas& canvas) {
    return canvas.styleSheet()->load(String(kModuleWrapperSheet), canvas.propertySerialization());
}

} // namespace WidgetTest
