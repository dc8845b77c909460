#include "Canvas/UI/Palette.h"

namespace UI {

Palette::~Palette() = default;

} // namespace UI
