#pragma once

#include "params/Param.h"

#include "kvbase/util/Trackable.h"
#include "kvbase/util/noncopyable.h"

#include <memory>

namespace Controller {

template <typename T>
class GrabbedParamHandle;

// Opens a gesture on the parameter: sets its `editing` flag and calls its
// beginEdit. The gesture lasts as long as the returned handle; every
// setValue meanwhile joins it instead of opening an edit of its own.
template <typename T>
std::shared_ptr<GrabbedParamHandle<T>> grabParam(Param<T>* param);

// The handle of an open gesture on one parameter (T = bool, unsigned int,
// float). Its destruction closes the gesture: endEdit, then `editing`
// cleared. When the parameter dies first the handle hears it through the
// parameter's destructionSignal and leaves it alone at the end.
//
// Control thread only, like the parameter.
template <typename T>
class GrabbedParamHandle : public Trackable, noncopyable {
public:
    ~GrabbedParamHandle() {
        if (grabbed) {
            grabbed = false;
            param->endEdit();
            param->editing = false;
        }
    }

    bool isGrabbed() const { return grabbed; }
    Param<T>* grabbedParam() const { return grabbed ? param : nullptr; }

private:
    friend std::shared_ptr<GrabbedParamHandle<T>> grabParam<T>(Param<T>* param);

    explicit GrabbedParamHandle(Param<T>* target)
        : param(target) {
        if (!param)
            return;
        grabbed = true;
        param->editing = true;
        try {
            param->beginEdit();
        } catch (...) {
            // No handle comes out, so nobody would ever close this gesture.
            param->editing = false;
            throw;
        }
        param->destructionSignal->connectM([this] { grabbed = false; }, *this);
    }

    Param<T>* param;
    bool grabbed = false;
};

template <typename T>
std::shared_ptr<GrabbedParamHandle<T>> grabParam(Param<T>* param) {
    return std::shared_ptr<GrabbedParamHandle<T>>(new GrabbedParamHandle<T>(param));
}

} // namespace Controller
