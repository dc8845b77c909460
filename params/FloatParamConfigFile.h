#pragma once

#include "params/FloatParam.h"
#include "params/ParamConfigFileStorage.h"

#include <cstdint>

namespace Controller {

// A level kept in the settings store under `key` of `configFile` (not
// owned; it must outlive the parameter). It starts at the stored value, or
// at its default when there is none; a stored value outside the range is
// kept until the next setValue clamps it. writeMode says when it writes back
// (ParamConfigFileWriteMode). Its units text is the empty one.
//
// Control thread only.
class FloatParamConfigFile : public FloatParam {
public:
    FloatParamConfigFile(float defaultValue, value_range<float> range, Util::ConfigFile* configFile,
                         const String& key, std::int32_t writeMode);
};

} // namespace Controller
