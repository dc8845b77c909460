/*
 * Receives drags from other programs over a host window and offers them first to the window's
 * frame, then to the host's own file-drop handling. The platform callbacks at the end wrap the
 * offer as a data provider and pass on to dragEnter, dragOver, dragLeave and drop, turning failed
 * results into no effect. Two members carry a drag between calls: m_offerData holds the data until
 * the drop or leave, and m_current exists only when the drag offers a registered format. An enter
 * must therefore come before the other calls can have an effect.
 */
#include "Canvas/UI/Native/dragdrop/HostWindowDropTarget.h"

#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/dragdrop/DragBlocks.h"
#include "Canvas/UI/Native/dragdrop/DragOfferData.h"
#include "Canvas/UI/Native/windows/NativeHostWindow.h"
#include "Canvas/UI/PixelGeometry.h"

#include "kvtext/Utf8.h"
#include "platform/DebugOutput.h"

namespace UI::Native {

namespace {

void writeDropDiagnostic(const String& text) {
    Platform::debugOutput().write((text + "\n").c_str());
}

} // namespace

HostWindowDropTarget::HostWindowDropTarget(NativeHostWindow& host)
    : m_host(host) {}

HostWindowDropTarget::~HostWindowDropTarget() = default;

void HostWindowDropTarget::addFormat(const String& name) {
    // The list keeps the order in which dragEnter tries the formats; the set holds the names it
    // reports to the frame. Both must change together.
    m_formats.push_back(formatEtcForName(name));
    m_names.insert(name);
}

void HostWindowDropTarget::clearFormats() {
    m_formats.clear();
    m_names.clear();
}

Point HostWindowDropTarget::clientPoint(Point screenPoint) {
    return screenToFrame(screenPoint, m_host.clientOriginOnScreen(), m_host.scaleFactor());
}

// The frame's origin within the client area is taken off: client point (50, 40) with an origin of
// (8, 30) gives (42, 10). Without a frame the client point is returned as it is.
Point HostWindowDropTarget::framePoint(Point screenPoint) {
    Point point = clientPoint(screenPoint);
    if (const Frame* frame = m_host.frame()) {
        point.x -= frame->origin().x;
        point.y -= frame->origin().y;
    }
    return point;
}

bool HostWindowDropTarget::offersFiles() const {
    // The names come from the registered formats, so files count only if "FilePaths" was added
    // through addFormat.
    return m_current && m_host.acceptsFileDrops() && m_current->formatNames().count("FilePaths") > 0;
}

HResult HostWindowDropTarget::dragEnter(std::shared_ptr<DataProvider> data, std::uint32_t, Point screenPoint,
                                        std::uint32_t* effect) {
    if (!data || !effect)
        return DataResult::Pointer;
    // Clears whatever an earlier drag left behind, such as one dropped while the host was
    // disabled.
    m_current.reset();
    for (const FormatEtc& format : m_formats) {
        if (data->queryGetData(format) != DataResult::Ok)
            continue;
        // One matching format is enough to take up the drag, but the frame is told of every
        // registered name the source can supply, so all of them are queried here.
        std::set<String> available;
        for (const String& name : m_names) {
            if (data->queryGetData(formatEtcForName(name)) == DataResult::Ok)
                available.insert(name);
        }
        // The effect still holds what the source allows at this point; it is overwritten with the
        // answer only after the frame has been asked.
        m_current = std::make_unique<Win32DragInfo>(data, *effect, std::move(available));
        break;
    }
    std::uint32_t taken = DropEffect::None;
    if (m_current) {
        std::int32_t frameEffect = 0;
        Frame* frame = m_host.frame();
        if (frame && frame->dragEnter(framePoint(screenPoint), *m_current, frameEffect))
            taken = static_cast<std::uint32_t>(frameEffect);
        else if (offersFiles())
            taken = DropEffect::Copy;
    }
    *effect = taken;
    return DataResult::Ok;
}

HResult HostWindowDropTarget::dragOver(std::uint32_t, Point screenPoint, std::uint32_t* effect) {
    if (!effect)
        return DataResult::Pointer;
    if (m_current) {
        // The allowed effects may differ from one move to the next, so they are refreshed before
        // the frame decides.
        m_current->setAllowedEffects(*effect);
        std::int32_t frameEffect = 0;
        Frame* frame = m_host.frame();
        const Point point = framePoint(screenPoint);
        if (frame && frame->dragOver(point, *m_current, frameEffect)) {
            *effect = static_cast<std::uint32_t>(frameEffect);
            return DataResult::Ok;
        }
        if (offersFiles()) {
            *effect = DropEffect::Copy;
            // The file signal carries the client point, not the frame point used for the frame's
            // own handler.
            m_host.fileDragOver.emit(clientPoint(screenPoint));
            return DataResult::Ok;
        }
    }
    *effect = DropEffect::None;
    return DataResult::Ok;
}

HResult HostWindowDropTarget::dragLeave() {
    if (!m_current)
        return DataResult::Ok;
    Frame* frame = m_host.frame();
    // A missing frame counts as not holding the drag, so the host's listeners are told that it
    // left.
    const bool held = frame && frame->dragLeave();
    if (!held)
        m_host.fileDragLeft.emit();
    m_current.reset();
    return DataResult::Ok;
}

HResult HostWindowDropTarget::readDroppedFiles(DataProvider& data, std::vector<String>& paths) {
    StorageMedium medium;
    const HResult result = data.getData(formatEtcForName("FilePaths"), medium);
    if (result != DataResult::Ok) {
        writeDropDiagnostic(
            String("Can't get OLE drag and drop data: 0x%1").arg(static_cast<unsigned int>(result), 16));
        return DataResult::Fail;
    }
    if (medium.storage != kStorageGlobalMemory || !medium.block)
        return DataResult::Fail;
    // A block that is no file list counts as one without files.
    const auto list = DragBlocks::filePaths(*medium.block);
    // Both an unreadable block and an empty list give a count of zero and are refused below, so
    // the loop can dereference the list.
    const std::size_t count = list ? list->size() : 0;
    if (count < 1 || count > kMaxDroppedFiles) {
        writeDropDiagnostic(String("Invalid file count for drop operation: %1").arg(static_cast<unsigned long>(count)));
        return DataResult::Fail;
    }
    std::vector<String> names;
    names.reserve(count);
    for (const std::u16string& units : *list) {
        std::string path = Util::utf16ToUtf8(units.data(), units.size());
        // One empty or overlong path refuses the whole drop rather than delivering part of it. The
        // length limit applies to the UTF-8 bytes, not the UTF-16 units.
        if (path.empty() || path.size() > kMaxPathBytes)
            return DataResult::Fail;
        names.emplace_back(path);
    }
    // The caller's list is replaced only here, once each path has passed.
    paths = std::move(names);
    return DataResult::Ok;
}

HResult HostWindowDropTarget::drop(const std::shared_ptr<DataProvider>& data, std::uint32_t, Point screenPoint,
                                   std::uint32_t* effect) {
    if (!data || !effect)
        return DataResult::Pointer;
    // A drag the frame does not take input for stays until the next one.
    if (!m_current || !m_host.isEnabled()) {
        *effect = DropEffect::None;
        return DataResult::Ok;
    }
    m_current->setAllowedEffects(*effect);
    Frame* frame = m_host.frame();
    const bool handled = frame && frame->drop(framePoint(screenPoint), *m_current);
    // Files are read only when the frame has declined the drop, so a drop reaches either the frame
    // or the filesDropped listeners, not both.
    if (!handled && m_host.acceptsFileDrops()) {
        std::vector<String> paths;
        const HResult result = readDroppedFiles(*data, paths);
        if (result != DataResult::Ok)
            return result;
        m_host.filesDropped.emit(paths);
    }
    m_current.reset();
    return DataResult::Ok;
}

std::uint32_t HostWindowDropTarget::dragEntered(std::shared_ptr<Platform::DragOffer> offer,
                                                std::int32_t screenX, std::int32_t screenY, std::uint32_t allowedEffects) {
    // The drop callback brings no offer of its own, so the one received here is kept for it.
    m_offerData = std::make_shared<DragOfferData>(std::move(offer));
    std::uint32_t effect = allowedEffects;
    if (dragEnter(m_offerData, 0, Point{screenX, screenY}, &effect) != DataResult::Ok)
        return DropEffect::None;
    return effect;
}

std::uint32_t HostWindowDropTarget::dragMoved(std::int32_t screenX, std::int32_t screenY,
                                              std::uint32_t allowedEffects) {
    std::uint32_t effect = allowedEffects;
    if (dragOver(0, Point{screenX, screenY}, &effect) != DataResult::Ok)
        return DropEffect::None;
    return effect;
}

void HostWindowDropTarget::dragLeft() {
    dragLeave();
    m_offerData.reset();
}

std::uint32_t HostWindowDropTarget::dropped(std::int32_t screenX, std::int32_t screenY, std::uint32_t allowedEffects) {
    std::uint32_t effect = allowedEffects;
    // Moving the pointer out empties the member, so another drop without a new enter answers None,
    // while the local one keeps the data alive through the call. Since drop writes the effect only
    // to clear it, a completed drop answers the allowed effects unchanged.
    const std::shared_ptr<DataProvider> data = std::move(m_offerData);
    if (!data || drop(data, 0, Point{screenX, screenY}, &effect) != DataResult::Ok)
        return DropEffect::None;
    return effect;
}

} // namespace UI::Native
