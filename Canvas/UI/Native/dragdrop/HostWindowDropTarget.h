#pragma once

#include "Canvas/UI/Native/dragdrop/DataTransfer.h"
#include "Canvas/UI/Native/dragdrop/Win32DragInfo.h"

#include "kvbase/util/String.h"
#include "params/UI/Point.h"
#include "platform/DragAndDrop.h"

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace UI::Native {

class NativeHostWindow;

// The drop target of one host window. A drag that offers one of the
// accepted formats becomes the current drag (a Win32DragInfo of the
// accepted names it offers) and goes to the frame's windows; when none
// takes it and the host window accepts file drops, dropped files are read
// and handed to the host window's filesDropped signal. Points arrive in
// screen pixels and reach the frame in client coordinates.
//
// It is also the window system's drop handler of the host window: the
// DropHandler calls wrap the other program's offer as a data provider.
//
// User-interface thread only.
class HostWindowDropTarget final : public Platform::DropHandler {
public:
    // The most files one drop may carry, and the longest path (bytes of
    // UTF-8, as the file system counts them).
    static constexpr std::uint32_t kMaxDroppedFiles = 100000;
    static constexpr std::size_t kMaxPathBytes = 4096;

    explicit HostWindowDropTarget(NativeHostWindow& host);
    ~HostWindowDropTarget() override;

    void addFormat(const String& name);
    void clearFormats();
    const std::set<String>& acceptedNames() const { return m_names; }
    const Win32DragInfo* currentDrag() const { return m_current.get(); }

    // The drag operations with their result codes; `effect` comes in as the
    // effects the source allows and goes out as the one taken.
    HResult dragEnter(std::shared_ptr<DataProvider> data, std::uint32_t keyState, Point screenPoint,
                      std::uint32_t* effect);
    HResult dragOver(std::uint32_t keyState, Point screenPoint, std::uint32_t* effect);
    HResult dragLeave();
    HResult drop(const std::shared_ptr<DataProvider>& data, std::uint32_t keyState, Point screenPoint,
                 std::uint32_t* effect);

    // ---- Platform::DropHandler ----
    std::uint32_t dragEntered(std::shared_ptr<Platform::DragOffer> offer, std::int32_t screenX,
                              std::int32_t screenY, std::uint32_t allowedEffects) override;
    std::uint32_t dragMoved(std::int32_t screenX, std::int32_t screenY, std::uint32_t allowedEffects) override;
    void dragLeft() override;
    std::uint32_t dropped(std::int32_t screenX, std::int32_t screenY, std::uint32_t allowedEffects) override;

private:
    // A screen point in the client area's and in the frame's pixels.
    Point clientPoint(Point screenPoint);
    Point framePoint(Point screenPoint);
    bool offersFiles() const;
    HResult readDroppedFiles(DataProvider& data, std::vector<String>& paths);

    NativeHostWindow& m_host;
    std::vector<FormatEtc> m_formats;
    std::set<String> m_names;
    std::unique_ptr<Win32DragInfo> m_current;
    // The other program's data while its drag lasts.
    std::shared_ptr<DataProvider> m_offerData;
};

} // namespace UI::Native
