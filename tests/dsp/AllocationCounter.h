#pragma once

#include <cstddef>

namespace DSPTest {

// Counts the heap allocations (every form of global operator new) that the
// calling thread makes while a counting scope is open on it. The test
// program replaces the global operator new for this; other threads and code
// outside a scope are not counted.
class AllocationCounting {
public:
    AllocationCounting();
    ~AllocationCounting();
    AllocationCounting(const AllocationCounting&) = delete;
    AllocationCounting& operator=(const AllocationCounting&) = delete;

    // Allocations on this thread since the scope opened.
    std::size_t Count() const;
};

} // namespace DSPTest
