/*
 * Grows the storage only when the requested size exceeds the capacity, carrying existing values
 * over.
 */
#include "dsp/primitives/AlignedFloatArray.h"

#include <cstring>

namespace DSP {

void AlignedFloatArray::resize(std::size_t size) {
    if (size > m_capacity) {
        Platform::AlignedBytes grown = Platform::makeAlignedBytes(size * sizeof(float));
        if (m_size != 0)
            std::memcpy(grown.get(), m_storage.get(), m_size * sizeof(float));
        m_storage = std::move(grown);
        m_capacity = size;
    } else if (size > m_size) {
        // Storage kept by an earlier shrink may still hold old values here.
        std::memset(data() + m_size, 0, (size - m_size) * sizeof(float));
    }
    m_size = size;
}

} // namespace DSP
