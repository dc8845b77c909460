/*
 * Keeps the clipboard's items and the registered format names in two vectors inside the object. A
 * format's id is the position of its name plus 0xC000, and names are only ever appended, so an id
 * keeps its meaning while the object lives. Replacing the contents leaves the names alone, and the
 * owner argument is ignored.
 */
#include "platform/InProcessClipboard.h"

#include <algorithm>

namespace Platform {
namespace {

constexpr ClipboardBackend::FormatId kFirstRegistered = 0xC000;
constexpr ClipboardBackend::FormatId kLastRegistered = 0xFFFF;

} // namespace

ClipboardBackend::FormatId InProcessClipboard::registerFormat(const std::string& name) {
    if (name.empty()) {
        return 0;
    }
    const auto found = std::find(m_formatNames.begin(), m_formatNames.end(), name);
    if (found != m_formatNames.end()) {
        return kFirstRegistered + static_cast<FormatId>(found - m_formatNames.begin());
    }
    // The range holds 0x4000 names: with 0x3FFF stored the next one still gets 0xFFFF, and after
    // that new names get 0, while known ones are still found above.
    if (m_formatNames.size() > kLastRegistered - kFirstRegistered) {
        return 0;
    }
    m_formatNames.push_back(name);
    return kFirstRegistered + static_cast<FormatId>(m_formatNames.size() - 1);
}

bool InProcessClipboard::hasFormat(FormatId format) {
    return std::any_of(m_items.begin(), m_items.end(),
                       [&](const Item& item) { return item.format == format; });
}

bool InProcessClipboard::getData(std::uintptr_t, FormatId format, std::size_t maxBytes,
                                 std::vector<std::uint8_t>& bytes) {
    const auto found =
        std::find_if(m_items.begin(), m_items.end(), [&](const Item& item) { return item.format == format; });
    // An item over the limit fails as a whole, and bytes keeps what it held; getTextStart cuts
    // instead.
    if (found == m_items.end() || found->bytes.size() > maxBytes) {
        return false;
    }
    bytes = found->bytes;
    return true;
}

bool InProcessClipboard::getTextStart(std::uintptr_t, std::size_t maxBytes,
                                      std::vector<std::uint8_t>& bytes) {
    const auto found = std::find_if(m_items.begin(), m_items.end(),
                                    [](const Item& item) { return item.format == textFormat; });
    if (found == m_items.end()) {
        return false;
    }
    // The cut counts bytes, so it may fall inside a character.
    bytes.assign(found->bytes.begin(),
                 found->bytes.begin() + static_cast<std::ptrdiff_t>(std::min(found->bytes.size(), maxBytes)));
    return true;
}

bool InProcessClipboard::replaceContents(std::uintptr_t, const std::vector<Item>& items) {
    m_items = items;
    return true;
}

std::string InProcessClipboard::formatName(FormatId format) const {
    // LazyClipboard walks the ids upwards until this returns an empty name.
    if (format < kFirstRegistered || format - kFirstRegistered >= m_formatNames.size()) {
        return {};
    }
    return m_formatNames[format - kFirstRegistered];
}

} // namespace Platform
