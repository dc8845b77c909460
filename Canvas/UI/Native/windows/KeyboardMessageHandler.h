#pragma once

#include <cstdint>

namespace UI {

// Sees a host window's key messages before (phase 0) and after (phase 1)
// its frame; the main plug-in window is one. Returns true when it handled
// the message; with forward set (and false returned) the message goes on to
// the key-forwarding target.
//
// User-interface thread only, inside the host window's lock bracket.
class KeyboardMessageHandler {
public:
    virtual ~KeyboardMessageHandler() = default;
    virtual bool handleKeyboardMessage(std::int32_t phase, std::int32_t kind, std::uint32_t key,
                                       std::uint8_t character, std::uint8_t modifiers, bool repeat,
                                       bool& forward) = 0;
};

} // namespace UI
