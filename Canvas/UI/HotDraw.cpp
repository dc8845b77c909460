#include "Canvas/UI/HotDraw.h"

namespace UI {

std::uint32_t hotDrawMode = 0;
bool hotDrawTextOnly = false;

} // namespace UI
