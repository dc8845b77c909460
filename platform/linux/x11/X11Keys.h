#pragma once

#include "platform/WindowSystem.h"

#include <cstdint>
#include <string>

namespace Platform::X11 {

// The key a keysym names (the keysym of the key's first level, so that
// Shift+a and a are the same key).
Keys::Key keyForKeysym(std::uint32_t keysym);

// The characters a keysym types when the input method gives none: Latin-1
// keysyms and the keysyms that carry a Unicode code point. Empty for
// function keys and control characters.
std::string textForKeysym(std::uint32_t keysym);

} // namespace Platform::X11
