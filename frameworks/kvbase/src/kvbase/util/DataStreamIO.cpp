/*
 * Hands the message to the exception base and adds its own name to the base description.
 */
#include "kvbase/util/DataStreamIO.h"

#include <utility>

namespace Util::Exception {

DataStreamIO::DataStreamIO(String message)
    : ::Exception::Base(std::move(message)) {}

String DataStreamIO::description() const {
    return ::Exception::Base::description() + "\nDataStreamIO\n";
}

} // namespace Util::Exception
