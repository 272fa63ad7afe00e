// The kernels' portable paths.

#include "engine/bitset/bitset.hpp"
#include "engine/choice/choice.hpp"
#include "engine/grid/grid.hpp"
#include "engine/kernel_phases.hpp"
#include "engine/vector_paths.hpp"

namespace nq {

// Entries bind by position, so they must keep the member order of VectorPaths. The tree's scans
// reach treeScanPortable through paths->treeScan whenever this table is the one passed in.
const VectorPaths kPortablePaths{lastTemplateScanPortable, &kPortableGridPasses, treeScanPortable,
                                 nearNeighbours,           nearSamplesPortable,  bitsetPairCountsPortable,
                                 0,                        "tree",               "grid-and-tree",
                                 "bitset"};

}  // namespace nq
