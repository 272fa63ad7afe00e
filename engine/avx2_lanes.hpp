#pragma once
// The lane helpers shared by the kernels' AVX2 sources; included only by sources built for AVX2
// (their functions carry the target attribute).

#include <immintrin.h>

#include <cstdint>

namespace nq {

// Lanes whose component difference is not greater than tol. NGT_UQ is true for NaN, as the
// reference ignores a NaN difference; the sign mask gives the exact absolute value.
__attribute__((target("avx2"), always_inline)) inline __m256 notFartherThan(__m256 a, __m256 b, __m256 tol) {
    const __m256 magnitude = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), _mm256_sub_ps(a, b));
    return _mm256_cmp_ps(magnitude, tol, _CMP_NGT_UQ);
}

__attribute__((target("avx2"), always_inline)) inline std::int32_t horizontalSum(__m256i v) {
    __m128i sum = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4E));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xB1));
    return _mm_cvtsi128_si32(sum);
}

// The sums of the lanes of a and of b, together.
__attribute__((target("avx2"), always_inline)) inline void horizontalSums(__m256i a, __m256i b, std::int32_t& sumA,
                                                                          std::int32_t& sumB) {
    const __m256i pairs = _mm256_hadd_epi32(a, b);  // a01 a23 b01 b23 | a45 a67 b45 b67
    __m128i quads = _mm_add_epi32(_mm256_castsi256_si128(pairs), _mm256_extracti128_si256(pairs, 1));
    quads = _mm_hadd_epi32(quads, quads);  // a b a b
    sumA = _mm_cvtsi128_si32(quads);
    sumB = _mm_extract_epi32(quads, 1);
}

}  // namespace nq
