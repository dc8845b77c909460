#pragma once

#include <cstdint>
#include <string>

// What a shared object's headers say, read from its open file before the
// system's loader maps it. The loader trusts them: a segment they name past
// the end of a file cut short is mapped all the same, and the first touch of
// it faults the process (SIGBUS) inside the loader, where nothing can catch
// it. So every offset and size read here is checked against the file's size
// first, and nothing is ever mapped.
//
// Any thread; the descriptor is read with pread, so its offset is left alone.
namespace Platform {

// Why the open file, `size` bytes long, is not a shared object of this
// build's kind (64-bit little-endian ELF, ET_DYN, this machine) whose every
// segment it holds; null when it is. The words follow the file's name in a
// message ("<path> is cut short (...)").
const char* sharedObjectProblem(int descriptor, std::uint64_t size) noexcept;

// The GNU build ID of the open file (the linker's hash of its contents);
// empty when it has none or is no shared object of this build's kind.
std::string sharedObjectBuildId(int descriptor, std::uint64_t size);

// The GNU build ID of the loaded module whose image holds the address, read
// from its notes in memory; empty when no module holds it or it has none.
std::string loadedModuleBuildId(const void* address);

} // namespace Platform
