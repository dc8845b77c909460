// The two parameter lists the host sees: the transform's host parameters
// (selectors 8 to 11, reported as automation) and every element parameter
// of the DSP set (selectors 12 to 15), with their description records and
// the conversion of a host value into a parameter value; the host parameter
// under a point of the editor (selector 16) and the editor's mouse events
// over host parameters, which the wrapper may take (callback 15).

#include "plugincore/Plugin.h"

#include "Canvas/UI/Canvas.h"
#include "dsp/element/Element.h"
#include "dsp/parameters/ElementParamEnum.h"
#include "dsp/parameters/ParamInfo.h"
#include "dsp/set/DSPSetBase.h"
#include "kvbase/util/FloatingPoint.h"
#include "kvbase/util/Translator.h"
#include "plugincore/DSPFrame.h"
#include "plugincore/ParamSetBase.h"
#include "plugincore/PluginDefinition.h"
#include "plugincore/ProcessingThreadMark.h"

#include <boost/variant/apply_visitor.hpp>
#include <boost/variant/get.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Unit codes 0 to 24 reach the host as they are, and larger ones become 25: 24 stays 24, 30 is
// reported as 25.
constexpr std::uint32_t kLastUnitCode = 24;
constexpr std::int32_t kUnknownUnitCode = 25;

// These values are also compared with a handle's which(), the position of the type held in the
// variant. The variant's order and the record constants must therefore agree, or boost::get would
// ask for the wrong type and throw.
enum ParameterType : std::int32_t {
    FloatType = ParameterRecordFloat,
    BoolType = ParameterRecordBool,
    EnumType = ParameterRecordEnum
};

// NUL-terminated, cut to Capacity - 1 bytes without splitting a UTF-8
// sequence; the bytes after the NUL are left as they are.
template <std::size_t Capacity>
void putParameterText(char (&field)[Capacity], const String& text) {
    std::size_t length = std::min<std::size_t>(text.length(), Capacity - 1);
    const char* data = text.c_str();
    if (length < text.length()) {
        // data[length] is the first byte cut off. While it is a UTF-8 continuation byte the cut
        // lies inside a character, so it moves back. With a capacity of 8, six ASCII letters
        // followed by a two-byte character start at length 7, step back to 6 and keep just the
        // letters.
        while (length > 0 && (static_cast<unsigned char>(data[length]) & 0xC0) == 0x80)
            --length;
    }
    if (length > 0)
        std::memcpy(field, data, length);
    field[length] = '\0';
}

// What both description records say about one parameter.
struct Description {
    // The defaults describe a parameter that cannot be found: empty texts, a zero range and the
    // unknown unit code. describeParameters then replaces the type alone.
    std::int32_t type = FloatType;
    String units;
    String enumNames;
    std::int32_t leadingWord = 0;
    float minimum = 0.0f;
    float maximum = 0.0f;
    float defaultValue = 0.0f;
    std::int32_t flag = 0;
    std::int32_t unitCode = kUnknownUnitCode;
};

// The fields both description records share. Only these are written, each
// text up to its NUL: the wrapper's own bytes stay as they were.
template <typename Record>
void putDescription(Record& record, const String& name, const Description& description) {
    putParameterText(record.name, name);
    putParameterText(record.units, description.units);
    putParameterText(record.enumValueNames, description.enumNames);
    record.type = description.type;
    record.leadingWord = description.leadingWord;
    record.minimum = description.minimum;
    record.maximum = description.maximum;
    record.defaultValue = description.defaultValue;
    record.flag = description.flag;
    record.unitCode = description.unitCode;
}

// Without a translator, or with language index 0, the text passes through unchanged.
String translated(const PluginDefinition& definition, const String& text) {
    const auto& translator = definition.translator();
    if (!translator || translator->languageIndex() == 0)
        return text;
    return translator->translate(text, String(""));
}

// A template because the three handle types share these calls but no base class. The registration
// record is read without a null test, so the handle must be a registered one; describe is given
// handles from an element's parameter map.
template <typename Handle>
void describeCommon(Description& description, const Handle& handle) {
    const DSP::ParamInfo* info = handle.GetRegistrationInfo();
    description.units = info->units;
    description.leadingWord = static_cast<std::int32_t>(info->serializationType);
    description.flag = info->flag ? 1 : 0;
    description.unitCode =
        info->unitCode <= kLastUnitCode ? static_cast<std::int32_t>(info->unitCode) : kUnknownUnitCode;
}

// Reduces the three parameter types to the float fields of the record. A bool range of false to
// true becomes 0 to 1, and an enum's bounds and default become its index as a float.
Description describe(const PluginDefinition& definition, const DSP::ElementParamHandle& handle) {
    Description description;
    switch (handle.which()) {
    case FloatType: {
        const auto& param = boost::get<DSP::ElementParam<float>>(handle);
        describeCommon(description, param);
        description.type = FloatType;
        description.minimum = param.GetRange().min;
        description.maximum = param.GetRange().max;
        description.defaultValue = param.GetDefault();
        break;
    }
    case BoolType: {
        const auto& param = boost::get<DSP::ElementParam<bool>>(handle);
        describeCommon(description, param);
        description.type = BoolType;
        description.minimum = param.GetRange().min ? 1.0f : 0.0f;
        description.maximum = param.GetRange().max ? 1.0f : 0.0f;
        description.defaultValue = param.GetDefault() ? 1.0f : 0.0f;
        break;
    }
    default: {
        const auto& param = boost::get<DSP::ElementParamEnum>(handle);
        describeCommon(description, param);
        description.type = EnumType;
        const value_range<unsigned int> range = param.GetRange();
        description.minimum = static_cast<float>(range.min);
        description.maximum = static_cast<float>(range.max);
        description.defaultValue = static_cast<float>(param.GetDefault());
        // An empty range has no value to name, so the names text stays empty.
        if (!range.isEmpty()) {
            std::vector<String> names;
            // The counter is 64 bits wide so that the loop ends even when range.max is 4294967295;
            // a 32-bit counter would wrap to 0 and run on.
            for (std::uint64_t value = range.min; value <= range.max; ++value) {
                // Each name after the first adds at least its tab, so as many names as the field
                // has bytes fill it even if all of them are empty.
                names.push_back(translated(definition, param.GetValueName(static_cast<unsigned int>(value))));
                // Enough names fill the record; the rest would be cut anyway.
                if (names.size() >= sizeof(ElementParameterRecord::enumValueNames))
                    break;
            }
            // Names stand in value order, so the name at place k belongs to range.min + k. With a
            // range of 2 to 4, the first name is that of value 2.
            description.enumNames = String::join(String("\t"), names);
        }
        break;
    }
    }
    return description;
}

// The element's own handle of the parameter a host entry names; invalid for
// an unbound entry or a name the element does not register.
checked_value<DSP::ElementParamHandle> elementHandleOf(const DSP::HostParamEntry::Handle& handle) {
    // The host entry yields an element and a name, and the handle is then looked up again in the
    // element's current map. This way a caller works with what the element registers now, not with
    // what the entry was bound to.
    DSP::Element* element = nullptr;
    String name;
    boost::apply_visitor(
        [&](const auto& param) {
            element = param.GetElement();
            name = param.GetName();
        },
        handle);
    if (!element)
        return {};
    const DSP::ElementParamMap& map = element->GetParameterMap();
    const auto found = map.find(name);
    // A parameter of the same name but another type counts as not found, so a float entry never
    // resolves to a bool.
    if (found == map.end() || found->second.which() != handle.which())
        return {};
    return checked_value<DSP::ElementParamHandle>(found->second);
}

// Context 0 is side 0, and every other value is taken as side 1, so the result is a usable side
// for any context the host sends.
unsigned sideOf(std::int32_t context) {
    return context == 0 ? 0u : 1u;
}

// Gives any parameter as the float the host record carries: true becomes 1.0, and enum index 3
// becomes 3.0.
template <typename Handle>
float readValue(const Handle& handle, unsigned side) {
    return boost::apply_visitor(
        [side](const auto& param) -> float {
            const auto value = param.GetValue(side);
            // decay_t strips the const that the declaration of value adds; without it the
            // comparison with bool would fail for bool parameters.
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, bool>)
                return value ? 1.0f : 0.0f;
            else
                return static_cast<float>(value);
        },
        handle);
}

// Applies a host value on one side; true when it changed the parameter.
// Values are clamped to the range before any conversion: an enum index is
// unsigned, and a negative value must not wrap to the top of the range.
bool applyHostValue(const DSP::ElementParamHandle& handle, unsigned side, float value) {
    const DSP::ParamChangeContext tag{1, side};
    switch (handle.which()) {
    case FloatType: {
        const auto& param = boost::get<DSP::ElementParam<float>>(handle);
        const value_range<float> range = param.GetRange();
        // An empty range sets no limits, so the value is then taken as sent.
        if (!range.isEmpty())
            value = std::clamp(value, range.min, range.max);
        // Compared after clamping: with a range of 0 to 10 and a current value of 10, a host value
        // of 12 changes nothing and returns false, so the caller records no history step.
        if (value == param.GetValue(side))
            return false;
        param.SetValue(side, value, tag);
        return true;
    }
    case BoolType: {
        const auto& param = boost::get<DSP::ElementParam<bool>>(handle);
        // The halfway point counts as on: 0.49 is false, 0.5 is true.
        const bool wanted = value >= 0.5f;
        if (wanted == param.GetValue(side))
            return false;
        param.SetValue(side, wanted, tag);
        return true;
    }
    default: {
        const auto& param = boost::get<DSP::ElementParamEnum>(handle);
        const value_range<unsigned int> range = param.GetRange();
        // An empty enum range holds no index to choose, and std::clamp needs ordered bounds, so
        // the parameter is left alone.
        if (range.isEmpty())
            return false;
        // double holds every unsigned bound exactly.
        const double clamped = std::clamp(static_cast<double>(value), static_cast<double>(range.min),
                                          static_cast<double>(range.max));
        // Adding 0.5 and truncating rounds to the nearest index. With a range of 0 to 3, 1.5 gives
        // 2, 2.4 gives 2, and -1 was already clamped to 0.
        const auto index = static_cast<unsigned int>(
            std::min<double>(std::trunc(clamped + 0.5), static_cast<double>(range.max)));
        if (index == param.GetValue(side))
            return false;
        param.SetValue(side, index, tag);
        return true;
    }
    }
}

// How each mouse event kind of the editor's frame reaches the wrapper: the
// action (0 press, 1 move, 2 release) and whether it is the right button.
// A move tells its button by the flags, and only while one is held.
struct ForwardedMouseKind {
    std::int32_t kind;
    std::int32_t action;
    bool rightButton;
};

constexpr std::uint32_t kLeftButtonFlag = 0x01;
constexpr std::uint32_t kRightButtonFlag = 0x04;
constexpr std::int32_t kMoveKind = 6;

// Kinds that are not listed, such as 2 and 5, are not forwarded. The button in the move's entry is
// a placeholder that reportParameterMouseEvent replaces from the flags.
constexpr ForwardedMouseKind kForwardedMouseKinds[] = {
    {0, 0, false},        // left down
    {1, 2, false},        // left up
    {3, 0, true},         // right down
    {4, 2, true},         // right up
    {kMoveKind, 1, false} // move
};

// The pointer refers to the constant table, so it stays valid; null means the kind is not
// forwarded.
const ForwardedMouseKind* forwardedMouseKind(std::int32_t kind) {
    for (const ForwardedMouseKind& entry : kForwardedMouseKinds) {
        if (entry.kind == kind)
            return &entry;
    }
    return nullptr;
}

// The editor's root frame, the one that finds the controls under a point;
// null while no editor is open.
UI::DSPFrame* editorDSPFrame(Plugin& plugin) {
    if (!plugin.editor() || !plugin.canvas())
        return nullptr;
    for (UI::Frame* frame : plugin.canvas()->frames()) {
        // A canvas can hold frames of other types, which the cast turns to null, and a DSPFrame of
        // another plug-in instance is passed over too.
        auto* dspFrame = dynamic_cast<UI::DSPFrame*>(frame);
        if (dspFrame && &dspFrame->plugin() == &plugin)
            return dspFrame;
    }
    return nullptr;
}

} // namespace

// ---- Host parameters (selectors 8 to 11) ----

std::int32_t Plugin::parameterCount(std::int32_t& count) {
    count = static_cast<std::int32_t>(paramSet().params().size());
    return HostCallbackOk;
}

// Fills one HostParameterRecord per host parameter in the order of params(), so a record's place
// is the index getParameter and setParameter expect.
std::int32_t Plugin::describeParameters(std::int32_t count, void* entries) {
    const DSP::ParamSetBase::Entries& params = paramSet().params();
    // The count must match exactly, because the loop below writes one record per parameter
    // whatever the host's array holds. A count of 0 is accepted with a null array when there are
    // no parameters.
    if (count < 0 || static_cast<std::size_t>(count) != params.size())
        return HostCallbackOutOfRange;
    if (count > 0 && !entries)
        return HostCallbackNoRecord;
    auto* record = static_cast<HostParameterRecord*>(entries);
    for (const DSP::HostParamEntry& entry : params) {
        Description description;
        const checked_value<DSP::ElementParamHandle> handle = elementHandleOf(entry.param);
        if (handle.valid) {
            description = describe(definition(), handle.value);
        } else {
            // An entry whose parameter is gone still gets a consistent record.
            description.type = static_cast<std::int32_t>(entry.param.which());
        }
        // The name comes from the host entry and not from the element, so an entry without a
        // parameter still shows its name.
        putDescription(*record, translated(definition(), entry.name), description);
        record->word1108 = 1;
        record->word110C = 1;
        record->word1110 = 0;
        ++record;
    }
    return HostCallbackOk;
}

std::int32_t Plugin::getParameter(std::int32_t context, ParameterValueRecord& record) {
    const DSP::ParamSetBase::Entries& params = paramSet().params();
    // The negative test comes first because the cast would turn -1 into a huge index. With 5
    // parameters, 0 to 4 are accepted.
    if (record.index < 0 || static_cast<std::size_t>(record.index) >= params.size())
        return HostCallbackOutOfRange;
    record.value = readValue(params[static_cast<std::size_t>(record.index)].param, sideOf(context));
    return HostCallbackOk;
}

std::int32_t Plugin::setParameter(std::int32_t context, ParameterValueRecord& record) {
    const DSP::ParamSetBase::Entries& params = paramSet().params();
    if (record.index < 0 || static_cast<std::size_t>(record.index) >= params.size())
        return HostCallbackOutOfRange;
    // The interceptor sees checked indices only. A result of 1 means it has dealt with the change:
    // the host gets Ok and the parameter is not set here. Other results let the change go on.
    if (m_parameterInterceptor && m_parameterInterceptor(this, context, record.index) == 1)
        return HostCallbackOk;
    const checked_value<DSP::ElementParamHandle> handle =
        elementHandleOf(params[static_cast<std::size_t>(record.index)].param);
    // An entry whose parameter is gone ignores the value, and the host still gets Ok.
    if (handle.valid)
        setElementParameterFromHost(context, handle.value, record.value);
    return HostCallbackOk;
}

// ---- Element parameters (selectors 12 to 15) ----

std::int32_t Plugin::elementParameterCount(std::int32_t& count) {
    // Counts with the same walk that describeElementParameters and rebuildElementParameterList
    // use, skipping null elements. The three must stay alike, since a list index is a place in
    // this walk: with elements of 3 and 4 parameters, the second one owns indices 3 to 6.
    std::size_t total = 0;
    for (const auto& [key, element] : dspSet().GetElements()) {
        if (element)
            total += element->GetParameterMap().size();
    }
    count = static_cast<std::int32_t>(total);
    return HostCallbackOk;
}

std::int32_t Plugin::describeElementParameters(std::int32_t count, void* entries) {
    std::int32_t expected = 0;
    // Counted afresh from the elements, so a host holding a count from before a rebuild is refused
    // if the number has changed.
    elementParameterCount(expected);
    if (count != expected)
        return HostCallbackOutOfRange;
    if (count > 0 && !entries)
        return HostCallbackNoRecord;
    const DSP::ParamSetBase::Entries& hostParams = paramSet().params();
    auto* record = static_cast<ElementParameterRecord*>(entries);
    for (const auto& [key, element] : dspSet().GetElements()) {
        if (!element)
            continue;
        for (const auto& [name, handle] : element->GetParameterMap()) {
            // The element's key goes in front to tell equal names apart: key "A" and name "Gain"
            // give "A Gain", which is then translated as one text.
            putDescription(*record, translated(definition(), String("%1 %2").arg(key).arg(name)),
                           describe(definition(), handle));
            // Starts as not a host parameter. hostIndex is written just for a match below, so it
            // has meaning only when isHostParameter is 1.
            record->isHostParameter = 0;
            record->word110C = 1;
            record->word1110 = 0;
            for (std::size_t index = 0; index < hostParams.size(); ++index) {
                const DSP::HostParamEntry::Handle& hostHandle = hostParams[index].param;
                // Comparing types first skips entries that cannot match before the visitor is run.
                if (hostHandle.which() != handle.which())
                    continue;
                bool same = false;
                boost::apply_visitor([&](const auto& param) { same = param.Matches(element.get(), name); },
                                     hostHandle);
                if (same) {
                    record->isHostParameter = 1;
                    record->word110C = 1;
                    record->hostIndex = static_cast<std::int32_t>(index);
                    // The first matching entry wins, so a parameter listed twice reports its lower
                    // host index.
                    break;
                }
            }
            ++record;
        }
    }
    return HostCallbackOk;
}

std::int32_t Plugin::getListValue(std::int32_t context, ParameterValueRecord& record) {
    // Checked against the list kept by rebuildElementParameterList, so reading a value needs no
    // walk over the elements.
    if (record.index < 0 || static_cast<std::size_t>(record.index) >= m_elementParameters.size())
        return HostCallbackOutOfRange;
    record.value = readValue(m_elementParameters[static_cast<std::size_t>(record.index)], sideOf(context));
    return HostCallbackOk;
}

std::int32_t Plugin::setListValue(std::int32_t context, ParameterValueRecord& record) {
    if (record.index < 0 || static_cast<std::size_t>(record.index) >= m_elementParameters.size())
        return HostCallbackOutOfRange;
    // A copy: the change may lead to a rebuild of the list.
    const DSP::ElementParamHandle handle = m_elementParameters[static_cast<std::size_t>(record.index)];
    // Takes the same path as setParameter from here on, but without asking the interceptor.
    setElementParameterFromHost(context, handle, record.value);
    return HostCallbackOk;
}

std::int32_t Plugin::parameterAtPoint(ParameterAtPointRecord& record) {
    // Cleared first, so each early return below means that no parameter was found, although the
    // call itself answers Ok. The index is left untouched in that case.
    record.found = 0;
    UI::DSPFrame* frame = editorDSPFrame(*this);
    if (!frame)
        return HostCallbackOk;
    // Two controls under one point name no single parameter.
    const std::vector<UI::DSPFrame::Binding> controls = frame->controllersAt(UI::Point{record.x, record.y});
    if (controls.size() != 1)
        return HostCallbackOk;
    const checked_value<unsigned int> index =
        paramSet().find(controls.front().first, controls.front().second);
    // A control may be bound to an element parameter the host list does not contain; then found
    // stays 0.
    if (index.valid) {
        record.index = static_cast<std::int32_t>(index.value);
        record.found = 1;
    }
    return HostCallbackOk;
}

void Plugin::setParameterInterceptor(ParameterInterceptor interceptor) {
    // An empty function removes the interceptor, since setParameter tests it before the call.
    m_parameterInterceptor = std::move(interceptor);
}

// Must run whenever the set may have replaced its elements, because the old handles would refer to
// elements that are gone. reconfigure therefore calls it after a successful setup and also before
// passing on an exception from a failed one.
void Plugin::rebuildElementParameterList() {
    m_elementParameters.clear();
    std::int32_t count = 0;
    elementParameterCount(count);
    m_elementParameters.reserve(static_cast<std::size_t>(count));
    for (const auto& [key, element] : dspSet().GetElements()) {
        if (!element)
            continue;
        for (const auto& [name, handle] : element->GetParameterMap())
            m_elementParameters.push_back(handle);
    }
}

void Plugin::setElementParameterFromHost(std::int32_t context, const DSP::ElementParamHandle& parameter,
                                         float value) {
    // A NaN has no place in any range; the host's call changes nothing.
    if (std::isnan(value))
        return;
    bool changed = false;
    {
        // The inner block ends the mark and the denormal guard before the history notification and
        // the latency update run; both cover the value change alone.
        ProcessingThreadMark mark(m_processingThread, context == 0);
        Util::FloatingPoint::DenormalGuard denormals;
        changed = applyHostValue(parameter, sideOf(context), value);
    }
    // A change on side 1 tells the undo history, while one on side 0 just raises a flag for later.
    // An unchanged value does neither, so a host that repeats a value causes no extra work.
    if (changed) {
        if (context == 1)
            historyChanged();
        else if (context == 0)
            m_hostParameterChanged.store(true);
    }
    // Runs even when the value did not change, because it also collects an update left waiting by
    // ElementLatencyChanged. A change on side 0 marks side 1 as pending, and the next call here
    // with context 1 takes it. With nothing pending it does nothing.
    scheduleLatencyUpdate(context);
}

// ---- Automation gestures ----

void Plugin::automationBegin(DSP::Element* element, const String& parameterName) {
    // Begin and end are reported just while an editor exists; automationValue has no such
    // condition. The gesture codes sent are 0 for begin, 1 for a value and 2 for the end.
    if (!m_editor)
        return;
    reportGesture(0, element, parameterName);
}

void Plugin::automationEnd(DSP::Element* element, const String& parameterName) {
    if (!m_editor)
        return;
    reportGesture(2, element, parameterName);
}

void Plugin::automationValue(DSP::Element* element, const String& parameterName, float value) {
    // The editor hears of the change before the wrapper does, and not at all while gestures are
    // suppressed.
    if (m_editor && !gesturesSuppressed())
        m_editor->parameterAutomated(element, parameterName);
    reportGesture(1, element, parameterName);
}

bool Plugin::gesturesSuppressed() const {
    // In these three states values move because a state is loaded or elements are rebuilt, not
    // because of a gesture. reconfigure, for example, restores the saved state while
    // m_reconfiguring is set, and reporting that would reach the host as automation.
    return m_reconfiguring || !m_pendingRestore.empty() || m_constructing.load();
}

void Plugin::reportGesture(std::int32_t gesture, DSP::Element* element, const String& parameterName) {
    if (gesturesSuppressed())
        return;
    const checked_value<unsigned int> index = paramSet().find(element, parameterName);
    // Parameters outside the host list have no index to report, so their gestures end here.
    if (!index.valid || index.value >= paramSet().params().size())
        return;
    // Reads the current value on side 1 at the moment of reporting, so the caller has to set the
    // parameter before it reports the change.
    const float value = readValue(paramSet().params()[index.value].param, 1);
    sendAutomation(gesture, static_cast<std::int32_t>(index.value), value);
}

// ---- Mouse events over parameter controls (wrapper callback 15) ----

bool Plugin::reportParameterMouseEvent(std::int32_t kind, std::uint32_t flags,
                                       const std::vector<DSP::ElementParamIdentity>& controls) {
    // A false result means the wrapper did not take the event. That covers kinds that are not
    // forwarded, moves without a held button and controls without a host parameter.
    const ForwardedMouseKind* forwarded = forwardedMouseKind(kind);
    if (!forwarded)
        return false;
    bool rightButton = forwarded->rightButton;
    if (kind == kMoveKind) {
        if ((flags & (kLeftButtonFlag | kRightButtonFlag)) == 0)
            return false;
        // The left button wins when both are held: flags 0x05 report left, 0x04 reports right.
        rightButton = (flags & kLeftButtonFlag) == 0;
    }
    // Unlike parameterAtPoint, several controls are allowed here: each one with a host parameter
    // adds its index, and the others are skipped.
    std::vector<std::int32_t> hostIndices;
    for (const auto& [element, name] : controls) {
        const checked_value<unsigned int> index = paramSet().find(element, name);
        if (index.valid)
            hostIndices.push_back(static_cast<std::int32_t>(index.value));
    }
    if (hostIndices.empty())
        return false;
    return sendParameterMouseEvent(forwarded->action, rightButton, flags, hostIndices);
}
