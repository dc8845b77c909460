/*
 * Builds a stored switch whose storage loads the value before the constructor fills in range and
 * default.
 */
#include "params/BoolParamConfigFile.h"

namespace Controller {

BoolParamConfigFile::BoolParamConfigFile(bool initialDefault, Util::ConfigFile* file, const String& valueName,
                                         std::int32_t writeMode)
    : BoolParam(std::make_unique<ParamConfigFileStorage<bool>>(file, valueName, writeMode, initialDefault)) {
    range = {false, true};
    // Sets only what resetToDefault will apply; the loaded value stays.
    defaultValue = initialDefault;
    hasDefault = true;
    rangeChanged->emit(range);
    defaultChanged->emit(defaultValue);
}

} // namespace Controller
