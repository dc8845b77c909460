#pragma once

#include <cstdint>

namespace Util {

// A source of raw memory that processing code is handed instead of the
// general heap. What thread may call what is up to each implementation.
class Allocator {
public:
    virtual ~Allocator() = default;

    virtual void* allocate(std::uint32_t bytes) = 0;
    virtual void deallocate(void* block) = 0;
    virtual std::uint32_t maxSize() const { return 0xFFFFFFFFu; }
    virtual bool equals(const Allocator& other) const { return true; }
    virtual bool notEquals(const Allocator& other) const { return !equals(other); }

protected:
    Allocator() = default;
    Allocator(const Allocator&) = default;
    Allocator& operator=(const Allocator&) = default;
};

} // namespace Util
