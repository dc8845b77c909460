#pragma once

#include "platform/ClipboardBackend.h"

#include <string>
#include <vector>

namespace Platform {

// A clipboard that lives inside the process: what is copied can be pasted
// within it, nothing reaches other programs. It serves until the native layer
// installs the system one, and in tests.
class InProcessClipboard : public ClipboardBackend {
public:
    FormatId registerFormat(const std::string& name) override;
    bool hasFormat(FormatId format) override;
    bool getData(std::uintptr_t owner, FormatId format, std::size_t maxBytes,
                 std::vector<std::uint8_t>& bytes) override;
    bool getTextStart(std::uintptr_t owner, std::size_t maxBytes, std::vector<std::uint8_t>& bytes) override;
    bool replaceContents(std::uintptr_t owner, const std::vector<Item>& items) override;

    // The name a registered format was given; empty for any other id.
    std::string formatName(FormatId format) const;
    const std::vector<Item>& items() const { return m_items; }

private:
    std::vector<std::string> m_formatNames; // index i has id 0xC000 + i
    std::vector<Item> m_items;
};

} // namespace Platform
