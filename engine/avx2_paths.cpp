// The kernels' AVX2 paths, and whether the CPU runs them.

#include "engine/bitset/bitset.hpp"
#include "engine/choice/choice.hpp"
#include "engine/grid/grid.hpp"
#include "engine/kernel_phases.hpp"
#include "engine/vector_paths.hpp"

namespace nq {

bool cpuHasAvx2() { return __builtin_cpu_supports("avx2"); }

const VectorPaths kAvx2Paths{lastTemplateScanAvx2, &kAvx2GridPasses, treeScanAvx2,
                             nearNeighboursAvx2,   nearSamplesAvx2,  bitsetPairCountsAvx2,
                             true,                 "tree-avx2",      "grid-and-tree-avx2",
                             "bitset-avx2"};

}  // namespace nq
