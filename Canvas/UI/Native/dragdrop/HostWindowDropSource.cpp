/*
 * Turns a payload or a file path into a DataObject, converts its entries to wire form and hands
 * them to the platform's drag service. All data is produced before the drag starts: the payload's
 * providers run while the object is built, not when a target asks.
 */
#include "Canvas/UI/Native/dragdrop/HostWindowDropSource.h"

#include "Canvas/UI/Native/dragdrop/DragBlocks.h"
#include "Canvas/UI/Native/windows/NativeHostWindow.h"

#include "platform/DragAndDrop.h"

#include <set>

namespace UI::Native {

HostWindowDropSource::HostWindowDropSource(NativeHostWindow* host)
    : m_host(host) {}

DataObject HostWindowDropSource::payloadData(const DragPayload& payload) {
    // The set merges both provider maps, so a name found in each yields one entry, and it fixes
    // the order of the entries.
    std::set<String> names;
    for (const auto& [name, provider] : payload.textProviders)
        names.insert(name);
    for (const auto& [name, provider] : payload.byteProviders)
        names.insert(name);
    DataObject data;
    for (const String& name : names) {
        StorageMedium medium;
        const auto text = payload.textProviders.find(name);
        // A name with both kinds of provider is served by the text one. An empty provider function
        // still yields an entry, with empty text or a zero count.
        if (text != payload.textProviders.end()) {
            medium.block = DragBlocks::textBlock(text->second ? text->second() : String());
        } else {
            std::vector<std::uint8_t> bytes;
            if (const auto& provider = payload.byteProviders.at(name))
                provider(bytes);
            medium.block = DragBlocks::byteBlock(bytes);
        }
        data.addEntry(formatEtcForName(name), std::move(medium));
    }
    return data;
}

void HostWindowDropSource::dragPayload(const DragPayload& payload) {
    run(payloadData(payload));
}

void HostWindowDropSource::dragFilePath(const String& path) {
    DataObject data;
    data.addEntry(formatEtcForName("FilePaths"), StorageMedium{kStorageGlobalMemory, DragBlocks::fileBlock({path})});
    run(data);
}

std::uint32_t HostWindowDropSource::run(const DataObject& data) {
    if (!m_host || !m_host->nativeWindow())
        return DropEffect::None;
    const std::shared_ptr<Platform::DragAndDrop> service = Platform::DragAndDrop::forCurrentThread();
    if (!service)
        return DropEffect::None;
    std::vector<Platform::DragItem> items;
    for (const DataObject::Entry& entry : data.entries()) {
        const std::string type = DragBlocks::wireType(entry.format.format);
        // An entry whose name could not be registered has id 0 and so no wire type; it is left out
        // while the others are still offered.
        if (type.empty() || !entry.medium.block)
            continue;
        items.push_back(Platform::DragItem{type, DragBlocks::toWire(entry.format.format, *entry.medium.block)});
    }
    return service->runDrag(m_host->nativeWindow(), items, DropEffect::Copy);
}

} // namespace UI::Native
