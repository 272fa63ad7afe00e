// The sample of near neighbours behind the grid's cost estimate, 4 templates at a time. Built
// with the baseline flags: only this function carries the AVX2 target, and it runs only when the
// CPU has it.

#include <immintrin.h>

#include "engine/choice/choice.hpp"

namespace nq {

__attribute__((target("avx2"))) std::int64_t nearNeighboursAvx2(const float* x, std::int32_t n, double q0, double q1,
                                                                double near0, double near1, std::int32_t delay) {
    const __m256d centre0 = _mm256_set1_pd(q0);
    const __m256d centre1 = _mm256_set1_pd(q1);
    const __m256d reach0 = _mm256_set1_pd(near0);
    const __m256d reach1 = _mm256_set1_pd(near1);
    const __m256d sign = _mm256_set1_pd(-0.0);
    __m256i count = _mm256_setzero_si256();
    std::int32_t j = 0;
    for (; j + 4 <= n; j += 4) {
        const __m256d c0 = _mm256_cvtps_pd(_mm_loadu_ps(x + j));
        const __m256d c1 = _mm256_cvtps_pd(_mm_loadu_ps(x + j + delay));
        const __m256d near0Ok = _mm256_cmp_pd(_mm256_andnot_pd(sign, _mm256_sub_pd(c0, centre0)), reach0, _CMP_LE_OQ);
        const __m256d near1Ok = _mm256_cmp_pd(_mm256_andnot_pd(sign, _mm256_sub_pd(c1, centre1)), reach1, _CMP_LE_OQ);
        count = _mm256_sub_epi64(count, _mm256_castpd_si256(_mm256_and_pd(near0Ok, near1Ok)));
    }
    alignas(32) std::int64_t lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), count);
    return lanes[0] + lanes[1] + lanes[2] + lanes[3] + nearNeighbours(x + j, n - j, q0, q1, near0, near1, delay);
}

}  // namespace nq
