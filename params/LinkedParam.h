#pragma once

#include "params/LinkedParamStorage.h"

#include <boost/any.hpp>
#include <boost/function.hpp>

#include <memory>
#include <utility>

// The proxy that a widget binds to in place of one source of an absolute
// link (Controller::AbsoluteLinkController). Its value is its source's;
// writing it hands the value to the link controller, and opening or closing
// an edit calls the controller's gesture functions. Range, default, flag and
// identity are the source's; the units text is not forwarded.
//
// Control thread only.
template <typename ParamType>
class LinkedParam : public ParamType {
public:
    using ValueType = typename ParamType::ValueType;

    LinkedParam(ParamType* sourceParam, boost::function<void(ValueType)> setFunction,
                boost::function<void()> beginFunction, boost::function<void()> endFunction)
        : ParamType(
              std::make_unique<LinkedParamStorage<ValueType, ParamType>>(sourceParam, std::move(setFunction)))
        , source(sourceParam)
        , beginEditFunction(std::move(beginFunction))
        , endEditFunction(std::move(endFunction)) {
        this->range = source->getRange();
        this->rangeChanged->emit(this->range);
        this->defaultValue = source->getDefault();
        this->hasDefault = true;
        this->defaultChanged->emit(this->defaultValue);
    }

    boost::any getIdentity() const override { return source->getIdentity(); }
    void beginEdit() override { beginEditFunction(); }
    void endEdit() override { endEditFunction(); }
    value_range<ValueType> getRange() const override { return source->getRange(); }
    ValueType getDefault() const override { return source->getDefault(); }
    bool getFlag() const override { return source->getFlag(); }

    ParamType* getSource() const { return source; }

private:
    ParamType* source;
    boost::function<void()> beginEditFunction;
    boost::function<void()> endEditFunction;
};
