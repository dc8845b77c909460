/*
 * Turns a list of parameter descriptions into a working dispatcher element, so a test can choose
 * its parameters as data. The constructor walks the list once, registering entry i as parameter i
 * and tying it to slot i of the array for its kind. Any serialization type other than the session
 * one is then set separately, and registration is finished after the last entry.
 */
#pragma once

#include "dsp/dispatcher/ElementDispatcher.h"
#include "dsp/host/ElementHost.h"

#include "kvbase/util/String.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace DSPTest {

// Serialization types a ParamSpec names.
constexpr std::uint32_t kSessionParam = 0;
constexpr std::uint32_t kConfigParam = 1;
constexpr std::uint32_t kNotSavedParam = 2;

struct ParamSpec {
    std::string name;
    // A letter other than 'f' or 'b' is registered as an enum.
    char kind; // 'f' float, 'b' bool, 'e' enum ("Off", "On")
    std::uint32_t serialization;
};

// An element with the parameters it is given, registered in the given
// order, and, when asked, four extra bytes in its saved state.
class SpecElement : public DSP::ElementDispatcher {
public:
    SpecElement(DSP::ElementHost* host, const String& name, const std::vector<ParamSpec>& specs,
                bool extraBytes = false)
        : DSP::ElementDispatcher(host, name, 48000.0f, 1, 0, 0, 1)
        , m_extraBytes(extraBytes)
        , m_floats(std::make_unique<float[]>(specs.size()))
        , m_bools(std::make_unique<bool[]>(specs.size()))
        , m_enums(std::make_unique<unsigned[]>(specs.size())) {
        // Static, so the table outlives the constructor even if registration keeps the pointer.
        static const char* const names[] = {"Off", "On"};
        for (unsigned i = 0; i < specs.size(); ++i) {
            const ParamSpec& spec = specs[i];
            const String paramName(spec.name);
            if (spec.kind == 'f')
                RegisterFloatParam(i, paramName, {0.0f, 1.0f}, 0.5f, &m_floats[i]);
            else if (spec.kind == 'b')
                RegisterBoolParam(i, paramName, false, &m_bools[i]);
            else
                RegisterEnumParam(i, paramName, {0u, 1u}, 0u, names, &m_enums[i]);
            // Session parameters keep whatever info registration gave them.
            if (spec.serialization != kSessionParam) {
                DSP::ParamInfo info;
                info.serializationType = spec.serialization;
                SetParamInfo(i, info);
            }
        }
        FinishParamRegistration();
    }

    unsigned GetExtraBytesSize() override { return m_extraBytes ? 4u : 0u; }

private:
    bool m_extraBytes;
    // Each array has one slot per spec, whatever its kind, and is never resized, so the slot
    // addresses handed out at registration hold for the element's lifetime.
    std::unique_ptr<float[]> m_floats;
    std::unique_ptr<bool[]> m_bools;
    std::unique_ptr<unsigned[]> m_enums;
};

} // namespace DSPTest
