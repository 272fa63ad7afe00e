#pragma once
// Match counts of short courses from bitsets over value order, visiting no pair. Internal to the
// engine.
//
// Single-precision subtraction is monotone, so the samples whose difference with sample s is
// neither above tol nor below -tol (a NaN difference matches) are one run of ranks in value
// order, [lo(s), hi(s)), plus the NaN samples. With P[r] the set of positions of the ranks below
// r, that set of positions is V[s] = P[hi(s)] XOR P[lo(s)], with the NaN positions added; a NaN
// sample gets every position. Template j then matches template i at length m exactly when
// j + k lies in V[i + k] for every k < m: the AND of m sets, each shifted down by its component,
// whose popcount is the count plus the template itself.
//
// A set of positions is held in `words` 64-bit words, position p at bit p / words of word
// p % words, so that shifting a set down by k positions is reading it from word k on: the row's
// extra words after the first `words` hold word u % words shifted right by u / words for u from
// words on. No shift is done in a query.

#include <cstdint>
#include <memory>

namespace nq {

// The longest course the method takes: a set of 32 words, and prefix sets of half a megabyte,
// which outgrow the second-level cache beyond it.
inline constexpr std::int32_t kBitsetMostSamples = 2048;
// Queries are made for this many templates at a time, from rows kept in the first-level cache.
inline constexpr std::int32_t kBitsetBlock = 64;

// Entries before and after the bucketed values and buckets, for reads of 8 lanes on either side
// of any of them.
inline constexpr std::int32_t kBucketGuard = 8;

struct BitsetWork {
    std::int32_t capacity = 0;  // samples of the longest course it takes; 0 for none
    std::int32_t m = 0;         // the largest dimension its rows have extra words for
    struct Entry {
        float value;
        std::int32_t position;
    };
    std::unique_ptr<Entry[]> entries;             // the finite samples, bucketed, then in value order
    // The same bucketed, values, positions and buckets apart; values and buckets from index
    // kBucketGuard of their arrays, with that many entries of their own before and after.
    std::unique_ptr<float[]> bucketed;
    std::unique_ptr<std::int32_t[]> bucketedAt;
    std::unique_ptr<std::int32_t[]> bucketOf;
    std::unique_ptr<std::int32_t[]> bucketStart;  // of the counting sort
    std::unique_ptr<float[]> sorted;              // the samples that are not NaN, in value order, then 8 zeros
    std::unique_ptr<std::int32_t[]> positionOf;   // position of each rank
    std::unique_ptr<std::int32_t[]> lo;           // per position: its window of ranks, -1 for a NaN sample
    std::unique_ptr<std::int32_t[]> hi;
    std::unique_ptr<std::uint64_t[]> block;  // the prefix sets, the rows of one block and three rows of their own
    std::uint64_t* prefix = nullptr;         // P[0 .. capacity], `words` words each
    std::uint64_t* rows = nullptr;           // V of kBitsetBlock + m samples, `stride` words each
    std::uint64_t* nanRow = nullptr;         // the NaN positions
    std::uint64_t* allRow = nullptr;         // every position of the course
    std::uint64_t* templateRow = nullptr;    // the positions 0 .. n - 1
};

// The words of a set for a course of t samples, and of a row with its extra words at dimension m.
constexpr std::int32_t bitsetWords(std::int32_t t) { return ((t + 63) / 64 + 3) / 4 * 4; }
constexpr std::int32_t bitsetStride(std::int32_t t, std::int32_t m) { return bitsetWords(t) + (m + 3) / 4 * 4; }

// The bytes of the work memory for courses of up to t samples (at most kBitsetMostSamples) at
// dimension m.
std::int64_t bitsetWorkBytes(std::int32_t t, std::int32_t m);

// Obtains the work memory for courses of up to t samples (at most kBitsetMostSamples) at
// dimensions up to m; false when it cannot be had.
bool obtainBitsetArrays(std::int32_t t, std::int32_t m, BitsetWork& work);

// Whether the work memory takes a course of t samples at dimension m.
inline bool bitsetTakes(const BitsetWork& work, std::int32_t t, std::int32_t m) {
    return t <= work.capacity && m <= work.m;
}

// The counts of the first n templates of x among themselves (every pair once from each side,
// added to countM and countM1), for n >= 2, a finite tol >= 0 and a course the work takes; the
// vector forms give the same counts. A kernel reaches its form through VectorPaths.
void bitsetPairCountsPortable(const float* x, std::int32_t n, std::int32_t m, float tol, std::int32_t* countM,
                              std::int32_t* countM1, BitsetWork& work);
void bitsetPairCountsAvx2(const float* x, std::int32_t n, std::int32_t m, float tol, std::int32_t* countM,
                          std::int32_t* countM1, BitsetWork& work);
// The AVX2 form with each 64-bit lane's popcount in one instruction (AVX-512 VPOPCNTDQ and VL,
// on 256-bit vectors), for the CPUs that have it.
void bitsetPairCountsLanePopcount(const float* x, std::int32_t n, std::int32_t m, float tol, std::int32_t* countM,
                                  std::int32_t* countM1, BitsetWork& work);

// How many of x[0..t-1] lie within tol of v (a NaN difference counts as near); the AVX2 form 8
// at a time, with the same result.
std::int64_t nearSamplesPortable(const float* x, std::int32_t t, float v, float tol);
std::int64_t nearSamplesAvx2(const float* x, std::int32_t t, float v, float tol);

// The steps behind it, one per code path; the preparation is shared.
struct BitsetCourse {
    std::int32_t t;
    std::int32_t n;
    std::int32_t m;
    std::int32_t words;
    std::int32_t stride;
    std::int32_t ranked;  // samples that are not NaN
    bool anyNan;
};
// Sorts the samples that are not NaN, fills the NaN, course and template rows.
BitsetCourse sortForBitsets(const float* x, std::int32_t n, std::int32_t m, BitsetWork& work);
// The same where every sample is finite, each bucket's ranks 8 samples at a time; false, with
// nothing sorted, where one is not.
bool sortFiniteForBitsetsAvx2(const float* x, std::int32_t n, std::int32_t m, BitsetWork& work, BitsetCourse& course);
// The course's rows of its own: the NaN positions none yet, every position, the templates'.
BitsetCourse beginBitsetCourse(std::int32_t n, std::int32_t m, BitsetWork& work);
// Each position's window of ranks within tol.
void bitsetWindowsPortable(const BitsetCourse& course, float tol, BitsetWork& work);
void bitsetWindowsAvx2(const BitsetCourse& course, float tol, BitsetWork& work);
// P[0 .. ranked].
void bitsetPrefixSets(const BitsetCourse& course, BitsetWork& work);
void bitsetPrefixSetsAvx2(const BitsetCourse& course, BitsetWork& work);
// The rows of each block and their queries.
void bitsetQueriesPortable(const BitsetCourse& course, std::int32_t* countM, std::int32_t* countM1, BitsetWork& work);
void bitsetQueriesAvx2(const BitsetCourse& course, std::int32_t* countM, std::int32_t* countM1, BitsetWork& work);
void bitsetQueriesLanePopcount(const BitsetCourse& course, std::int32_t* countM, std::int32_t* countM1,
                               BitsetWork& work);

}  // namespace nq
