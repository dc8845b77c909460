#pragma once

#include "platform/ClipboardBackend.h"
#include "platform/DesktopModule.h"
#include "platform/InProcessClipboard.h"

#include <memory>

namespace Platform {

// The clipboard the library installs: the in-process clipboard until the
// desktop module is loaded (by the first window, or by the first clipboard
// call that needs the X selection: a read, or contents put on it), then the
// module's X11 clipboard, which gets the formats registered so far (in their
// order, so that their ids stay) and the contents. Without the module it stays
// in-process.
//
// Threads: the user-interface thread, as every clipboard backend.
class LazyClipboard final : public ClipboardBackend {
public:
    explicit LazyClipboard(DesktopModuleSource module)
        : m_module(module) {}

    FormatId registerFormat(const std::string& name) override;
    bool hasFormat(FormatId format) override;
    bool getData(std::uintptr_t owner, FormatId format, std::size_t maxBytes,
                 std::vector<std::uint8_t>& bytes) override;
    bool getTextStart(std::uintptr_t owner, std::size_t maxBytes, std::vector<std::uint8_t>& bytes) override;
    bool replaceContents(std::uintptr_t owner, const std::vector<Item>& items) override;
    // Goes to the X11 clipboard when there is one; the in-process one has
    // nothing to hand over.
    void handOver() override;

private:
    // The backend that serves now; `load` asks for the module first.
    ClipboardBackend& current(bool load);

    const DesktopModuleSource m_module;
    InProcessClipboard m_local;
    std::shared_ptr<ClipboardBackend> m_system;
    bool m_switched = false;
};

} // namespace Platform
