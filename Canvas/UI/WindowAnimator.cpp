#include "Canvas/UI/WindowAnimator.h"

namespace UI {

WindowAnimator::~WindowAnimator() = default;

} // namespace UI
