#pragma once

#include "kvbase/util/ExceptionBase.h"

namespace Util::Exception {

// The one exception of every data-stream failure: data missing at the end of
// a memory stream, a failed file operation (its message is carried into this
// one), an improbable string length, a failed seek. Callers catch it around a
// whole load or save.
class DataStreamIO : public ::Exception::Base {
public:
    explicit DataStreamIO(String message);

    // The base description followed by "\nDataStreamIO\n".
    String description() const override;
};

} // namespace Util::Exception
