/*
 * Keeps a parameter's value in memory and mirrors it to a configuration file. The constructor
 * loads the stored value through set, later changes take the same route, and the write mode
 * decides whether the file is updated on a change or at destruction. Overloads of readFrom and
 * writeTo pick the file call that matches the value type.
 */
#include "params/ParamConfigFileStorage.h"

#include "kvbase/util/ConfigFile.h"

#include <utility>

namespace Controller {
namespace {

bool readFrom(const Util::ConfigFile& file, const String& key, bool fallback) {
    return file.getBool(key, fallback);
}
float readFrom(const Util::ConfigFile& file, const String& key, float fallback) {
    return file.getFloat(key, fallback);
}
String readFrom(const Util::ConfigFile& file, const String& key, const String& fallback) {
    return file.getString(key, fallback);
}

void writeTo(Util::ConfigFile& file, const String& key, bool value) {
    (void)file.setBool(key, value);
}
void writeTo(Util::ConfigFile& file, const String& key, float value) {
    file.setFloat(key, value);
}
void writeTo(Util::ConfigFile& file, const String& key, const String& value) {
    (void)file.setString(key, value);
}

} // namespace

template <typename T>
ParamConfigFileStorage<T>::ParamConfigFileStorage(Util::ConfigFile* file, String valueName, std::int32_t mode,
                                                  T defaultValue)
    : ParamMemoryStorage<T>(std::move(defaultValue))
    , configFile(file)
    , writeMode(mode)
    , key(std::move(valueName)) {
    // With WriteOnChange a stored value that differs from the default is
    // written back once here; nobody is connected yet to hear the change.
    set(readConfigValue());
}

template <typename T>
ParamConfigFileStorage<T>::~ParamConfigFileStorage() {
    // Writes even if the value never changed, so a plain default can end up in the file.
    if (writeMode == WriteOnDestroy)
        writeConfigValue(this->get());
}

template <typename T>
void ParamConfigFileStorage<T>::set(T newValue) {
    // The store first, so that a slot of valueChanged already reads the new
    // value there.
    if (valueDiffers(this->get(), newValue) && writeMode == WriteOnChange)
        writeConfigValue(newValue);
    ParamMemoryStorage<T>::set(std::move(newValue));
}

template <typename T>
void ParamConfigFileStorage<T>::writeConfigValue(T value) {
    // Without a file the value lives in memory only.
    if (configFile)
        writeTo(*configFile, key, value);
}

template <typename T>
T ParamConfigFileStorage<T>::readConfigValue() {
    if (!configFile)
        return this->get();
    // During construction the memory value is still the default, so a missing key yields that
    // default.
    return readFrom(*configFile, key, this->get());
}

// The member definitions are in this source file, so another T needs its own line here and
// matching overloads above.
template class ParamConfigFileStorage<bool>;
template class ParamConfigFileStorage<float>;
template class ParamConfigFileStorage<String>;

} // namespace Controller
