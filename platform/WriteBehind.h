#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

// The files the plug-in keeps for itself (the settings documents, the
// string cache and the undo history in the data folder), written behind the
// caller: a caller hands over what the file is to hold and goes on at once,
// while one writer thread of the process replaces the files whole
// (Platform::replaceFile: a temporary file, synced, renamed over the file),
// soon and in the order they were handed over. A caller never waits on the
// disk or on another process's lock for them, and reads in this process see
// what was handed over at once. Files a person asked for (an export, a
// screenshot, state the host asks for) are written when asked, elsewhere.
//
// The writer sleeps while nothing is pending. A file whose writing fails is
// reported on stderr (a settings document once per episode: again only after
// a later write of it was stored) and, for a settings document, kept and
// tried again; another file keeps its previous content. Everything pending is
// written before the process exits (an exit handler) and before the core
// library is unloaded (endWritesBehind), waiting at most a bound that slow
// storage meets, and what could not be written then is said on stderr. A
// forked child starts with nothing pending and no writer; one that writes
// gets a writer of its own.
//
// Threads: any thread may call any of these, except that the audio thread
// calls none.
namespace Platform {

// Hands the file's new content (owner-only, FileMode::Private) to the writer.
// A later content for the same path replaces one not yet written.
void replaceFileBehind(const std::string& path, std::string bytes);

// The content handed over for the path and not yet on disk (being written,
// or still to be), for a reader in this process; nothing when the file on
// disk is current.
std::optional<std::string> contentWrittenBehind(const std::string& path);

// Has everything pending written now (a settings document waiting to be
// tried again included) and waits until each has been tried, at most the
// bound. True when nothing is left pending.
bool flushWritesBehind(std::chrono::milliseconds bound);

// Before the code is unloaded: flushWritesBehind, then the writer's thread
// ends and is joined, and what could not be written is said on stderr and
// let go. False when it was still writing at the bound: it then runs on, and
// the code must stay loaded. A later change starts a writer again.
bool endWritesBehind(std::chrono::milliseconds bound);

// How long the process's end waits for what is pending: a few replacements
// of a file with two syncs each on a slow disk (a network home, a busy USB
// stick), or one lock wait behind another process.
inline constexpr std::chrono::milliseconds kWritesBehindExitBound{10000};

// The one place where the plug-in's own files are replaced (the writer's and
// a settings store's that writes on its caller's thread): Platform::replaceFile
// with FileMode::Private unless a test puts a slow disk in its place. Null
// puts replaceFile back; the previous one is returned. Tests only.
using OwnFileReplacer = bool (*)(const std::string& path, std::string_view bytes);
OwnFileReplacer setOwnFileReplacer(OwnFileReplacer replacer) noexcept;

// The bound the exit handler waits (kWritesBehindExitBound unless a test
// sets a shorter one). Tests only.
void setWritesBehindExitBound(std::chrono::milliseconds bound) noexcept;

} // namespace Platform
