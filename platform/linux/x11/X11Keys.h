#pragma once

#include "platform/WindowSystem.h"

#include <cstdint>
#include <string>

namespace Platform::X11 {

// The key a keysym names (the keysym of the key's first level, so that
// Shift+a and a are the same key).
Keys::Key keyForKeysym(std::uint32_t keysym);

// The key the US layout has at a place of the keyboard, named as XKB names
// it (four characters, "AD01" for the Q's): letters, digits and punctuation.
Keys::Key keyForPlace(const char* name);

// The characters a keysym types when the input method gives none: Latin-1
// keysyms and the keysyms that carry a Unicode code point. Empty for
// function keys and control characters.
std::string textForKeysym(std::uint32_t keysym);

} // namespace Platform::X11
