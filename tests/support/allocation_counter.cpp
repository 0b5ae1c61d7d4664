#include "allocation_counter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

namespace {

std::atomic<std::size_t> live{0};
std::atomic<std::size_t> peak{0};
std::atomic<std::size_t> limit{std::numeric_limits<std::size_t>::max()};

void* counted(std::size_t size) {
    // A block holds at least the bytes asked for, so a request beyond the room left fails
    // before it reaches malloc; the block's real size is checked once it is known.
    const std::size_t most = limit;
    if (size > most || live > most - size) throw std::bad_alloc();
    void* p = std::malloc(size == 0 ? 1 : size);
    if (!p) throw std::bad_alloc();
    const std::size_t usable = malloc_usable_size(p);
    const std::size_t now = live += usable;
    if (now > most) {
        live -= usable;
        std::free(p);
        throw std::bad_alloc();
    }
    for (std::size_t seen = peak; now > seen && !peak.compare_exchange_weak(seen, now);) {
    }
    return p;
}

void release(void* p) {
    if (!p) return;
    live -= malloc_usable_size(p);
    std::free(p);
}

}  // namespace

void* operator new(std::size_t size) { return counted(size); }
void* operator new[](std::size_t size) { return counted(size); }
// The library's temporary buffers (stable_sort's, for one) come from the nothrow forms and go
// back through the plain delete, so those forms must be this allocator's as well.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return counted(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }

namespace fixture {

std::size_t liveBytes() { return live; }
void resetPeak() { peak = live.load(); }
std::size_t peakBytes() { return peak; }
void setAllocationLimit(std::size_t bytes) { limit = bytes; }
void clearAllocationLimit() { limit = std::numeric_limits<std::size_t>::max(); }

}  // namespace fixture
