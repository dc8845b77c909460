#pragma once

#include "Canvas/UI/DragInfo.h"
#include "Canvas/UI/Native/dragdrop/DataTransfer.h"

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace UI::Native {

// Reads an incoming drag from its data provider, by format name: text from
// a UTF-16 block, bytes from a counted block (a 64-bit little-endian count,
// then the bytes). A counted block must hold its count and at least that
// many bytes after it, and the count may not pass kMaxTransferBytes.
//
// User-interface thread only.
class Win32DragInfo final : public DragInfo {
public:
    Win32DragInfo(std::shared_ptr<DataProvider> data, std::uint32_t allowedEffects, std::set<String> names);

    void setAllowedEffects(std::uint32_t effects) { m_allowedEffects = effects; }

    std::uint32_t allowedEffects() const override;
    std::set<String> formatNames() const override { return m_names; }
    bool readText(const String& name, String& text) const override;
    bool readDataInto(const String& name, void* buffer, std::uint64_t length) const override;
    bool readData(const String& name, std::vector<std::uint8_t>& bytes) const override;
    std::uint64_t dataSize(const String& name) const override;

private:
    // The format's block; null when it is absent or unreadable.
    MemoryBlock readBlock(const String& name) const;

    std::shared_ptr<DataProvider> m_data;
    std::uint32_t m_allowedEffects = 0;
    std::set<String> m_names;
};

} // namespace UI::Native
