/*
 * Turns every parameter that passes the serialization filter into one tab-separated report row of
 * thirteen fields, setting the parameter on the way if the options ask for it. The typed Visit
 * methods all forward to one template, which picks the valueText and seedValue overloads by value
 * type. The random source, report, counters and mismatch texts are shared with the caller, so
 * results build up from one visitor to the next. Only admitted parameters consume a draw, so a
 * seed gives the same values again only with the same filter and visiting order.
 */
#include "console/ParamRandomizationVisitor.h"

#include "dsp/parameters/ElementParamEnum.h"
#include "dsp/parameters/ParamInfo.h"

#include <cmath>

namespace {

constexpr std::uint32_t kSerializedWithState = 0;
constexpr std::uint32_t kNotSerialized = 2;

String valueText(float value) {
    return String::number(value);
}

String valueText(bool value) {
    return String(value ? "1" : "0");
}

String valueText(unsigned int value) {
    return String::number(value);
}

// The value a draw u in [0, 1) stands for in the range. With nonDefault a
// draw that lands on the default moves to a bound (the other type's rules
// below match).
float seedValue(float u, const value_range<float>& range, float defaultValue, bool nonDefault) {
    // Linear mapping: a range of -10 to 10 with u = 0.25 gives -10 + 20 * 0.25 = -5.
    float value = range.min + (range.max - range.min) * u;
    // A default at the minimum moves to the maximum, any other default to the minimum. A range
    // with a single value still yields the default.
    if (nonDefault && value == defaultValue)
        value = value == range.min ? range.max : range.min;
    return value;
}

unsigned int seedValue(float u, const value_range<unsigned int>& range, unsigned int defaultValue,
                       bool nonDefault) {
    const float low = static_cast<float>(range.min);
    // For a range of 0 to 3, u = 0.5 gives 1.5, which rounds to 2. The two bounds come up half as
    // often as the values between them, since only half a rounding step falls inside the range
    // there.
    const float x = low + (static_cast<float>(range.max) - low) * u;
    // std::round rounds halves away from zero. Bounds near 2^32 lose
    // precision in a float; the result is kept inside what unsigned holds.
    const float rounded = std::round(x);
    unsigned int value = 0;
    // Converting a float that unsigned cannot hold is undefined, so the limit is tested before the
    // cast. The literal itself rounds to 2^32 as a float, so whatever is below it fits.
    if (rounded >= 4294967295.0f)
        value = 4294967295u;
    else if (rounded > 0.0f)
        value = static_cast<unsigned int>(rounded);
    if (nonDefault && value == defaultValue)
        value = value == range.min ? range.max : range.min;
    return value;
}

// The range is ignored. With nonDefault the result is the opposite of the default whatever the
// draw.
bool seedValue(float u, const value_range<bool>&, bool defaultValue, bool nonDefault) {
    bool value = u >= 0.5f;
    if (nonDefault && value == defaultValue)
        value = !value;
    return value;
}

} // namespace

ParamRandomizationVisitor::RandGeneratorDelegate::RandGeneratorDelegate(checked_value<std::uint32_t> seed)
    : m_state(0.0f, 1.0f, false, seed) {}

ParamRandomizationVisitor::RandGeneratorDelegate::~RandGeneratorDelegate() = default;

// A constant 0 makes seedValue return the range minimum, or the maximum when nonDefault is on and
// the default is the minimum.
float ParamRandomizationVisitor::RandGeneratorDelegate::next() {
    return m_state.hasState() ? m_state.next() : 0.0f;
}

std::uint32_t ParamRandomizationVisitor::RandGeneratorDelegate::seed() const {
    return m_state.hasState() ? m_state.seed() : 0;
}

// The report, mismatch texts and counters are held by reference and must outlive the visitor; the
// element name and options are copied.
ParamRandomizationVisitor::ParamRandomizationVisitor(std::shared_ptr<RandGeneratorDelegate> random,
                                                     String& report, String& firstDefaultMismatch,
                                                     String& firstSeedMismatch, Counters& counters,
                                                     const String& elementName, const Options& options)
    : m_random(std::move(random))
    , m_report(report)
    , m_firstDefaultMismatch(firstDefaultMismatch)
    , m_firstSeedMismatch(firstSeedMismatch)
    , m_counters(counters)
    , m_elementName(elementName)
    , m_options(options) {}

ParamRandomizationVisitor::~ParamRandomizationVisitor() = default;

const char* ParamRandomizationVisitor::serializationName(std::uint32_t kind) {
    if (kind == kSerializedWithState)
        return "param";
    if (kind == kNotSerialized)
        return "none";
    return "config";
}

// With configOnly and sessionOnly both set, nothing is admitted.
bool ParamRandomizationVisitor::included(std::uint32_t serialization) const {
    if (serialization == kNotSerialized)
        return false;
    if (serialization == kSerializedWithState)
        return !m_options.configOnly;
    return !m_options.sessionOnly;
}

void ParamRandomizationVisitor::VisitFloat(const String& name, DSP::ElementParam<float>& handle) {
    visit("float", name, handle);
}

void ParamRandomizationVisitor::VisitBool(const String& name, DSP::ElementParam<bool>& handle) {
    visit("bool", name, handle);
}

void ParamRandomizationVisitor::VisitEnum(const String& name, DSP::ElementParamEnum& handle) {
    visit("enum", name, handle);
}

template <typename T>
void ParamRandomizationVisitor::visit(const char* typeName, const String& name,
                                      DSP::ElementParam<T>& handle) {
    constexpr unsigned kControlSide = 1;
    const std::uint32_t serialization = handle.GetRegistrationInfo()->serializationType;
    if (!included(serialization))
        return;
    const T defaultValue = handle.GetDefault();
    const value_range<T> range = handle.GetRange();
    // Read before any set, because the changed flag below compares against it.
    const T oldValue = handle.GetValue(kControlSide);
    const String type(typeName);
    m_report +=
        String("%1\t%2\t%3\t%4\t%5\t%6\t%7\t%8\t")
            .args({m_elementName, type, name, String(serializationName(serialization)), valueText(range.min),
                   valueText(range.max), valueText(defaultValue), valueText(oldValue)});

    // Drawn even when nothing is set, so a run that only compares steps through the same sequence
    // as the scramble it checks. It must also use the same nonDefault option, which can change the
    // seeded value.
    const T seeded = seedValue(m_random ? m_random->next() : 0.0f, range, defaultValue, m_options.nonDefault);
    if (m_options.setValues) {
        const T wanted = m_options.randomize ? seeded : defaultValue;
        handle.SetValue(kControlSide, wanted, DSP::ParamChangeContext{0, 1});
    }
    // Read back instead of reusing the wanted value, so the row and flags show what the parameter
    // really holds.
    const T newValue = handle.GetValue(kControlSide);
    const bool equalDefault = newValue == defaultValue;
    const bool matchSeed = newValue == seeded;
    const auto flag = [](bool on) {
        return String(on ? "1" : "0");
    };
    m_report += String("%1\t%2\t%3\t%4\t%5\n")
                    .args({valueText(newValue), flag(!(newValue == oldValue)), flag(equalDefault),
                           valueText(seeded), flag(matchSeed)});

    ++m_counters.total;
    if (!(range.min < range.max))
        ++m_counters.singleValue;
    // The two match counters are independent: a seeded value equal to the default can raise both.
    if (equalDefault)
        ++m_counters.matchDefault;
    if (matchSeed)
        ++m_counters.matchSeed;
    // A null text means no mismatch has been noted yet, so the caller must pass it in null; once
    // filled, it is kept for later parameters and elements.
    if (!equalDefault && m_firstDefaultMismatch.isNull())
        m_firstDefaultMismatch =
            String("Element %1 %2 param %3 value %4 default %5")
                .args({m_elementName, type, name, valueText(newValue), valueText(defaultValue)});
    if (!matchSeed && m_firstSeedMismatch.isNull())
        m_firstSeedMismatch = String("Element %1 %2 param %3 value %4 seed %5")
                                  .args({m_elementName, type, name, valueText(newValue), valueText(seeded)});
}
