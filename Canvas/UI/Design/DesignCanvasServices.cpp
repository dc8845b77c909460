#include "Canvas/UI/Design/DesignCanvasServices.h"

namespace UI {} // namespace UI
