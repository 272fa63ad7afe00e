// The kernels' AVX2 paths, and whether the CPU runs them.

#include "engine/bitset/bitset.hpp"
#include "engine/choice/choice.hpp"
#include "engine/grid/grid.hpp"
#include "engine/kernel_phases.hpp"
#include "engine/vector_paths.hpp"

namespace nq {

bool cpuHasAvx2() { return __builtin_cpu_supports("avx2"); }

// A popcount of each 64-bit lane of a 256-bit vector: AVX-512 VPOPCNTDQ, through AVX-512 VL.
bool cpuHasAvx512Popcount() {
    return cpuHasAvx2() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
           __builtin_cpu_supports("avx512vpopcntdq");
}

// With AVX2 the bitsets win whatever the course up to about 400 templates (their popcount takes
// a table); with a popcount of each lane up to about 1000 (bitset/phase.cpp says how measured).
const VectorPaths kAvx2Paths{lastTemplateScanAvx2, &kAvx2GridPasses, treeScanAvx2,
                             nearNeighboursAvx2,   nearSamplesAvx2,  bitsetPairCountsAvx2,
                             400,                  "tree-avx2",      "grid-and-tree-avx2",
                             "bitset-avx2"};

const VectorPaths kAvx512Paths{lastTemplateScanAvx2, &kAvx2GridPasses, treeScanAvx2,
                               nearNeighboursAvx2,   nearSamplesAvx2,  bitsetPairCountsLanePopcount,
                               1000,                 "tree-avx2",      "grid-and-tree-avx2",
                               "bitset-avx512"};

}  // namespace nq
