/*
 * Builds a text parameter over settings-file storage and gives both the same default.
 */
#include "params/StringParamConfigFile.h"

namespace Controller {

StringParamConfigFile::StringParamConfigFile(Util::ConfigFile* file, const String& valueName,
                                             std::int32_t writeMode, const String& initialDefault)
    : StringParam(
          std::make_unique<ParamConfigFileStorage<String>>(file, valueName, writeMode, initialDefault)) {
    // Otherwise the parameter's default would stay the null String.
    setDefault(initialDefault);
}

} // namespace Controller
