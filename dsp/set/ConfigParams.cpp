/*
 * Copies element parameters to and from the settings store. Load and save walk the same parameter
 * map, skip handles with another serialization type and build the key through ConfigParamKey, so a
 * load finds what a save wrote. The handle's type selects both the type part of the key and the
 * store accessor.
 */
#include "dsp/set/ConfigParams.h"

#include "dsp/element/Element.h"

#include "kvbase/util/ConfigFile.h"

#include <cmath>
#include <type_traits>

namespace DSP {

namespace {

constexpr std::uint32_t kConfigSerialization = 1;

template <typename Handle>
bool isConfigParam(const Handle& handle) {
    return handle.GetRegistrationInfo()->serializationType == kConfigSerialization;
}

// Handles that are neither float nor bool count as "Enum", matching the unsigned accessors in the
// last branches of load and save. A new handle type needs its own case in all three places.
template <typename Handle>
const char* typeNameOf() {
    if constexpr (std::is_same_v<Handle, ElementParam<float>>)
        return "Float";
    else if constexpr (std::is_same_v<Handle, ElementParam<bool>>)
        return "Bool";
    else
        return "Enum";
}

} // namespace

String ConfigParamKey(const String& prefix, const String& typeName, const String& paramName) {
    // Prefix "Main", type "Float" and name "Wet/Dry" give "Params.Main.Float.Wet-Dry". Changing
    // this format would leave values already stored under the old keys unfound.
    const String key = String("%1.%2.%3.%4").arg(String("Params")).arg(prefix).arg(typeName).arg(paramName);
    return key.replace('/', '-').replace('\\', '-');
}

void LoadConfigParams(const String& prefix, Element& element, Util::ConfigFile& config) {
    for (auto& [paramName, handle] : element.GetParameterMap()) {
        boost::apply_visitor(
            [&](auto& param) {
                using Handle = std::decay_t<decltype(param)>;
                // This returns from the visitor only, so the loop goes on with the next parameter.
                if (!isConfigParam(param))
                    return;
                const String key = ConfigParamKey(prefix, typeNameOf<Handle>(), paramName);
                const ParamChangeContext tag{0, 1};
                if constexpr (std::is_same_v<Handle, ElementParam<float>>) {
                    // A NaN, which the range clamp lets through, is not usable.
                    const float stored = config.getFloat(key, param.GetDefault());
                    param.SetValue(1, std::isnan(stored) ? param.GetDefault() : stored, tag);
                } else if constexpr (std::is_same_v<Handle, ElementParam<bool>>)
                    param.SetValue(1, config.getBool(key, param.GetDefault()), tag);
                else
                    param.SetValue(1, config.getUInt(key, param.GetDefault()), tag);
            },
            handle);
    }
}

void SaveConfigParams(const String& prefix, Element& element, Util::ConfigFile& config) {
    for (auto& [paramName, handle] : element.GetParameterMap()) {
        boost::apply_visitor(
            [&](auto& param) {
                using Handle = std::decay_t<decltype(param)>;
                if (!isConfigParam(param))
                    return;
                const String key = ConfigParamKey(prefix, typeNameOf<Handle>(), paramName);
                // Reads the same side, 1, that LoadConfigParams sets, so a loaded value is what
                // gets written back if nothing changed it.
                if constexpr (std::is_same_v<Handle, ElementParam<float>>)
                    config.setFloat(key, param.GetValue(1));
                else if constexpr (std::is_same_v<Handle, ElementParam<bool>>)
                    config.setBool(key, param.GetValue(1));
                else
                    config.setUInt(key, param.GetValue(1));
            },
            handle);
    }
}

} // namespace DSP
