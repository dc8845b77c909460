#pragma once

#include "params/BoolParam.h"
#include "params/ParamConfigFileStorage.h"

#include <cstdint>

namespace Controller {

// A switch kept in the settings store under `key` of `configFile` (not
// owned; it must outlive the parameter). It starts at the stored value, or
// at its default when there is none; writeMode says when it writes back
// (ParamConfigFileWriteMode).
//
// Control thread only.
class BoolParamConfigFile : public BoolParam {
public:
    BoolParamConfigFile(bool defaultValue, Util::ConfigFile* configFile, const String& key,
                        std::int32_t writeMode);
};

} // namespace Controller
