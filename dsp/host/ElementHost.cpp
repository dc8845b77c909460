/*
 * Creates the base's scratch allocator with the caller's byte count and frees it on destruction.
 */
#include "dsp/host/ElementHost.h"

namespace DSP {

ElementHost::ElementHost(std::uint32_t poolAllocatorBytes)
    : m_poolAllocator(
          std::make_unique<Util::PoolAllocator>(String("ElementHost PoolAllocator"), poolAllocatorBytes)) {}

ElementHost::~ElementHost() = default;

} // namespace DSP
