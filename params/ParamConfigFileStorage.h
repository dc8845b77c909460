#pragma once

#include "params/ParamMemoryStorage.h"

#include "kvbase/util/String.h"

#include <cstdint>

namespace Util {
class ConfigFile;
}

namespace Controller {

// When a configuration-file storage writes its value to the store.
enum ParamConfigFileWriteMode : std::int32_t {
    WriteOnChange = 0,  // every set that changes the value writes it first
    WriteOnDestroy = 1, // set never writes; the destructor writes the last value once
};

// A memory storage whose value also lives in the settings store under one
// value name of a Util::ConfigFile, so that it outlasts the process. The
// store is read once, at construction: a later change made there by someone
// else is not seen, and with WriteOnDestroy it is overwritten when the
// storage dies. Any write mode other than the two above never writes.
// Failed reads give the default; failed writes are ignored.
//
// T is bool, float or String. Control thread only; the ConfigFile is not
// owned and must outlive the storage.
template <typename T>
class ParamConfigFileStorage : public ParamMemoryStorage<T> {
public:
    ParamConfigFileStorage(Util::ConfigFile* configFile, String key, std::int32_t writeMode, T defaultValue);
    ~ParamConfigFileStorage() override;

    void set(T newValue) override;

    virtual void writeConfigValue(T value);
    // A missing or mistyped entry reads as the current value.
    virtual T readConfigValue();

protected:
    Util::ConfigFile* configFile;
    std::int32_t writeMode;
    String key;
};

extern template class ParamConfigFileStorage<bool>;
extern template class ParamConfigFileStorage<float>;
extern template class ParamConfigFileStorage<String>;

} // namespace Controller
