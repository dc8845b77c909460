/*
 * Keeps one persistent parameter per name and hands it out through key-value coding. Two
 * containers share the work: owned keeps the objects alive, while entries maps each name to a raw
 * pointer tagged with its kind. The three register methods go through one template, which either
 * creates a parameter or attaches the existing one to the new controller.
 */
#include "params/PersistentParamsHolder.h"

namespace Controller {
namespace {

// The answer of key-value coding: the parameter as its plain parameter class,
// whatever persistent class it is.
struct AsKeyValue : boost::static_visitor<boost::any> {
    // boost::any gives its content back only as the exact type put in, so without the cast a
    // reader asking for BoolParam* would get nothing.
    boost::any operator()(PersistentBoolParam* param) const { return static_cast<BoolParam*>(param); }
    boost::any operator()(PersistentEnumParam* param) const { return static_cast<EnumParam*>(param); }
    boost::any operator()(PersistentFloatParam* param) const { return static_cast<FloatParam*>(param); }
};

} // namespace

PersistentParamsHolder::PersistentParamsHolder() = default;

PersistentParamsHolder::~PersistentParamsHolder() {
    // In creation order, before the map that points at them.
    for (std::shared_ptr<Object>& param : owned)
        param.reset();
    // The pointers are already empty here.
    owned.clear();
    entries.clear();
}

boost::any PersistentParamsHolder::valueForKey(const String& key) {
    const auto found = entries.find(key);
    if (found == entries.end())
        return {};
    return boost::apply_visitor(AsKeyValue(), found->second);
}

boost::any PersistentParamsHolder::valueForKeyPath(const String& keyPath) {
    return valueForKey(keyPath);
}

std::set<String> PersistentParamsHolder::allKeys() {
    std::set<String> keys;
    for (const auto& entry : entries)
        keys.insert(entry.first);
    return keys;
}

template <typename Persistent, typename ControllerType>
void PersistentParamsHolder::registerParam(const String& key, ControllerType* controller) {
    const auto found = entries.find(key);
    if (found != entries.end()) {
        // This form of boost::get yields null when the entry holds another kind, and the entry
        // then stays as it was.
        if (Persistent* const* existing = boost::get<Persistent*>(&found->second))
            (*existing)->attach(controller);
        return;
    }
    if (!controller)
        return;
    auto param = std::make_shared<Persistent>(controller);
    // The raw pointer is taken before the move below empties param.
    entries.emplace(key, param.get());
    owned.push_back(std::move(param));
}

void PersistentParamsHolder::registerBoolParam(const String& key, BoolParam* controller) {
    registerParam<PersistentBoolParam>(key, controller);
}

void PersistentParamsHolder::registerEnumParam(const String& key, EnumParam* controller) {
    registerParam<PersistentEnumParam>(key, controller);
}

void PersistentParamsHolder::registerFloatParam(const String& key, FloatParam* controller) {
    registerParam<PersistentFloatParam>(key, controller);
}

} // namespace Controller
