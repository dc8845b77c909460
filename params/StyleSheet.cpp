#include "params/StyleSheet.h"

#include "params/PropertySerialization.h"

#include <json/json.h>

#include <memory>

namespace Util {

namespace {

// A "Value" as the text the registry reads: a text as it is, a number or a
// boolean in the JSON library's own text form. Arrays, objects and null have
// no text form.
checked_value<String> valueText(const Json::Value& value) {
    switch (value.type()) {
    case Json::stringValue:
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue:
    case Json::booleanValue:
        return String(value.asString());
    default:
        return {};
    }
}

checked_value<String> nameText(const Json::Value& value) {
    if (!value.isString())
        return {};
    return String(value.asString());
}

} // namespace

StyleSheet::StyleSheet() = default;
StyleSheet::~StyleSheet() = default;

bool StyleSheet::load(const String& text, const PropertySerialization& registry) {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    Json::String errors;
    try {
        // The reader refuses nesting beyond its stack limit by throwing.
        if (!reader->parse(text.c_str(), text.c_str() + text.length(), &root, &errors))
            return false;
    } catch (const Json::Exception&) {
        return false;
    }

    if (!root.isObject() || !root.isMember("Classes"))
        return false;
    const Json::Value& classes = root["Classes"];
    if (!classes.isArray())
        return false;

    for (const Json::Value& styleClass : classes) {
        if (!styleClass.isObject())
            return false;
        const checked_value<String> className = nameText(styleClass["ClassName"]);
        if (!className.valid)
            return false;
        const Json::Value& properties = styleClass["Properties"];
        if (!properties.isArray())
            return false;

        for (const Json::Value& property : properties) {
            if (!property.isObject())
                return false;
            const checked_value<String> propertyName = nameText(property["PropertyName"]);
            const checked_value<String> typeName = nameText(property["PropertyType"]);
            const checked_value<String> value = valueText(property["Value"]);
            if (!propertyName.valid || !typeName.valid || !value.valid)
                return false;
            // A style value sizes and places windows: numbers are pulled
            // into the coordinate range here, so that no widget's arithmetic
            // meets the ends of the int range.
            boost::any converted = registry.deserializeValue(
                typeName.value, value.value, PropertySerialization::Numbers::InCoordinateRange);
            if (converted.empty())
                return false;
            Entry& entry = m_entries[Key(className.value, propertyName.value)];
            entry.value = std::move(converted);
            entry.typeName = typeName.value;
        }
    }
    return true;
}

checked_value<boost::any> StyleSheet::lookup(const String& className, const String& propertyName) const {
    const auto it = m_entries.find(Key(className, propertyName));
    if (it == m_entries.end())
        return {};
    return it->second.value;
}

} // namespace Util
