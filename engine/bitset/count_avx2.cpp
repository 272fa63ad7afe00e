// Match counts of short courses from bitsets over value order: the windows found 8 ranks at a
// time, and the rows and queries 4 words at a time, popcounts by a 4-bit table. Built with the
// baseline flags: only these functions carry the AVX2 target, and they run only when the CPU has
// it.

#include <immintrin.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <type_traits>

#include "engine/avx2_lanes.hpp"
#include "engine/bitset/bitset.hpp"

namespace nq {
namespace {

#define AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

// Lanes at `from` and beyond, of 8 ranks starting at `at`: past the last rank a window ends.
AVX2_INLINE unsigned lanesFrom(std::int32_t at, std::int32_t from) {
    const std::int32_t inside = from - at;
    return inside >= 8 ? 0u : ~0u << inside;
}

}  // namespace

__attribute__((target("avx2,popcnt"))) bool sortFiniteForBitsetsAvx2(const float* x, std::int32_t n, std::int32_t m,
                                                                      BitsetWork& work, BitsetCourse& course) {
    const std::int32_t t = n + m;
    float lowest = 0.0f;
    float highest = 0.0f;
    if (!finiteBounds(x, 0, t, lowest, highest)) return false;
    course = beginBitsetCourse(n, m, work);
    course.ranked = t;

    // The counting sort of the portable form, 4 buckets at a time in the same arithmetic; lo[]
    // holds each sample's bucket meanwhile.
    const double span = static_cast<double>(highest) - lowest;
    const double perBucket = span > 0.0 ? t / span : 0.0;
    std::int32_t* bucket = work.lo.get();
    std::int32_t* start = work.bucketStart.get();
    std::fill_n(start, t + 2, 0);
    const __m256d lowV = _mm256_set1_pd(lowest);
    const __m256d perV = _mm256_set1_pd(perBucket);
    const __m256d lastV = _mm256_set1_pd(t - 1.0);
    std::int32_t p = 0;
    for (; p + 4 <= t; p += 4) {
        const __m256d u = _mm256_mul_pd(_mm256_sub_pd(_mm256_cvtps_pd(_mm_loadu_ps(x + p)), lowV), perV);
        const __m128i b = _mm256_cvttpd_epi32(_mm256_min_pd(u, lastV));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bucket + p), b);
        ++start[_mm_cvtsi128_si32(b) + 2];
        ++start[_mm_extract_epi32(b, 1) + 2];
        ++start[_mm_extract_epi32(b, 2) + 2];
        ++start[_mm_extract_epi32(b, 3) + 2];
    }
    for (; p < t; ++p) {
        bucket[p] = std::min(static_cast<std::int32_t>((static_cast<double>(x[p]) - lowest) * perBucket), t - 1);
        ++start[bucket[p] + 2];
    }
    std::int32_t fullest = 0;
    for (std::int32_t b = 2; b <= t; ++b) {
        fullest = std::max(fullest, start[b + 1]);
        start[b + 1] += start[b];
    }
    fullest = std::max(fullest, start[2]);
    float* bucketed = work.bucketed.get() + kBucketGuard;
    std::int32_t* bucketedAt = work.bucketedAt.get();
    std::int32_t* bucketOf = work.bucketOf.get() + kBucketGuard;
    for (p = 0; p < t; ++p) {
        const std::int32_t e = start[bucket[p] + 1]++;
        bucketed[e] = x[p];
        bucketedAt[e] = p;
        bucketOf[e] = bucket[p];
    }
    // The guards after this course's samples, which a longer course before it may have used.
    std::fill_n(bucketed + t, kBucketGuard, 0.0f);
    std::fill_n(bucketOf + t, kBucketGuard, -1);

    float* sorted = work.sorted.get();
    std::int32_t* positionOf = work.positionOf.get();
    // Each sample's rank: its place among the bucketed ones, less the samples of its bucket before
    // it that lie above it, plus those after it that lie below it (equal samples stay in the
    // order of their positions). With at most 8 samples a bucket, those are within 8 places of
    // it, read as two vectors; the guards on either side are of no bucket.
    if (fullest <= 8) {
        for (std::int32_t e = 0; e < t; ++e) {
            const __m256 v = _mm256_set1_ps(bucketed[e]);
            const __m256i b = _mm256_set1_epi32(bucketOf[e]);
            const __m256 sameBefore = _mm256_castsi256_ps(
                _mm256_cmpeq_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bucketOf + e - 8)), b));
            const __m256 sameAfter = _mm256_castsi256_ps(
                _mm256_cmpeq_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bucketOf + e)), b));
            const __m256 above = _mm256_and_ps(_mm256_cmp_ps(_mm256_loadu_ps(bucketed + e - 8), v, _CMP_GT_OQ), sameBefore);
            const __m256 below = _mm256_and_ps(_mm256_cmp_ps(_mm256_loadu_ps(bucketed + e), v, _CMP_LT_OQ), sameAfter);
            const std::int32_t r = e - _mm_popcnt_u32(static_cast<unsigned>(_mm256_movemask_ps(above))) +
                                   _mm_popcnt_u32(static_cast<unsigned>(_mm256_movemask_ps(below)));
            sorted[r] = bucketed[e];
            positionOf[r] = bucketedAt[e];
        }
        std::fill_n(sorted + t, 8, 0.0f);
        std::fill_n(positionOf + t, 8, 0);
        return true;
    }

    // Otherwise from each bucket's start, found from the ends the scatter left: start[b] is where
    // bucket b begins. Buckets of more than 64 samples are sorted whole instead.
    constexpr std::int32_t kCompared = 64;
    bool crowded = false;
    for (std::int32_t e = 0; e < t; ++e) {
        const std::int32_t first = start[bucketOf[e]];
        const std::int32_t size = start[bucketOf[e] + 1] - first;
        const __m256 v = _mm256_set1_ps(bucketed[e]);
        std::int32_t below = 0;
        if (size <= 8) {
            const __m256 others = _mm256_loadu_ps(bucketed + first);
            const auto less = static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(others, v, _CMP_LT_OQ)));
            const auto equal = static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(others, v, _CMP_EQ_OQ)));
            const unsigned before = (1u << (e - first)) - 1;
            below = _mm_popcnt_u32((less | (equal & before)) & ((1u << size) - 1));
        } else if (size <= kCompared) {
            for (std::int32_t at = first; at < first + size; at += 8) {
                const __m256 others = _mm256_loadu_ps(bucketed + at);
                const auto less = static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(others, v, _CMP_LT_OQ)));
                const auto equal = static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(others, v, _CMP_EQ_OQ)));
                const std::int32_t inside = std::min(8, first + size - at);
                const std::int32_t ahead = std::clamp(e - at, 0, 8);
                const unsigned lanes = inside == 8 ? 0xffu : (1u << inside) - 1;
                const unsigned before = ahead == 8 ? 0xffu : (1u << ahead) - 1;
                below += _mm_popcnt_u32((less | (equal & before)) & lanes);
            }
        } else {
            crowded = true;
            continue;
        }
        sorted[first + below] = bucketed[e];
        positionOf[first + below] = bucketedAt[e];
    }
    if (crowded) {
        BitsetWork::Entry* entries = work.entries.get();
        for (std::int32_t b = 0; b < t; ++b) {
            const std::int32_t first = start[b];
            const std::int32_t size = start[b + 1] - first;
            if (size <= kCompared) continue;
            for (std::int32_t e = first; e < first + size; ++e) entries[e] = {bucketed[e], bucketedAt[e]};
            std::sort(entries + first, entries + first + size,
                      [](const BitsetWork::Entry& a, const BitsetWork::Entry& b) { return a.value < b.value; });
            for (std::int32_t e = first; e < first + size; ++e) {
                sorted[e] = entries[e].value;
                positionOf[e] = entries[e].position;
            }
        }
    }
    std::fill_n(sorted + t, 8, 0.0f);
    std::fill_n(positionOf + t, 8, 0);
    return true;
}

__attribute__((target("avx2,popcnt"))) std::int64_t nearSamplesAvx2(const float* x, std::int32_t t, float v, float tol) {
    const __m256 sign = _mm256_set1_ps(-0.0f);
    const __m256 centre = _mm256_set1_ps(v);
    const __m256 tolerance = _mm256_set1_ps(tol);
    std::int64_t near = 0;
    std::int32_t q = 0;
    for (; q + 8 <= t; q += 8) {
        const __m256 distance = _mm256_andnot_ps(sign, _mm256_sub_ps(_mm256_loadu_ps(x + q), centre));
        near += _mm_popcnt_u32(static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(distance, tolerance, _CMP_NGT_UQ))));
    }
    for (; q < t; ++q) near += !(std::fabs(x[q] - v) > tol) ? 1 : 0;
    return near;
}

namespace {

// One rank's window, from the ends of the rank before it: both only move up.
struct Window {
    std::int32_t lo;
    std::int32_t hi;
};

__attribute__((target("avx2,bmi"), always_inline)) inline void advance(const float* sorted, std::int32_t ranked,
                                                                       std::int32_t r, __m256 above, __m256 below,
                                                                       Window& w) {
    const __m256 v = _mm256_set1_ps(sorted[r]);
    for (;;) {
        const __m256 d = _mm256_sub_ps(_mm256_loadu_ps(sorted + w.hi), v);
        const unsigned beyond =
            static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(d, above, _CMP_GT_OQ))) | lanesFrom(w.hi, ranked);
        if (beyond != 0) {
            w.hi += static_cast<std::int32_t>(_tzcnt_u32(beyond));
            break;
        }
        w.hi += 8;
    }
    for (;;) {
        const __m256 d = _mm256_sub_ps(_mm256_loadu_ps(sorted + w.lo), v);
        const auto within = static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(d, below, _CMP_NLT_UQ)));
        if (within != 0) {
            w.lo += static_cast<std::int32_t>(_tzcnt_u32(within));
            break;
        }
        w.lo += 8;
    }
}

// The window of rank r found afresh, by bisection: below lo every rank lies under -tol, from hi on
// above tol.
Window windowOf(const float* sorted, std::int32_t ranked, std::int32_t r, float tol) {
    const float v = sorted[r];
    std::int32_t low = 0;
    std::int32_t high = r;
    while (low < high) {
        const std::int32_t mid = low + (high - low) / 2;
        if (sorted[mid] - v < -tol) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    Window w{low, 0};
    low = r + 1;
    high = ranked;
    while (low < high) {
        const std::int32_t mid = low + (high - low) / 2;
        if (sorted[mid] - v > tol) {
            high = mid;
        } else {
            low = mid + 1;
        }
    }
    w.hi = low;
    return w;
}

// Segments of ranks advanced side by side: each end's next step waits for its last, so four
// independent pairs of ends keep the core busy where one would leave it waiting.
constexpr std::int32_t kSegments = 4;

}  // namespace

__attribute__((target("avx2,bmi"))) void bitsetWindowsAvx2(const BitsetCourse& course, float tol, BitsetWork& work) {
    const float* sorted = work.sorted.get();
    const std::int32_t* positionOf = work.positionOf.get();
    const std::int32_t ranked = course.ranked;
    const __m256 above = _mm256_set1_ps(tol);
    const __m256 below = _mm256_set1_ps(-tol);
    // The sorted samples are followed by 8 zeros, so a block read from an end never leaves them;
    // lanes past the last rank end the upper one.
    auto record = [&](std::int32_t r, const Window& w) {
        work.lo[positionOf[r]] = w.lo;
        work.hi[positionOf[r]] = w.hi;
    };
    const std::int32_t length = ranked / kSegments;
    Window ends[kSegments];
    for (std::int32_t g = 0; g < kSegments; ++g) {
        const std::int32_t r = g * length;
        ends[g] = g == 0 ? Window{0, 0} : windowOf(sorted, ranked, r, tol);
        if (g == 0) advance(sorted, ranked, 0, above, below, ends[0]);
        if (length > 0) record(r, ends[g]);
    }
    for (std::int32_t j = 1; j < length; ++j) {
        // Unrolled, so that the ends stay in registers.
#pragma GCC unroll 8
        for (std::int32_t g = 0; g < kSegments; ++g) {
            const std::int32_t r = g * length + j;
            advance(sorted, ranked, r, above, below, ends[g]);
            record(r, ends[g]);
        }
    }
    // The ranks past the last whole segment, after its last.
    Window& w = ends[kSegments - 1];
    for (std::int32_t r = std::max(kSegments * length, 1); r < ranked; ++r) {
        advance(sorted, ranked, r, above, below, w);
        record(r, w);
    }
    if (length == 0 && ranked > 0) record(0, ends[0]);
}

namespace {

AVX2_INLINE __m256i load(const std::uint64_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
AVX2_INLINE void store(std::uint64_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// The bits set in each byte of v.
AVX2_INLINE __m256i bytePopcounts(__m256i v) {
    const __m256i table = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1, 1, 2, 1, 2, 2, 3, 1, 2,
                                           2, 3, 2, 3, 3, 4);
    const __m256i nibble = _mm256_set1_epi8(0x0f);
    return _mm256_add_epi8(_mm256_shuffle_epi8(table, _mm256_and_si256(v, nibble)),
                           _mm256_shuffle_epi8(table, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble)));
}

// P[0 .. ranked] with the running set in registers: each step adds one position's bit, as a
// lane compare against its word.
template <std::int32_t kVectors>
__attribute__((target("avx2"))) void prefixSets(const BitsetCourse& course, BitsetWork& work) {
    constexpr std::int32_t words = 4 * kVectors;
    // p / words as a multiplication: exact for every position below 2^24 / words.
    constexpr std::uint32_t inverse = ((std::uint32_t{1} << 24) + words - 1) / words;
    __m256i set[kVectors];
    __m256i lane[kVectors];
    for (std::int32_t v = 0; v < kVectors; ++v) {
        set[v] = _mm256_setzero_si256();
        lane[v] = _mm256_setr_epi64x(4 * v, 4 * v + 1, 4 * v + 2, 4 * v + 3);
        store(work.prefix + 4 * v, set[v]);
    }
    std::uint64_t* to = work.prefix + words;
    for (std::int32_t r = 0; r < course.ranked; ++r, to += words) {
        const auto p = static_cast<std::uint32_t>(work.positionOf[r]);
        const std::uint32_t bit = (p * inverse) >> 24;
        const __m256i word = _mm256_set1_epi64x(static_cast<std::int64_t>(p - bit * words));
        const __m256i mask = _mm256_set1_epi64x(static_cast<std::int64_t>(std::uint64_t{1} << bit));
        for (std::int32_t v = 0; v < kVectors; ++v) {
            set[v] = _mm256_or_si256(set[v], _mm256_and_si256(_mm256_cmpeq_epi64(lane[v], word), mask));
            store(to + 4 * v, set[v]);
        }
    }
}

// The rows of samples first .. first + count - 1, `kVectors` vectors of 4 words and their extra
// words each.
template <std::int32_t kVectors>
__attribute__((target("avx2"))) void fillRows(const BitsetCourse& course, const BitsetWork& work, std::int32_t first,
                                              std::int32_t count) {
    constexpr std::int32_t words = 4 * kVectors;
    const std::int32_t stride = course.stride;
    const std::int32_t extra = stride - words;
    __m256i nan[kVectors];
    for (std::int32_t v = 0; v < kVectors; ++v) nan[v] = load(work.nanRow + 4 * v);
    for (std::int32_t s = 0; s < count; ++s) {
        const std::int32_t p = first + s;
        std::uint64_t* row = work.rows + s * stride;
        if (work.lo[p] < 0) {
            for (std::int32_t v = 0; v < kVectors; ++v) store(row + 4 * v, load(work.allRow + 4 * v));
        } else {
            const std::uint64_t* upper = work.prefix + static_cast<std::int64_t>(work.hi[p]) * words;
            const std::uint64_t* lower = work.prefix + static_cast<std::int64_t>(work.lo[p]) * words;
            __m256i set[kVectors];
            for (std::int32_t v = 0; v < kVectors; ++v) {
                set[v] = _mm256_or_si256(_mm256_xor_si256(load(upper + 4 * v), load(lower + 4 * v)), nan[v]);
                store(row + 4 * v, set[v]);
            }
            if (extra == 4) {
                // The usual case (m up to 4): the extra words are the first 4 shifted down by one bit,
                // taken from the register.
                store(row + words, _mm256_srli_epi64(set[0], 1));
                continue;
            }
        }
        if (extra <= words) {
            // Every extra word is a word of the first ones shifted down by one bit.
            for (std::int32_t e = 0; e < extra; e += 4) store(row + words + e, _mm256_srli_epi64(load(row + e), 1));
        } else {
            for (std::int32_t u = words; u < stride; ++u) row[u] = row[u % words] >> (u / words);
        }
    }
}

// Template i's two popcounts, length m in the low half of each 64-bit lane and m + 1 in the
// high half, to be added across the lanes.
template <std::int32_t kVectors>
AVX2_INLINE __m256i matchBits(const std::uint64_t* row, std::int32_t stride, std::int32_t m, const __m256i* templates) {
    __m256i match[kVectors];
    for (std::int32_t v = 0; v < kVectors; ++v) match[v] = _mm256_and_si256(templates[v], load(row + 4 * v));
    for (std::int32_t k = 1; k < m; ++k) {
        const std::uint64_t* shifted = row + k * stride + k;
        for (std::int32_t v = 0; v < kVectors; ++v) match[v] = _mm256_and_si256(match[v], load(shifted + 4 * v));
    }
    const std::uint64_t* last = row + m * stride + m;
    __m256i bytesM = _mm256_setzero_si256();
    __m256i bytesM1 = _mm256_setzero_si256();
    for (std::int32_t v = 0; v < kVectors; ++v) {
        bytesM = _mm256_add_epi8(bytesM, bytePopcounts(match[v]));
        bytesM1 = _mm256_add_epi8(bytesM1, bytePopcounts(_mm256_and_si256(match[v], load(last + 4 * v))));
    }
    const __m256i zero = _mm256_setzero_si256();
    return _mm256_or_si256(_mm256_sad_epu8(bytesM, zero), _mm256_slli_epi64(_mm256_sad_epu8(bytesM1, zero), 32));
}

// Adds four templates' popcount pairs from matchBits to their counts, less each one's match
// with itself at both lengths.
AVX2_INLINE void addFour(__m256i a, __m256i b, __m256i c, __m256i d, std::int32_t* countM, std::int32_t* countM1) {
    const __m128i self = _mm_set1_epi32(1);
    const __m256i ab = _mm256_add_epi64(_mm256_unpacklo_epi64(a, b), _mm256_unpackhi_epi64(a, b));
    const __m256i cd = _mm256_add_epi64(_mm256_unpacklo_epi64(c, d), _mm256_unpackhi_epi64(c, d));
    const __m256i sums =
        _mm256_add_epi64(_mm256_permute2x128_si256(ab, cd, 0x20), _mm256_permute2x128_si256(ab, cd, 0x31));
    // (M, M1) of a, b, c, d, as M of all four, then M1 of all four.
    const __m256i apart = _mm256_permutevar8x32_epi32(sums, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
    auto* toM = reinterpret_cast<__m128i*>(countM);
    auto* toM1 = reinterpret_cast<__m128i*>(countM1);
    _mm_storeu_si128(toM, _mm_add_epi32(_mm_loadu_si128(toM), _mm_sub_epi32(_mm256_castsi256_si128(apart), self)));
    _mm_storeu_si128(toM1, _mm_add_epi32(_mm_loadu_si128(toM1), _mm_sub_epi32(_mm256_extracti128_si256(apart, 1), self)));
}

// The same for one template.
AVX2_INLINE void addOne(__m256i both, std::int32_t* countM, std::int32_t* countM1) {
    __m128i sum = _mm_add_epi64(_mm256_castsi256_si128(both), _mm256_extracti128_si256(both, 1));
    sum = _mm_add_epi64(sum, _mm_unpackhi_epi64(sum, sum));
    const auto total = static_cast<std::uint64_t>(_mm_cvtsi128_si64(sum));
    *countM += static_cast<std::int32_t>(total & 0xffffffffu) - 1;
    *countM1 += static_cast<std::int32_t>(total >> 32) - 1;
}

template <std::int32_t kVectors>
__attribute__((target("avx2"))) void queries(const BitsetCourse& course, std::int32_t* countM, std::int32_t* countM1,
                                             BitsetWork& work) {
    const std::int32_t stride = course.stride;
    const std::int32_t m = course.m;
    __m256i templates[kVectors];
    for (std::int32_t v = 0; v < kVectors; ++v) templates[v] = load(work.templateRow + 4 * v);
    for (std::int32_t first = 0; first < course.n; first += kBitsetBlock) {
        const std::int32_t count = std::min(kBitsetBlock, course.n - first);
        fillRows<kVectors>(course, work, first, count + m);
        std::int32_t i = 0;
        // Four templates at a time: their lane sums together, and their counts as one vector each.
        for (; i + 4 <= count; i += 4) {
            const std::uint64_t* row = work.rows + i * stride;
            addFour(matchBits<kVectors>(row, stride, m, templates), matchBits<kVectors>(row + stride, stride, m, templates),
                    matchBits<kVectors>(row + 2 * stride, stride, m, templates),
                    matchBits<kVectors>(row + 3 * stride, stride, m, templates), countM + first + i, countM1 + first + i);
        }
        for (; i < count; ++i) {
            addOne(matchBits<kVectors>(work.rows + i * stride, stride, m, templates), countM + first + i,
                   countM1 + first + i);
        }
    }
}

// The CPUs with a popcount of each 64-bit lane (AVX-512 VPOPCNTDQ, on 256-bit vectors through
// AVX-512 VL) count a template's sets with one instruction per vector instead of the table.
#define WIDE_TARGET "avx2,avx512f,avx512vl,avx512vpopcntdq"
#define WIDE_INLINE __attribute__((target(WIDE_TARGET), always_inline)) inline

// matchBits with the lanes' own popcounts: the same pair of counts in each 64-bit lane.
template <std::int32_t kVectors>
WIDE_INLINE __m256i matchBitsWide(const std::uint64_t* row, std::int32_t stride, std::int32_t m,
                                  const __m256i* templates) {
    __m256i match[kVectors];
    for (std::int32_t v = 0; v < kVectors; ++v) match[v] = _mm256_and_si256(templates[v], load(row + 4 * v));
    for (std::int32_t k = 1; k < m; ++k) {
        const std::uint64_t* shifted = row + k * stride + k;
        for (std::int32_t v = 0; v < kVectors; ++v) match[v] = _mm256_and_si256(match[v], load(shifted + 4 * v));
    }
    const std::uint64_t* last = row + m * stride + m;
    __m256i countsM = _mm256_popcnt_epi64(match[0]);
    __m256i countsM1 = _mm256_popcnt_epi64(_mm256_and_si256(match[0], load(last)));
    for (std::int32_t v = 1; v < kVectors; ++v) {
        countsM = _mm256_add_epi64(countsM, _mm256_popcnt_epi64(match[v]));
        countsM1 = _mm256_add_epi64(countsM1, _mm256_popcnt_epi64(_mm256_and_si256(match[v], load(last + 4 * v))));
    }
    return _mm256_or_si256(countsM, _mm256_slli_epi64(countsM1, 32));
}

template <std::int32_t kVectors>
__attribute__((target(WIDE_TARGET))) void queriesWide(const BitsetCourse& course, std::int32_t* countM,
                                                      std::int32_t* countM1, BitsetWork& work) {
    const std::int32_t stride = course.stride;
    const std::int32_t m = course.m;
    __m256i templates[kVectors];
    for (std::int32_t v = 0; v < kVectors; ++v) templates[v] = load(work.templateRow + 4 * v);
    for (std::int32_t first = 0; first < course.n; first += kBitsetBlock) {
        const std::int32_t count = std::min(kBitsetBlock, course.n - first);
        fillRows<kVectors>(course, work, first, count + m);
        std::int32_t i = 0;
        for (; i + 4 <= count; i += 4) {
            const std::uint64_t* row = work.rows + i * stride;
            addFour(matchBitsWide<kVectors>(row, stride, m, templates),
                    matchBitsWide<kVectors>(row + stride, stride, m, templates),
                    matchBitsWide<kVectors>(row + 2 * stride, stride, m, templates),
                    matchBitsWide<kVectors>(row + 3 * stride, stride, m, templates), countM + first + i,
                    countM1 + first + i);
        }
        for (; i < count; ++i) {
            addOne(matchBitsWide<kVectors>(work.rows + i * stride, stride, m, templates), countM + first + i,
                   countM1 + first + i);
        }
    }
}

}  // namespace

// Calls form(the vectors a set takes), a constant of 1 to 8.
template <typename Form>
void withVectors(std::int32_t vectors, Form form) {
    static_assert(bitsetWords(kBitsetMostSamples) == 8 * 4, "one form for each number of vectors a set can take");
    switch (vectors) {
        case 1: form(std::integral_constant<std::int32_t, 1>{}); break;
        case 2: form(std::integral_constant<std::int32_t, 2>{}); break;
        case 3: form(std::integral_constant<std::int32_t, 3>{}); break;
        case 4: form(std::integral_constant<std::int32_t, 4>{}); break;
        case 5: form(std::integral_constant<std::int32_t, 5>{}); break;
        case 6: form(std::integral_constant<std::int32_t, 6>{}); break;
        case 7: form(std::integral_constant<std::int32_t, 7>{}); break;
        case 8: form(std::integral_constant<std::int32_t, 8>{}); break;
        default: form(std::integral_constant<std::int32_t, 8>{}); break;
    }
}

void bitsetPrefixSetsAvx2(const BitsetCourse& course, BitsetWork& work) {
    withVectors(course.words / 4, [&](auto vectors) { prefixSets<vectors()>(course, work); });
}

void bitsetQueriesAvx2(const BitsetCourse& course, std::int32_t* countM, std::int32_t* countM1, BitsetWork& work) {
    withVectors(course.words / 4, [&](auto vectors) { queries<vectors()>(course, countM, countM1, work); });
}

void bitsetPairCountsAvx2(const float* x, std::int32_t n, std::int32_t m, float tol, std::int32_t* countM,
                          std::int32_t* countM1, BitsetWork& work) {
    BitsetCourse course{};
    if (!sortFiniteForBitsetsAvx2(x, n, m, work, course)) course = sortForBitsets(x, n, m, work);
    bitsetWindowsAvx2(course, tol, work);
    bitsetPrefixSetsAvx2(course, work);
    bitsetQueriesAvx2(course, countM, countM1, work);
}

void bitsetQueriesLanePopcount(const BitsetCourse& course, std::int32_t* countM, std::int32_t* countM1,
                               BitsetWork& work) {
    withVectors(course.words / 4, [&](auto vectors) { queriesWide<vectors()>(course, countM, countM1, work); });
}

void bitsetPairCountsLanePopcount(const float* x, std::int32_t n, std::int32_t m, float tol, std::int32_t* countM,
                                  std::int32_t* countM1, BitsetWork& work) {
    BitsetCourse course{};
    if (!sortFiniteForBitsetsAvx2(x, n, m, work, course)) course = sortForBitsets(x, n, m, work);
    bitsetWindowsAvx2(course, tol, work);
    bitsetPrefixSetsAvx2(course, work);
    bitsetQueriesLanePopcount(course, countM, countM1, work);
}

}  // namespace nq
