#pragma once

#include "platform/AlignedMemory.h"

#include <cstddef>

namespace DSP {

// A growable float array on 64-byte-aligned storage, for the buffers that the
// vector primitives and the transforms run over. Its storage only ever grows:
// shrinking keeps the allocation, so switching back to a larger size later
// allocates nothing. Growing keeps the values in place and zeroes the new ones.
// resize() allocates (throws std::bad_alloc) and is no audio-thread call; the
// element access is.
class AlignedFloatArray {
public:
    AlignedFloatArray() = default;
    explicit AlignedFloatArray(std::size_t size) { resize(size); }
    AlignedFloatArray(const AlignedFloatArray&) = delete;
    AlignedFloatArray& operator=(const AlignedFloatArray&) = delete;
    AlignedFloatArray(AlignedFloatArray&&) noexcept = default;
    AlignedFloatArray& operator=(AlignedFloatArray&&) noexcept = default;

    void resize(std::size_t size);

    // Null while the array has never held an element.
    float* data() noexcept { return reinterpret_cast<float*>(m_storage.get()); }
    const float* data() const noexcept { return reinterpret_cast<const float*>(m_storage.get()); }
    std::size_t size() const noexcept { return m_size; }
    std::size_t capacity() const noexcept { return m_capacity; }

    float& operator[](std::size_t index) noexcept { return data()[index]; }
    float operator[](std::size_t index) const noexcept { return data()[index]; }

private:
    Platform::AlignedBytes m_storage;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

} // namespace DSP
