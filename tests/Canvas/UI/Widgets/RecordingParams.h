#pragma once

#include "params/BoolParamMemory.h"
#include "params/EnumParamMemory.h"
#include "params/FloatParamMemory.h"

#include <string>

namespace WidgetTest {

// Parameters that record the edit brackets the host would see from a
// bridged parameter: "b" for each beginEdit, "e" for each endEdit, and
// "=<value>" for each stored change (in the order they happen).
template <typename Base>
class RecordingParam : public Base {
public:
    template <typename... Args>
    explicit RecordingParam(Args&&... args)
        : Base(std::forward<Args>(args)...) {
        this->valueChanged->connectM([this](const auto& value) { log += "=" + std::to_string(value); },
                                     *this);
    }

    void beginEdit() override { log += "b"; }
    void endEdit() override { log += "e"; }

    std::string log;
};

using RecordingBoolParam = RecordingParam<Controller::BoolParamMemory>;
using RecordingEnumParam = RecordingParam<Controller::EnumParamMemory>;
using RecordingFloatParam = RecordingParam<Controller::FloatParamMemory>;

} // namespace WidgetTest
