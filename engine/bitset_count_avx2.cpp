// Match counts of short courses from bitsets over value order: the windows found 8 ranks at a
// time, and the rows and queries 4 words at a time, popcounts by a 4-bit table. Built with the
// baseline flags: only these functions carry the AVX2 target, and they run only when the CPU has
// it.

#include <immintrin.h>

#include <algorithm>

#include "engine/bitset_count.hpp"

namespace nq {
namespace {

#define AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

// Lanes at `from` and beyond, of 8 ranks starting at `at`: past the last rank a window ends.
AVX2_INLINE unsigned lanesFrom(std::int32_t at, std::int32_t from) {
    const std::int32_t inside = from - at;
    return inside >= 8 ? 0u : ~0u << inside;
}

}  // namespace

__attribute__((target("avx2,bmi"))) void bitsetWindowsAvx2(const BitsetCourse& course, float tol, BitsetWork& work) {
    const float* sorted = work.sorted.get();
    const std::int32_t* positionOf = work.positionOf.get();
    const std::int32_t ranked = course.ranked;
    const __m256 above = _mm256_set1_ps(tol);
    const __m256 below = _mm256_set1_ps(-tol);
    // As the portable form: both ends only move up. The sorted samples are followed by 8 zeros,
    // so a block read from an end never leaves them; lanes past the last rank end the upper one.
    std::int32_t lo = 0;
    std::int32_t hi = 0;
    for (std::int32_t r = 0; r < ranked; ++r) {
        const __m256 v = _mm256_set1_ps(sorted[r]);
        for (;;) {
            const __m256 d = _mm256_sub_ps(_mm256_loadu_ps(sorted + hi), v);
            const unsigned beyond =
                static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(d, above, _CMP_GT_OQ))) | lanesFrom(hi, ranked);
            if (beyond != 0) {
                hi += static_cast<std::int32_t>(_tzcnt_u32(beyond));
                break;
            }
            hi += 8;
        }
        for (;;) {
            const __m256 d = _mm256_sub_ps(_mm256_loadu_ps(sorted + lo), v);
            const auto within = static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(d, below, _CMP_NLT_UQ)));
            if (within != 0) {
                lo += static_cast<std::int32_t>(_tzcnt_u32(within));
                break;
            }
            lo += 8;
        }
        work.lo[positionOf[r]] = lo;
        work.hi[positionOf[r]] = hi;
    }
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
            for (std::int32_t v = 0; v < kVectors; ++v) {
                store(row + 4 * v, _mm256_or_si256(_mm256_xor_si256(load(upper + 4 * v), load(lower + 4 * v)), nan[v]));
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
        for (std::int32_t i = 0; i < count; ++i) {
            const std::uint64_t* row = work.rows + i * stride;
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
            // Both counts in one sum: length m in the low half of each 64-bit lane, m + 1 in the high.
            const __m256i zero = _mm256_setzero_si256();
            const __m256i both = _mm256_or_si256(_mm256_sad_epu8(bytesM, zero),
                                                 _mm256_slli_epi64(_mm256_sad_epu8(bytesM1, zero), 32));
            __m128i sum = _mm_add_epi64(_mm256_castsi256_si128(both), _mm256_extracti128_si256(both, 1));
            sum = _mm_add_epi64(sum, _mm_unpackhi_epi64(sum, sum));
            const auto total = static_cast<std::uint64_t>(_mm_cvtsi128_si64(sum));
            // The template matches itself at both lengths.
            countM[first + i] += static_cast<std::int32_t>(total & 0xffffffffu) - 1;
            countM1[first + i] += static_cast<std::int32_t>(total >> 32) - 1;
        }
    }
}

}  // namespace

void bitsetQueriesAvx2(const BitsetCourse& course, std::int32_t* countM, std::int32_t* countM1, BitsetWork& work) {
    switch (course.words / 4) {
        case 1: queries<1>(course, countM, countM1, work); break;
        case 2: queries<2>(course, countM, countM1, work); break;
        case 3: queries<3>(course, countM, countM1, work); break;
        case 4: queries<4>(course, countM, countM1, work); break;
        case 5: queries<5>(course, countM, countM1, work); break;
        case 6: queries<6>(course, countM, countM1, work); break;
        case 7: queries<7>(course, countM, countM1, work); break;
        case 8: queries<8>(course, countM, countM1, work); break;
        case 9: queries<9>(course, countM, countM1, work); break;
        case 10: queries<10>(course, countM, countM1, work); break;
        case 11: queries<11>(course, countM, countM1, work); break;
        case 12: queries<12>(course, countM, countM1, work); break;
        case 13: queries<13>(course, countM, countM1, work); break;
        case 14: queries<14>(course, countM, countM1, work); break;
        case 15: queries<15>(course, countM, countM1, work); break;
        default: queries<16>(course, countM, countM1, work); break;
    }
}

}  // namespace nq
