#pragma once

#include "kvbase/util/Signal.h"

#include <memory>

// A mix-in that announces the end of its object: the destructor emits
// destructionSignal once and then releases it. By then the parts of the
// object derived from it are gone, so a slot must only forget the object,
// never call it. Grab handles and persistent parameters listen to it to drop
// a parameter that dies under them.
//
// Same thread rule as the signal: the object is destroyed on the thread that
// connects to it (the control thread for parameters).
class DestructorObserver {
public:
    DestructorObserver();
    virtual ~DestructorObserver();

    DestructorObserver(const DestructorObserver&) = delete;
    DestructorObserver& operator=(const DestructorObserver&) = delete;

    std::shared_ptr<Signal<>> destructionSignal;
};
