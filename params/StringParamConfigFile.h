#pragma once

#include "params/ParamConfigFileStorage.h"
#include "params/StringParam.h"

#include <cstdint>

namespace Controller {

// A text kept in the settings store under `key` of `configFile` (not owned;
// it must outlive the parameter). It starts at the stored text, or at its
// default when there is none; writeMode says when it writes back
// (ParamConfigFileWriteMode).
//
// Control thread only.
class StringParamConfigFile : public StringParam {
public:
    StringParamConfigFile(Util::ConfigFile* configFile, const String& key, std::int32_t writeMode,
                          const String& defaultValue);
};

} // namespace Controller
