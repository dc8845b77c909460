#pragma once

#include "dsp/element/Element.h"

#include "kvbase/util/IppRandomState.h"
#include "kvbase/util/String.h"

#include <cstdint>
#include <memory>

// One element's part of a parameter command's run: for every parameter the
// filter lets in, one random draw, the value set (scramble, default) or
// left, one report row, the counters and the first mismatches. The run owns
// everything the visitor points at; a visitor lives for one element, the
// random source for one repetition.
//
// User-interface thread, between the element's begin and end of parameter
// changes; values are read and set on the control side.
class ParamRandomizationVisitor : public DSP::Element::ParamVisitor {
public:
    // The uniform floats in [0, 1) of one repetition, in a fixed sequence
    // for a seed.
    class RandGeneratorDelegate {
    public:
        explicit RandGeneratorDelegate(checked_value<std::uint32_t> seed);
        virtual ~RandGeneratorDelegate();

        // 0 without a generator.
        virtual float next();
        virtual std::uint32_t seed() const;

    private:
        Util::IppRandomState m_state;
    };

    struct Counters {
        std::uint32_t total = 0;
        // Parameters whose range holds a single value.
        std::uint32_t singleValue = 0;
        std::uint32_t matchDefault = 0;
        std::uint32_t matchSeed = 0;
    };

    struct Options {
        bool nonDefault = false;
        bool setValues = false;
        bool configOnly = false;
        bool sessionOnly = false;
        // Set the drawn value (scramble); otherwise a set writes the default.
        bool randomize = false;
    };

    ParamRandomizationVisitor(std::shared_ptr<RandGeneratorDelegate> random, String& report,
                              String& firstDefaultMismatch, String& firstSeedMismatch, Counters& counters,
                              const String& elementName, const Options& options);
    ~ParamRandomizationVisitor() override;

    void VisitFloat(const String& name, DSP::ElementParam<float>& handle) override;
    void VisitBool(const String& name, DSP::ElementParam<bool>& handle) override;
    void VisitEnum(const String& name, DSP::ElementParamEnum& handle) override;

    // "param" for 0, "none" for 2, "config" for any other kind.
    static const char* serializationName(std::uint32_t kind);

private:
    template <typename T>
    void visit(const char* typeName, const String& name, DSP::ElementParam<T>& handle);
    bool included(std::uint32_t serialization) const;

    std::shared_ptr<RandGeneratorDelegate> m_random;
    String& m_report;
    String& m_firstDefaultMismatch;
    String& m_firstSeedMismatch;
    Counters& m_counters;
    const String m_elementName;
    const Options m_options;
};
