// Match counts of short courses from bitsets over value order: the work memory, the preparation
// every code path shares, and the portable windows and queries.

#include "engine/bitset/bitset.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

namespace nq {
namespace {

// The words of the block: the prefix sets of a course of t samples, the rows of one block and the
// NaN, course and template rows, each rounded to whole 32-byte vectors.
std::int64_t blockWords(std::int32_t t, std::int32_t m) {
    return static_cast<std::int64_t>(t + 1) * bitsetWords(t) +
           static_cast<std::int64_t>(kBitsetBlock + m + 3) * bitsetStride(t, m);
}

template <typename T>
bool obtain(std::unique_ptr<T[]>& block, std::int64_t count) {
    block.reset(new (std::nothrow) T[static_cast<std::size_t>(count)]);
    return block != nullptr;
}

// Room of 8 words for aligning the block to a cache line.
constexpr std::int64_t kAlignWords = 8;

void setPosition(std::uint64_t* row, std::int32_t words, std::int32_t p) {
    row[p % words] |= std::uint64_t{1} << (p / words);
}

// The positions 0 .. count - 1: word w holds those at w, w + words, ..., below count.
void fillFirstPositions(std::uint64_t* row, std::int32_t words, std::int32_t count) {
    for (std::int32_t w = 0; w < words; ++w) {
        const std::int32_t bits = count > w ? (count - w + words - 1) / words : 0;
        row[w] = bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
    }
}

// The set shifted down by 1, 2, ... words' worth of positions, after the first `words` words.
void fillExtraWords(std::uint64_t* row, std::int32_t words, std::int32_t stride) {
    for (std::int32_t u = words; u < stride; ++u) row[u] = row[u % words] >> (u / words);
}

// The counting sort's buckets are at most this full before a bucket is sorted by comparisons.
constexpr std::int32_t kInsertionMost = 16;

}  // namespace

std::int64_t bitsetWorkBytes(std::int32_t t, std::int32_t m) {
    return static_cast<std::int64_t>(t + 8) * (sizeof(BitsetWork::Entry) + sizeof(float) + 2 * sizeof(std::int32_t)) +
           static_cast<std::int64_t>(t + 2 * kBucketGuard) * (sizeof(float) + sizeof(std::int32_t)) +
           static_cast<std::int64_t>(t + 2) * sizeof(std::int32_t) + 2 * static_cast<std::int64_t>(t) * sizeof(std::int32_t) +
           (blockWords(t, m) + kAlignWords) * static_cast<std::int64_t>(sizeof(std::uint64_t));
}

bool obtainBitsetArrays(std::int32_t t, std::int32_t m, BitsetWork& work) {
    work = BitsetWork{};
    t = std::clamp(t, 0, kBitsetMostSamples);
    if (!obtain(work.entries, t + 8) || !obtain(work.bucketed, t + 2 * kBucketGuard) ||
        !obtain(work.bucketOf, t + 2 * kBucketGuard) || !obtain(work.bucketedAt, t + 8) ||
        !obtain(work.bucketStart, t + 2) || !obtain(work.sorted, t + 8) ||
        !obtain(work.positionOf, t + 8) || !obtain(work.lo, t) || !obtain(work.hi, t) ||
        !obtain(work.block, blockWords(t, m) + kAlignWords)) {
        work = BitsetWork{};
        return false;
    }
    // Rows start on a cache line, each a whole number of 32-byte vectors long.
    std::uint64_t* base = work.block.get();
    const auto misalignment = reinterpret_cast<std::uintptr_t>(base) % 64;
    if (misalignment != 0) base += (64 - misalignment) / sizeof(std::uint64_t);
    const std::int32_t stride = bitsetStride(t, m);
    work.prefix = base;
    work.rows = work.prefix + static_cast<std::int64_t>(t + 1) * bitsetWords(t);
    work.nanRow = work.rows + static_cast<std::int64_t>(kBitsetBlock + m) * stride;
    work.allRow = work.nanRow + stride;
    work.templateRow = work.allRow + stride;
    // The guards: no bucket, and a value that compares as any other.
    std::fill_n(work.bucketed.get(), t + 2 * kBucketGuard, 0.0f);
    std::fill_n(work.bucketOf.get(), t + 2 * kBucketGuard, -1);
    work.capacity = t;
    work.m = m;
    return true;
}

BitsetCourse beginBitsetCourse(std::int32_t n, std::int32_t m, BitsetWork& work) {
    const std::int32_t t = n + m;
    BitsetCourse c{t, n, m, bitsetWords(t), bitsetStride(t, m), 0, false};
    std::fill_n(work.nanRow, c.stride, 0);
    fillFirstPositions(work.allRow, c.words, t);
    fillExtraWords(work.allRow, c.words, c.stride);
    fillFirstPositions(work.templateRow, c.words, n);
    return c;
}

BitsetCourse sortForBitsets(const float* x, std::int32_t n, std::int32_t m, BitsetWork& work) {
    BitsetCourse c = beginBitsetCourse(n, m, work);
    const std::int32_t t = c.t;
    const std::int32_t words = c.words;

    float lowest = INFINITY;
    float highest = -INFINITY;
    std::int32_t finite = 0;
    std::int32_t negative = 0;  // -infinity
    std::int32_t infinite = 0;  // either infinity
    for (std::int32_t p = 0; p < t; ++p) {
        const float v = x[p];
        if (std::isnan(v)) {
            setPosition(work.nanRow, words, p);
            c.anyNan = true;
        } else if (std::isinf(v)) {
            ++infinite;
            negative += v < 0.0f ? 1 : 0;
        } else {
            ++finite;
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
        }
    }
    fillExtraWords(work.nanRow, words, c.stride);
    c.ranked = finite + infinite;

    // The finite samples by a counting sort into `finite` buckets of equal width, the bucket a
    // monotone function of the value, then each bucket in value order. lo[] holds each sample's
    // bucket meanwhile.
    BitsetWork::Entry* entries = work.entries.get();
    if (finite > 0) {
        const double low = lowest;
        const double span = static_cast<double>(highest) - low;
        const double perBucket = span > 0.0 ? finite / span : 0.0;
        std::int32_t* start = work.bucketStart.get();
        std::int32_t* bucket = work.lo.get();
        std::fill_n(start, finite + 2, 0);
        for (std::int32_t p = 0; p < t; ++p) {
            const float v = x[p];
            if (!std::isfinite(v)) continue;
            const auto b = std::min(static_cast<std::int32_t>((static_cast<double>(v) - low) * perBucket), finite - 1);
            bucket[p] = b;
            ++start[b + 2];
        }
        for (std::int32_t b = 2; b <= finite; ++b) start[b + 1] += start[b];
        for (std::int32_t p = 0; p < t; ++p) {
            if (std::isfinite(x[p])) entries[start[bucket[p] + 1]++] = {x[p], p};
        }
        const auto byValue = [](const BitsetWork::Entry& a, const BitsetWork::Entry& b) { return a.value < b.value; };
        for (std::int32_t b = 0; b < finite; ++b) {
            BitsetWork::Entry* first = entries + start[b];
            BitsetWork::Entry* last = entries + start[b + 1];
            if (last - first <= 1) continue;
            if (last - first > kInsertionMost) {
                std::sort(first, last, byValue);
                continue;
            }
            for (BitsetWork::Entry* e = first + 1; e < last; ++e) {
                const BitsetWork::Entry moved = *e;
                BitsetWork::Entry* to = e;
                for (; to > first && moved.value < to[-1].value; --to) *to = to[-1];
                *to = moved;
            }
        }
    }

    // Ranks: -infinity, the finite samples, +infinity.
    float* sorted = work.sorted.get();
    std::int32_t* positionOf = work.positionOf.get();
    for (std::int32_t r = 0; r < finite; ++r) {
        sorted[negative + r] = entries[r].value;
        positionOf[negative + r] = entries[r].position;
    }
    if (infinite > 0) {
        std::int32_t below = 0;
        std::int32_t above = negative + finite;
        for (std::int32_t p = 0; p < t; ++p) {
            if (!std::isinf(x[p])) continue;
            const std::int32_t r = x[p] < 0.0f ? below++ : above++;
            sorted[r] = x[p];
            positionOf[r] = p;
        }
    }
    std::fill_n(sorted + c.ranked, 8, 0.0f);
    std::fill_n(positionOf + c.ranked, 8, 0);
    if (c.anyNan) {
        for (std::int32_t p = 0; p < t; ++p) {
            if (std::isnan(x[p])) work.lo[p] = -1;
        }
    }
    return c;
}

void bitsetWindowsPortable(const BitsetCourse& course, float tol, BitsetWork& work) {
    const float* sorted = work.sorted.get();
    const std::int32_t* positionOf = work.positionOf.get();
    const float below = -tol;
    // Both ends only move up with the rank. A rank is always in its own window: its difference
    // with itself is 0, or NaN for an infinity, neither of which is beyond tol.
    std::int32_t lo = 0;
    std::int32_t hi = 0;
    for (std::int32_t r = 0; r < course.ranked; ++r) {
        const float v = sorted[r];
        while (hi < course.ranked && !(sorted[hi] - v > tol)) ++hi;
        while (sorted[lo] - v < below) ++lo;
        work.lo[positionOf[r]] = lo;
        work.hi[positionOf[r]] = hi;
    }
}

void bitsetPrefixSets(const BitsetCourse& course, BitsetWork& work) {
    const std::int32_t words = course.words;
    std::uint64_t* set = work.prefix;
    std::fill_n(set, words, 0);
    for (std::int32_t r = 0; r < course.ranked; ++r, set += words) {
        std::memcpy(set + words, set, static_cast<std::size_t>(words) * sizeof(std::uint64_t));
        setPosition(set + words, words, work.positionOf[r]);
    }
}

namespace {

// The row of sample p: its window's positions and the NaN positions, or every position for a NaN
// sample, then its extra words.
void fillRow(const BitsetCourse& course, const BitsetWork& work, std::int32_t p, std::uint64_t* row) {
    const std::int32_t words = course.words;
    if (work.lo[p] < 0) {
        std::copy_n(work.allRow, words, row);
    } else {
        const std::uint64_t* upper = work.prefix + static_cast<std::int64_t>(work.hi[p]) * words;
        const std::uint64_t* lower = work.prefix + static_cast<std::int64_t>(work.lo[p]) * words;
        for (std::int32_t w = 0; w < words; ++w) row[w] = (upper[w] ^ lower[w]) | work.nanRow[w];
    }
    fillExtraWords(row, words, course.stride);
}

}  // namespace

void bitsetQueriesPortable(const BitsetCourse& course, std::int32_t* countM, std::int32_t* countM1, BitsetWork& work) {
    const std::int32_t words = course.words;
    const std::int32_t stride = course.stride;
    const std::int32_t m = course.m;
    for (std::int32_t first = 0; first < course.n; first += kBitsetBlock) {
        const std::int32_t count = std::min(kBitsetBlock, course.n - first);
        for (std::int32_t s = 0; s < count + m; ++s) fillRow(course, work, first + s, work.rows + s * stride);
        for (std::int32_t i = 0; i < count; ++i) {
            const std::uint64_t* row = work.rows + i * stride;
            std::int32_t matchesM = 0;
            std::int32_t matchesM1 = 0;
            for (std::int32_t w = 0; w < words; ++w) {
                std::uint64_t match = work.templateRow[w];
                for (std::int32_t k = 0; k < m; ++k) match &= row[k * stride + k + w];
                matchesM += std::popcount(match);
                matchesM1 += std::popcount(match & row[m * stride + m + w]);
            }
            // The template matches itself at both lengths.
            countM[first + i] += matchesM - 1;
            countM1[first + i] += matchesM1 - 1;
        }
    }
}

void bitsetPairCountsPortable(const float* x, std::int32_t n, std::int32_t m, float tol, std::int32_t* countM,
                              std::int32_t* countM1, BitsetWork& work) {
    const BitsetCourse course = sortForBitsets(x, n, m, work);
    bitsetWindowsPortable(course, tol, work);
    bitsetPrefixSets(course, work);
    bitsetQueriesPortable(course, countM, countM1, work);
}

}  // namespace nq
