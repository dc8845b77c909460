/*
 * Reads ELF program headers and notes to tell whether an open file is a complete shared object for
 * this machine, and to get the GNU build ID of a file or of a loaded module. Both file functions
 * go through visitProgramHeaders, which checks the ELF header and passes program headers to a
 * callback: one checks segment ranges there, the other collects note segments and reads them
 * afterwards. loadedModuleBuildId takes its headers from dl_iterate_phdr instead. Both build ID
 * functions leave the parsing of notes to buildIdInNotes.
 */
#include "platform/linux/SharedObjectFile.h"

#include <elf.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace Platform {

namespace {

#if defined(__x86_64__)
constexpr Elf64_Half kThisMachine = EM_X86_64;
#else
#error "the shared-object check knows this build's machine only for x86_64"
#endif

constexpr const char* kNotThisKind = "is not a shared library of this build's kind (64-bit x86 ELF)";
constexpr const char* kCutShort = "is cut short (a segment its program headers name lies past its end)";

// A note segment larger than this holds no build ID of ours; it is not read.
constexpr std::uint64_t kMaxNotesRead = 64 * 1024;

// pread may return fewer bytes than asked for, or be interrupted by a signal, so this goes on
// until all have come. Reaching the end of the file first is a failure; a length of 0 succeeds
// without a read.
bool readExactly(int descriptor, void* buffer, std::size_t length, std::uint64_t offset) noexcept {
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (length > 0) {
        const ssize_t got = ::pread(descriptor, bytes, length, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        bytes += got;
        length -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}

// Whether `length` bytes at `offset` lie within a file of `size` bytes,
// without the sum overflowing.
bool within(std::uint64_t offset, std::uint64_t length, std::uint64_t size) noexcept {
    // The first test keeps the subtraction from wrapping. In a file of 100 bytes, 20 bytes at
    // offset 90 fail because only 10 remain, and offset 101 fails before anything is subtracted.
    return offset <= size && length <= size - offset;
}

// Reads the ELF header and hands each program header to `visit`, which
// answers false to stop. Why the file is not of this build's kind, or its
// header table lies past its end; null when every header was visited.
template <typename Visit>
const char* visitProgramHeaders(int descriptor, std::uint64_t size, Visit&& visit) noexcept {
    Elf64_Ehdr header{};
    // A file shorter than the header is read as far as it goes, so that one beginning with the ELF
    // magic is reported as cut short and any other as not of this kind.
    const std::size_t headerBytes = static_cast<std::size_t>(std::min<std::uint64_t>(size, sizeof header));
    if (!readExactly(descriptor, &header, headerBytes, 0) || headerBytes < SELFMAG ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return kNotThisKind;
    if (headerBytes < sizeof header)
        return kCutShort;
    // The entry size must match because the table is read straight into Elf64_Phdr below. PN_XNUM
    // says that the real count is kept in a section header, which is not read here.
    if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
        header.e_ident[EI_VERSION] != EV_CURRENT || header.e_version != EV_CURRENT ||
        header.e_type != ET_DYN || header.e_machine != kThisMachine ||
        header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum == 0 || header.e_phnum == PN_XNUM)
        return kNotThisKind;
    if (!within(header.e_phoff, std::uint64_t(header.e_phnum) * sizeof(Elf64_Phdr), size))
        return kCutShort;
    // A fixed chunk avoids allocating in a noexcept function. A table of 20 headers is read as 16
    // and then 4.
    std::array<Elf64_Phdr, 16> chunk{};
    for (std::size_t first = 0; first < header.e_phnum; first += chunk.size()) {
        const std::size_t count = std::min<std::size_t>(chunk.size(), header.e_phnum - first);
        if (!readExactly(descriptor, chunk.data(), count * sizeof(Elf64_Phdr),
                         header.e_phoff + first * sizeof(Elf64_Phdr)))
            return kCutShort;
        for (std::size_t i = 0; i < count; ++i) {
            // Stopping early also gives null, so a visitor must keep its own finding, as
            // sharedObjectProblem does.
            if (!visit(chunk[i]))
                return nullptr;
        }
    }
    return nullptr;
}

// The GNU build ID among the notes of one note segment; empty when none.
// Each name and description is padded to the segment's alignment.
std::string buildIdInNotes(const unsigned char* notes, std::size_t size, std::uint64_t alignment) {
    // Any alignment other than 8 is treated as 4. With 4, a length of 5 is padded to 8 and a
    // length of 4 stays 4.
    const std::size_t pad = alignment == 8 ? 8 : 4;
    const auto padded = [pad](std::size_t length) {
        return (length + pad - 1) / pad * pad;
    };
    std::size_t offset = 0;
    // offset never exceeds size, because each step forward is first checked against what remains;
    // the unsigned difference therefore cannot wrap.
    while (size - offset >= sizeof(Elf64_Nhdr)) {
        Elf64_Nhdr note{};
        std::memcpy(&note, notes + offset, sizeof note);
        offset += sizeof note;
        const std::size_t nameBytes = padded(note.n_namesz);
        if (nameBytes > size - offset)
            break;
        const unsigned char* name = notes + offset;
        offset += nameBytes;
        // The unpadded length is checked first, so a build ID in the last note is found even when
        // the padding after it is missing.
        if (note.n_descsz > size - offset)
            break;
        // sizeof counts the terminating NUL of "GNU", as n_namesz does, so both are 4. The result
        // is the ID's raw bytes, not hex text, and may contain NULs.
        if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == sizeof ELF_NOTE_GNU &&
            std::memcmp(name, ELF_NOTE_GNU, sizeof ELF_NOTE_GNU) == 0)
            return std::string(reinterpret_cast<const char*>(notes + offset), note.n_descsz);
        const std::size_t descriptionBytes = padded(note.n_descsz);
        if (descriptionBytes > size - offset)
            break;
        offset += descriptionBytes;
    }
    return {};
}

} // namespace

const char* sharedObjectProblem(int descriptor, std::uint64_t size) noexcept {
    const char* problem = nullptr;
    const char* headers = visitProgramHeaders(descriptor, size, [&](const Elf64_Phdr& segment) {
        // The size in the file is what counts, not p_memsz: the part of a segment beyond p_filesz,
        // such as .bss, is filled with zeros and has no bytes in the file.
        if (!within(segment.p_offset, segment.p_filesz, size))
            problem = kCutShort;
        return problem == nullptr;
    });
    return headers ? headers : problem;
}

std::string sharedObjectBuildId(int descriptor, std::uint64_t size) {
    // Collects up to eight note segments without allocating, since the visitor runs inside a
    // noexcept function; further ones are ignored.
    std::array<Elf64_Phdr, 8> noteSegments{};
    std::size_t noteCount = 0;
    const char* problem = visitProgramHeaders(descriptor, size, [&](const Elf64_Phdr& segment) {
        if (segment.p_type == PT_NOTE && noteCount < noteSegments.size())
            noteSegments[noteCount++] = segment;
        return true;
    });
    if (problem)
        return {};
    for (std::size_t i = 0; i < noteCount; ++i) {
        const Elf64_Phdr& segment = noteSegments[i];
        // The size is limited before memory is allocated for it. A segment that is too large or
        // out of range is passed over, and the next may still hold the ID.
        if (segment.p_filesz > kMaxNotesRead || !within(segment.p_offset, segment.p_filesz, size))
            continue;
        std::string notes(static_cast<std::size_t>(segment.p_filesz), '\0');
        if (!readExactly(descriptor, notes.data(), notes.size(), segment.p_offset))
            continue;
        std::string id = buildIdInNotes(reinterpret_cast<const unsigned char*>(notes.data()), notes.size(),
                                        segment.p_align);
        if (!id.empty())
            return id;
    }
    return {};
}

std::string loadedModuleBuildId(const void* address) {
    // The callback only notes where the module's notes lie: nothing that
    // could throw runs inside the system's iteration.
    struct Search {
        std::uintptr_t address = 0;
        std::array<ElfW(Phdr), 8> notes{};
        std::size_t noteCount = 0;
        ElfW(Addr) base = 0;
    } search;
    search.address = reinterpret_cast<std::uintptr_t>(address);
    dl_iterate_phdr(
        [](dl_phdr_info* module, std::size_t, void* data) noexcept {
            auto& wanted = *static_cast<Search*>(data);
            const auto holds = [&](const ElfW(Phdr) & segment) {
                const std::uintptr_t start = module->dlpi_addr + segment.p_vaddr;
                // Testing the start first keeps the subtraction from wrapping. p_memsz makes
                // addresses in zero-filled data count as part of the module too.
                return segment.p_type == PT_LOAD && wanted.address >= start &&
                       wanted.address - start < segment.p_memsz;
            };
            // Returning 0 moves on to the next module; the 1 below ends the iteration at the
            // module that was found.
            if (std::none_of(module->dlpi_phdr, module->dlpi_phdr + module->dlpi_phnum, holds))
                return 0;
            wanted.base = module->dlpi_addr;
            for (ElfW(Half) i = 0; i < module->dlpi_phnum && wanted.noteCount < wanted.notes.size(); ++i) {
                if (module->dlpi_phdr[i].p_type == PT_NOTE)
                    wanted.notes[wanted.noteCount++] = module->dlpi_phdr[i];
            }
            return 1;
        },
        &search);
    for (std::size_t i = 0; i < search.noteCount; ++i) {
        const ElfW(Phdr)& segment = search.notes[i];
        // The notes are read in place after the iteration has ended, so the module must stay
        // loaded until this function returns. p_vaddr is relative to the module's load base.
        std::string id = buildIdInNotes(reinterpret_cast<const unsigned char*>(search.base + segment.p_vaddr),
                                        segment.p_memsz, segment.p_align);
        if (!id.empty())
            return id;
    }
    return {};
}

} // namespace Platform
