#include "kvbase/context/ContextBase.h"

namespace Context {

// Out of line so that the class has one home for its virtual table. Members go
// in reverse order: the extension, then the owner reference.
ContextBase::~ContextBase() = default;

} // namespace Context
