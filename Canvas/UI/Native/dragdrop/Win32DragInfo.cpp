/*
 * Serves reads of an incoming drag by format name, turning the provider's memory blocks into text
 * or bytes. Each read goes through readBlock, which asks the provider anew and yields null on
 * failure, so nothing is cached between calls. Text is taken from the raw block, while the byte
 * readers first let countedBytes check the length header. Failures come back as false or zero, not
 * as exceptions raised here.
 */
#include "Canvas/UI/Native/dragdrop/Win32DragInfo.h"

#include "platform/DebugOutput.h"

#include <cstring>
#include <optional>

namespace UI::Native {

namespace {

// The count of a counted block, when the block holds it and that many
// bytes after it; compared without adding to the count, which may be huge.
std::optional<std::uint64_t> countedBytes(const std::vector<std::uint8_t>& block) {
    // This test must come first: the subtraction from the block size below would wrap around for a
    // shorter block.
    if (block.size() < 8)
        return std::nullopt;
    std::uint64_t count = 0;
    for (int i = 0; i < 8; ++i)
        count |= static_cast<std::uint64_t>(block[static_cast<std::size_t>(i)]) << (8 * i);
    // A block of 20 bytes leaves 12 after the header, so a count of 12 passes and 13 is refused.
    if (count > block.size() - 8 || count > kMaxTransferBytes)
        return std::nullopt;
    return count;
}

} // namespace

Win32DragInfo::Win32DragInfo(std::shared_ptr<DataProvider> data, std::uint32_t allowedEffects,
                             std::set<String> names)
    : m_data(std::move(data))
    , m_allowedEffects(allowedEffects)
    , m_names(std::move(names)) {}

std::uint32_t Win32DragInfo::allowedEffects() const {
    return m_allowedEffects & DropEffect::All;
}

// Availability is queried before the data is fetched, so a format that is merely absent returns
// null without a diagnostic; only a failing getData is logged.
MemoryBlock Win32DragInfo::readBlock(const String& name) const {
    const FormatEtc format = formatEtcForName(name);
    if (!m_data || m_data->queryGetData(format) != DataResult::Ok)
        return nullptr;
    StorageMedium medium;
    const HResult result = m_data->getData(format, medium);
    if (result != DataResult::Ok) {
        const String diagnostic = String("Can't get OLE drag and drop data: 0x%1")
                                      .arg(static_cast<unsigned int>(result), 16);
        Platform::debugOutput().write((diagnostic + "\n").c_str());
        return nullptr;
    }
    if (medium.storage != kStorageGlobalMemory)
        return nullptr;
    return medium.block;
}

// The text ends at the first NUL in the data. A block of 5 bytes gets 4 zeroed units, so the odd
// last byte fits and a terminator still follows.
bool Win32DragInfo::readText(const String& name, String& text) const {
    const MemoryBlock block = readBlock(name);
    if (!block)
        return false;
    // The NUL goes after the data: a text without its terminator keeps its
    // last character.
    std::u16string units((block->size() + 1) / 2 + 1, u'\0');
    if (!block->empty())
        std::memcpy(units.data(), block->data(), block->size());
    units.resize(std::char_traits<char16_t>::length(units.c_str()));
    text = String(units.c_str(), String::Encoding_UTF8);
    return true;
}

bool Win32DragInfo::readData(const String& name, std::vector<std::uint8_t>& bytes) const {
    const MemoryBlock block = readBlock(name);
    if (!block)
        return false;
    const std::optional<std::uint64_t> count = countedBytes(*block);
    if (!count)
        return false;
    bytes.assign(block->begin() + 8, block->begin() + 8 + static_cast<std::ptrdiff_t>(*count));
    return true;
}

// The length must equal the stored count exactly, so a partial read is refused. A null buffer is
// accepted only for a length of zero.
bool Win32DragInfo::readDataInto(const String& name, void* buffer, std::uint64_t length) const {
    const MemoryBlock block = readBlock(name);
    if (!block)
        return false;
    const std::optional<std::uint64_t> count = countedBytes(*block);
    if (!count || *count != length || (length > 0 && !buffer))
        return false;
    if (length > 0)
        std::memcpy(buffer, block->data() + 8, static_cast<std::size_t>(length));
    return true;
}

// Zero stands both for an empty block and for one that is absent or malformed; readData tells
// these apart by its result.
std::uint64_t Win32DragInfo::dataSize(const String& name) const {
    const MemoryBlock block = readBlock(name);
    if (!block)
        return 0;
    return countedBytes(*block).value_or(0);
}

} // namespace UI::Native
