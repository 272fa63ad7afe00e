// The last-template scan of every AVX2 kernel, 8 templates at a time. Built with the baseline
// flags: only this function carries the AVX2 target, and it runs only when the CPU has it.

#include <immintrin.h>

#include "engine/avx2_lanes.hpp"
#include "engine/kernel_phases.hpp"

namespace nq {

namespace {

// Template e against templates 0..n-1, 8 at a time, raising countM of both of each pair.
__attribute__((target("avx2"))) void matchAgainstFirst(const float* x, std::int32_t n, std::int32_t e, std::int32_t m,
                                                       float tol, std::int32_t* countM, std::int32_t delay) {
    const float* last = x + e;
    const __m256 tolerance = _mm256_set1_ps(tol);
    __m256i lastMatches = _mm256_setzero_si256();
    std::int32_t q = 0;
    for (; q <= n - 8; q += 8) {
        // The reference's test: the running maximum starts at 0, so a negative tol matches nothing.
        __m256 match = _mm256_cmp_ps(_mm256_setzero_ps(), tolerance, _CMP_LE_OQ);
        for (std::int32_t k = 0; k < m; ++k) {
            const std::int32_t at = k * delay;
            match = _mm256_and_ps(match, notFartherThan(_mm256_loadu_ps(x + q + at), _mm256_set1_ps(last[at]), tolerance));
        }
        const __m256i hit = _mm256_castps_si256(match);
        auto* counts = reinterpret_cast<__m256i*>(countM + q);
        _mm256_storeu_si256(counts, _mm256_sub_epi32(_mm256_loadu_si256(counts), hit));
        lastMatches = _mm256_sub_epi32(lastMatches, hit);
    }
    const std::int32_t vectorMatches = horizontalSum(lastMatches);
    // The rest one by one, after the blocks, as the remaining templates come after them.
    countM[e] += matchExtraTemplate(x, e, q, n, m, tol, countM, delay) + vectorMatches;
}

}  // namespace

__attribute__((target("avx2"))) void lastTemplateScanAvx2(const float* x, std::int32_t n, std::int32_t m, float tol,
                                                          std::int32_t* countM, MatchWorkspace& workspace) {
    workspace.trace.lastTemplateScan = "avx2";
    const std::int32_t delay = workspace.delay;
    for (std::int32_t e = n; e < n + delay; ++e) {
        matchAgainstFirst(x, n, e, m, tol, countM, delay);
        // The extra templates after this one, few: one by one.
        countM[e] += matchExtraTemplate(x, e, e + 1, n + delay, m, tol, countM, delay);
    }
}

}  // namespace nq
