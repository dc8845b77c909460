#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

// The system clipboard as the clipboard services see it: data by numbered
// format, formats registered by name, the whole contents replaced at once.
//
// Format 1 is plain text: the text's bytes followed by one NUL, as callers
// expect to find it. A backend whose system keeps text without a terminator
// adds it when reading and strips it when writing. Registered formats get
// numbers from 0xC000 up.
//
// Owners are native window ids (0 for none). Clipboard calls are made on the
// user-interface thread; a backend need not be safe from other threads.
class ClipboardBackend {
public:
    using FormatId = std::uint32_t;
    static constexpr FormatId textFormat = 1;

    struct Item {
        FormatId format = 0;
        std::vector<std::uint8_t> bytes;
    };

    virtual ~ClipboardBackend() = default;

    // The same name always gives the same id; 0 when the name cannot be
    // registered (an empty name, no ids left).
    virtual FormatId registerFormat(const std::string& name) = 0;
    virtual bool hasFormat(FormatId format) = 0;
    // The data of the format, when the clipboard holds it and it is at most
    // maxBytes long. False otherwise, leaving `bytes` unchanged.
    virtual bool getData(std::uintptr_t owner, FormatId format, std::size_t maxBytes,
                         std::vector<std::uint8_t>& bytes) = 0;
    // The start of the text: all of it (as getData gives it) when it is at
    // most maxBytes long, else its first maxBytes bytes, wherever they end;
    // no more of it is kept in memory. False when the clipboard holds no
    // text, leaving `bytes` unchanged.
    virtual bool getTextStart(std::uintptr_t owner, std::size_t maxBytes,
                              std::vector<std::uint8_t>& bytes) = 0;
    // Empties the clipboard and puts the items on it, owned by `owner`. False
    // when the clipboard could not be taken.
    virtual bool replaceContents(std::uintptr_t owner, const std::vector<Item>& items) = 0;
    // Called once as the library unloads: a system clipboard hands what it
    // owns to whatever keeps clipboards after the process, and lets go of
    // the system. Nothing by default.
    virtual void handOver() {}
};

// The CLIPBOARD selection of the X display (the X11 layer makes it). Without
// a display it keeps the contents inside the process.
std::shared_ptr<ClipboardBackend> makeX11Clipboard();

} // namespace Platform
