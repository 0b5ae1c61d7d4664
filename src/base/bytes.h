// Integers from bytes and sums that never wrap: what every reader and every count of sizes
// uses.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

namespace whichmodel {

// N bytes (at most eight) as a little-endian integer, on a host of either order.
// One load on little-endian hosts.
template <unsigned N>
inline std::uint64_t loadLe(const char* bytes) {
    static_assert(N >= 1 && N <= 8);
    std::uint64_t value = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&value, bytes, N);
    } else {
        for (unsigned i = N; i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes[i]);
    }
    return value;
}

constexpr std::uint64_t kMaxUint64 = std::numeric_limits<std::uint64_t>::max();

// a + b, or the largest value where that would wrap.
constexpr std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
    return a > kMaxUint64 - b ? kMaxUint64 : a + b;
}

// a × b, or the largest value where that would wrap.
constexpr std::uint64_t saturatingMultiply(std::uint64_t a, std::uint64_t b) {
    // Two factors below 2^32 never wrap: the division only for the rare wide ones.
    if ((a | b) >> 32 == 0) return a * b;
    return a != 0 && b > kMaxUint64 / a ? kMaxUint64 : a * b;
}

}  // namespace whichmodel
