/*
 * Builds a stored level whose storage loads the value before the range is set.
 */
#include "params/FloatParamConfigFile.h"

namespace Controller {

FloatParamConfigFile::FloatParamConfigFile(float initialDefault, value_range<float> initialRange,
                                           Util::ConfigFile* file, const String& valueName,
                                           std::int32_t writeMode)
    : FloatParam(
          std::make_unique<ParamConfigFileStorage<float>>(file, valueName, writeMode, initialDefault)) {
    // Assigning the range leaves the value alone: with 0 to 1, a stored 1.5 stays 1.5.
    range = initialRange;
    defaultValue = initialDefault;
    hasDefault = true;
    rangeChanged->emit(range);
    defaultChanged->emit(defaultValue);
}

} // namespace Controller
