/*
 * Turns live elements into nested dictionaries, reads such dictionaries back into records, and
 * applies or compares those records. Writing runs through writeEntry for one element and writeAll
 * for a map, with EntryValues choosing between current values and defaults. Reading builds plain
 * records without touching an element; ApplyAll and CompareAll then pair records with elements
 * through chosenElements and hand each pair to ApplyTo or Compare. Writing, applying and comparing
 * filter on the same serialization type, so a parameter left out of the state is also left alone
 * on restore.
 */
#include "dsp/set/ElementParamData.h"

#include "dsp/element/Element.h"
#include "dsp/set/DSPSetBase.h"

#include <boost/variant/get.hpp>

#include <cmath>
#include <cstring>
#include <set>
#include <utility>

namespace DSP {

namespace {

// The first three keys share one dictionary with the parameter names, so a parameter must not be
// registered under any of them. They are part of the stored format: changing one makes existing
// states unreadable under the new key.
const String kElementNameKey("Element Name");
const String kParamVersionKey("Param Version");
const String kExtraBytesKey("Extra Bytes");
const String kDspElementsKey("DSP Elements");

// Parameters with any other serialization type are neither written, applied nor compared.
constexpr std::uint32_t kSessionSerialization = 0;

enum class EntryValues { Current, Defaults };

Context::Dictionary writeEntry(Element& element, EntryValues which) {
    Context::Dictionary entry;
    entry[kElementNameKey] = Context::Value(element.GetName());
    entry[kParamVersionKey] = Context::Value(std::uint32_t(element.GetParamVersion()));
    for (const auto& [paramName, handle] : element.GetParameterMap()) {
        // The init-capture of paramName is needed because a C++17 lambda cannot capture a
        // structured binding by its plain name.
        boost::apply_visitor(
            [&entry, &paramName = paramName, which](const auto& param) {
                if (param.GetRegistrationInfo()->serializationType != kSessionSerialization)
                    return;
                // Index 1 selects the control-side value, the same index that currentValueAs reads
                // and ApplyTo writes.
                const auto value = which == EntryValues::Current ? param.GetValue(1) : param.GetDefault();
                using ValueType = std::decay_t<decltype(value)>;
                // Enum indexes are converted to the fixed-width type so that they are stored as
                // UInt, the tag ReadEntry turns back into SetEnum.
                if constexpr (std::is_same_v<ValueType, unsigned int>)
                    entry[paramName] = Context::Value(std::uint32_t(value));
                else
                    entry[paramName] = Context::Value(value);
            },
            handle);
    }
    // The size call and the write call below go in pairs, one pair for current bytes and one for
    // defaults; keep both choices on the same value of which. Compare uses the current pair, so it
    // sees the bytes a saved entry would hold.
    const unsigned size =
        which == EntryValues::Current ? element.GetExtraBytesSize() : element.PrepareExtraBytesSize();
    if (size != 0) {
        Context::Bytes bytes(size, 0);
        if (which == EntryValues::Current)
            element.WriteExtraBytes(bytes.data(), size);
        else
            element.WriteExtraBytesUnprepared(bytes.data(), size);
        // An element of size zero gets no key at all, which ReadEntry leaves as an empty byte
        // vector.
        entry[kExtraBytesKey] = Context::Value(bytes);
    }
    return entry;
}

Context::Dictionary writeAll(const ElementParamData::ElementMap& elements, EntryValues which) {
    Context::Dictionary inner;
    for (const auto& [key, element] : elements) {
        // A null element is skipped, so its key is missing from the state.
        if (element)
            inner[key] = Context::Value(writeEntry(*element, which));
    }
    Context::Dictionary state;
    // Written even when there are no elements, so an empty set gives an empty inner dictionary,
    // which ReadAll turns into no records.
    state[kDspElementsKey] = Context::Value(inner);
    return state;
}

// The first element, in key order, whose own name is `name`.
Element* findByName(const ElementParamData::ElementMap& elements, const String& name) {
    for (const auto& [key, element] : elements) {
        if (element && element->GetName() == name)
            return element.get();
    }
    return nullptr;
}

// The element's control-side value as the type of `stored`: 0, false or
// index 0 when the element's parameter is of another type or unknown.
template <typename T>
T currentValueAs(Element& element, const String& name) {
    const ParamValue current = element.GetParameterValue(1, name);
    if (const T* typed = boost::get<T>(&current))
        return *typed;
    return T();
}

// The case numbers follow the order of alternatives in ParamValue: float, bool, unsigned int.
// Reordering that variant without changing this switch would make boost::get throw bad_get.
bool valueEquals(Element& element, const String& name, const ParamValue& stored, float tolerance) {
    switch (stored.which()) {
    case 0: {
        // The bound is inclusive: a current value of 0.75 against a stored 0.5 is equal at
        // tolerance 0.25 and unequal at 0.2.
        const float difference = currentValueAs<float>(element, name) - boost::get<float>(stored);
        // A NaN difference fails the comparison and counts as unequal.
        return tolerance >= float(std::fabs(double(difference)));
    }
    case 1:
        return currentValueAs<bool>(element, name) == boost::get<bool>(stored);
    default:
        return currentValueAs<unsigned int>(element, name) == boost::get<unsigned int>(stored);
    }
}

} // namespace

ElementParamData::ElementParamData() = default;
ElementParamData::ElementParamData(const ElementParamData&) = default;
ElementParamData& ElementParamData::operator=(const ElementParamData&) = default;
ElementParamData::ElementParamData(ElementParamData&&) noexcept = default;
ElementParamData& ElementParamData::operator=(ElementParamData&&) noexcept = default;
ElementParamData::~ElementParamData() = default;

void ElementParamData::SetBool(const String& paramName, bool value) {
    values[paramName] = ParamValue(value);
}

checked_value<bool> ElementParamData::GetBool(const String& paramName) const {
    const auto found = values.find(paramName);
    if (found == values.end())
        return {};
    return checked_value<bool>(boost::get<bool>(found->second));
}

void ElementParamData::SetFloat(const String& paramName, float value) {
    values[paramName] = ParamValue(value);
}

checked_value<float> ElementParamData::GetFloat(const String& paramName) const {
    const auto found = values.find(paramName);
    if (found == values.end())
        return {};
    return checked_value<float>(boost::get<float>(found->second));
}

void ElementParamData::SetEnum(const String& paramName, unsigned int value) {
    values[paramName] = ParamValue(value);
}

checked_value<unsigned int> ElementParamData::GetEnum(const String& paramName) const {
    const auto found = values.find(paramName);
    if (found == values.end())
        return {};
    return checked_value<unsigned int>(boost::get<unsigned int>(found->second));
}

void ElementParamData::SetExtraBytes(const std::uint8_t* data, std::size_t size) {
    // Null data or zero size clears what was stored, so extra bytes are either a real copy or
    // empty.
    if (size == 0 || !data) {
        extraBytes.clear();
        return;
    }
    extraBytes.assign(data, data + size);
}

void ElementParamData::GetExtraBytes(std::vector<std::uint8_t>& bytes) const {
    bytes = extraBytes;
}

void ElementParamData::Remove(const String& paramName) {
    values.erase(paramName);
}

// The result is a copy, so ApplyTo loops over values that later changes to the record cannot
// disturb.
ElementParamData::Values ElementParamData::GetValues() const {
    return values;
}

Context::Dictionary ElementParamData::WriteEntry(Element& element) {
    return writeEntry(element, EntryValues::Current);
}

Context::Dictionary ElementParamData::WriteDefaultEntry(Element& element) {
    return writeEntry(element, EntryValues::Defaults);
}

Context::Dictionary ElementParamData::WriteAll(DSPSetBase& set) {
    return writeAll(set.GetElements(), EntryValues::Current);
}

Context::Dictionary ElementParamData::WriteAllDefaults(DSPSetBase& set) {
    return writeAll(set.GetElements(), EntryValues::Defaults);
}

Context::Dictionary ElementParamData::WriteAll(const ElementMap& elements) {
    return writeAll(elements, EntryValues::Current);
}

Context::Dictionary ElementParamData::WriteAllDefaults(const ElementMap& elements) {
    return writeAll(elements, EntryValues::Defaults);
}

// The tag of a value, not its name, decides which kind of parameter it becomes. For example,
// {"Element Name": "Monitor", "Param Version": 2, "Mode": 1 as UInt, "Gain": 0.5 as Float} gives
// the name Monitor, version 2, an enum Mode of 1 and a float Gain of 0.5.
ElementParamData ElementParamData::ReadEntry(const Context::Dictionary& entry) {
    ElementParamData data;
    for (const auto& [key, value] : entry) {
        switch (value.tag()) {
        case Context::Value::Tag::UInt:
            // Only a UInt counts as the version. Under any other tag the record stays without a
            // version, and ApplyTo and Compare turn it away.
            if (key == kParamVersionKey)
                data.SetParamVersion(value.asUInt());
            else
                data.SetEnum(key, value.asUInt());
            break;
        case Context::Value::Tag::Float:
            data.SetFloat(key, value.asFloat());
            break;
        case Context::Value::Tag::Bool:
            data.SetBool(key, value.asBool());
            break;
        case Context::Value::Tag::String:
            // No parameter is stored as a string, so other string values are dropped.
            if (key == kElementNameKey)
                data.name = value.asString();
            break;
        case Context::Value::Tag::Bytes:
            if (key == kExtraBytesKey) {
                const Context::Bytes& bytes = value.asBytes();
                data.SetExtraBytes(bytes.data(), bytes.size());
            }
            break;
        default:
            break;
        }
    }
    return data;
}

std::vector<ElementParamData> ElementParamData::ReadAll(const Context::Dictionary& dspState) {
    std::vector<ElementParamData> records;
    const auto found = dspState.find(kDspElementsKey);
    if (found == dspState.end() || found->second.tag() != Context::Value::Tag::Dictionary)
        return records;
    for (const auto& [key, value] : found->second.asDictionary()) {
        // Values that are not dictionaries are passed over, so a record's index need not match its
        // position in the dictionary. The key is dropped too, since matching goes by the name
        // inside the entry.
        if (value.tag() == Context::Value::Tag::Dictionary)
            records.push_back(ReadEntry(value.asDictionary()));
    }
    return records;
}

void ElementParamData::ApplyTo(Element& element, ElementParamData& data) {
    if (element.GetName() != data.name || !data.hasParamVersion)
        return;
    // The hook gets the record by reference and must run before GetValues and GetExtraBytes below,
    // so that whatever it changes in the record is what gets applied. It also runs before the
    // batch opens, so an exception from it leaves nothing to close.
    if (element.GetParamVersion() != data.paramVersion)
        element.ExtensionHook(data);

    element.BeginParamChanges();
    try {
        for (const auto& [paramName, value] : data.GetValues()) {
            // The element's present registration decides, not the record: a stored value is
            // skipped if its parameter is no longer saved with the session.
            if (element.GetParamInfo(paramName).serializationType != kSessionSerialization)
                continue;
            // A stored NaN would pass the range clamp and reach the audio.
            if (const float* stored = boost::get<float>(&value); stored && std::isnan(*stored))
                continue;
            element.SetParameterValue(1, paramName, value);
        }
        std::vector<std::uint8_t> bytes(element.GetExtraBytesSize(), 0);
        data.GetExtraBytes(bytes);
        // A record without extra bytes leaves the element's own bytes as they are instead of
        // clearing them.
        if (!bytes.empty())
            element.ReadExtraBytes(bytes.data(), unsigned(bytes.size()));
    } catch (...) {
        // A batch left open would hold back the element's end-of-changes
        // work for good.
        element.EndParamChanges();
        // Values set before the exception are not rolled back here, and ApplyAll does not go on to
        // the remaining records.
        throw;
    }
    element.EndParamChanges();
}

void ElementParamData::ApplyAll(DSPSetBase& set, std::vector<ElementParamData>& data) {
    ApplyAll(set.GetElements(), data);
}

namespace {

// For each record, whether it is the one its element takes: the last record
// that names the element and carries a version. A state may hold many
// records of one name (none that this system writes does); applying or
// comparing each of them would cost time for nothing but the last one's
// values.
template <typename Record>
std::vector<Element*> chosenElements(const ElementParamData::ElementMap& elements,
                                     const std::vector<Record>& records) {
    // One slot per record, null where the record is to be skipped. The pointers do not own their
    // elements, so the caller must keep the map it passed in alive while using them.
    std::vector<Element*> chosen(records.size(), nullptr);
    std::set<Element*> taken;
    // Walking backwards lets the last record claim its element first. With versioned records A, B,
    // A, index 2 takes A, index 1 takes B, and index 0 finds A taken and stays null. The test
    // comes before the decrement, so an empty list never enters the loop.
    for (std::size_t i = records.size(); i-- > 0;) {
        const ElementParamData& record = records[i];
        // A record without a version claims nothing, so an earlier versioned record of the same
        // name can still be chosen.
        Element* element = record.HasParamVersion() ? findByName(elements, record.GetName()) : nullptr;
        if (element && taken.insert(element).second)
            chosen[i] = element;
    }
    return chosen;
}

} // namespace

void ElementParamData::ApplyAll(const ElementMap& elements, std::vector<ElementParamData>& data) {
    // The copy keeps every element alive while records are applied.
    const ElementMap snapshot = elements;
    const std::vector<Element*> chosen = chosenElements(snapshot, data);
    for (std::size_t i = 0; i < data.size(); ++i) {
        // Records are applied in their original order, although they were chosen from the back.
        // The record may be changed on the way by the element's hook.
        if (chosen[i])
            ApplyTo(*chosen[i], data[i]);
    }
}

checked_value<bool> ElementParamData::Compare(Element& element, const ElementParamData& data,
                                              float tolerance) {
    if (element.GetName() != data.name || !data.hasParamVersion)
        return checked_value<bool>(false, false);
    // Only parameters present in the record are checked; one that the element has and the record
    // lacks does not make them unequal. The upgrade hook is not run here, so a record of another
    // version is compared as stored.
    for (const auto& [paramName, stored] : data.values) {
        if (element.GetParamInfo(paramName).serializationType != kSessionSerialization)
            continue;
        if (!valueEquals(element, paramName, stored, tolerance))
            return checked_value<bool>(false, true);
    }
    const unsigned size = element.GetExtraBytesSize();
    // Sizes are compared first so that memcmp reads the same length from both buffers: 8 stored
    // bytes against an element size of 4 is unequal without a look at the contents.
    if (data.extraBytes.size() != size)
        return checked_value<bool>(false, true);
    if (size != 0) {
        std::vector<std::uint8_t> current(size, 0);
        element.WriteExtraBytes(current.data(), size);
        if (std::memcmp(current.data(), data.extraBytes.data(), size) != 0)
            return checked_value<bool>(false, true);
    }
    return checked_value<bool>(true, true);
}

checked_value<bool> ElementParamData::CompareAll(DSPSetBase& set, const Context::Dictionary& dspState,
                                                 float tolerance) {
    return CompareAll(set.GetElements(), dspState, tolerance);
}

checked_value<bool> ElementParamData::CompareAll(const ElementMap& elements,
                                                 const Context::Dictionary& dspState, float tolerance) {
    const std::vector<ElementParamData> records = ReadAll(dspState);
    // Keeps the elements alive while the raw pointers in chosen are in use.
    const ElementMap snapshot = elements;
    const std::vector<Element*> chosen = chosenElements(snapshot, records);
    for (std::size_t i = 0; i < records.size(); ++i) {
        // Records without a matching element do not count, so a state with no usable records
        // compares as valid true.
        if (!chosen[i])
            continue;
        const checked_value<bool> result = Compare(*chosen[i], records[i], tolerance);
        if (!result.valid)
            return checked_value<bool>(false, false);
        if (!result.value)
            return checked_value<bool>(false, true);
    }
    return checked_value<bool>(true, true);
}

} // namespace DSP
