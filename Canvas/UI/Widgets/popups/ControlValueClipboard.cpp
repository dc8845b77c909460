/*
 * Moves a float to and from the clipboard, as four exact bytes and as text, and fills the shared
 * context menu for it. pasteValue both decides whether the menu offers Paste and delivers the
 * value, so the two follow the same rules.
 */
#include "Canvas/UI/Widgets/popups/ControlValueClipboard.h"

#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Widgets/popups/Menu.h"

#include "kvbase/util/Trackable.h"

#include <bit>
#include <cmath>
#include <vector>

namespace UI {

namespace {

// The private payload is little-endian whatever the machine.
std::vector<std::uint8_t> floatBytes(float value) {
    // 1.0f has the bits 0x3F800000 and becomes the bytes 00 00 80 3F.
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    return {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
            static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
}

float floatFromBytes(const std::vector<std::uint8_t>& bytes) {
    // Needs at least four bytes, which pasteValue checks first; further bytes are ignored.
    // Widening before the shift keeps a top byte of 128 or more out of an int's sign bit.
    const std::uint32_t bits = std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 |
                               std::uint32_t(bytes[2]) << 16 | std::uint32_t(bytes[3]) << 24;
    return std::bit_cast<float>(bits);
}

} // namespace

ControlValueClipboard::ControlValueClipboard(const String& formatName)
    : m_format(Util::Clipboard::registerFormat(formatName)) {}

bool ControlValueClipboard::copy(std::uintptr_t owner, float value) const {
    return Util::Clipboard::setData(owner, m_format, floatBytes(value),
                                    String("%1").arg(value, kTextDecimals));
}

checked_value<float> ControlValueClipboard::pasteValue(std::uintptr_t owner) const {
    if (m_format != 0 && Util::Clipboard::hasFormat(m_format)) {
        std::vector<std::uint8_t> bytes;
        Util::Clipboard::getData(owner, m_format, bytes, kMaxPrivateBytes);
        if (bytes.size() < 4)
            return {};
        const float value = floatFromBytes(bytes);
        if (!std::isfinite(value))
            return {};
        return value;
    }
    const String text = Util::Clipboard::getText(owner, kMaxTextBytes);
    if (text.isNull())
        return {};
    const checked_value<float> value = text.toFloatNotNaN();
    if (!value.valid || !std::isfinite(value.value))
        return {};
    return value;
}

bool ControlValueClipboard::openContextMenu(Frame& frame, Point framePoint, bool copyPasteEnabled,
                                            bool editEnabled, std::function<void(unsigned int)> onItem,
                                            const Trackable& tracker) const {
    Menu* menu = frame.contextMenu();
    if (!menu)
        return false;
    // Clearing also unlocks the menu; after an earlier popup it would otherwise refuse the new
    // items.
    menu->clear();
    const auto add = [&](const char* text, unsigned int id) {
        // The handler is captured by value, because the item is chosen after this call has
        // returned.
        menu->addItem(String(text)).connect([onItem, id] { onItem(id); }, tracker.trackableInternals());
    };
    if (copyPasteEnabled)
        add("Copy", CopyItem);
    // The value read here only decides whether Paste appears; it is not handed to onItem, which
    // receives just the id.
    if (copyPasteEnabled && pasteValue(frame.nativeWindow()).valid)
        add("Paste", PasteItem);
    if (editEnabled)
        add("Edit", EditItem);
    menu->popupAt(framePoint);
    return true;
}

} // namespace UI
