/*
 * Passes clipboard calls on to one process-wide backend, which is made on first use if none was
 * installed. Reads go into a local vector and are checked before the caller sees anything; writes
 * are gathered into a list of items that replaces the whole contents in one call.
 */
#include "kvbase/util/Clipboard.h"

#include "kvtext/Utf8.h"
#include "platform/InProcessClipboard.h"

#include <algorithm>
#include <mutex>

namespace Util::Clipboard {
namespace {

std::mutex g_backendMutex;
std::shared_ptr<Platform::ClipboardBackend> g_backend;

// Returns a shared pointer, not a reference, so the lock is free again before the backend does its
// work, and a backend replaced meanwhile lives on until the call using it has ended.
std::shared_ptr<Platform::ClipboardBackend> backend() {
    std::lock_guard<std::mutex> lock(g_backendMutex);
    if (!g_backend) {
        g_backend = std::make_shared<Platform::InProcessClipboard>();
    }
    return g_backend;
}

} // namespace

bool hasFormat(FormatId format) {
    return backend()->hasFormat(format);
}

FormatId registerFormat(const String& name) {
    return backend()->registerFormat(name.toStdString());
}

void getData(std::uintptr_t owner, FormatId format, std::vector<std::uint8_t>& bytes, unsigned int maxBytes) {
    std::vector<std::uint8_t> data;
    // The size is checked here as well as handed to the backend, so the limit holds whatever the
    // backend returns.
    if (!backend()->getData(owner, format, maxBytes, data) || data.empty() || data.size() > maxBytes) {
        return;
    }
    bytes = std::move(data);
}

String getText(std::uintptr_t owner, unsigned int maxBytes) {
    std::vector<std::uint8_t> data;
    getData(owner, Platform::ClipboardBackend::textFormat, data, maxBytes);
    if (data.empty()) {
        return String();
    }
    // The last byte is the terminator; forcing it keeps a text that arrived
    // without one from running past the data.
    data.back() = 0;
    return String(reinterpret_cast<const char*>(data.data()));
}

String getTextStart(std::uintptr_t owner, unsigned int maxBytes) {
    std::vector<std::uint8_t> data;
    // One byte of the limit is set aside for the terminator. The test for 0 has to come first, or
    // maxBytes - 1 would wrap to the largest unsigned value.
    if (maxBytes == 0 || !backend()->getTextStart(owner, maxBytes - 1, data) || data.empty()) {
        return String();
    }
    const auto* text = reinterpret_cast<const char*>(data.data());
    // Without a NUL the length is all that was read. With maxBytes 5, the five bytes of "abcé"
    // arrive as four, the last being half of the "é"; length 4 equals maxBytes - 1, so the text is
    // cut back to "abc".
    const auto length = static_cast<std::size_t>(std::find(data.begin(), data.end(), 0) - data.begin());
    // A text cut at the limit may have lost the end of its last character.
    return String(std::string(text, length == maxBytes - 1 ? Util::utf8CutPosition(text, length) : length));
}

bool setData(std::uintptr_t owner, checked_value<FormatId> format, const std::vector<std::uint8_t>& bytes,
             const String& text) {
    std::vector<Platform::ClipboardBackend::Item> items;
    if (format.valid && !bytes.empty()) {
        items.push_back({format.value, bytes});
    }
    if (!text.isEmpty()) {
        // Text set after the data replaces data of the same format.
        std::erase_if(items,
                      [](const auto& item) { return item.format == Platform::ClipboardBackend::textFormat; });
        std::vector<std::uint8_t> terminated(text.c_str(), text.c_str() + text.length());
        // getText() overwrites the last byte it receives, so without this terminator a text would
        // lose its final character.
        terminated.push_back(0);
        items.push_back({Platform::ClipboardBackend::textFormat, std::move(terminated)});
    }
    return backend()->replaceContents(owner, items);
}

std::shared_ptr<Platform::ClipboardBackend>
setBackend(std::shared_ptr<Platform::ClipboardBackend> replacement) {
    std::lock_guard<std::mutex> lock(g_backendMutex);
    // The previous backend is never null: if none was in use yet, a new in-process one is
    // returned, which the caller can later pass back to restore.
    std::shared_ptr<Platform::ClipboardBackend> previous =
        g_backend ? std::move(g_backend) : std::make_shared<Platform::InProcessClipboard>();
    g_backend = replacement ? std::move(replacement) : std::make_shared<Platform::InProcessClipboard>();
    return previous;
}

} // namespace Util::Clipboard

namespace Util {

void copyTextToClipboard(std::uintptr_t ownerWindow, const String& text) {
    // The empty byte vector alone keeps a data item out, so the list holds the text or nothing.
    Clipboard::setData(ownerWindow, {}, {}, text);
}

} // namespace Util
