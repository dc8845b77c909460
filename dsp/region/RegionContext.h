#pragma once

namespace DSP {

// What a caller of offline region processing hands an element: the source,
// the destination, progress and cancellation. Only the part the element's
// entry uses before the region work starts is declared here.
//
// Threads: used by the thread that runs the region processing, inside the
// processing lock.
class RegionContext {
public:
    virtual ~RegionContext() = default;

    // Receives the element's block size and flag for the region work before
    // it starts.
    virtual void SetBlockInfo(unsigned blockSize, bool flag) = 0;

protected:
    RegionContext() = default;
    RegionContext(const RegionContext&) = default;
    RegionContext& operator=(const RegionContext&) = default;
};

} // namespace DSP
