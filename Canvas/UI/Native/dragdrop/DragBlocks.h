#pragma once

#include "Canvas/UI/Native/dragdrop/DataTransfer.h"

#include "kvbase/util/String.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace UI::Native {

// The memory blocks of the drag formats, and their form on the wire to
// other programs:
//   text ("String"): UTF-16 units and a NUL unit; UTF-8 on the wire;
//   files ("FilePaths"): a 20-byte file-list header, each path in UTF-16
//     units ending in NUL, one more NUL; a text/uri-list of file URIs on
//     the wire;
//   bytes (other names): a 64-bit little-endian count, then the bytes;
//     the same block on the wire.
class DragBlocks {
public:
    // The file-list header: offset of the list, drop point, two flags.
    static constexpr std::size_t kFileListHeaderBytes = 20;

    static MemoryBlock textBlock(const String& text);
    static MemoryBlock byteBlock(const std::vector<std::uint8_t>& bytes);
    static MemoryBlock fileBlock(const std::vector<String>& paths);

    // The paths of a file-list block in order, as UTF-16 units; nullopt for
    // a block that is not one (too short, the list outside it, a path
    // without its end).
    static std::optional<std::vector<std::u16string>> filePaths(const std::vector<std::uint8_t>& block);

    // The wire type of a format id: "UTF8_STRING", "text/uri-list", the
    // registered name, or empty for an id without one.
    static std::string wireType(std::uint32_t format);
    // A block from another program's data of the format's wire type.
    static MemoryBlock fromWire(std::uint32_t format, const std::vector<std::uint8_t>& wire);
    // The wire form of a block of the format.
    static std::vector<std::uint8_t> toWire(std::uint32_t format, const std::vector<std::uint8_t>& block);

    // The path of a "file:" URI ("file:///p" or "file://localhost/p"),
    // percent-decoded; nullopt for other URIs and other hosts.
    static std::optional<std::string> pathFromFileUri(const std::string& uri);
    static std::string fileUriFromPath(const std::string& path);
};

} // namespace UI::Native
