#include "kvbase/util/Error.h"

namespace Util {

Error::~Error() = default;

} // namespace Util
