#pragma once

#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Platform {
class ClipboardBackend;
}

// Plain text and formats registered by name ("Quorlan_Audio_SliderValue",
// ...) on the clipboard. Texts are the String's bytes as they are; nothing is
// converted. Owners are native window ids (0 for none). Nothing here throws:
// failures give an unchanged vector, a null String or false.
//
// User-interface thread only, like the clipboard itself. The backend may be
// replaced from any thread.
namespace Util::Clipboard {

using FormatId = unsigned int;

bool hasFormat(FormatId format);
// The same name always gives the same id; 0 on failure.
FormatId registerFormat(const String& name);
// Copies the data when it is there, not empty and at most maxBytes long;
// otherwise leaves `bytes` unchanged.
void getData(std::uintptr_t owner, FormatId format, std::vector<std::uint8_t>& bytes, unsigned int maxBytes);
// The plain text up to its first NUL; a null String when there is none or it
// (with its terminator) is longer than maxBytes.
String getText(std::uintptr_t owner, unsigned int maxBytes);
// The start of the plain text, up to its first NUL: all of it when it fits
// maxBytes with its terminator, else as much as fits, cut where a character
// starts. No more than that is read. A null String when there is none.
String getTextStart(std::uintptr_t owner, unsigned int maxBytes);
// Replaces the whole contents: the bytes under `format` when one is given and
// there are bytes, and the text when it is not empty. With neither, the
// clipboard is only emptied. False when the clipboard could not be taken.
bool setData(std::uintptr_t owner, checked_value<FormatId> format, const std::vector<std::uint8_t>& bytes,
             const String& text);

// The native layer installs the system clipboard here; until then (and in
// tests) an in-process one serves. A null backend restores the in-process
// one. Returns the backend it replaced.
std::shared_ptr<Platform::ClipboardBackend> setBackend(std::shared_ptr<Platform::ClipboardBackend> backend);

} // namespace Util::Clipboard

namespace Util {

// Replaces the clipboard's contents with a text as plain text only; an empty
// text leaves the clipboard empty, and a clipboard that cannot be taken stays
// as it was. The process-wide clipboard owner serves whatever owner window is
// named (the X11 clipboard keeps a hidden window of its own), so the text
// outlives the window that copied it.
void copyTextToClipboard(std::uintptr_t ownerWindow, const String& text);

} // namespace Util
