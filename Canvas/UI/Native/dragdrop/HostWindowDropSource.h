#pragma once

#include "Canvas/UI/DragPayload.h"
#include "Canvas/UI/Native/dragdrop/DataObject.h"

#include "kvbase/util/String.h"

#include <cstdint>

namespace UI::Native {

class NativeHostWindow;

// Runs one outgoing drag from a host window and returns when it ends: a
// payload's formats (text blocks for its text providers, counted blocks for
// its byte providers, in name order, each name once) or a single file
// path, offered for copying only. The window system ends the drag at the
// left button's release (drop) or at Escape (cancel). Drag pictures are not
// shown: the window system offers no drag-image service.
//
// User-interface thread only.
class HostWindowDropSource {
public:
    explicit HostWindowDropSource(NativeHostWindow* host);

    void dragPayload(const DragPayload& payload);
    void dragFilePath(const String& path);

    // The data object a payload drag offers.
    static DataObject payloadData(const DragPayload& payload);

private:
    // The effect the target took.
    std::uint32_t run(const DataObject& data);

    NativeHostWindow* m_host;
};

} // namespace UI::Native
