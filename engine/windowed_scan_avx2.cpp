// The windowed pair phase with candidates checked 8 at a time. Built with the baseline flags:
// only these functions carry the AVX2 target, and they run only when the CPU has it.

#include <immintrin.h>

#include "engine/windowed_scan.hpp"

namespace nq {

bool cpuHasAvx2() { return __builtin_cpu_supports("avx2"); }

namespace {

// Lanes whose component difference is not greater than tol. NGT_UQ is true for NaN, as the
// reference ignores a NaN difference; the sign mask gives the exact absolute value.
__attribute__((target("avx2"))) inline __m256 notFartherThan(__m256 a, __m256 b, __m256 tol) {
    const __m256 magnitude = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), _mm256_sub_ps(a, b));
    return _mm256_cmp_ps(magnitude, tol, _CMP_NGT_UQ);
}

__attribute__((target("avx2"))) inline std::int32_t horizontalSum(__m256i v) {
    __m128i sum = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4E));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xB1));
    return _mm_cvtsi128_si32(sum);
}

// Compares position p with positions [from, to). Blocks start at multiples of 8, so successive
// visits load and store the same column-count addresses and stores forward to the next loads.
template <bool allStored>
__attribute__((target("avx2"))) inline void visitRange(const WindowedPlan& plan, std::int32_t p, std::int32_t from,
                                                       std::int32_t to, const __m256* probe, __m256i& rowM,
                                                       __m256i& rowM1) {
    if (from >= to) return;
    const __m256 tol = _mm256_set1_ps(plan.tol);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i before = _mm256_set1_epi32(from - 1);
    const __m256i after = _mm256_set1_epi32(to);
    const std::int32_t lengthM = allStored ? plan.m : plan.stored;
    for (std::int32_t block = from & ~7; block < to; block += 8) {
        const __m256i position = _mm256_add_epi32(_mm256_set1_epi32(block), lanes);
        __m256 matchM = _mm256_castsi256_ps(
            _mm256_and_si256(_mm256_cmpgt_epi32(position, before), _mm256_cmpgt_epi32(after, position)));
        for (std::int32_t k = 0; k < lengthM; ++k) {
            const __m256 c = _mm256_loadu_ps(plan.components + static_cast<std::int64_t>(k) * plan.padded + block);
            matchM = _mm256_and_ps(matchM, notFartherThan(c, probe[k], tol));
        }
        __m256 matchM1;
        if constexpr (allStored) {
            const __m256 c = _mm256_loadu_ps(plan.components + static_cast<std::int64_t>(plan.m) * plan.padded + block);
            matchM1 = _mm256_and_ps(matchM, notFartherThan(c, probe[plan.m], tol));
        } else {
            // Long templates: the lanes that survive the stored components finish one by one.
            unsigned survivors = static_cast<unsigned>(_mm256_movemask_ps(matchM));
            alignas(32) std::int32_t bitsM[8] = {};
            alignas(32) std::int32_t bitsM1[8] = {};
            while (survivors != 0) {
                const int lane = __builtin_ctz(survivors);
                survivors &= survivors - 1;
                const unsigned match = matchFromComponent(plan, p, block + lane, plan.stored);
                bitsM[lane] = -static_cast<std::int32_t>(match & 1u);
                bitsM1[lane] = -static_cast<std::int32_t>(match >> 1);
            }
            matchM = _mm256_castsi256_ps(_mm256_load_si256(reinterpret_cast<const __m256i*>(bitsM)));
            matchM1 = _mm256_castsi256_ps(_mm256_load_si256(reinterpret_cast<const __m256i*>(bitsM1)));
        }
        const __m256i m = _mm256_castps_si256(matchM);
        const __m256i m1 = _mm256_castps_si256(matchM1);
        auto* columnM = reinterpret_cast<__m256i*>(plan.columnM + block);
        auto* columnM1 = reinterpret_cast<__m256i*>(plan.columnM1 + block);
        _mm256_storeu_si256(columnM, _mm256_sub_epi32(_mm256_loadu_si256(columnM), m));
        _mm256_storeu_si256(columnM1, _mm256_sub_epi32(_mm256_loadu_si256(columnM1), m1));
        rowM = _mm256_sub_epi32(rowM, m);
        rowM1 = _mm256_sub_epi32(rowM1, m1);
    }
}

template <bool allStored>
__attribute__((target("avx2"))) void pairPhase(const WindowedPlan& plan) {
    __m256 probe[8];
    for (std::int32_t p = 0; p < plan.n; ++p) {
        for (std::int32_t k = 0; k < plan.stored; ++k) {
            probe[k] = _mm256_set1_ps(plan.components[static_cast<std::int64_t>(k) * plan.padded + p]);
        }
        __m256i rowM = _mm256_setzero_si256();
        __m256i rowM1 = _mm256_setzero_si256();
        visitRange<allStored>(plan, p, p + 1, plan.ownEnd[p], probe, rowM, rowM1);
        visitRange<allStored>(plan, p, plan.nextLo[p], plan.nextHi[p], probe, rowM, rowM1);
        plan.rowM[p] = horizontalSum(rowM);
        plan.rowM1[p] = horizontalSum(rowM1);
    }
}

}  // namespace

void pairPhaseAvx2(const WindowedPlan& plan) {
    if (plan.stored > plan.m) {
        pairPhase<true>(plan);
    } else {
        pairPhase<false>(plan);
    }
}

}  // namespace nq
