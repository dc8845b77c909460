#include "plugincore/ui/model/historyfile/HistoryFile.h"

#include "plugincore/ui/model/historyfile/InvalidHistoryFile.h"

#include "kvbase/util/ByteStream.h"
#include "kvbase/util/DataStream.h"
#include "kvbase/util/File.h"
#include "kvbase/util/FileStream.h"
#include "kvbase/util/Path.h"
#include "platform/WriteBehind.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<std::uint8_t> encode(const Util::HistoryFileModel& model, std::int32_t stateVersion) {
    Util::ByteStream stream;
    stream.setByteOrder(Util::DataStream::LittleEndian);
    stream.insert(static_cast<unsigned int>(HistoryFile::kMagic));
    stream.insert(static_cast<unsigned int>(stateVersion));

    for (std::size_t i = 0; i < model.snapshotCount(); ++i) {
        const Util::HistorySnapshot& snapshot = model.snapshot(i);
        stream.insert(static_cast<unsigned int>(HistoryFile::kSnapshotTag));
        stream.insert(static_cast<unsigned long long>(snapshot.state.size()));
        stream.insert(snapshot.state);
        // A longer name would be refused by every reader of strings, and with
        // it the whole history; cutting it keeps the file readable.
        String name = snapshot.name;
        if (name.length() > Util::DataStream::kMaxStringLength)
            name.truncate(Util::DataStream::kMaxStringLength);
        stream.insert(name);
    }

    for (std::size_t slot = 0; slot < model.bookmarkCount(); ++slot) {
        const checked_value<int> position = model.bookmark(slot);
        if (!position.valid)
            continue;
        stream.insert(static_cast<unsigned int>(HistoryFile::kBookmarkTag));
        stream.insert(static_cast<unsigned int>(slot));
        stream.insert(static_cast<unsigned int>(position.value));
    }
    return stream.bytes();
}

enum class ReadOutcome { Complete, Reset };

// Reads the records into the model (whose snapshots are empty). Every byte
// count is checked against what the file still holds before anything of that
// size is allocated, so a damaged file costs at most its own size in memory.
ReadOutcome readRecords(Util::HistoryFileDelegate& delegate, Util::HistoryFileModel& model) {
    const String path = delegate.historyFilePath();
    if (path.isEmpty())
        return ReadOutcome::Reset;
    // A history this process saved that is not on disk yet is the file.
    std::optional<std::string> saved =
        Platform::contentWrittenBehind(Util::Path::toNative(path).toStdString());
    if (!saved && !Util::File(path).exists())
        return ReadOutcome::Reset;

    try {
        // The plug-in's own: a file another user placed at the name is not.
        std::unique_ptr<Util::DataStream> source;
        if (saved)
            source =
                std::make_unique<Util::ByteStream>(std::vector<std::uint8_t>(saved->begin(), saved->end()));
        else
            source = std::make_unique<Util::FileStream>(path, Util::File::Read | Util::File::PluginsOwn);
        Util::DataStream& stream = *source;
        stream.setByteOrder(Util::DataStream::LittleEndian);
        // Counted here rather than asked of the file, so every pass of the
        // loop provably moves towards the end.
        const std::uint64_t fileSize = stream.size();
        std::uint64_t offset = 0;
        const auto bytesLeft = [&] {
            return offset < fileSize ? fileSize - offset : 0;
        };

        unsigned int magic = 0;
        stream.extract(magic);
        offset += 4;
        if (magic != HistoryFile::kMagic)
            Exception::raise(Exception::InvalidHistoryFile(magic));

        unsigned int version = 0;
        stream.extract(version);
        offset += 4;
        if (version != static_cast<unsigned int>(delegate.historyStateVersion()))
            return ReadOutcome::Reset;

        while (offset < fileSize) {
            unsigned int tag = 0;
            stream.extract(tag);
            offset += 4;

            if (tag == HistoryFile::kBookmarkTag) {
                unsigned int slot = 0;
                unsigned int position = 0;
                stream.extract(slot);
                stream.extract(position);
                offset += 8;
                if (slot >= model.bookmarkCount())
                    return ReadOutcome::Complete;
                model.setBookmark(slot, checked_value<int>(static_cast<int>(position)));
            } else if (tag == HistoryFile::kSnapshotTag) {
                unsigned long long size = 0;
                stream.extract(size);
                offset += 8;
                if (size > HistoryFile::kMaxSnapshotSize || size > bytesLeft())
                    return ReadOutcome::Reset;
                Util::HistorySnapshot snapshot;
                snapshot.state.resize(static_cast<std::size_t>(size));
                stream.extract(snapshot.state);
                offset += size;

                unsigned int nameLength = 0;
                stream.extract(nameLength);
                offset += 4;
                if (nameLength > Util::DataStream::kMaxStringLength || nameLength > bytesLeft())
                    return ReadOutcome::Reset;
                if (nameLength > 0) {
                    std::vector<char> name(nameLength);
                    stream.read(nameLength, name.data());
                    offset += nameLength;
                    // As every string of the data streams: the text ends at
                    // its first NUL.
                    snapshot.name = String(name.data(), nameLength);
                }
                model.appendSnapshot(std::move(snapshot));
            } else {
                return ReadOutcome::Reset;
            }
        }
        return ReadOutcome::Complete;
    } catch (const Exception::Base&) {
        // A stream failure (a record cut short, an unreadable file) or a
        // wrong magic number.
        return ReadOutcome::Reset;
    } catch (const std::bad_alloc&) {
        return ReadOutcome::Reset;
    }
}

// A bookmark the owner would follow to a snapshot that is not there.
void dropDanglingBookmarks(Util::HistoryFileModel& model) {
    const std::size_t snapshots = model.snapshotCount();
    for (std::size_t slot = 0; slot < model.bookmarkCount(); ++slot) {
        const checked_value<int> position = model.bookmark(slot);
        if (position.valid && (position.value < 0 || static_cast<std::size_t>(position.value) >= snapshots))
            model.setBookmark(slot, checked_value<int>());
    }
}

} // namespace

HistoryFile::HistoryFile(Util::HistoryFileDelegate& delegate)
    : m_delegate(delegate) {}

void HistoryFile::write(const Util::HistoryFileModel& model) {
    const String path = m_delegate.historyFilePath();
    if (path.isEmpty())
        return;
    std::vector<std::uint8_t> bytes;
    try {
        bytes = encode(model, m_delegate.historyStateVersion());
    } catch (const Exception::Base&) {
        // More than a memory stream holds: keep the previous file.
        return;
    } catch (const std::bad_alloc&) {
        return;
    }
    // Replaced whole, so a crash leaves the previous history or the new one;
    // the user's alone, as the states it holds are. Written behind the
    // caller, who must not wait for the disk.
    try {
        Platform::replaceFileBehind(Util::Path::toNative(path).toStdString(),
                                    std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } catch (const std::exception&) {
        // No memory for the copy: the file keeps the previous history.
    }
}

void HistoryFile::read(Util::HistoryFileModel& model) {
    model.clearSnapshots();
    for (std::size_t slot = 0; slot < model.bookmarkCount(); ++slot)
        model.setBookmark(slot, checked_value<int>());

    const ReadOutcome outcome = readRecords(m_delegate, model);
    // Also after a bookmark slot out of range came before any snapshot: the
    // history is never left empty.
    if (outcome == ReadOutcome::Reset || model.snapshotCount() == 0)
        resetToInitial(model);
    dropDanglingBookmarks(model);
}

void HistoryFile::resetToInitial(Util::HistoryFileModel& model) {
    model.clearSnapshots();
    Util::HistorySnapshot initial;
    initial.state.resize(m_delegate.historyDefaultStateSize());
    // A buffer the delegate could not fill is no state at all; an empty blob
    // is refused by every restore, where zeros might be taken for one.
    if (!m_delegate.historySaveDefaultState(static_cast<std::uint32_t>(initial.state.size()),
                                            initial.state.data()))
        initial.state.clear();
    initial.name = String(kInitialStateName);
    model.appendSnapshot(std::move(initial));
}
