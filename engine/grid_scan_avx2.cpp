// The grid kernel's visitor with candidates checked 8 at a time, for two visiting positions at
// once where a group allows, so that each block of candidates is loaded and its counts updated
// once for both; and the last-template scan, 8 templates at a time. Built with the baseline
// flags: only these functions carry the AVX2 target, and they run only when the CPU has it.

#include <immintrin.h>

#include "engine/grid.hpp"
#include "engine/kernel_phases.hpp"

namespace nq {

bool cpuHasAvx2() { return __builtin_cpu_supports("avx2"); }

namespace {

#define AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

// Lanes whose component difference is not greater than tol. NGT_UQ is true for NaN, as the
// reference ignores a NaN difference; the sign mask gives the exact absolute value.
AVX2_INLINE __m256 notFartherThan(__m256 a, __m256 b, __m256 tol) {
    const __m256 magnitude = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), _mm256_sub_ps(a, b));
    return _mm256_cmp_ps(magnitude, tol, _CMP_NGT_UQ);
}

AVX2_INLINE std::int32_t horizontalSum(__m256i v) {
    __m128i sum = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4E));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xB1));
    return _mm_cvtsi128_si32(sum);
}

// The sums of the lanes of a and of b, together.
AVX2_INLINE void horizontalSums(__m256i a, __m256i b, std::int32_t& sumA, std::int32_t& sumB) {
    const __m256i pairs = _mm256_hadd_epi32(a, b);  // a01 a23 b01 b23 | a45 a67 b45 b67
    __m128i quads = _mm_add_epi32(_mm256_castsi256_si128(pairs), _mm256_extracti128_si256(pairs, 1));
    quads = _mm_hadd_epi32(quads, quads);  // a b a b
    sumA = _mm_cvtsi128_si32(quads);
    sumB = _mm_extract_epi32(quads, 1);
}

// The plan's arrays as restrict-qualified locals, so that the count stores are not taken to
// change them and nothing is reloaded inside the block loop.
struct Lanes {
    const float* __restrict components;
    std::int32_t* __restrict columnM;
    std::int32_t* __restrict columnM1;
    std::int64_t padded;
};

// kProbes visiting positions (starting at `p`) with their components broadcast, and their counts.
// The loops over a probe's components below are unrolled 8 times, all of them in registers.
static_assert(kMostStoredComponents <= 8, "a probe's components are unrolled 8 at most");
template <int kProbes>
struct Visitors {
    std::int32_t p;
    __m256 probe[kProbes][kMostStoredComponents];
    __m256i rowM[kProbes];
    __m256i rowM1[kProbes];
};

// One block of 8 candidates from `block` on against every visitor. With kMasked, only the lanes
// at or after from[j] and before `to` count for visitor j. kM > 0 fixes m at compile time (the
// common small dimensions); kM = 0 reads it from the plan.
template <int kM, bool kAllStored, int kProbes, bool kMasked>
AVX2_INLINE void visitBlock(const GridPlan& plan, const Lanes& lanes, std::int32_t block, const std::int32_t* from,
                        std::int32_t to, __m256 tol, Visitors<kProbes>& v) {
    const std::int32_t m = kM > 0 ? kM : plan.m;
    const std::int32_t lengthM = kAllStored ? m : plan.stored;
    const float* at = lanes.components + block;
    __m256i sumM = _mm256_setzero_si256();
    __m256i sumM1 = _mm256_setzero_si256();
    // Fully unrolled, so that the visitors' probes and counts stay in registers.
#pragma GCC unroll 2
    for (int j = 0; j < kProbes; ++j) {
        __m256 matchM = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
        if constexpr (kMasked) {
            const __m256i position = _mm256_add_epi32(_mm256_set1_epi32(block), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
            matchM = _mm256_castsi256_ps(_mm256_and_si256(_mm256_cmpgt_epi32(position, _mm256_set1_epi32(from[j] - 1)),
                                                          _mm256_cmpgt_epi32(_mm256_set1_epi32(to), position)));
        }
#pragma GCC unroll 8
        for (std::int32_t k = 0; k < lengthM; ++k) {
            matchM = _mm256_and_ps(matchM, notFartherThan(_mm256_loadu_ps(at + k * lanes.padded), v.probe[j][k], tol));
        }
        __m256 matchM1;
        if constexpr (kAllStored) {
            matchM1 = _mm256_and_ps(matchM, notFartherThan(_mm256_loadu_ps(at + m * lanes.padded), v.probe[j][m], tol));
        } else {
            // Long templates: the lanes that survive the stored components finish one by one.
            unsigned survivors = static_cast<unsigned>(_mm256_movemask_ps(matchM));
            alignas(32) std::int32_t bitsM[8] = {};
            alignas(32) std::int32_t bitsM1[8] = {};
            while (survivors != 0) {
                const int lane = __builtin_ctz(survivors);
                survivors &= survivors - 1;
                const unsigned match = matchFromComponent(plan, v.p + j, block + lane, plan.stored);
                bitsM[lane] = -static_cast<std::int32_t>(match & 1u);
                bitsM1[lane] = -static_cast<std::int32_t>(match >> 1);
            }
            matchM = _mm256_castsi256_ps(_mm256_load_si256(reinterpret_cast<const __m256i*>(bitsM)));
            matchM1 = _mm256_castsi256_ps(_mm256_load_si256(reinterpret_cast<const __m256i*>(bitsM1)));
        }
        // All-ones lanes are -1: subtracting the masks counts the matches.
        const __m256i hitM = _mm256_castps_si256(matchM);
        const __m256i hitM1 = _mm256_castps_si256(matchM1);
        v.rowM[j] = _mm256_sub_epi32(v.rowM[j], hitM);
        v.rowM1[j] = _mm256_sub_epi32(v.rowM1[j], hitM1);
        sumM = _mm256_add_epi32(sumM, hitM);
        sumM1 = _mm256_add_epi32(sumM1, hitM1);
    }
    // Blocks start at multiples of 8, so every visit stores to the same addresses as the last
    // and the next load of them is forwarded from the store.
    auto* columnM = reinterpret_cast<__m256i*>(lanes.columnM + block);
    auto* columnM1 = reinterpret_cast<__m256i*>(lanes.columnM1 + block);
    _mm256_storeu_si256(columnM, _mm256_sub_epi32(_mm256_loadu_si256(columnM), sumM));
    _mm256_storeu_si256(columnM1, _mm256_sub_epi32(_mm256_loadu_si256(columnM1), sumM1));
}

// Every visitor j against positions [from[j], to); from[] ascends by at most one.
template <int kM, bool kAllStored, int kProbes>
AVX2_INLINE void visitRange(const GridPlan& plan, const Lanes& lanes, const std::int32_t* from, std::int32_t to,
                        __m256 tol, Visitors<kProbes>& v) {
    const std::int32_t lowest = from[0];
    const std::int32_t highest = from[kProbes - 1];
    if (lowest >= to) return;
    // Unsigned, so that the step past a range that ends near 2^31 cannot overflow.
    const auto end = static_cast<std::uint32_t>(to);
    const auto last = static_cast<std::uint32_t>(highest);
    std::uint32_t block = static_cast<std::uint32_t>(lowest) & ~7u;
    // The head, until a block lies wholly inside every visitor's range; then the interior; the tail.
    for (; block < end && (block < last || block + 8 > end); block += 8) {
        visitBlock<kM, kAllStored, kProbes, true>(plan, lanes, static_cast<std::int32_t>(block), from, to, tol, v);
    }
    for (; block + 8 <= end; block += 8) {
        visitBlock<kM, kAllStored, kProbes, false>(plan, lanes, static_cast<std::int32_t>(block), from, to, tol, v);
    }
    if (block < end) visitBlock<kM, kAllStored, kProbes, true>(plan, lanes, static_cast<std::int32_t>(block), from, to, tol, v);
}

template <int kM, bool kAllStored, int kProbes>
AVX2_INLINE void visitGroupMembers(const GridPlan& plan, const Lanes& lanes, const PositionGroup& group, std::int32_t p,
                               __m256 tol) {
    Visitors<kProbes> v;
    v.p = p;
    const std::int32_t stored = kM > 0 ? kM + 1 : plan.stored;
    for (int j = 0; j < kProbes; ++j) {
        for (std::int32_t k = 0; k < stored; ++k) v.probe[j][k] = _mm256_set1_ps(lanes.components[k * lanes.padded + p + j]);
        v.rowM[j] = _mm256_setzero_si256();
        v.rowM1[j] = _mm256_setzero_si256();
    }
    std::int32_t ownFrom[kProbes];
    std::int32_t nextFrom[kProbes];
    for (int j = 0; j < kProbes; ++j) {
        ownFrom[j] = p + j + 1;
        nextFrom[j] = group.nextLo;
    }
    visitRange<kM, kAllStored, kProbes>(plan, lanes, ownFrom, group.ownEnd, tol, v);
    visitRange<kM, kAllStored, kProbes>(plan, lanes, nextFrom, group.nextHi, tol, v);
    for (int j = 0; j < kProbes; ++j) horizontalSums(v.rowM[j], v.rowM1[j], plan.rowM[p + j], plan.rowM1[p + j]);
}

template <int kM, bool kAllStored>
__attribute__((target("avx2"))) void pairPhase(const GridPlan& plan) {
    const Lanes lanes{plan.components, plan.columnM, plan.columnM1, plan.padded};
    const __m256 tol = _mm256_set1_ps(plan.tol);
    // Two visitors share the candidates' loads and count updates; long templates go one by one.
    constexpr int kPair = kAllStored ? 2 : 1;
    for (std::int32_t g = 0; g < plan.groupCount; ++g) {
        const PositionGroup& group = plan.groups[g];
        std::int32_t p = group.first;
        for (; p + kPair <= group.end; p += kPair) visitGroupMembers<kM, kAllStored, kPair>(plan, lanes, group, p, tol);
        if (p < group.end) visitGroupMembers<kM, kAllStored, 1>(plan, lanes, group, p, tol);
    }
}

#undef AVX2_INLINE

}  // namespace

__attribute__((target("avx2"))) void lastTemplateScanAvx2(const float* x, std::int32_t n, std::int32_t m, float tol,
                                                          std::int32_t* countM, MatchWorkspace& workspace) {
    workspace.trace.lastTemplateScan = "avx2";
    const float* last = x + n;
    const __m256 tolerance = _mm256_set1_ps(tol);
    __m256i lastMatches = _mm256_setzero_si256();
    std::int32_t q = 0;
    for (; q <= n - 8; q += 8) {
        // The reference's test: the running maximum starts at 0, so a negative tol matches nothing.
        __m256 match = _mm256_cmp_ps(_mm256_setzero_ps(), tolerance, _CMP_LE_OQ);
        for (std::int32_t k = 0; k < m; ++k) {
            match = _mm256_and_ps(match, notFartherThan(_mm256_loadu_ps(x + q + k), _mm256_set1_ps(last[k]), tolerance));
        }
        const __m256i hit = _mm256_castps_si256(match);
        auto* counts = reinterpret_cast<__m256i*>(countM + q);
        _mm256_storeu_si256(counts, _mm256_sub_epi32(_mm256_loadu_si256(counts), hit));
        lastMatches = _mm256_sub_epi32(lastMatches, hit);
    }
    const std::int32_t vectorMatches = horizontalSum(lastMatches);
    // The rest one by one, after the blocks, as the remaining templates come after them.
    matchLastTemplate(x + q, n - q, m, tol, countM + q);
    countM[n] += vectorMatches;
}

void visitGridAvx2(const GridPlan& plan) {
    plan.trace->pairPhase = "grid-avx2";
    if (plan.m == 2) {
        pairPhase<2, true>(plan);
    } else if (plan.m == 3) {
        pairPhase<3, true>(plan);
    } else if (plan.stored > plan.m) {
        pairPhase<0, true>(plan);
    } else {
        pairPhase<0, false>(plan);
    }
}

void gridPairPhaseAvx2(const float* x, std::int32_t n, std::int32_t m, float tol, std::int32_t* countM,
                       std::int32_t* countM1, MatchWorkspace& workspace) {
    gridPairScan(x, n, m, tol, countM, countM1, workspace, visitGridAvx2);
}

}  // namespace nq
