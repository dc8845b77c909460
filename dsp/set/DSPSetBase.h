#pragma once

#include "params/KeyValueCoding.h"

#include "kvbase/util/String.h"

#include <boost/any.hpp>

#include <map>
#include <memory>
#include <set>

namespace DSP {

class Element;

// The elements of one plug-in instance, by name. The plug-in core prepares
// it for a sample rate and channel configuration, idles it and asks it to
// update its controllers; the user interface reaches its persistent
// parameters by key path ("dsp", element name, parameter name). The set does
// not process audio: the transform calls each element's real-time entry.
//
// Control thread only; the set takes no lock of its own.
class DSPSetBase : public Controller::KeyValueCoding {
public:
    using ElementMap = std::map<String, std::shared_ptr<Element>>;

    virtual ~DSPSetBase();

    boost::any valueForKey(const String& key) override;
    std::set<String> allKeys() override;

    // Builds the elements for the rate and configuration, or rebuilds them.
    virtual void Prepare(float sampleRate, unsigned channelConfig) = 0;
    // Services the elements' mailboxes.
    virtual void Idle() = 0;
    // Lets every element bring its controllers up to date.
    virtual void UpdateControllers() = 0;
    // An empty pointer when there is no element of exactly that name.
    virtual std::shared_ptr<Element> FindElement(const String& name) = 0;
    virtual const ElementMap& GetElements() = 0;

protected:
    DSPSetBase() = default;
};

} // namespace DSP
