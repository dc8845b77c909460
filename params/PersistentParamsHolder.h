#pragma once

#include "params/KeyValueCoding.h"
#include "params/Object.h"
#include "params/PersistentBoolParam.h"
#include "params/PersistentEnumParam.h"
#include "params/PersistentFloatParam.h"

#include <boost/variant.hpp>

#include <map>
#include <memory>
#include <vector>

namespace Controller {

// The persistent parameters of one DSP element name, by parameter name.
// The first registration of a name creates its persistent parameter, later
// ones move it to the new controller (null: to its fallback); a name is
// never removed. Key-value coding finds them by their whole name, full stops
// included ("Gain.Left" is one key), as Controller::BoolParam*,
// Controller::EnumParam* or Controller::FloatParam*.
//
// Control thread only.
class PersistentParamsHolder : public KeyValueCoding {
public:
    using Entry = boost::variant<PersistentBoolParam*, PersistentEnumParam*, PersistentFloatParam*>;

    PersistentParamsHolder();
    virtual ~PersistentParamsHolder();

    PersistentParamsHolder(const PersistentParamsHolder&) = delete;
    PersistentParamsHolder& operator=(const PersistentParamsHolder&) = delete;

    boost::any valueForKey(const String& key) override;
    // Looks the whole path up as one key; no walking.
    boost::any valueForKeyPath(const String& keyPath) override;
    std::set<String> allKeys() override;

    // A registration under a name that holds another kind is ignored, and so
    // is a null controller for a name not registered yet.
    void registerBoolParam(const String& key, BoolParam* controller);
    void registerEnumParam(const String& key, EnumParam* controller);
    void registerFloatParam(const String& key, FloatParam* controller);

private:
    template <typename Persistent, typename ControllerType>
    void registerParam(const String& key, ControllerType* controller);

    std::map<String, Entry> entries;
    std::vector<std::shared_ptr<Object>> owned;
};

} // namespace Controller
