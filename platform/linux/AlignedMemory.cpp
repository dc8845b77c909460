/*
 * Takes zero-checked blocks aligned to kMemoryAlignment from posix_memalign and returns them with
 * free; makeAlignedBytes adds ownership and zero filling.
 */
#include "platform/AlignedMemory.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace Platform {

void* allocateAligned(std::size_t bytes) noexcept {
    if (bytes == 0)
        return nullptr;
    void* block = nullptr;
    if (posix_memalign(&block, kMemoryAlignment, bytes) != 0)
        return nullptr;
    return block;
}

void freeAligned(void* block) noexcept {
    std::free(block);
}

AlignedBytes makeAlignedBytes(std::size_t bytes) {
    // An empty request ends here, so a null block below means the allocation failed.
    if (bytes == 0)
        return {};
    void* block = allocateAligned(bytes);
    if (!block)
        throw std::bad_alloc();
    std::memset(block, 0, bytes);
    return AlignedBytes(static_cast<std::byte*>(block));
}

} // namespace Platform
