#pragma once

#include "platform/WindowSystem.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

// Drag and drop with other programs of the window system. Data travels by
// type name (on X the target atom's name: "UTF8_STRING", "text/uri-list",
// ...); effects are the bits copy 1, move 2, link 4.
namespace DragEffect {
constexpr std::uint32_t NoEffect = 0;
constexpr std::uint32_t Copy = 1;
constexpr std::uint32_t Move = 2;
constexpr std::uint32_t Link = 4;
} // namespace DragEffect

// What an incoming drag offers, read on demand from its source.
class DragOffer {
public:
    virtual ~DragOffer() = default;
    // The types the source offers, in its order.
    virtual const std::vector<std::string>& types() const = 0;
    // Fetches the source's data of the type. False when the type is not
    // offered, the source does not answer in time, or it sends more than
    // maxBytes.
    virtual bool read(const std::string& type, std::size_t maxBytes, std::vector<std::uint8_t>& bytes) = 0;
};

// Told of the drags over one registered window; points in screen pixels.
// Each call answers the effect the window takes (NoEffect: refused).
class DropHandler {
public:
    virtual ~DropHandler() = default;
    virtual std::uint32_t dragEntered(std::shared_ptr<DragOffer> offer, std::int32_t screenX,
                                      std::int32_t screenY, std::uint32_t allowedEffects) = 0;
    virtual std::uint32_t dragMoved(std::int32_t screenX, std::int32_t screenY, std::uint32_t allowedEffects) = 0;
    virtual void dragLeft() = 0;
    virtual std::uint32_t dropped(std::int32_t screenX, std::int32_t screenY, std::uint32_t allowedEffects) = 0;
};

// One outgoing drag's data: the bytes of each type, in order of preference.
struct DragItem {
    std::string type;
    std::vector<std::uint8_t> bytes;
};

// The drag-and-drop service of the calling thread's window-system
// connection.
//
// Threads: the user-interface thread of the connection, only. Handlers are
// called from inside its run loop.
class DragAndDrop {
public:
    using Maker = std::function<std::shared_ptr<DragAndDrop>()>;

    virtual ~DragAndDrop() = default;

    // The calling thread's service, made again once its connection was
    // lost; null without a back end or a display.
    static std::shared_ptr<DragAndDrop> forCurrentThread();
    // The back end's maker; null removes it. Library start (or a test) only.
    static void setMaker(Maker maker);

    // Drags over the window (one of this connection's top-level windows) go
    // to the handler until revoked; the handler must outlive the
    // registration. False when the window cannot take drops.
    virtual bool registerDropTarget(WindowId window, DropHandler* handler) = 0;
    virtual void revokeDropTarget(WindowId window) = 0;

    // Runs one drag from the window, started while the left button is down:
    // follows the pointer until the button goes up (drop) or Escape is
    // pressed (cancel), serving the items to the target meanwhile. Answers
    // the effect the target took; NoEffect when cancelled or refused.
    virtual std::uint32_t runDrag(WindowId source, const std::vector<DragItem>& items,
                                  std::uint32_t allowedEffects) = 0;

    // Its connection was lost (WindowSystem::connectionLost): it serves no
    // window any more, and forCurrentThread makes a new one.
    virtual bool connectionLost() const { return false; }
};

} // namespace Platform
