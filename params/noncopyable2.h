#pragma once

#include "kvbase/util/noncopyable.h"

// The no-copy base of the parameter classes, beside the one that Object
// already brings: a parameter is referred to by address by widgets, grab
// handles and persistent parameters, so it can neither be copied nor moved.
class noncopyable2 : noncopyable {
protected:
    noncopyable2() = default;
    ~noncopyable2() = default;
};
