#pragma once

#include "params/ParamStorage.h"

#include <boost/function.hpp>

#include <utility>

// The storage of a linked proxy: reads go to the source parameter, writes go
// to the link controller's set function, which decides which sources
// receive the value. It announces nothing itself; the proxy re-emits its
// source's changes.
//
// Control thread only.
template <typename T, typename ParamType>
class LinkedParamStorage : public Controller::ParamStorage<T> {
public:
    LinkedParamStorage(ParamType* sourceParam, boost::function<void(T)> set)
        : source(sourceParam)
        , setFunction(std::move(set)) {}

    void set(T value) override { setFunction(std::move(value)); }
    T get() const override { return source->getValue(); }

private:
    ParamType* source;
    boost::function<void(T)> setFunction;
};
