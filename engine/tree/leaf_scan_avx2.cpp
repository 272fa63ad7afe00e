// The tree's leaf scans, 8 templates at a time. Built with the baseline flags: only these
// functions carry the AVX2 target, and they run only when the CPU has it.

#include <immintrin.h>

#include "engine/avx2_lanes.hpp"
#include "engine/tree/leaf_scan.hpp"

namespace nq {
namespace {

#define AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

// One more for each of the 8 entries whose lane matched (all ones, that is -1).
AVX2_INLINE void credit(std::int32_t* at, __m256 match) {
    auto* entries = reinterpret_cast<__m256i*>(at);
    _mm256_storeu_si256(entries, _mm256_sub_epi32(_mm256_loadu_si256(entries), _mm256_castps_si256(match)));
}

// One query's scan: its components (in registers where m is fixed at compile time, kM > 0)
// and its matches tallied per lane, summed once at the end (a scan covers at most a group's
// templates, fewer than 2^31).
template <int kM>
struct Scanner {
    const TreeScan& scan;
    const float* q;
    std::int32_t m;
    bool openM;
    bool openM1;
    const float* last;
    __m256 tol;
    __m256 sign;
    __m256 query[kM > 0 ? kM : 1];
    __m256 qLast;
    __m256i sumM;
    __m256i sumM1;

    AVX2_INLINE void block(std::int32_t p, __m256 live) {
        __m256 matchM = live;
        if (openM) {
            for (std::int32_t k = 0; k < m; ++k) {
                const __m256 component = kM > 0 ? query[k] : _mm256_set1_ps(q[k]);
                const __m256 candidate = _mm256_loadu_ps(scan.points + k * scan.stride + p);
                const __m256 d = _mm256_andnot_ps(sign, _mm256_sub_ps(component, candidate));
                // NGT_UQ is true for NaN, as the reference ignores a NaN difference.
                matchM = _mm256_and_ps(matchM, _mm256_cmp_ps(d, tol, _CMP_NGT_UQ));
            }
            sumM = _mm256_sub_epi32(sumM, _mm256_castps_si256(matchM));
            if (scan.creditM) credit(scan.creditM + p, matchM);
        }
        if (openM1) {
            const __m256 d = _mm256_andnot_ps(sign, _mm256_sub_ps(qLast, _mm256_loadu_ps(last + p)));
            const __m256 matchM1 = _mm256_and_ps(matchM, _mm256_cmp_ps(d, tol, _CMP_NGT_UQ));
            sumM1 = _mm256_sub_epi32(sumM1, _mm256_castps_si256(matchM1));
            if (scan.creditM1) credit(scan.creditM1 + p, matchM1);
        }
    }
};

template <int kM>
AVX2_INLINE TreeScanCounts scanBlocks(const TreeScan& scan, const float* q, std::int32_t begin, std::int32_t end,
                                      bool openM, bool openM1) {
    const std::int32_t m = kM > 0 ? kM : scan.m;
    Scanner<kM> s{scan, q, m, openM, openM1, scan.points + m * scan.stride, _mm256_set1_ps(scan.tol),
                  _mm256_set1_ps(-0.0f), {}, _mm256_set1_ps(q[m]), _mm256_setzero_si256(), _mm256_setzero_si256()};
    if constexpr (kM > 0) {
        for (int k = 0; k < kM; ++k) s.query[k] = _mm256_set1_ps(q[k]);
    }
    std::int32_t p = begin;
    // Only the last block masks its lanes: those past `end` belong to other nodes (or to the
    // padding) and are never counted.
    for (; end - p >= 8; p += 8) s.block(p, _mm256_castsi256_ps(_mm256_set1_epi32(-1)));
    if (p < end) {
        const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        s.block(p, _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_set1_epi32(end - p), lane)));
    }
    std::int32_t matchesM = 0;
    std::int32_t matchesM1 = 0;
    horizontalSums(s.sumM, s.sumM1, matchesM, matchesM1);
    return {matchesM, matchesM1};
}

#undef AVX2_INLINE

}  // namespace

__attribute__((target("avx2"))) TreeScanCounts treeScanAvx2(const TreeScan& scan, const float* q, std::int32_t begin,
                                                            std::int32_t end, bool openM, bool openM1) {
    switch (scan.m) {
        case 2: return scanBlocks<2>(scan, q, begin, end, openM, openM1);
        case 3: return scanBlocks<3>(scan, q, begin, end, openM, openM1);
        default: return scanBlocks<0>(scan, q, begin, end, openM, openM1);
    }
}

}  // namespace nq
