#pragma once
// The lane helpers shared by the kernels' AVX2 sources; included only by sources built for AVX2
// (their functions carry the target attribute).

#include <immintrin.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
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

// The bounds of x[begin .. end-1], 8 samples at a time, and whether every one of them is finite
// (its magnitude at most the largest float: false for NaN). x[begin] starts both bounds, so it must
// be readable even for an empty range; the bounds mean nothing when a sample is not finite.
__attribute__((target("avx2"), always_inline)) inline bool finiteBounds(const float* x, std::int32_t begin,
                                                                        std::int32_t end, float& lowest,
                                                                        float& highest) {
    const __m256 sign = _mm256_set1_ps(-0.0f);
    const __m256 largest = _mm256_set1_ps(FLT_MAX);
    __m256 low = _mm256_set1_ps(x[begin]);
    __m256 high = low;
    __m256 finite = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
    std::int32_t i = begin;
    for (; i + 8 <= end; i += 8) {
        const __m256 v = _mm256_loadu_ps(x + i);
        low = _mm256_min_ps(low, v);
        high = _mm256_max_ps(high, v);
        finite = _mm256_and_ps(finite, _mm256_cmp_ps(_mm256_andnot_ps(sign, v), largest, _CMP_LE_OQ));
    }
    bool allFinite = _mm256_movemask_ps(finite) == 0xFF;
    alignas(32) float lows[8];
    alignas(32) float highs[8];
    _mm256_store_ps(lows, low);
    _mm256_store_ps(highs, high);
    lowest = lows[0];
    highest = highs[0];
    for (int lane = 1; lane < 8; ++lane) {
        lowest = std::min(lowest, lows[lane]);
        highest = std::max(highest, highs[lane]);
    }
    for (; i < end; ++i) {
        allFinite = allFinite && std::fabs(x[i]) <= FLT_MAX;
        lowest = std::min(lowest, x[i]);
        highest = std::max(highest, x[i]);
    }
    return allFinite;
}

}  // namespace nq
