/*
 * Builds and reads the memory blocks of the drag formats and converts them to and from the data
 * other programs exchange. Outgoing blocks pass through toWire, which unpacks text and file lists;
 * incoming data passes through fromWire, which rebuilds the same block layouts with textBlock and
 * fileBlock. File lists take an extra step each way, between paths and percent-encoded URIs. The
 * functions keep no state.
 */
#include "Canvas/UI/Native/dragdrop/DragBlocks.h"

#include "kvtext/HexDigit.h"
#include "kvtext/Utf8.h"

#include <cstring>

namespace UI::Native {

namespace {

using Util::hexDigitValue;

// Each unit goes out low byte first whatever the machine's own byte order: 0x20AC becomes AC 20.
void appendUnits(std::vector<std::uint8_t>& block, const std::u16string& units) {
    for (const char16_t unit : units) {
        block.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        block.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
}

void appendLittleEndian32(std::vector<std::uint8_t>& block, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        block.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint32_t readLittleEndian32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

} // namespace

MemoryBlock DragBlocks::textBlock(const String& text) {
    auto block = std::make_shared<std::vector<std::uint8_t>>();
    appendUnits(*block, Util::utf8ToUtf16(text.c_str(), text.length()));
    // Two zero bytes make the one UTF-16 NUL that ends the text, so an empty text still gives a
    // block of two bytes.
    block->push_back(0);
    block->push_back(0);
    return block;
}

MemoryBlock DragBlocks::byteBlock(const std::vector<std::uint8_t>& bytes) {
    auto block = std::make_shared<std::vector<std::uint8_t>>();
    block->reserve(bytes.size() + 8);
    // Widening to 64 bits first keeps the shift by 56 below defined where size_t is narrower.
    // Three bytes of data give 03, seven zero bytes and the data, 11 bytes in all.
    const std::uint64_t count = bytes.size();
    for (int i = 0; i < 8; ++i)
        block->push_back(static_cast<std::uint8_t>(count >> (8 * i)));
    block->insert(block->end(), bytes.begin(), bytes.end());
    return block;
}

// For the single path "/a" the block has 20 header bytes, 4 for the units, 2 for the path's NUL
// and 2 for the closing NUL, 28 in all. No paths give 22 bytes, which filePaths reads back as an
// empty list. A path must not be empty, since its lone NUL would read as the end of the list.
MemoryBlock DragBlocks::fileBlock(const std::vector<String>& paths) {
    auto block = std::make_shared<std::vector<std::uint8_t>>();
    appendLittleEndian32(*block, kFileListHeaderBytes);
    appendLittleEndian32(*block, 0); // drop point x
    appendLittleEndian32(*block, 0); // drop point y
    appendLittleEndian32(*block, 0); // not in the non-client area
    appendLittleEndian32(*block, 1); // wide paths
    for (const String& path : paths) {
        appendUnits(*block, Util::utf8ToUtf16(path.c_str(), path.length()));
        block->push_back(0);
        block->push_back(0);
    }
    block->push_back(0);
    block->push_back(0);
    return block;
}

std::optional<std::vector<std::u16string>> DragBlocks::filePaths(const std::vector<std::uint8_t>& block) {
    // This must come before the header reads: the flag at byte 16 takes four bytes and ends
    // exactly at byte 20.
    if (block.size() < kFileListHeaderBytes)
        return std::nullopt;
    const std::uint32_t offset = readLittleEndian32(block.data());
    const bool wide = readLittleEndian32(block.data() + 16) != 0;
    // The offset comes from the block itself, so it is held between the end of the header and the
    // end of the block. An offset equal to the size passes, but then the loop reads nothing and
    // the result is nullopt.
    if (offset < kFileListHeaderBytes || offset > block.size())
        return std::nullopt;
    const std::size_t unitBytes = wide ? 2 : 1;
    std::vector<std::u16string> paths;
    std::u16string current;
    for (std::size_t at = offset; at + unitBytes <= block.size(); at += unitBytes) {
        // In a narrow list each byte becomes one unit of the same value, with no code page
        // applied: 0xE9 becomes U+00E9.
        const char16_t unit = wide ? static_cast<char16_t>(block[at] | block[at + 1] << 8) : block[at];
        if (unit != 0) {
            current.push_back(unit);
            continue;
        }
        // A NUL with no units before it is the closing one; whatever follows it in the block is
        // ignored.
        if (current.empty())
            return paths;
        paths.push_back(std::move(current));
        // A moved-from string has an unspecified value, so it is emptied before the next path
        // collects in it.
        current.clear();
    }
    // The list never ended inside the block.
    return std::nullopt;
}

std::string DragBlocks::wireType(std::uint32_t format) {
    if (format == kUnicodeTextFormat)
        return "UTF8_STRING";
    if (format == kFileListFormat)
        return "text/uri-list";
    return registeredFormatName(format);
}

std::optional<std::string> DragBlocks::pathFromFileUri(const std::string& uri) {
    std::string rest;
    if (uri.rfind("file:///", 0) == 0)
        rest = uri.substr(7);
    else if (uri.rfind("file://localhost/", 0) == 0)
        rest = uri.substr(16);
    else
        return std::nullopt;
    std::string path;
    path.reserve(rest.size());
    for (std::size_t i = 0; i < rest.size(); ++i) {
        // An escape counts only when two hex digits follow inside the string; otherwise the
        // percent sign is kept as it stands. "%41" gives 4 * 16 + 1 = 65, the letter A, while "%4"
        // at the end stays "%4".
        if (rest[i] == '%' && i + 2 < rest.size() && hexDigitValue(rest[i + 1]) >= 0 &&
            hexDigitValue(rest[i + 2]) >= 0) {
            path.push_back(static_cast<char>(hexDigitValue(rest[i + 1]) * 16 + hexDigitValue(rest[i + 2])));
            i += 2;
        } else {
            path.push_back(rest[i]);
        }
    }
    // A NUL cannot be part of a path.
    if (path.find('\0') != std::string::npos)
        return std::nullopt;
    return path;
}

std::string DragBlocks::fileUriFromPath(const std::string& path) {
    static const char* const digits = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const char c : path) {
        // The unsigned value matters for the digit lookup: a negative char would index outside the
        // table. Bytes of a multi-byte character are escaped one by one, so C3 A9 becomes
        // "%C3%A9".
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || std::strchr("/-._~", c) != nullptr;
        if (plain) {
            uri.push_back(c);
        } else {
            uri.push_back('%');
            uri.push_back(digits[byte >> 4]);
            uri.push_back(digits[byte & 15]);
        }
    }
    return uri;
}

MemoryBlock DragBlocks::fromWire(std::uint32_t format, const std::vector<std::uint8_t>& wire) {
    if (format == kUnicodeTextFormat) {
        return textBlock(String(std::string(wire.begin(), wire.end())));
    }
    if (format == kFileListFormat) {
        // Lines end in CR LF (a bare LF is taken too); '#' starts a comment.
        std::vector<String> paths;
        std::size_t start = 0;
        while (start < wire.size()) {
            std::size_t end = start;
            // The last line may lack its line end: the scan then stops at the end of the data, and
            // start moves past it, which ends the outer loop.
            while (end < wire.size() && wire[end] != '\n')
                ++end;
            std::string line(wire.begin() + static_cast<std::ptrdiff_t>(start),
                             wire.begin() + static_cast<std::ptrdiff_t>(end));
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!line.empty() && line[0] != '#') {
                // Lines that name no local file are skipped, so a list of web addresses alone
                // yields a valid block with no paths.
                if (const auto path = pathFromFileUri(line))
                    paths.emplace_back(*path);
            }
            start = end + 1;
        }
        return fileBlock(paths);
    }
    return std::make_shared<std::vector<std::uint8_t>>(wire);
}

std::vector<std::uint8_t> DragBlocks::toWire(std::uint32_t format, const std::vector<std::uint8_t>& block) {
    if (format == kUnicodeTextFormat) {
        std::u16string units;
        // The bound leaves out an odd last byte, and the first NUL unit ends the text, so the
        // terminator added by textBlock does not reach the wire.
        for (std::size_t at = 0; at + 1 < block.size(); at += 2) {
            const auto unit = static_cast<char16_t>(block[at] | block[at + 1] << 8);
            if (unit == 0)
                break;
            units.push_back(unit);
        }
        const std::string text = Util::utf16ToUtf8(units.data(), units.size());
        return std::vector<std::uint8_t>(text.begin(), text.end());
    }
    if (format == kFileListFormat) {
        std::string list;
        // A block that is no file list gives empty wire data rather than an error.
        if (const auto paths = filePaths(block)) {
            for (const std::u16string& path : *paths) {
                list += fileUriFromPath(Util::utf16ToUtf8(path.data(), path.size()));
                list += "\r\n";
            }
        }
        return std::vector<std::uint8_t>(list.begin(), list.end());
    }
    return block;
}

} // namespace UI::Native
