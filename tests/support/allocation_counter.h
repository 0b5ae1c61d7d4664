// Counts the bytes held through operator new in a program that links allocation_counter.cpp,
// which replaces the global operator new and delete, and can hold them under a limit.
#pragma once

#include <cstddef>

namespace fixture {

// Bytes allocated and not yet freed.
std::size_t liveBytes();
// Starts a new peak from what is held now.
void resetPeak();
// The most bytes held at once since the last resetPeak.
std::size_t peakBytes();

// From now on an allocation that would bring the bytes held above `bytes` fails: the throwing
// forms of operator new throw std::bad_alloc, the nothrow forms return nullptr.
void setAllocationLimit(std::size_t bytes);
// Allocations fail again only when memory runs out.
void clearAllocationLimit();

// A limit for as long as it lives.
class AllocationLimit {
  public:
    explicit AllocationLimit(std::size_t bytes) { setAllocationLimit(bytes); }
    ~AllocationLimit() { clearAllocationLimit(); }
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;
};

}  // namespace fixture
