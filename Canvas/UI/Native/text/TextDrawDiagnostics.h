#pragma once

#include <cstddef>

namespace UI {

// The developer's view of text drawing, read by every memory draw context
// after it drew a text with non-empty bounds: an observer that hears of each
// text, and whether the text's bounds are to be flashed now (the hot-draw
// mode's condition holds and its text-only switch is on). The toolkit core,
// which owns the hot-draw switches, installs one process-wide
// (MemoryDrawContext::setTextDrawDiagnostics).
//
// Threads: the paint passes of every user-interface thread call it, at the
// same time when two threads paint; an implementation locks what it keeps.
class TextDrawDiagnostics {
public:
    virtual ~TextDrawDiagnostics() = default;

    virtual void textDrawn(std::size_t byteLength) = 0;
    virtual bool flashTextBounds() = 0;
};

} // namespace UI
