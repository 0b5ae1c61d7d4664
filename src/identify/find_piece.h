// Where a piece of text first occurs in a longer one, for the name search's scans of a
// header's joined names: each position whose first and last bytes match the piece's is found
// 32 at a time with AVX2 where the processor has it, and only those are compared whole.
// Elsewhere, and for the tail, the C library's memmem.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define WHICHMODEL_FIND_AVX2 1
#endif

namespace whichmodel::identify {

namespace find_piece {

inline std::size_t byMemmem(std::string_view text, std::size_t from, std::string_view piece) {
    const void* at = memmem(text.data() + from, text.size() - from, piece.data(), piece.size());
    return at ? static_cast<std::size_t>(static_cast<const char*>(at) - text.data())
              : std::string_view::npos;
}

#ifdef WHICHMODEL_FIND_AVX2
// For pieces of two bytes or more.
__attribute__((target("avx2"))) inline std::size_t byAvx2(std::string_view text,
                                                          std::string_view piece) {
    const std::size_t k = piece.size();
    const __m256i first = _mm256_set1_epi8(piece.front());
    const __m256i last = _mm256_set1_epi8(piece.back());
    const char* data = text.data();
    std::size_t i = 0;
    // Each block's 32 starts, while the last byte of the last one lies within the text.
    for (; i + k - 1 + 32 <= text.size(); i += 32) {
        const __m256i starts = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
        const __m256i ends = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + k - 1));
        auto candidates = static_cast<std::uint32_t>(_mm256_movemask_epi8(
            _mm256_and_si256(_mm256_cmpeq_epi8(starts, first), _mm256_cmpeq_epi8(ends, last))));
        while (candidates != 0) {
            const auto at = i + static_cast<std::size_t>(__builtin_ctz(candidates));
            if (std::memcmp(data + at + 1, piece.data() + 1, k - 2) == 0) return at;
            candidates &= candidates - 1;
        }
    }
    return byMemmem(text, i, piece);
}
#endif

}  // namespace find_piece

// The position of the first occurrence of `piece` in `text`; npos when there is none. An
// empty piece occurs at 0.
inline std::size_t findPiece(std::string_view text, std::string_view piece) {
    if (piece.size() > text.size()) return std::string_view::npos;
    if (piece.empty()) return 0;
#ifdef WHICHMODEL_FIND_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2 && piece.size() >= 2) return find_piece::byAvx2(text, piece);
#endif
    return find_piece::byMemmem(text, 0, piece);
}

}  // namespace whichmodel::identify
