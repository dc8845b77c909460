/*
 * Forwards clipboard calls to the backend that current() picks. Registering a format leaves an
 * unloaded module alone and stays local, while queries, reads and writes ask for the module first.
 * The switch is tried once, and its result serves from then on.
 */
#include "platform/LazyClipboard.h"

namespace Platform {

ClipboardBackend& LazyClipboard::current(bool load) {
    if (m_switched)
        return m_system ? *m_system : static_cast<ClipboardBackend&>(m_local);
    if (!load && !m_module.loaded())
        return m_local;
    // Set before the attempt, so that a missing module or a null clipboard is not asked for again:
    // later calls take the first branch and stay with m_local.
    m_switched = true;
    const KvDesktopModule* module = m_module.load();
    if (!module)
        return m_local;
    std::shared_ptr<ClipboardBackend> system = module->makeClipboard();
    if (!system)
        return m_local;
    // Registered ids are handed out in order from the first, so registering
    // the same names in the same order gives the same ids.
    for (FormatId id = 0xC000;; ++id) {
        // With two names registered, 0xC000 and 0xC001 are passed on and the empty name at 0xC002
        // ends the loop.
        const std::string name = m_local.formatName(id);
        if (name.empty())
            break;
        system->registerFormat(name);
    }
    if (!m_local.items().empty())
        system->replaceContents(0, m_local.items());
    m_system = std::move(system);
    return *m_system;
}

ClipboardBackend::FormatId LazyClipboard::registerFormat(const std::string& name) {
    return current(false).registerFormat(name);
}

bool LazyClipboard::hasFormat(FormatId format) {
    return current(true).hasFormat(format);
}

bool LazyClipboard::getData(std::uintptr_t owner, FormatId format, std::size_t maxBytes,
                            std::vector<std::uint8_t>& bytes) {
    return current(true).getData(owner, format, maxBytes, bytes);
}

bool LazyClipboard::getTextStart(std::uintptr_t owner, std::size_t maxBytes,
                                 std::vector<std::uint8_t>& bytes) {
    return current(true).getTextStart(owner, maxBytes, bytes);
}

bool LazyClipboard::replaceContents(std::uintptr_t owner, const std::vector<Item>& items) {
    return current(true).replaceContents(owner, items);
}

void LazyClipboard::handOver() {
    if (m_system)
        m_system->handOver();
}

} // namespace Platform
