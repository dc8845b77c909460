#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

// The build tool that packs a folder into a resource archive: a directory of
// entries {path with its NUL terminator, offset, size} (little-endian 32-bit
// integers, no padding), an empty path ending it, then the files' bytes.
// Entries are sorted by the bytes of their paths; every file starts at a
// multiple of 32 bytes, zero bytes fill the gaps and the archive's length is
// a multiple of 32.
namespace ResourceArchiveTool {

// A failure to report to the user; the message names the file or folder.
class PackError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PackedFile {
    std::string path; // relative, "/" between names, UTF-8
    std::vector<std::uint8_t> bytes;
};

// Every file under the folder with its path relative to it, sorted by bytes.
// Links to files are read through; links to folders, dangling links, special
// files and names that are not UTF-8 are refused with a PackError.
std::vector<PackedFile> collectFolder(const std::filesystem::path& folder);

// The archive of the files in the order given (collectFolder's order). A
// PackError when an offset or size would not fit in 32 bits.
std::vector<std::uint8_t> pack(const std::vector<PackedFile>& files);

// The command line without the program name. Writes the archive through a
// temporary file beside it, so a failure never leaves half an archive.
// Exit codes: 0 done (or help shown), 1 the archive could not be made,
// 2 wrong usage.
int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

} // namespace ResourceArchiveTool
