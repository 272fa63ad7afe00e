// The tree's leaf scans, 8 templates at a time. Built with the baseline flags: only these
// functions carry the AVX2 target, and they run only when the CPU has it.

#include <immintrin.h>

#include "engine/tree_scan.hpp"

namespace nq {
namespace {

// One more for each of the 8 entries whose lane matched (all ones, that is -1).
__attribute__((target("avx2"), always_inline)) inline void credit(std::int32_t* at, __m256 match) {
    auto* entries = reinterpret_cast<__m256i*>(at);
    _mm256_storeu_si256(entries, _mm256_sub_epi32(_mm256_loadu_si256(entries), _mm256_castps_si256(match)));
}

}  // namespace

__attribute__((target("avx2,popcnt"))) TreeScanCounts treeScanAvx2(const TreeScan& scan, const float* q,
                                                                   std::int32_t begin, std::int32_t end, bool openM,
                                                                   bool openM1) {
    const __m256 tol = _mm256_set1_ps(scan.tol);
    const __m256 sign = _mm256_set1_ps(-0.0f);
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const float* last = scan.points + scan.m * scan.stride;
    const __m256 qLast = _mm256_set1_ps(q[scan.m]);
    TreeScanCounts counts{0, 0};
    for (std::int32_t p = begin; p < end; p += 8) {
        // Lanes past `end` belong to other nodes (or to the padding): never counted.
        __m256 live = _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_set1_epi32(end - p), lane));
        __m256 matchM = live;
        if (openM) {
            for (std::int32_t k = 0; k < scan.m; ++k) {
                const __m256 d = _mm256_andnot_ps(sign, _mm256_sub_ps(_mm256_set1_ps(q[k]),
                                                                      _mm256_loadu_ps(scan.points + k * scan.stride + p)));
                // NGT_UQ is true for NaN, as the reference ignores a NaN difference.
                matchM = _mm256_and_ps(matchM, _mm256_cmp_ps(d, tol, _CMP_NGT_UQ));
            }
            counts.m += __builtin_popcount(static_cast<unsigned>(_mm256_movemask_ps(matchM)));
            if (scan.creditM) credit(scan.creditM + p, matchM);
        }
        if (openM1) {
            const __m256 d = _mm256_andnot_ps(sign, _mm256_sub_ps(qLast, _mm256_loadu_ps(last + p)));
            const __m256 matchM1 = _mm256_and_ps(matchM, _mm256_cmp_ps(d, tol, _CMP_NGT_UQ));
            counts.m1 += __builtin_popcount(static_cast<unsigned>(_mm256_movemask_ps(matchM1)));
            if (scan.creditM1) credit(scan.creditM1 + p, matchM1);
        }
    }
    return counts;
}

}  // namespace nq
