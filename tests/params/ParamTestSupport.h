/*
 * Turns parameter events into lines of text, so that a test can compare a whole sequence with one
 * expected list. Edit brackets are caught by overriding virtual calls and signal emissions by
 * connecting slots. Both append to one log owned by the test, which makes their relative order
 * visible. The log is held by reference on both sides and must outlive them.
 */
#pragma once

#include "params/Param.h"
#include "params/value_range.h"

#include "kvbase/util/Trackable.h"

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace ParamTestSupport {

using EventLog = std::vector<std::string>;

// Uses default stream formatting, so 1.0f reads as 1 and 0.125f as 0.125 in the expected lines.
template <typename T>
std::string text(const T& value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// The quotes keep an empty string, shown as '', apart from a null one.
inline std::string text(const String& value) {
    return value.isNull() ? std::string("<null>") : "'" + value.toStdString() + "'";
}

inline std::string text(bool value) {
    return value ? "true" : "false";
}

// A parameter class that writes its edit brackets (and, on request, a
// validator's runs) into a log, so tests can check the order of events.
template <typename Base>
class Recording : public Base {
public:
    template <typename... Args>
    Recording(EventLog& eventLog, Args&&... args)
        : Base(std::forward<Args>(args)...)
        , log(eventLog) {}

    // Logs before calling the base, so whatever the base emits while opening the edit lands after
    // the begin line.
    void beginEdit() override {
        log.push_back(prefix + "begin");
        Base::beginEdit();
    }
    void endEdit() override {
        log.push_back(prefix + "end");
        Base::endEdit();
    }

    void addValidator(typename Base::Validator validator) {
        this->validators.push_back(std::move(validator));
    }
    // The lambda captures this object's address, so the object must stay in place once the
    // validator is added. It returns true and leaves the value alone.
    void addLoggingValidator() {
        addValidator([this](typename Base::ValueType& value) {
            log.push_back(prefix + "validate " + text(value));
            return true;
        });
    }

    EventLog& log;
    std::string prefix;
};

// Writes every emission of a parameter's signals into a log for as long as
// it lives.
class SignalRecorder : public Trackable {
public:
    explicit SignalRecorder(EventLog& eventLog)
        : log(eventLog) {}

    // The slot captures the recorder; tying it to the recorder's trackable internals ends the
    // connection when the recorder dies, so a parameter may outlive it.
    template <typename ParamType>
    void watchValue(ParamType& param, const std::string& name = "value") {
        using T = typename ParamType::ValueType;
        param.valueChanged->connect([this, name](const T& v) { log.push_back(name + " " + text(v)); },
                                    trackableInternals());
    }
    template <typename ParamType>
    void watchRange(ParamType& param, const std::string& name = "range") {
        using T = typename ParamType::ValueType;
        param.rangeChanged->connect(
            [this, name](const value_range<T>& r) {
                log.push_back(name + " " + text(r.min) + ".." + text(r.max));
            },
            trackableInternals());
    }
    template <typename ParamType>
    void watchDefault(ParamType& param, const std::string& name = "default") {
        using T = typename ParamType::ValueType;
        param.defaultChanged->connect([this, name](T v) { log.push_back(name + " " + text(v)); },
                                      trackableInternals());
    }
    template <typename ParamType>
    void watchDestruction(ParamType& param, const std::string& name = "destroyed") {
        param.destructionSignal->connect([this, name] { log.push_back(name); }, trackableInternals());
    }

    EventLog& log;
};

} // namespace ParamTestSupport
