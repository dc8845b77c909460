/*
 * Builds the dump as raw bytes in one pass over the set, skipping null elements and parameters
 * that do not qualify.
 */
#include "plugincore/ParamListText.h"

#include "dsp/element/Element.h"
#include "dsp/parameters/ParamInfo.h"
#include "dsp/set/DSPSetBase.h"

#include <boost/variant/apply_visitor.hpp>

namespace DSP {

namespace {

// Compared with the serialization type in a parameter's registration info; a parameter with
// another value gets no line.
constexpr std::uint32_t kSessionSerialization = 0;

// Copies length() bytes, so the string's terminating zero stays out.
void append(std::vector<std::uint8_t>& buffer, const String& text) {
    const char* bytes = text.c_str();
    buffer.insert(buffer.end(), bytes, bytes + text.length());
}

} // namespace

std::vector<std::uint8_t> paramListText(DSPSetBase& set) {
    std::vector<std::uint8_t> buffer;
    const String lineEnd("\r\n");
    const String tab("\t");
    const String separator(": ");
    for (const auto& [key, element] : set.GetElements()) {
        if (!element)
            continue;
        for (const auto& [name, handle] : element->GetParameterMap()) {
            // The handle is a variant over parameter types, so a generic visitor asks whichever
            // one it holds; the answer may be null.
            const ParamInfo* info =
                boost::apply_visitor([](const auto& param) { return param.GetRegistrationInfo(); }, handle);
            if (!info || info->serializationType != kSessionSerialization)
                continue;
            // Joined by hand, not with "%1: %2": a key that holds "%1" would
            // otherwise take the name's place.
            append(buffer, key);
            // Key "A" with name "B" gives "A: B", TAB, "A", TAB, "B", CR LF.
            append(buffer, separator);
            append(buffer, name);
            append(buffer, tab);
            append(buffer, key);
            append(buffer, tab);
            append(buffer, name);
            append(buffer, lineEnd);
        }
    }
    return buffer;
}

} // namespace DSP
