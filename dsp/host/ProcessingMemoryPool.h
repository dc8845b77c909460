#pragma once

namespace DSP {

// Scratch memory for the processing thread, handed out by the element host.
// Reserving grows the pool so that later allocations up to that size succeed
// without growing it; allocations are returned in reverse order, with the
// same size, within the same processing call.
//
// Threads: ReserveMemory on whatever thread sets an element up;
// AllocateMemory and FreeMemory on the processing thread. Implementations lock
// internally; callers take no lock around them.
class ProcessingMemoryPool {
public:
    virtual ~ProcessingMemoryPool() = default;

    virtual void ReserveMemory(unsigned bytes) = 0;
    // Null when the pool cannot serve the request.
    virtual void* AllocateMemory(unsigned bytes) = 0;
    virtual void FreeMemory(void* block, unsigned bytes) = 0;
    virtual unsigned GetMemoryInUse() = 0;
};

} // namespace DSP
