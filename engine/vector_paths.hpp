#pragma once
// The vector paths of a kernel: the code that does each step with a vector form. The kernel
// table gives each row one record, so the code below it runs what its record names and never
// asks the build or the CPU again. Internal to the engine.

#include <cstdint>
#include <string_view>

#include "engine/match_kernel.hpp"
#include "engine/tree/leaf_scan.hpp"

namespace nq {

struct BitsetWork;
struct GridPasses;

struct VectorPaths {
    LastTemplateScan lastTemplateScan;  // the extra length-m templates' scan, for any delay
    const GridPasses* grid;  // the grid plan's passes and its visitor
    // The tree's leaf scan.
    TreeScanCounts (*treeScan)(const TreeScan& scan, const float* q, std::int32_t begin, std::int32_t end, bool openM,
                               bool openM1);
    // The grid's cost sample (choice/choice.hpp) and the bitsets' share of near samples.
    std::int64_t (*nearNeighbours)(const float* x, std::int32_t n, double q0, double q1, double near0, double near1,
                                   std::int32_t delay);
    std::int64_t (*nearSamples)(const float* x, std::int32_t t, float v, float tol);
    // The bitsets' counts (bitset/bitset.hpp).
    void (*bitsetPairCounts)(const float* x, std::int32_t n, std::int32_t m, float tol, std::int32_t* countM,
                             std::int32_t* countM1, BitsetWork& work);
    // How many templates the bitsets count faster than the grid whatever the course (and, from
    // dimension 4 on, every length they take), as measured with this record's popcount; 0 where
    // they win only on courses with many samples near each other (bitset/phase.cpp).
    std::int32_t bitsetAlwaysTemplates;
    // What the pair phases record in the trace when the tree, the grid and the tree together, or
    // the bitsets count a course.
    std::string_view tree;
    std::string_view gridAndTree;
    std::string_view bitset;
};

// The portable paths, the AVX2 ones, and the AVX2 ones with each 64-bit lane's popcount in one
// instruction (AVX-512 VPOPCNTDQ and VL); the last two defined only in builds with the AVX2 kernels.
extern const VectorPaths kPortablePaths;
extern const VectorPaths kAvx2Paths;
extern const VectorPaths kAvx512Paths;

}  // namespace nq
