/*
 * Packs a folder into a single archive that is built wholly in memory before anything is written.
 * run checks the arguments and then chains three steps: collectFolder reads the files and sorts
 * them by path, pack lays out the directory and the contents, and writeAtomically puts the bytes
 * under the final name. Errors travel up as exceptions, and run turns them into a line on err and
 * an exit code. pack keeps the order it is given and checks no names, so the sorting and the UTF-8
 * rule rest on collectFolder.
 */
#include "ArchivePacker.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <system_error>

namespace ResourceArchiveTool {
namespace {

namespace fs = std::filesystem;

// The usage text spells this number out, so both must change together.
constexpr std::size_t alignment = 32;
constexpr int exitDone = 0;
constexpr int exitFailed = 1;
constexpr int exitUsage = 2;

const char* const usage = "Usage: resarchive <folder> <archive>\n"
                          "\n"
                          "Packs every file under <folder> into the resource archive <archive>.\n"
                          "The archive starts with a directory: for each file its path relative to\n"
                          "<folder> (UTF-8, \"/\" between names) with a NUL terminator, then its offset\n"
                          "and size as little-endian 32-bit integers; an empty path ends it. Paths are\n"
                          "sorted by their bytes. Each file follows at an offset that is a multiple of\n"
                          "32, zero bytes fill the gaps, and the archive's length is a multiple of 32.\n"
                          "An empty folder gives an archive with an empty directory.\n"
                          "\n"
                          "Options:\n"
                          "  -h, --help  show this text\n"
                          "\n"
                          "Exit codes: 0 done, 1 the archive could not be made, 2 wrong usage.\n";

std::string systemMessage(int error) {
    return std::generic_category().message(error);
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isUtf8(const std::string& text) {
    // Takes one character per round: the lead byte tells how many bytes follow and gives the top
    // bits of the code. For C3 A9, extra is 1 and code starts as 3, then (3 << 6) | 0x29 gives
    // 0xE9.
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        std::uint32_t code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            // The range starts at C2 because C0 and C1 could only begin overlong forms of ASCII.
            extra = 1;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            code = lead & 0x07;
        } else {
            return false;
        }
        // The lead byte is part of what remains, so extra + 1 bytes must be left; this keeps
        // text[i + k] inside the string.
        if (text.size() - i <= extra)
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Indexed by extra; entry 0 is a filler, since single bytes never get here. E0 80 80
        // decodes to 0, below 0x800, and is refused as overlong, while ED A0 80 gives the
        // surrogate 0xD800.
        const std::uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        if (code < smallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

std::vector<std::uint8_t> readFile(const fs::path& file) {
    struct Closer {
        void operator()(std::FILE* stream) const { std::fclose(stream); }
    };
    // The stream is closed on every way out, including the throws below; unique_ptr doesn't call
    // Closer for a null pointer.
    std::unique_ptr<std::FILE, Closer> stream(std::fopen(file.c_str(), "rb"));
    if (!stream)
        throw PackError(file.string() + ": cannot open: " + systemMessage(errno));
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[65536];
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, stream.get());
        bytes.insert(bytes.end(), buffer, buffer + got);
        // fread returns less than asked only at the end or on an error, and ferror tells which. A
        // file of exactly 65536 bytes takes a second read that returns 0.
        if (got < sizeof buffer) {
            if (std::ferror(stream.get()))
                throw PackError(file.string() + ": cannot read: " + systemMessage(errno));
            return bytes;
        }
    }
}

// Writes the low 32 bits, lowest byte first, and drops the rest without notice, so the caller must
// check the range. 0x120 becomes 20 01 00 00.
void appendLittleEndian32(std::vector<std::uint8_t>& out, std::uint64_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Rounds up to a multiple of 32: 33 becomes 64, while 0 and 32 stay as they are.
std::uint64_t alignUp(std::uint64_t value) {
    return (value + alignment - 1) / alignment * alignment;
}

// True when `inner` is `outer` or lies somewhere below it.
bool liesWithin(const fs::path& inner, const fs::path& outer) {
    // Compares whole path components, so /a/bc isn't taken to lie within /a/b. Nothing is resolved
    // here; both paths must already be in the same normal form.
    auto o = outer.begin();
    for (auto i = inner.begin(); o != outer.end(); ++i, ++o) {
        if (i == inner.end() || *i != *o)
            return false;
    }
    return true;
}

// The bytes go to a ".part" file beside the target, which keeps the rename on one file system. An
// archive already there stays untouched until the new one is complete.
void writeAtomically(const fs::path& archive, const std::vector<std::uint8_t>& bytes) {
    const fs::path part = archive.string() + ".part";
    std::FILE* stream = std::fopen(part.c_str(), "wb");
    if (!stream)
        throw PackError(part.string() + ": cannot create: " + systemMessage(errno));
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
    // Saved at once because fclose may overwrite errno.
    const int writeError = errno;
    // fclose writes out what is still buffered, so a full disk may show only here. It also has to
    // run after a failed write, to release the stream.
    const bool closed = std::fclose(stream) == 0;
    const int closeError = errno;
    std::error_code ignored;
    if (!written || !closed) {
        // The error code overload keeps a failed clean-up from throwing in place of the real
        // error.
        fs::remove(part, ignored);
        throw PackError(part.string() +
                        ": cannot write: " + systemMessage(written ? closeError : writeError));
    }
    std::error_code renamed;
    fs::rename(part, archive, renamed);
    if (renamed) {
        fs::remove(part, ignored);
        throw PackError(archive.string() + ": cannot replace: " + renamed.message());
    }
}

} // namespace

std::vector<PackedFile> collectFolder(const fs::path& folder) {
    std::error_code error;
    // A path that doesn't exist ends here as well, because is_directory then returns false.
    if (!fs::is_directory(folder, error))
        throw PackError(folder.string() + ": not a folder");

    std::vector<PackedFile> files;
    fs::recursive_directory_iterator it(folder, error);
    if (error)
        throw PackError(folder.string() + ": cannot list: " + error.message());
    // On failure increment sets error and makes the iterator equal to the end. The loop then looks
    // finished, so error must be tested after it.
    for (; it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::directory_entry& entry = *it;
        const fs::path& path = entry.path();
        std::error_code ignored;
        // Looks at the entry itself without following a link, so a link to a folder isn't skipped
        // as a folder below but reaches the check that refuses it.
        const fs::file_status status = entry.symlink_status(ignored);
        // Folders get no entry of their own, so an empty subfolder leaves no trace in the archive.
        if (fs::is_directory(status))
            continue;
        if (fs::is_symlink(status) && fs::is_directory(path, ignored))
            throw PackError(path.string() + ": links to folders are not followed; copy the folder instead");
        // This test does follow links: a link to a regular file is packed with the target's
        // contents, while broken links, pipes and sockets stop the run.
        if (!fs::is_regular_file(path, ignored))
            throw PackError(path.string() + ": not a regular file");
        std::string relative = path.lexically_relative(folder).generic_string();
        if (!isUtf8(relative))
            throw PackError(path.string() + ": the name is not UTF-8");
        files.push_back({std::move(relative), readFile(path)});
    }
    if (error)
        throw PackError(folder.string() + ": cannot list: " + error.message());

    // std::string compares bytes as unsigned char, which is the archive's order.
    std::sort(files.begin(), files.end(),
              [](const PackedFile& a, const PackedFile& b) { return a.path < b.path; });
    return files;
}

// Works in two passes, because the directory comes first and stores offsets that depend on its own
// size. The first pass computes the layout, the second writes it.
std::vector<std::uint8_t> pack(const std::vector<PackedFile>& files) {
    constexpr std::uint64_t limit = std::numeric_limits<std::uint32_t>::max();

    // The 1 is the NUL of the empty path that ends the directory. An entry adds its path, a NUL
    // and two 4-byte numbers: a lone "a.txt" gives 1 + 5 + 1 + 8 = 15, so its contents start at
    // 32.
    std::uint64_t directorySize = 1;
    for (const PackedFile& file : files)
        directorySize += file.path.size() + 1 + 8;

    std::vector<std::uint64_t> offsets;
    std::uint64_t end = alignUp(directorySize);
    for (const PackedFile& file : files) {
        offsets.push_back(end);
        // 40 bytes at offset 32 end at 72, which moves the next file to 96. An empty file moves
        // nothing, so the file after it gets the same offset.
        end = alignUp(end + file.bytes.size());
    }
    // The sum is kept in 64 bits so that it can pass the limit without wrapping. No offset or size
    // exceeds end, so this one test covers every value cut to 32 bits below.
    if (end > limit)
        throw PackError("the archive would be " + std::to_string(end) +
                        " bytes long; offsets and sizes are 32-bit, so at most " + std::to_string(limit) +
                        " bytes fit");

    std::vector<std::uint8_t> archive;
    archive.reserve(end);
    for (std::size_t i = 0; i < files.size(); ++i) {
        archive.insert(archive.end(), files[i].path.begin(), files[i].path.end());
        archive.push_back(0);
        appendLittleEndian32(archive, offsets[i]);
        appendLittleEndian32(archive, files[i].bytes.size());
    }
    archive.push_back(0);
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Fills the gap before each file with zeros, the first time the one after the directory.
        // It can only grow the archive, as long as the writes above match the sizes counted in the
        // first pass.
        archive.resize(offsets[i], 0);
        archive.insert(archive.end(), files[i].bytes.begin(), files[i].bytes.end());
    }
    // Pads behind the last file. With no files, end is alignUp(1), so the archive is 32 zero
    // bytes.
    archive.resize(end, 0);
    return archive;
}

int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    std::vector<std::string> operands;
    for (const std::string& argument : arguments) {
        // Arguments are taken from left to right, so help wins over a wrong number of operands but
        // not over an unknown option before it.
        if (argument == "-h" || argument == "--help") {
            out << usage;
            return exitDone;
        }
        // A lone "-" counts as an operand. A folder whose name starts with a dash has to be given
        // as ./-name.
        if (argument.size() > 1 && argument[0] == '-') {
            err << "resarchive: unknown option '" << argument << "'\n" << usage;
            return exitUsage;
        }
        operands.push_back(argument);
    }
    if (operands.size() != 2) {
        err << "resarchive: expected a folder and an archive, got " << operands.size() << " argument"
            << (operands.size() == 1 ? "" : "s") << "\n"
            << usage;
        return exitUsage;
    }

    try {
        const fs::path folder = operands[0];
        const fs::path archive = operands[1];
        std::error_code error;
        // Resolves links and ".." as far as the path exists, so the comparison also works for an
        // archive that hasn't been made yet.
        const fs::path folderForm = fs::weakly_canonical(folder, error);
        const fs::path archiveForm = fs::weakly_canonical(archive, error);
        // An archive inside the folder would be packed into itself on the next run. If the folder
        // isn't a directory, the check is passed over and collectFolder reports it.
        if (!error && fs::is_directory(folder) && liesWithin(archiveForm, folderForm))
            throw PackError(archive.string() + ": the archive must not lie inside the folder it packs");
        // The innermost call runs first, so a failure while reading or packing leaves the disk
        // unchanged.
        writeAtomically(archive, pack(collectFolder(folder)));
    } catch (const PackError& failure) {
        err << "resarchive: " << failure.what() << "\n";
        return exitFailed;
    } catch (const std::exception& failure) {
        // Takes what the standard library throws, such as bad_alloc for a folder too large for
        // memory, so it ends as an exit code too.
        err << "resarchive: " << failure.what() << "\n";
        return exitFailed;
    }
    return exitDone;
}

} // namespace ResourceArchiveTool
