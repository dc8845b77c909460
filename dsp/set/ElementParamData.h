#pragma once

#include "dsp/parameters/ParamValue.h"

#include "kvbase/context/Value.h"
#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace DSP {

class DSPSetBase;
class Element;

// One element's saved parameter state, and the operations that move element
// state between live elements and the plug-in state's "DSP State"
// dictionary.
//
// An element's entry in the state is a dictionary: "Element Name" (String),
// "Param Version" (UInt), one value per parameter saved with the session
// (Float, Bool, or UInt holding an enum index) under its registered name,
// and "Extra Bytes" (bytes) when the element keeps bytes of its own. The
// "DSP State" is {"DSP Elements": {set key: entry, ...}}. Stored entries are
// matched to elements by "Element Name", not by their key; stored data that
// does not fit (a missing or mistyped key, an unknown parameter, a value of
// the wrong type) is skipped without a message, and an entry without
// "Param Version" is read but neither applied nor compared.
//
// Threads: control side only, with the plug-in's user-interface lock held by
// the caller; values reach the processing side only through the parameters'
// dispatch records.
class ElementParamData {
public:
    using Values = std::map<String, ParamValue>;
    using ElementMap = std::map<String, std::shared_ptr<Element>>;

    ElementParamData();
    ElementParamData(const ElementParamData&);
    ElementParamData& operator=(const ElementParamData&);
    ElementParamData(ElementParamData&&) noexcept;
    ElementParamData& operator=(ElementParamData&&) noexcept;
    virtual ~ElementParamData();

    // A setter replaces a value of another type. A getter is invalid for an
    // absent name and throws boost::bad_get for a value of another type.
    virtual void SetBool(const String& name, bool value);
    virtual checked_value<bool> GetBool(const String& name) const;
    virtual void SetFloat(const String& name, float value);
    virtual checked_value<float> GetFloat(const String& name) const;
    virtual void SetEnum(const String& name, unsigned int value);
    virtual checked_value<unsigned int> GetEnum(const String& name) const;
    virtual void SetExtraBytes(const std::uint8_t* data, std::size_t size);
    // bytes becomes a copy of the stored extra bytes.
    virtual void GetExtraBytes(std::vector<std::uint8_t>& bytes) const;
    virtual void Remove(const String& name);
    virtual Values GetValues() const;

    // Null after default construction.
    const String& GetName() const noexcept { return name; }
    void SetName(const String& elementName) { name = elementName; }
    unsigned int GetParamVersion() const noexcept { return paramVersion; }
    bool HasParamVersion() const noexcept { return hasParamVersion; }
    void SetParamVersion(unsigned int version) noexcept {
        paramVersion = version;
        hasParamVersion = true;
    }

    // The entry of an element with its parameters' control-side values, or
    // with their defaults and the element's default extra bytes.
    static Context::Dictionary WriteEntry(Element& element);
    static Context::Dictionary WriteDefaultEntry(Element& element);
    // The "DSP State" of every element of a set, keyed as in the set.
    static Context::Dictionary WriteAll(DSPSetBase& set);
    static Context::Dictionary WriteAllDefaults(DSPSetBase& set);
    static Context::Dictionary WriteAll(const ElementMap& elements);
    static Context::Dictionary WriteAllDefaults(const ElementMap& elements);

    // The readers take what they need and copy nothing else: a state from
    // the host may nest deep, and a copy of it would take its depth in stack.
    static ElementParamData ReadEntry(const Context::Dictionary& entry);
    // One record per dictionary in "DSP Elements", in key order; empty when
    // "DSP Elements" is missing or not a dictionary.
    static std::vector<ElementParamData> ReadAll(const Context::Dictionary& dspState);

    // Restores one element when the record names it and carries a version;
    // a record of another version goes through the element's upgrade hook
    // first.
    static void ApplyTo(Element& element, ElementParamData& data);
    // Applies records, in order, to the first element (in key order) whose
    // own name they carry: of several records for one element only the last
    // is applied.
    static void ApplyAll(DSPSetBase& set, std::vector<ElementParamData>& data);
    static void ApplyAll(const ElementMap& elements, std::vector<ElementParamData>& data);

    // Valid true/false: whether the element's values equal the record's
    // (floats within tolerance). Invalid when the record does not name the
    // element or carries no version.
    static checked_value<bool> Compare(Element& element, const ElementParamData& data, float tolerance);
    // Valid true when every record that ApplyAll would apply equals its
    // element; valid false at the first unequal one.
    static checked_value<bool> CompareAll(DSPSetBase& set, const Context::Dictionary& dspState,
                                          float tolerance);
    static checked_value<bool> CompareAll(const ElementMap& elements, const Context::Dictionary& dspState,
                                          float tolerance);

private:
    Values values;
    String name;
    unsigned int paramVersion = 0;
    bool hasParamVersion = false;
    std::vector<std::uint8_t> extraBytes;
};

} // namespace DSP
