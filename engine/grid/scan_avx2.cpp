// The grid kernel's plan passes and visitor with candidates checked 8 at a time, for two visiting
// positions at once where a group allows, so that each block of candidates is loaded and its
// counts updated once for both. Built with the baseline flags: only these functions carry the
// AVX2 target, and they run only when the CPU has it.

#include <immintrin.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/avx2_lanes.hpp"
#include "engine/grid/grid.hpp"

namespace nq {

namespace {

// AMD's first Zen cores and Excavator run each 256-bit operation as two 128-bit halves.
bool cpuSplitsWideVectors() { return __builtin_cpu_is("znver1") || __builtin_cpu_is("bdver4"); }

#define AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

// The forms the visitor comes in: 8 lanes, and for the short candidate ranges of short courses
// 8 lanes with the first block of each range visited whatever its length or, on a CPU that
// splits 256-bit operations in two halves, 4 lanes, which do half the work on a block that only
// a few lanes of are needed.
struct Wide {
    using F = __m256;
    using I = __m256i;
    static constexpr int kLanes = 8;
    static constexpr int kFixed = 0;  // blocks visited whatever a range's length (visitShortRange)
    AVX2_INLINE static F load(const float* p) { return _mm256_loadu_ps(p); }
    AVX2_INLINE static F broadcast(float v) { return _mm256_set1_ps(v); }
    AVX2_INLINE static F allLanes() { return _mm256_castsi256_ps(_mm256_set1_epi32(-1)); }
    AVX2_INLINE static F both(F a, F b) { return _mm256_and_ps(a, b); }
    AVX2_INLINE static F near(F a, F b, F tol) { return notFartherThan(a, b, tol); }
    AVX2_INLINE static F nearBoth(F a0, F b0, F a1, F b1, F tol) {
        const __m256 sign = _mm256_set1_ps(-0.0f);
        const __m256 larger = _mm256_max_ps(_mm256_andnot_ps(sign, _mm256_sub_ps(a0, b0)), _mm256_andnot_ps(sign, _mm256_sub_ps(a1, b1)));
        return _mm256_cmp_ps(larger, tol, _CMP_NGT_UQ);
    }
    // Lanes of the block at `block` whose position is at least from and below to.
    AVX2_INLINE static F within(std::int32_t block, std::int32_t from, std::int32_t to) {
        const __m256i position = _mm256_add_epi32(_mm256_set1_epi32(block), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        return _mm256_castsi256_ps(_mm256_and_si256(_mm256_cmpgt_epi32(position, _mm256_set1_epi32(from - 1)),
                                                    _mm256_cmpgt_epi32(_mm256_set1_epi32(to), position)));
    }
    AVX2_INLINE static int bits(F v) { return _mm256_movemask_ps(v); }
    AVX2_INLINE static I asInt(F v) { return _mm256_castps_si256(v); }
    AVX2_INLINE static F asFloat(I v) { return _mm256_castsi256_ps(v); }
    AVX2_INLINE static I zero() { return _mm256_setzero_si256(); }
    AVX2_INLINE static I add(I a, I b) { return _mm256_add_epi32(a, b); }
    AVX2_INLINE static I subtract(I a, I b) { return _mm256_sub_epi32(a, b); }
    AVX2_INLINE static I loadInt(const std::int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    AVX2_INLINE static void storeInt(std::int32_t* p, I v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    AVX2_INLINE static void sums(I a, I b, std::int32_t& sumA, std::int32_t& sumB) { horizontalSums(a, b, sumA, sumB); }
};

struct WideShort : Wide {
    static constexpr int kFixed = 1;
};

struct Narrow {
    using F = __m128;
    using I = __m128i;
    static constexpr int kLanes = 4;
    static constexpr int kFixed = 2;
    AVX2_INLINE static F load(const float* p) { return _mm_loadu_ps(p); }
    AVX2_INLINE static F broadcast(float v) { return _mm_set1_ps(v); }
    AVX2_INLINE static F allLanes() { return _mm_castsi128_ps(_mm_set1_epi32(-1)); }
    AVX2_INLINE static F both(F a, F b) { return _mm_and_ps(a, b); }
    AVX2_INLINE static F near(F a, F b, F tol) {
        const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), _mm_sub_ps(a, b));
        return _mm_cmp_ps(magnitude, tol, _CMP_NGT_UQ);
    }
    AVX2_INLINE static F nearBoth(F a0, F b0, F a1, F b1, F tol) {
        const __m128 sign = _mm_set1_ps(-0.0f);
        const __m128 larger = _mm_max_ps(_mm_andnot_ps(sign, _mm_sub_ps(a0, b0)), _mm_andnot_ps(sign, _mm_sub_ps(a1, b1)));
        return _mm_cmp_ps(larger, tol, _CMP_NGT_UQ);
    }
    AVX2_INLINE static F within(std::int32_t block, std::int32_t from, std::int32_t to) {
        const __m128i position = _mm_add_epi32(_mm_set1_epi32(block), _mm_setr_epi32(0, 1, 2, 3));
        return _mm_castsi128_ps(_mm_and_si128(_mm_cmpgt_epi32(position, _mm_set1_epi32(from - 1)),
                                              _mm_cmpgt_epi32(_mm_set1_epi32(to), position)));
    }
    AVX2_INLINE static int bits(F v) { return _mm_movemask_ps(v); }
    AVX2_INLINE static I asInt(F v) { return _mm_castps_si128(v); }
    AVX2_INLINE static F asFloat(I v) { return _mm_castsi128_ps(v); }
    AVX2_INLINE static I zero() { return _mm_setzero_si128(); }
    AVX2_INLINE static I add(I a, I b) { return _mm_add_epi32(a, b); }
    AVX2_INLINE static I subtract(I a, I b) { return _mm_sub_epi32(a, b); }
    AVX2_INLINE static I loadInt(const std::int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    AVX2_INLINE static void storeInt(std::int32_t* p, I v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    AVX2_INLINE static void sums(I a, I b, std::int32_t& sumA, std::int32_t& sumB) {
        __m128i pairs = _mm_hadd_epi32(a, b);  // a01 a23 b01 b23
        pairs = _mm_hadd_epi32(pairs, pairs);  // a b a b
        sumA = _mm_cvtsi128_si32(pairs);
        sumB = _mm_extract_epi32(pairs, 1);
    }
};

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
template <typename V, int kProbes>
struct Visitors {
    std::int32_t p;
    typename V::F probe[kProbes][kMostStoredComponents];
    typename V::I rowM[kProbes];
    typename V::I rowM1[kProbes];
};

// One block of V::kLanes candidates from `block` on against every visitor. With kMasked, only
// the lanes at or after from[j] and before `to` count for visitor j. kM > 0 fixes m at compile
// time (the common small dimensions); kM = 0 reads it from the plan.
template <typename V, int kM, bool kAllStored, bool kFinite, int kProbes, bool kMasked>
AVX2_INLINE void visitBlock(const GridPlan& plan, const Lanes& lanes, std::int32_t block, const std::int32_t* from,
                            std::int32_t to, typename V::F tol, Visitors<V, kProbes>& v) {
    using F = typename V::F;
    using I = typename V::I;
    const std::int32_t m = kM > 0 ? kM : plan.m;
    const std::int32_t lengthM = kAllStored ? m : plan.stored;
    const float* at = lanes.components + block;
    I sumM = V::zero();
    I sumM1 = V::zero();
    // Fully unrolled, so that the visitors' probes and counts stay in registers.
#pragma GCC unroll 2
    for (int j = 0; j < kProbes; ++j) {
        F matchM = V::allLanes();
        if constexpr (kMasked) matchM = V::within(block, from[j], to);
        std::int32_t k = 0;
        if constexpr (kFinite) {
            // Components 0 and 1 of both templates are finite, so neither difference is NaN and
            // their larger magnitude decides both.
            matchM = V::both(matchM, V::nearBoth(V::load(at), v.probe[j][0], V::load(at + lanes.padded), v.probe[j][1], tol));
            k = 2;
        }
#pragma GCC unroll 8
        for (; k < lengthM; ++k) {
            matchM = V::both(matchM, V::near(V::load(at + k * lanes.padded), v.probe[j][k], tol));
        }
        F matchM1;
        if constexpr (kAllStored) {
            matchM1 = V::both(matchM, V::near(V::load(at + m * lanes.padded), v.probe[j][m], tol));
        } else {
            // Long templates: the lanes that survive the stored components finish one by one.
            unsigned survivors = static_cast<unsigned>(V::bits(matchM));
            std::int32_t bitsM[V::kLanes] = {};
            std::int32_t bitsM1[V::kLanes] = {};
            while (survivors != 0) {
                const int lane = __builtin_ctz(survivors);
                survivors &= survivors - 1;
                const unsigned match = matchFromComponent(plan, v.p + j, block + lane, plan.stored);
                bitsM[lane] = -static_cast<std::int32_t>(match & 1u);
                bitsM1[lane] = -static_cast<std::int32_t>(match >> 1);
            }
            matchM = V::asFloat(V::loadInt(bitsM));
            matchM1 = V::asFloat(V::loadInt(bitsM1));
        }
        // All-ones lanes are -1: subtracting the masks counts the matches.
        const I hitM = V::asInt(matchM);
        const I hitM1 = V::asInt(matchM1);
        v.rowM[j] = V::subtract(v.rowM[j], hitM);
        v.rowM1[j] = V::subtract(v.rowM1[j], hitM1);
        sumM = V::add(sumM, hitM);
        sumM1 = V::add(sumM1, hitM1);
    }
    // Blocks start at multiples of the lane count, so every visit stores to the same addresses
    // as the last and the next load of them is forwarded from the store.
    V::storeInt(lanes.columnM + block, V::subtract(V::loadInt(lanes.columnM + block), sumM));
    V::storeInt(lanes.columnM1 + block, V::subtract(V::loadInt(lanes.columnM1 + block), sumM1));
}

// Every visitor j against positions [from[j], to); from[] ascends by at most one.
template <typename V, int kM, bool kAllStored, bool kFinite, int kProbes>
AVX2_INLINE void visitRange(const GridPlan& plan, const Lanes& lanes, const std::int32_t* from, std::int32_t to,
                            typename V::F tol, Visitors<V, kProbes>& v) {
    constexpr auto kLanes = static_cast<std::uint32_t>(V::kLanes);
    const std::int32_t lowest = from[0];
    const std::int32_t highest = from[kProbes - 1];
    if (lowest >= to) return;
    // Unsigned, so that the step past a range that ends near 2^31 cannot overflow.
    const auto end = static_cast<std::uint32_t>(to);
    const auto last = static_cast<std::uint32_t>(highest);
    std::uint32_t block = static_cast<std::uint32_t>(lowest) & ~(kLanes - 1);
    // The head, until a block lies wholly inside every visitor's range; then the interior; the tail.
    for (; block < end && (block < last || block + kLanes > end); block += kLanes) {
        visitBlock<V, kM, kAllStored, kFinite, kProbes, true>(plan, lanes, static_cast<std::int32_t>(block), from, to, tol, v);
    }
    for (; block + kLanes <= end; block += kLanes) {
        visitBlock<V, kM, kAllStored, kFinite, kProbes, false>(plan, lanes, static_cast<std::int32_t>(block), from, to, tol, v);
    }
    if (block < end) {
        visitBlock<V, kM, kAllStored, kFinite, kProbes, true>(plan, lanes, static_cast<std::int32_t>(block), from, to, tol, v);
    }
}

// The same with the first kFixed blocks from from[0] visited whatever the range's length, so
// that the common short range takes no data-dependent branch; lanes outside the range count
// nothing, and the arrays hold kGridSlack positions past the last template for them.
template <typename V, int kM, bool kAllStored, bool kFinite, int kProbes, int kFixed>
AVX2_INLINE void visitShortRange(const GridPlan& plan, const Lanes& lanes, const std::int32_t* from, std::int32_t to,
                                 typename V::F tol, Visitors<V, kProbes>& v) {
    static_assert(kFixed * V::kLanes <= kGridSlack, "the fixed blocks stay inside the arrays");
    constexpr auto kLanes = static_cast<std::uint32_t>(V::kLanes);
    const auto end = static_cast<std::uint32_t>(to);
    std::uint32_t block = static_cast<std::uint32_t>(from[0]) & ~(kLanes - 1);
#pragma GCC unroll 4
    for (int b = 0; b < kFixed; ++b, block += kLanes) {
        visitBlock<V, kM, kAllStored, kFinite, kProbes, true>(plan, lanes, static_cast<std::int32_t>(block), from, to, tol, v);
    }
    for (; block < end; block += kLanes) {
        visitBlock<V, kM, kAllStored, kFinite, kProbes, true>(plan, lanes, static_cast<std::int32_t>(block), from, to, tol, v);
    }
}

template <typename V, int kM, bool kAllStored, bool kFinite, int kProbes>
AVX2_INLINE void visitGroupMembers(const GridPlan& plan, const Lanes& lanes, const PositionGroup& group, std::int32_t p,
                                   typename V::F tol) {
    Visitors<V, kProbes> v;
    v.p = p;
    const std::int32_t stored = kM > 0 ? kM + 1 : plan.stored;
    for (int j = 0; j < kProbes; ++j) {
        for (std::int32_t k = 0; k < stored; ++k) v.probe[j][k] = V::broadcast(lanes.components[k * lanes.padded + p + j]);
        v.rowM[j] = V::zero();
        v.rowM1[j] = V::zero();
    }
    std::int32_t ownFrom[kProbes];
    std::int32_t nextFrom[kProbes];
    for (int j = 0; j < kProbes; ++j) {
        ownFrom[j] = p + j + 1;
        nextFrom[j] = group.nextLo;
    }
    if constexpr (V::kFixed > 0) {
        visitShortRange<V, kM, kAllStored, kFinite, kProbes, V::kFixed>(plan, lanes, ownFrom, group.ownEnd, tol, v);
        visitShortRange<V, kM, kAllStored, kFinite, kProbes, V::kFixed>(plan, lanes, nextFrom, group.nextHi, tol, v);
    } else {
        visitRange<V, kM, kAllStored, kFinite, kProbes>(plan, lanes, ownFrom, group.ownEnd, tol, v);
        visitRange<V, kM, kAllStored, kFinite, kProbes>(plan, lanes, nextFrom, group.nextHi, tol, v);
    }
    for (int j = 0; j < kProbes; ++j) V::sums(v.rowM[j], v.rowM1[j], plan.rowM[p + j], plan.rowM1[p + j]);
}

template <typename V, int kM, bool kAllStored, bool kFinite>
AVX2_INLINE void visitGroups(const GridPlan& plan, const Lanes& lanes, std::int32_t firstGroup, std::int32_t endGroup,
                             typename V::F tol) {
    // Two visitors share the candidates' loads and count updates; long templates go one by one.
    constexpr int kPair = kAllStored ? 2 : 1;
    for (std::int32_t g = std::max(firstGroup, groupAfter(plan, plan.visitFrom));
         g < endGroup && plan.groups[g].first < plan.visitTo; ++g) {
        const PositionGroup& group = plan.groups[g];
        const std::int32_t end = std::min(group.end, plan.visitTo);
        std::int32_t p = std::max(group.first, plan.visitFrom);
        for (; p + kPair <= end; p += kPair) {
            if (stopRequested(plan.stop)) return;
            visitGroupMembers<V, kM, kAllStored, kFinite, kPair>(plan, lanes, group, p, tol);
        }
        if (p < end) visitGroupMembers<V, kM, kAllStored, kFinite, 1>(plan, lanes, group, p, tol);
    }
}

template <typename V, int kM, bool kAllStored>
__attribute__((target("avx2"))) void pairPhase(const GridPlan& plan) {
    const Lanes lanes{plan.components, plan.columnM, plan.columnM1, plan.padded};
    const typename V::F tol = V::broadcast(plan.tol);
    // The groups of the grid's cells see only templates with finite components 0 and 1 (and
    // length m of at least 2 keeps both in the length-m test); the others', last, may not.
    const std::int32_t finiteGroups = plan.m >= 2 ? plan.regularGroups : 0;
    visitGroups<V, kM, kAllStored, true>(plan, lanes, 0, finiteGroups, tol);
    visitGroups<V, kM, kAllStored, false>(plan, lanes, finiteGroups, plan.groupCount, tol);
}

#undef AVX2_INLINE

// Below this many candidate positions per template (each range's whole length, summed over the
// templates) the short-range forms are the faster.
constexpr std::int64_t kShortMostSpan = 96;

}  // namespace

__attribute__((target("avx2"))) bool finiteBoundsAvx2(const float* x, std::int32_t n, std::int32_t delay,
                                                      GridBounds& bounds) {
    if (delay != 1) {
        // Component 0 covers x[0 .. n-1] and component 1 x[delay .. n-1+delay].
        return finiteBounds(x, 0, n, bounds.low0, bounds.high0) &&
               finiteBounds(x, delay, n + delay, bounds.low1, bounds.high1);
    }
    // Component 0 covers x[0 .. n-1] and component 1 x[1 .. n]: both share x[1 .. n-1].
    float lowest = 0.0f;
    float highest = 0.0f;
    if (!finiteBounds(x, 1, n, lowest, highest) || !std::isfinite(x[0]) || !std::isfinite(x[n])) return false;
    bounds = GridBounds{std::min(x[0], lowest), std::max(x[0], highest), std::min(lowest, x[n]),
                        std::max(highest, x[n])};
    return true;
}

__attribute__((target("avx2"))) void cellIndicesAvx2(const float* x, std::int32_t n, const GridCells& cells,
                                                     std::int32_t* cell) {
    // The portable arithmetic, 4 templates at a time: the same double subtraction, product,
    // minimum and truncation per template, so the same cells.
    const __m256d low0 = _mm256_set1_pd(cells.low0);
    const __m256d low1 = _mm256_set1_pd(cells.low1);
    const __m256d per0 = _mm256_set1_pd(cells.perWidth0);
    const __m256d per1 = _mm256_set1_pd(cells.perWidth1);
    const __m256d lastColumn = _mm256_set1_pd(cells.columns - 1.0);
    const __m256d lastRow = _mm256_set1_pd(cells.rows - 1.0);
    const __m128i rows = _mm_set1_epi32(cells.rows);
    std::int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256d c0 = _mm256_cvtps_pd(_mm_loadu_ps(x + i));
        const __m256d c1 = _mm256_cvtps_pd(_mm_loadu_ps(x + i + cells.delay));
        const __m256d u0 = _mm256_min_pd(_mm256_mul_pd(_mm256_sub_pd(c0, low0), per0), lastColumn);
        const __m256d u1 = _mm256_min_pd(_mm256_mul_pd(_mm256_sub_pd(c1, low1), per1), lastRow);
        const __m128i index = _mm_add_epi32(_mm_mullo_epi32(_mm256_cvttpd_epi32(u0), rows), _mm256_cvttpd_epi32(u1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cell + i), index);
    }
    for (; i < n; ++i) cell[i] = cells.of(x + i);
}

template <typename V>
void visitGridAvx2With(const GridPlan& plan) {
    if (plan.m == 2) {
        pairPhase<V, 2, true>(plan);
    } else if (plan.m == 3) {
        pairPhase<V, 3, true>(plan);
    } else if (plan.stored > plan.m) {
        pairPhase<V, 0, true>(plan);
    } else {
        pairPhase<Wide, 0, false>(plan);
    }
}

void visitGridAvx2Form(const GridPlan& plan, GridVisitForm form) {
    plan.trace->pairPhase = "grid-avx2";
    switch (form) {
        case GridVisitForm::narrow: visitGridAvx2With<Narrow>(plan); return;
        case GridVisitForm::wideShort: visitGridAvx2With<WideShort>(plan); return;
        case GridVisitForm::wide: visitGridAvx2With<Wide>(plan); return;
    }
}

void visitGridAvx2(const GridPlan& plan) {
    static const GridVisitForm shortForm = cpuSplitsWideVectors() ? GridVisitForm::narrow : GridVisitForm::wideShort;
    visitGridAvx2Form(plan, plan.candidateSpan <= kShortMostSpan * plan.n ? shortForm : GridVisitForm::wide);
}

const GridPasses kAvx2GridPasses{finiteBoundsAvx2, cellIndicesAvx2, visitGridAvx2};

}  // namespace nq
